// PluginState.h - the plug-in's load-time state, put back between runs.
//
// The fuzzer links the plug-in's sources into itself (a module loaded and
// unloaded per input would take its coverage counters with it), so the
// globals that a fresh load would give are set back by hand before every
// input.

#pragma once

namespace fuzz {

void ResetPluginState();

} // namespace fuzz
