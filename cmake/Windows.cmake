# Windows.cmake - the shipped 32-bit Windows build: the module KORVA.EXT and,
# to prove it under Wine, the stand-in host ALICE.ASI with its console player.
#
# Index
#   The import library for ALICE.ASI's natives
#   The shipped module KORVA.EXT (copied to dist/)
#   The release archive korva-VERSION.zip (build/windows/release/)
#   The stand-in host ALICE.ASI and the console player korva-play.exe
#   Checks of the shipped file (tests/wine)

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "KORVA.EXT is a 32-bit module: configure with the windows preset "
                        "(toolchain cmake/mingw-i686.cmake)")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The module's version resource (plugin/Korva.rc), through windres.
enable_language(RC)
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

# The version resource: what the file's properties show a player.
set(KORVA_VERSION_RC ${CMAKE_SOURCE_DIR}/plugin/Korva.rc)

add_library(korva_module SHARED $<TARGET_OBJECTS:korva_objects>
            ${CMAKE_SOURCE_DIR}/plugin/Korva.def ${KORVA_VERSION_RC})
# -s: the player gets the code, not our symbol table. The same sources make
# the same file, byte for byte, so that a release can be built again and
# compared: no time stamp in the headers, and the preferred load address
# pinned (the one the linker derives from the name KORVA.EXT, which it
# would otherwise derive from whatever output path it is handed; the module
# is relocatable all the same).
set(KORVA_WIN_MODULE_LINK ${KORVA_WIN_STATIC_RUNTIME} -s -Wl,--no-insert-timestamp
    -Wl,--image-base,0x69b00000)
target_link_options(korva_module PRIVATE ${KORVA_WIN_MODULE_LINK})
target_link_libraries(korva_module PRIVATE alice_imports user32 korva_version)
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
# The release archive
#-----------------------------------------------------------------------------

# What a player downloads: KORVA.EXT and the players' readme, packed the
# same way every time, with its SHA-256 beside it. Built here so that the
# tests check the very archive; scripts/release.sh copies it to dist/ once
# they have passed.
set(KORVA_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(KORVA_RELEASE_ARCHIVE ${KORVA_RELEASE_DIR}/korva-${KORVA_VERSION}.zip)
set(KORVA_PLAYER_README ${CMAKE_SOURCE_DIR}/docs/player-readme.txt)
add_custom_command(
    OUTPUT ${KORVA_RELEASE_ARCHIVE} ${KORVA_RELEASE_ARCHIVE}.sha256
    COMMAND Python3::Interpreter ${KORVA_WIN_TOOLS}/pack_release.py
            --module ${KORVA_DIST_DIR}/KORVA.EXT --readme ${KORVA_PLAYER_README}
            --version ${KORVA_VERSION} --out ${KORVA_RELEASE_DIR}
    DEPENDS korva_module ${KORVA_PLAYER_README} ${KORVA_WIN_TOOLS}/pack_release.py
            ${KORVA_WIN_TOOLS}/pe_reader.py
    COMMENT "Packing the release archive korva-${KORVA_VERSION}.zip"
    VERBATIM)
add_custom_target(release_archive ALL
    DEPENDS ${KORVA_RELEASE_ARCHIVE} ${KORVA_RELEASE_ARCHIVE}.sha256)

#-----------------------------------------------------------------------------
# The stand-in host ALICE.ASI and the console player korva-play.exe
#-----------------------------------------------------------------------------

# Both land in one folder laid out like a game folder, with the compiler's
# runtime DLLs beside them. They are test equipment, never shipped, so they
# use the runtime as DLLs: one heap and one unwinder for the host and the
# player, which share C++ objects across the DLL boundary.
set(KORVA_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)

# The shipped module is a release build, and so is the stand-in: its
# invariants are checked in every build (engine/Invariant.h), its debug-only
# asserts compiled out as in the native release build.
# -Wno-restrict: GCC 12 for i686 reports overlapping copies inside
# libstdc++'s own std::string code at -O3 (GCC bug 105329), a false alarm.
set(KORVA_STAND_IN_FLAGS ${KORVA_WARNINGS} ${KORVA_FP_FLAGS} -Wno-restrict)
include(cmake/StandInHost.cmake)
korva_header_only_libraries()
# M_PI and friends: glibc's math.h has them in every mode, mingw's only when asked.
korva_stand_in_host(PLATFORM win TYPE SHARED FLAGS ${KORVA_STAND_IN_FLAGS}
                    DEFINES ALICE_HOST_BUILD _USE_MATH_DEFINES)
target_compile_definitions(alice PUBLIC _USE_MATH_DEFINES)
target_link_options(alice PRIVATE -Wl,--kill-at -Wl,--export-all-symbols)
set_target_properties(alice PROPERTIES
    OUTPUT_NAME ALICE
    PREFIX ""
    SUFFIX ".ASI"
    RUNTIME_OUTPUT_DIRECTORY ${KORVA_STAGE_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(KORVA_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "the toolchain has no ${dll} (looked for it at '${dll_path}')")
    endif()
    list(APPEND KORVA_RUNTIME_DLLS ${dll_path})
endforeach()
add_custom_command(TARGET alice POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVA_RUNTIME_DLLS} ${KORVA_STAGE_DIR}
    VERBATIM)

file(GLOB KORVA_WIN_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/win/*.cpp)
foreach(src ${KORVA_WIN_TOOL_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${KORVA_STAND_IN_FLAGS})
    target_link_libraries(${name} PRIVATE korva_tools_common)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVA_STAGE_DIR})
    add_dependencies(${name} korva_module)
endforeach()

#-----------------------------------------------------------------------------
# Checks of the shipped file
#-----------------------------------------------------------------------------

if(KORVA_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/wine)
endif()
