// ModuleScript.cpp - loading a module into the null host.

#include "NullHost.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace nullhost {

ModuleScript::ModuleScript(const std::string& path) {
    // RTLD_NOW: a native the null host lacks fails here, not mid-frame.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), why ? why : "unknown reason");
        std::exit(2);
    }
    void* entry = dlsym(handle_, "main");
    if (entry == nullptr) {
        std::fprintf(stderr, "%s does not export \"main\"\n", path.c_str());
        std::exit(2);
    }
    scheduler_.Start(reinterpret_cast<sim::ScriptScheduler::Entry>(entry));
}

ModuleScript::~ModuleScript() {
    // The script never returns; its stack goes with the scheduler. The
    // module stays mapped until exit, since nothing may run its code again
    // and unmapping it buys nothing in a benchmark.
}

void ModuleScript::WarmUp(int frames) {
    // Two start-up Waits, then the first frame (which runs the one-time
    // steps), then steady frames.
    for (int i = 0; i < frames; ++i) {
        Resume();
    }
}

} // namespace nullhost
