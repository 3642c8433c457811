# KorvaModule.cmake - what the builds must know of the Korva module itself,
# kept with the rest of what the stand-in host knows of it.
#
# KORVA_MODULE_ENTRY: the module's entry. It is exported as "main", a name
# C++ keeps for programs, so the function has another name; the native link
# adds "main" for it, and a build that links the plug-in into its program
# (WebAssembly) calls it by this name.
set(KORVA_MODULE_ENTRY KorvaMain)
# KORVA_MODULE_LINKED_NAME: the one path by which a build that links the
# plug-in into its program loads it (and the name its sessions are told by).
set(KORVA_MODULE_LINKED_NAME "korva (linked in)")

# The functions of the plug-in that reach Wait through an indirect call, as
# Asyncify names them and as the linker does: the dispatch calls the
# abilities from a table (plugin/abilities/AbilityDispatch.cpp). The
# WebAssembly build instruments them by name (Wasm.cmake); a function
# missing here breaks the traces of the wasm stage, which plays every
# ability.
set(KORVA_MODULE_INDIRECT_WAITERS "PollAbilityKeys()")
set(KORVA_MODULE_INDIRECT_WAITERS_MANGLED __Z15PollAbilityKeysv)
