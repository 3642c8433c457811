# Fuzz.cmake - the fuzzers (fuzz/).
#
#   korva_fuzz_plugin     the plug-in against a host whose every answer comes
#                         from the input, with invariants checked at every call
#   korva_fuzz_scenario   the scenario reader against any text
#   korva_fuzz_diff       korva-sim diff against any two texts
#
# With KORVA_BUILD_FUZZ (preset fuzz, clang): libFuzzer binaries under ASan
# and UBSan. The plug-in's and the stand-in host's sources are compiled into
# each fuzzer rather than loaded: a module unloaded after every input would
# take its coverage counters with it, and the host's own code (the scenario
# reader above all) needs coverage too. scripts/fuzz-short.sh runs them.
#
# In every other native build with tests, the same harnesses are built with a
# plain main (korva_fuzz_*_replay) and run over the committed corpora
# (fuzz/corpus/<name>/) as tests, with whatever compiler builds the rest.

set(KORVA_FUZZ_PLUGIN_HARNESS
    ${CMAKE_SOURCE_DIR}/fuzz/FuzzAnswers.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/PluginInvariants.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/PluginState.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/PluginFuzzer.cpp)
set(KORVA_FUZZ_SCENARIO_HARNESS ${CMAKE_SOURCE_DIR}/fuzz/ScenarioFuzzer.cpp)
# diff is korva-sim's own (tools/common), over the text escaping of the
# sessions' room and the invariant check it keeps.
set(KORVA_FUZZ_DIFF_SOURCES ${CMAKE_SOURCE_DIR}/tools/common/TraceDiff.cpp
    ${CMAKE_SOURCE_DIR}/sim/session/PrintableText.cpp ${CMAKE_SOURCE_DIR}/sim/engine/Invariant.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/DiffFuzzer.cpp)
# The scenario reader's memory is linear in its text; a reader that kept
# every value's whole path took gigabytes for the corpus's deep and wide
# inputs of 128 KiB. Its fuzzer (scripts/fuzz-short.sh) and its replay here
# both stop at this peak.
set(KORVA_FUZZ_SCENARIO_RSS_LIMIT_MB 1024)

function(korva_fuzz_harness name)
    target_compile_options(${name} PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${KORVA_ROOM_INCLUDE_DIRS})
    target_link_libraries(${name} PRIVATE korva_version)
endfunction()

if(KORVA_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "the fuzzers need clang's libFuzzer: configure with the fuzz preset")
    endif()
    # Optimised a little for speed, asserts kept: they guard the host's
    # boundaries.
    function(korva_fuzz_objects name coverage)
        add_library(${name} OBJECT ${ARGN})
        korva_fuzz_harness(${name})
        target_compile_options(${name} PRIVATE -O1)
        if(coverage)
            target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
        target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json fmt::fmt-header-only)
    endfunction()
    function(korva_fuzzer name)
        add_executable(${name})
        target_link_libraries(${name} PRIVATE ${ARGN} nlohmann_json::nlohmann_json
                              ${CMAKE_DL_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endfunction()
    # The plug-in fuzzer steers by the plug-in's code and by how its input is
    # decoded; the host and the checker run at every call and would only
    # add noise (and time) to the coverage.
    korva_fuzz_objects(korva_fuzz_plugin_code ON ${KORVA_PLUGIN_SOURCES}
                       ${CMAKE_SOURCE_DIR}/fuzz/FuzzAnswers.cpp)
    korva_fuzz_objects(korva_fuzz_plugin_host OFF ${KORVA_SIM_SOURCES}
                       ${CMAKE_SOURCE_DIR}/fuzz/PluginInvariants.cpp
                       ${CMAKE_SOURCE_DIR}/fuzz/PluginState.cpp
                       ${CMAKE_SOURCE_DIR}/fuzz/PluginFuzzer.cpp)
    korva_fuzzer(korva_fuzz_plugin korva_fuzz_plugin_code korva_fuzz_plugin_host)
    # The scenario reader is the host's own code: all of it is steered by.
    korva_fuzz_objects(korva_fuzz_scenario_code ON ${KORVA_SIM_SOURCES}
                       ${KORVA_FUZZ_SCENARIO_HARNESS})
    korva_fuzzer(korva_fuzz_scenario korva_fuzz_scenario_code)
    korva_fuzz_objects(korva_fuzz_diff_code ON ${KORVA_FUZZ_DIFF_SOURCES})
    target_include_directories(korva_fuzz_diff_code PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    korva_fuzzer(korva_fuzz_diff korva_fuzz_diff_code)
elseif(KORVA_BUILD_TESTS)
    # rss_limit_mb: the replay fails at the first input that takes its peak
    # memory past this (0: not watched).
    function(korva_fuzz_replay name corpus rss_limit_mb)
        add_executable(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
        korva_fuzz_harness(${name})
        target_link_libraries(${name} PRIVATE alice)
        add_test(NAME ${name} COMMAND ${name} --rss-limit-mb ${rss_limit_mb}
                 ${CMAKE_SOURCE_DIR}/fuzz/corpus/${corpus})
    endfunction()
    korva_fuzz_replay(korva_fuzz_plugin_replay plugin 0
                      ${KORVA_PLUGIN_SOURCES} ${KORVA_FUZZ_PLUGIN_HARNESS})
    korva_fuzz_replay(korva_fuzz_scenario_replay scenario ${KORVA_FUZZ_SCENARIO_RSS_LIMIT_MB}
                      ${KORVA_FUZZ_SCENARIO_HARNESS})
    korva_fuzz_replay(korva_fuzz_diff_replay diff 0 ${KORVA_FUZZ_DIFF_SOURCES})
    target_include_directories(korva_fuzz_diff_replay PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    # Writes the plug-in fuzzer's seed sessions (fuzz/corpus/plugin/seed-*).
    add_executable(korva_fuzz_seeds ${CMAKE_SOURCE_DIR}/fuzz/SeedMaker.cpp
                   ${KORVA_PLUGIN_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/FuzzAnswers.cpp
                   ${CMAKE_SOURCE_DIR}/fuzz/PluginInvariants.cpp
                   ${CMAKE_SOURCE_DIR}/fuzz/PluginState.cpp)
    korva_fuzz_harness(korva_fuzz_seeds)
    target_link_libraries(korva_fuzz_seeds PRIVATE alice)
endif()
