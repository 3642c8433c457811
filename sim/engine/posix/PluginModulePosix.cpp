#include "engine/PluginModule.h"

#include <dlfcn.h>

namespace sim {

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path,
                                                 KeyStateQuery /*key_query*/, std::string* error) {
    // A name without a slash is the file of that name here, as any other
    // file name on the command line: dlopen would search the system's
    // libraries for it instead (and load libm.so.6 for "libm.so.6").
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW: a native the module needs and this host lacks is reported
    // here, at load, rather than as a crash in the middle of a run.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load module " + path + ": " + (why ? why : "unknown reason");
        return nullptr;
    }
    void* sym = dlsym(handle, "main");
    if (sym == nullptr) {
        dlclose(handle);
        *error = "module " + path + " does not export \"main\"";
        return nullptr;
    }
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->handle_ = handle;
    m->entry_ = reinterpret_cast<Entry>(sym);
    m->path_ = path;
    return m;
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

} // namespace sim
