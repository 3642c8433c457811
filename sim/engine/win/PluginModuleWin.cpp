// PluginModuleWin.cpp - loading KORVA.EXT with the Windows loader.
//
// The module is loaded as the real host loads it: its imports from
// ALICE.ASI resolve, by name, to this stand-in's exported natives. Its one
// other outside service, GetKeyState from user32, is redirected after the
// load to the query Load is given, by rewriting that entry of the module's
// import address table.
//
// Index
//   Windows error texts
//   Imports: the first one that cannot be satisfied
//   Redirecting GetKeyState
//   PluginModule::Load and unloading

#include "engine/PluginModule.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace sim {

namespace {

constexpr const char* kKeyboardDll = "user32.dll";
constexpr const char* kKeyboardQuery = "GetKeyState";

// The system's text for an error code; its "%1" (the file in question) is
// filled in with subject.
std::string WindowsErrorText(DWORD code, const std::string& subject = "the file") {
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' ||
                     buffer[n - 1] == '.')) {
        buffer[--n] = '\0';
    }
    std::string text = n > 0 ? std::string(buffer, n) : std::string("unknown reason");
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
        text.replace(at, 2, subject);
        at += subject.size();
    }
    return text + " (Windows error " + std::to_string(code) + ")";
}

// The headers of a module mapped as an image at base.
const IMAGE_IMPORT_DESCRIPTOR* FirstImport(const BYTE* base) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0) {
        return nullptr;
    }
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
}

// The first import of the module that cannot be satisfied, found by
// mapping the file without resolving its imports; empty when every import
// is there (or the file cannot even be mapped, which LoadLibrary reports).
//
// This runs before the real load: Windows refuses a module with a missing
// import, but Wine loads it with a stub in place of the missing function
// that kills the process at the first call, in the middle of a run.
std::string MissingImport(const std::string& path) {
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) {
        return "";
    }
    auto* base = reinterpret_cast<const BYTE*>(image);
    std::string why;
    for (auto* imp = FirstImport(base); imp != nullptr && imp->Name != 0 && why.empty(); ++imp) {
        const char* dll = reinterpret_cast<const char*>(base + imp->Name);
        HMODULE dep = GetModuleHandleA(dll);
        if (dep == nullptr) {
            dep = LoadLibraryA(dll);
        }
        if (dep == nullptr) {
            why = "it needs " + std::string(dll) + ", which cannot be loaded";
            break;
        }
        DWORD names_rva = imp->OriginalFirstThunk != 0 ? imp->OriginalFirstThunk : imp->FirstThunk;
        auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + names_rva);
        for (; thunk->u1.AddressOfData != 0; ++thunk) {
            if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) {
                auto ordinal = static_cast<WORD>(IMAGE_ORDINAL32(thunk->u1.Ordinal));
                if (GetProcAddress(dep, MAKEINTRESOURCEA(ordinal)) == nullptr) {
                    why = "it imports ordinal " + std::to_string(ordinal) + " from " + dll +
                          ", which " + dll + " does not export";
                    break;
                }
                continue;
            }
            auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(by_name->Name);
            if (GetProcAddress(dep, name) == nullptr) {
                why = "it imports " + std::string(name) + " from " + dll + ", which " + dll +
                      " does not export";
                break;
            }
        }
    }
    FreeLibrary(image);
    return why;
}

// Points the module's import of GetKeyState at the stand-in's keyboard.
// Returns the number of entries rewritten (0 when the module does not use
// the query), or -1 with a reason in error.
int RedirectKeyboardQuery(HMODULE module, PluginModule::KeyStateQuery key_query,
                          std::string* error) {
    auto* base = reinterpret_cast<BYTE*>(module);
    HMODULE user32 = GetModuleHandleA(kKeyboardDll);
    FARPROC real = user32 != nullptr ? GetProcAddress(user32, kKeyboardQuery) : nullptr;
    int rewritten = 0;
    for (auto* imp = FirstImport(base); imp != nullptr && imp->Name != 0; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), kKeyboardDll) != 0) {
            continue;
        }
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + imp->FirstThunk);
        const IMAGE_THUNK_DATA32* name_thunk =
            imp->OriginalFirstThunk != 0
                ? reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + imp->OriginalFirstThunk)
                : nullptr;
        for (; slot->u1.Function != 0; ++slot) {
            bool is_query = false;
            if (name_thunk != nullptr) {
                if (!IMAGE_SNAP_BY_ORDINAL32(name_thunk->u1.Ordinal)) {
                    auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                        base + name_thunk->u1.AddressOfData);
                    is_query = std::strcmp(reinterpret_cast<const char*>(by_name->Name),
                                           kKeyboardQuery) == 0;
                }
                ++name_thunk;
            } else {
                // No name table survives binding: recognise the entry by the
                // address the loader put there.
                is_query = real != nullptr && slot->u1.Function == reinterpret_cast<DWORD>(real);
            }
            if (!is_query) {
                continue;
            }
            DWORD old_protect = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                                &old_protect)) {
                *error =
                    "cannot make the import table writable: " + WindowsErrorText(GetLastError());
                return -1;
            }
            slot->u1.Function = reinterpret_cast<DWORD>(key_query);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old_protect, &old_protect);
            ++rewritten;
        }
    }
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
    return rewritten;
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, KeyStateQuery key_query,
                                                 std::string* error) {
    char full[MAX_PATH] = {};
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string full_path = (n > 0 && n < sizeof full) ? std::string(full, n) : path;
    DWORD attributes = GetFileAttributesA(full_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = "cannot load module " + path + ": no such file";
        return nullptr;
    }

    // No message box for a module that cannot be loaded: the reason goes to
    // the caller, who has a console.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    std::string missing = MissingImport(full_path);
    if (!missing.empty()) {
        SetThreadErrorMode(old_mode, nullptr);
        *error = "cannot load module " + path + ": " + missing;
        return nullptr;
    }
    HMODULE module = LoadLibraryExA(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD load_error = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (module == nullptr) {
        *error = "cannot load module " + path + ": " + WindowsErrorText(load_error, path);
        return nullptr;
    }

    FARPROC sym = GetProcAddress(module, "main");
    if (sym == nullptr) {
        FreeLibrary(module);
        *error = "module " + path + " does not export \"main\"";
        return nullptr;
    }
    std::string why;
    if (RedirectKeyboardQuery(module, key_query, &why) < 0) {
        FreeLibrary(module);
        *error = "module " + path + ": " + why;
        return nullptr;
    }

    std::unique_ptr<PluginModule> m(new PluginModule());
    m->handle_ = module;
    m->entry_ = reinterpret_cast<Entry>(reinterpret_cast<void*>(sym));
    m->path_ = path;
    return m;
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

} // namespace sim
