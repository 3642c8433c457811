# Wasm.cmake - the WebAssembly build (emscripten): the same plug-in sources
# and stand-in host as the native build, as korva-sim for node and as the
# program of the play page.
#
# Index
#   The stand-in host's rooms and the plug-in, linked together (StandInHost.cmake)
#   korva-sim.js: korva-sim's commands under node
#   Tests (tests/wasm), benchmarks
#   The play page's program (see web/)
#
# emcc's JavaScript optimizer needs Debian's node modules (the presets set
# NODE_PATH=/usr/share/nodejs for configure and build).

if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "the WebAssembly build needs emscripten: configure with the wasm preset")
endif()

#-----------------------------------------------------------------------------
# The rooms and the plug-in
#-----------------------------------------------------------------------------

# Exceptions are JavaScript's in this build, and a call that may throw out of
# a function with cleanups goes through JavaScript: everything that runs in
# a frame (the frame loop, the natives, the plug-in, the session log), which
# throws nothing, is built without them; the scenario reader and its JSON,
# which throw and catch, and the programs (CLI11), with them.
set(KORVA_WASM_EXCEPTIONS -fexceptions)
add_library(korva_plugin_objects OBJECT ${KORVA_PLUGIN_SOURCES})
target_compile_options(korva_plugin_objects PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
# The linked-in module's entry, which the loader calls, and the name it loads by.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/sim/engine/wasm/PluginModuleWasm.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS KORVA_LINKED_ENTRY=${KORVA_MODULE_ENTRY}
             KORVA_LINKED_NAME="${KORVA_MODULE_LINKED_NAME}")

# The host and the plug-in in one static library: the plug-in's natives
# resolve to the host's when a program links it.
include(cmake/StandInHost.cmake)
korva_header_only_libraries()
korva_stand_in_host(PLATFORM wasm TYPE STATIC MODULE korva_plugin_objects WITH_MODULE
                    FLAGS ${KORVA_WARNINGS} ${KORVA_FP_FLAGS}
                    TOOLS_FLAGS ${KORVA_WARNINGS} ${KORVA_WASM_EXCEPTIONS})
set_source_files_properties(${CMAKE_SOURCE_DIR}/sim/session/Scenario.cpp
                            ${CMAKE_SOURCE_DIR}/sim/session/JsonSource.cpp
                            TARGET_DIRECTORY korva_room_session
                            PROPERTIES COMPILE_OPTIONS ${KORVA_WASM_EXCEPTIONS})

# What every program of this build links with: Asyncify for the script's
# switch, exceptions, memory that grows with the session.
#
# Asyncify instruments only what can be on the script's stack when it
# waits (sim/engine/wasm/ScriptSchedulerWasm.cpp): the functions that reach
# the switch by direct calls, which the pass finds itself, and those that
# reach it through an indirect call, which it cannot see and which the
# programs that run the plug-in name in KORVA_WASM_PLUGIN_LINK. Every other
# indirect call (the call observer, the answer source, the standard
# library's) is left alone, and so are the natives: instrumenting them all
# made the whole build five times slower.
set(KORVA_WASM_LINK
    -sASYNCIFY=1
    -sASYNCIFY_IGNORE_INDIRECT=1
    --js-library ${CMAKE_SOURCE_DIR}/sim/engine/wasm/ScriptSwitch.js
    -sALLOW_MEMORY_GROWTH=1
    -sDYNAMIC_EXECUTION=0
    ${KORVA_WASM_EXCEPTIONS})
set(KORVA_WASM_LINK_DEPENDS ${CMAKE_SOURCE_DIR}/sim/engine/wasm/ScriptSwitch.js)

# The plug-in's functions that reach Wait through an indirect call
# (sim/korva/KorvaModule.cmake) are instrumented by name, and exported so
# that each stays a function of that name: binaryen would otherwise inline
# one into its caller before Asyncify runs. (At -O3 LLVM may turn such a
# table into direct calls anyway; the name keeps the build right when it
# does not.)
set(KORVA_WASM_PLUGIN_EXPORTS ${KORVA_MODULE_INDIRECT_WAITERS_MANGLED})
set(KORVA_WASM_PLUGIN_LINK "-sASYNCIFY_ADD=${KORVA_MODULE_INDIRECT_WAITERS}")

#-----------------------------------------------------------------------------
# korva-sim.js
#-----------------------------------------------------------------------------

# One file (the wasm inside it), run by node, with the machine's files.
add_executable(korva-sim ${CMAKE_SOURCE_DIR}/tools/wasm/korva-sim.cpp)
target_compile_options(korva-sim PRIVATE ${KORVA_WARNINGS} ${KORVA_WASM_EXCEPTIONS})
target_compile_definitions(korva-sim PRIVATE KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(korva-sim PRIVATE korva_tools_common)
target_link_options(korva-sim PRIVATE ${KORVA_WASM_LINK} ${KORVA_WASM_PLUGIN_LINK}
    -sEXPORTED_FUNCTIONS=_main,${KORVA_WASM_PLUGIN_EXPORTS}
    -sSINGLE_FILE=1
    -sENVIRONMENT=node
    -sNODERAWFS=1
    -sEXIT_RUNTIME=1)
set_property(TARGET korva-sim APPEND PROPERTY LINK_DEPENDS ${KORVA_WASM_LINK_DEPENDS})

#-----------------------------------------------------------------------------
# Tests (tests/wasm)
#-----------------------------------------------------------------------------

if(KORVA_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/wasm)
endif()

#-----------------------------------------------------------------------------
# Benchmarks (scripts/wasm-bench.sh)
#-----------------------------------------------------------------------------

# The host's Wait round trip and steady frames, as korva_bench_host times
# them natively.
if(KORVA_BUILD_BENCH)
    add_executable(korva-wasm-bench ${CMAKE_SOURCE_DIR}/bench/WasmHostBench.cpp)
    target_compile_options(korva-wasm-bench PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(korva-wasm-bench PRIVATE alice)
    target_link_options(korva-wasm-bench PRIVATE ${KORVA_WASM_LINK} ${KORVA_WASM_PLUGIN_LINK}
        -sEXPORTED_FUNCTIONS=_main,${KORVA_WASM_PLUGIN_EXPORTS}
        -sSINGLE_FILE=1
        -sENVIRONMENT=node
        -sEXIT_RUNTIME=1)
    set_property(TARGET korva-wasm-bench APPEND PROPERTY LINK_DEPENDS ${KORVA_WASM_LINK_DEPENDS})
endif()

#-----------------------------------------------------------------------------
# The play page
#-----------------------------------------------------------------------------

# The page's program: a module that the page instantiates once per session,
# from the wasm it carries inline (so it fetches nothing, and emscripten's
# own fetch of it never runs).
add_executable(korva-play ${CMAKE_SOURCE_DIR}/tools/wasm/korva-play.cpp
               ${CMAKE_SOURCE_DIR}/tools/wasm/PlayView.cpp)
target_compile_options(korva-play PRIVATE ${KORVA_WARNINGS} ${KORVA_WASM_EXCEPTIONS})
target_link_libraries(korva-play PRIVATE alice)
target_link_options(korva-play PRIVATE ${KORVA_WASM_LINK} ${KORVA_WASM_PLUGIN_LINK}
    -sENVIRONMENT=web
    -sMODULARIZE=1
    -sEXPORT_NAME=KorvaPlay
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
    -sEXPORTED_FUNCTIONS=_malloc,_free,${KORVA_WASM_PLUGIN_EXPORTS})
set_property(TARGET korva-play APPEND PROPERTY LINK_DEPENDS ${KORVA_WASM_LINK_DEPENDS})

# out/play.html's source: the page, its script and style, the starting world
# and the program, put together into one file.
set(KORVA_WEB ${CMAKE_SOURCE_DIR}/web)
set(KORVA_PAGE ${CMAKE_BINARY_DIR}/play.html)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
    OUTPUT ${KORVA_PAGE}
    COMMAND Python3::Interpreter ${KORVA_WEB}/make_page.py --web ${KORVA_WEB}
            --js $<TARGET_FILE:korva-play>
            --wasm $<TARGET_FILE_DIR:korva-play>/korva-play.wasm --version ${KORVA_VERSION}
            --out ${KORVA_PAGE}
    DEPENDS korva-play ${KORVA_WEB}/make_page.py ${KORVA_WEB}/play.html ${KORVA_WEB}/bridge.js
            ${KORVA_WEB}/input.js ${KORVA_WEB}/draw.js ${KORVA_WEB}/controls.js
            ${CMAKE_BINARY_DIR}/korva-version.txt
            ${KORVA_WEB}/play.css ${KORVA_WEB}/start.json
    COMMENT "Putting the play page together: build/wasm/play.html"
    VERBATIM)
add_custom_target(korva_play_page ALL DEPENDS ${KORVA_PAGE})
