// PluginModule.h - loading the plug-in module and finding its entry: one of
// the stand-in host's platform seams, implemented once for each platform in
// engine/<platform>/PluginModule<Platform>.cpp (linux, win, wasm).
//
// The contract, the same on every platform:
// - Load(path, key_query, error) loads the module by path as the real host
//   would and looks up its one export "main" by name. Each load maps a fresh
//   copy of the module, so every run starts from the module's load-time
//   state; unloading it drops that state.
// - After a load, every call the module makes of the platform's keyboard
//   query is a call of key_query (natives/KeyboardBinding.h gives it). Each
//   platform binds it its own way (by name at load, by rewriting the
//   module's import, at link time) and refuses a load where the module's
//   query would reach anything else.
// - A load that fails returns nullptr with the reason in error, and leaves
//   nothing loaded.

#pragma once

#include <memory>
#include <string>

namespace sim {

class PluginModule {
  public:
    using Entry = void (*)();
    // The platform's keyboard query as the module calls it, in the
    // platform's calling convention.
#if defined(_WIN32)
    using KeyStateQuery = short(__stdcall*)(int virtual_key);
#else
    using KeyStateQuery = short (*)(int virtual_key);
#endif
    // Where the plug-in is linked into the program (the WebAssembly build),
    // the one path it loads by: the build names it, as it names the entry.
    static const char* LinkedModuleName();

    // nullptr, with the reason in error, when the module cannot be loaded or
    // has no "main".
    static std::unique_ptr<PluginModule> Load(const std::string& path, KeyStateQuery key_query,
                                              std::string* error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Entry entry() const {
        return entry_;
    }
    const std::string& path() const {
        return path_;
    }

  private:
    PluginModule() = default;
    void* handle_ = nullptr;
    Entry entry_ = nullptr;
    std::string path_;
};

} // namespace sim
