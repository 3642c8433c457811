// KeyNames.h - the names of keys in scenario files and logs.
//
// Scenario files name keys as the platform's virtual-key constants do, with
// or without the "VK_" prefix: NUMPAD0 ... NUMPAD9, F1 ... F12, A ... Z,
// 0 ... 9, SPACE, RETURN and a few more. Names are upper case.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The virtual-key code of a name, or nullopt when there is no such key.
std::optional<int> KeyCodeFromName(std::string_view name);

// The name of a code ("NUMPAD5"); a code without a name is written as
// "VK 0x..".
std::string KeyName(int virtual_key);

// The names a scenario may use, in short, for error messages.
const char* KnownKeyNamesSummary();

} // namespace sim
