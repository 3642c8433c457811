// PluginModule.h - loading the plug-in module and finding its entry.
//
// The host loads the module as the real host would: by path, then looks up
// its one export "main" by name. Each load maps a fresh copy of the module,
// so every run starts from the module's load-time state; unloading it drops
// that state.

#pragma once

#include <memory>
#include <string>

namespace sim {

class PluginModule {
  public:
    using Entry = void (*)();
    // The platform's keyboard query as the module calls it, answered by the
    // host's world. Where the loader binds the module's import by name to the
    // host's own export (the native build), it is not used.
    using KeyStateQuery = short (*)(int virtual_key);
    // Where the plug-in is linked into the program (the WebAssembly build),
    // the one path it loads by.
    static constexpr const char* kLinkedModuleName = "korva (linked in)";

    // nullptr, with the reason in error, when the module cannot be loaded or
    // has no "main".
    static std::unique_ptr<PluginModule> Load(const std::string& path, KeyStateQuery key_query,
                                              std::string* error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Entry entry() const { return entry_; }
    const std::string& path() const { return path_; }

  private:
    PluginModule() = default;
    void* handle_ = nullptr;
    Entry entry_ = nullptr;
    std::string path_;
};

} // namespace sim
