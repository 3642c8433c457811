// KorvaFacts.h - what the stand-in host's checks know of the plug-in beyond
// its abilities (AbilityCatalogue.h): its texts, how long it shows them, the
// waits it makes. The plug-in keeps these as constants of its own; the host
// keeps them once, here, so that a checker of its calls (the plug-in fuzzer's
// invariants) has no copy of its own to drift.

#pragma once

#include <cstdint>
#include <span>

namespace sim {

// Every text goes under this key.
constexpr const char* kTextKey = "STRING";
constexpr const char* kWelcomeText = "Welcome to KORVAFUL MODE MOD by Dornel.";
constexpr std::uint32_t kWelcomeShowMs = 4000;
constexpr std::uint32_t kMessageShowMs = 1000; // every text but the welcome

// The welcome, or one of the messages an ability may show.
bool IsPluginText(const char* text);
// Every time the plug-in passes to Wait, from the shortest.
std::span<const std::uint32_t> PluginWaitsMs();

} // namespace sim
