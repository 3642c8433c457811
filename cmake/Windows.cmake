# Windows.cmake - the shipped 32-bit Windows build: the module KORVA.EXT and,
# to prove it under Wine, the stand-in host ALICE.ASI with its console player.
#
# Index
#   The import library for ALICE.ASI's natives
#   The shipped module KORVA.EXT (copied to dist/)
#   Checks of the shipped file (tests/wine)

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "KORVA.EXT is a 32-bit module: configure with the windows preset "
                        "(toolchain cmake/mingw-i686.cmake)")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT KORVA_DLLTOOL)
    find_program(KORVA_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
endif()

set(KORVA_WIN_TOOLS ${CMAKE_SOURCE_DIR}/tools/win)
set(KORVA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)

#-----------------------------------------------------------------------------
# The import library for ALICE.ASI's natives
#-----------------------------------------------------------------------------

# The compiler calls a __stdcall native as _Name@N; the host exports it as
# plain Name. The import library bridges the two (--kill-at), and is derived
# from the header at build time so that it always matches the declarations.
set(KORVA_ALICE_DEF ${CMAKE_BINARY_DIR}/alice-imports.def)
set(KORVA_ALICE_IMPLIB ${CMAKE_BINARY_DIR}/libalice-imports.a)

add_custom_command(
    OUTPUT ${KORVA_ALICE_DEF}
    COMMAND Python3::Interpreter ${KORVA_WIN_TOOLS}/make_import_def.py
            ${CMAKE_SOURCE_DIR}/host/ScriptNatives.h ${KORVA_ALICE_DEF}
    DEPENDS ${CMAKE_SOURCE_DIR}/host/ScriptNatives.h ${KORVA_WIN_TOOLS}/make_import_def.py
            ${KORVA_WIN_TOOLS}/natives.py
    COMMENT "Listing ALICE.ASI's natives from ScriptNatives.h"
    VERBATIM)

add_custom_command(
    OUTPUT ${KORVA_ALICE_IMPLIB}
    COMMAND ${KORVA_DLLTOOL} --kill-at --input-def ${KORVA_ALICE_DEF}
            --dllname ALICE.ASI --output-lib ${KORVA_ALICE_IMPLIB}
    DEPENDS ${KORVA_ALICE_DEF}
    COMMENT "Building the import library for ALICE.ASI"
    VERBATIM)

add_custom_target(alice_import_lib DEPENDS ${KORVA_ALICE_IMPLIB})
add_library(alice_imports STATIC IMPORTED)
set_target_properties(alice_imports PROPERTIES IMPORTED_LOCATION ${KORVA_ALICE_IMPLIB})
add_dependencies(alice_imports alice_import_lib)

#-----------------------------------------------------------------------------
# The shipped module KORVA.EXT
#-----------------------------------------------------------------------------

# A player's machine has no compiler runtime DLLs, so libgcc, libstdc++ and
# winpthread are linked in; what remains imported is ALICE.ASI, user32
# (GetKeyState) and the system's kernel32 and msvcrt. The module has no
# DllMain of its own: the runtime's entry does start-up and shut-down only.
set(KORVA_WIN_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# Compiled once; the file checks' fixtures link the same objects differently.
add_library(korva_objects OBJECT ${KORVA_PLUGIN_SOURCES})
target_compile_options(korva_objects PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})

add_library(korva_module SHARED $<TARGET_OBJECTS:korva_objects>
            ${CMAKE_SOURCE_DIR}/plugin/Korva.def)
# -s: the player gets the code, not our symbol table.
target_link_options(korva_module PRIVATE ${KORVA_WIN_STATIC_RUNTIME} -s)
target_link_libraries(korva_module PRIVATE alice_imports user32)
set_target_properties(korva_module PROPERTIES
    OUTPUT_NAME KORVA
    PREFIX ""
    SUFFIX ".EXT")
add_custom_command(TARGET korva_module POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVA_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:korva_module>
            ${KORVA_DIST_DIR}/KORVA.EXT
    COMMENT "Copying KORVA.EXT to dist/"
    VERBATIM)

#-----------------------------------------------------------------------------
# Checks of the shipped file
#-----------------------------------------------------------------------------

if(KORVA_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/wine)
endif()
