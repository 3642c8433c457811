// PluginModuleWasm.cpp - the plug-in linked into the WebAssembly program.
//
// A page has no module loader: the plug-in's sources are linked with the
// stand-in host, so its natives (and the keyboard query) resolve to the
// host's own functions when the program is linked, and "loading" the
// module is finding its entry. The plug-in's globals hold their load-time
// values only until it first runs, and nothing here can set them back, so
// one instance of the program plays one session: a second load in the
// same instance is refused. The play page makes a fresh instance of the
// program for every session, which gives the plug-in a fresh load, as a
// new process does natively.

#include "engine/PluginModule.h"

// The plug-in's entry, linked in, under the name the build gives
// (KORVA_LINKED_ENTRY, from the module's own facts).
extern "C" void KORVA_LINKED_ENTRY();

namespace sim {

namespace {
bool g_loaded = false;
// The query the plug-in's keyboard calls reach, bound by Load.
PluginModule::KeyStateQuery g_key_query = nullptr;
} // namespace

} // namespace sim

// The platform's keyboard query under its own name, which the linked-in
// plug-in's calls resolve to when the program is linked: it hands each call
// to the query the module was loaded with.
extern "C" short GetKeyState(int virtual_key) {
    return sim::g_key_query(virtual_key);
}

namespace sim {

const char* PluginModule::LinkedModuleName() {
    return KORVA_LINKED_NAME;
}

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, KeyStateQuery key_query,
                                                 std::string* error) {
    const std::string linked = LinkedModuleName();
    if (path != linked) {
        *error = "cannot load module " + path + ": this build has the plug-in linked in (" +
                 linked + ") and loads no other module";
        return nullptr;
    }
    if (g_loaded) {
        *error = "module " + linked +
                 " was loaded once already: its load-time state is gone, and a new session "
                 "needs a new instance of this program";
        return nullptr;
    }
    g_loaded = true;
    g_key_query = key_query;
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->entry_ = &KORVA_LINKED_ENTRY;
    m->path_ = path;
    return m;
}

PluginModule::~PluginModule() {
    // Nothing was mapped: the module's code is the program's own.
    static_cast<void>(handle_);
}

} // namespace sim
