// KeyboardBinding.h - the platform's keyboard query as the plug-in calls it,
// answered by the host's world: one of the stand-in host's platform seams,
// implemented once for each platform in
// natives/<platform>/KeyboardBinding<Platform>.cpp (linux, win, wasm).
//
// The contract, the same on every platform: ModuleKeyStateQuery() is the
// function, in the platform's calling convention, that the module's calls
// of the keyboard query are bound to (PluginModule::Load binds them); it
// answers every key from QueryKeyState (NativeCall.h), that is from the
// current host's world or its answer source.

#pragma once

#include "engine/PluginModule.h"

namespace sim {

PluginModule::KeyStateQuery ModuleKeyStateQuery();

} // namespace sim
