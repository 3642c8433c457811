# Native.cmake - the native build: the plug-in as a loadable module, the
# stand-in host as a shared library, the tools and the tests.

include(cmake/Sanitizers.cmake)
include(cmake/StandInHost.cmake)
korva_header_only_libraries()

# The plug-in module. Natives stay undefined here and resolve, when the host
# loads the module, to whichever host loaded it, as with the real host.
# Unrolled loops: the frame loop's tables of animations are loops of calls,
# and a taken branch per call is a tenth of such a loop's time
# (BENCHMARKS.md). No procedure linkage table: a native is called through
# its address in the module's table directly (the host loads the module
# with every import bound at once), one jump fewer a call. The
# straight-line baseline is built with the same flags.
set(KORVA_MODULE_FLAGS ${KORVA_WARNINGS} ${KORVA_FP_FLAGS} -funroll-loops -fno-plt)
# The plug-in's sources see only themselves and host/ (no include root of the
# whole tree): cmake/check_rooms.py holds them to that.
add_library(korva_plugin_objects OBJECT ${KORVA_PLUGIN_SOURCES})
set_target_properties(korva_plugin_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(korva_plugin_objects PRIVATE ${KORVA_MODULE_FLAGS})
add_dependencies(korva_plugin_objects korva_room_rule)
add_library(korva MODULE $<TARGET_OBJECTS:korva_plugin_objects>)
set_target_properties(korva PROPERTIES PREFIX "" OUTPUT_NAME korva)
# The module's one export is "main"; C++ reserves that name for programs, so
# the entry has another name (KORVA_MODULE_ENTRY) and the linker adds "main".
target_link_options(korva PRIVATE -Wl,--defsym=main=${KORVA_MODULE_ENTRY})

# The module may import the natives and the platform, nothing else, as the
# Windows module's import library allows. The module itself leaves its
# natives undefined, to be resolved to whichever host loads it; a second
# link of the same objects, against a library of the natives alone and with
# nothing left undefined, makes a call to anything else of the host (a
# function of the stand-in's own, say) a link error. That link is never
# loaded. Under the sanitizers their runtime is left undefined in a module,
# so the check is the plain builds'.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KORVA_IMPORTS_STUB ${CMAKE_BINARY_DIR}/module-imports/ModuleImports.cpp)
add_custom_command(
    OUTPUT ${KORVA_IMPORTS_STUB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/module-imports
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py imports-stub
            ${CMAKE_SOURCE_DIR}/host/ScriptNatives.h ${KORVA_IMPORTS_STUB}
    DEPENDS ${CMAKE_SOURCE_DIR}/host/ScriptNatives.h ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py
            ${CMAKE_SOURCE_DIR}/tools/win/natives.py
    COMMENT "Listing the natives the plug-in may import"
    VERBATIM)
add_library(korva_module_imports SHARED ${KORVA_IMPORTS_STUB})
# korva_module_check(NAME OBJECTS...): links OBJECTS as the module, against
# the natives alone, with nothing left undefined.
function(korva_module_check name)
    add_library(${name} SHARED ${ARGN})
    target_link_libraries(${name} PRIVATE korva_module_imports)
    target_link_options(${name} PRIVATE -Wl,--no-undefined
                        -Wl,--defsym=main=${KORVA_MODULE_ENTRY})
endfunction()
if(NOT KORVA_SANITIZE)
    korva_module_check(korva_module_imports_check $<TARGET_OBJECTS:korva_plugin_objects>)
    add_dependencies(korva korva_module_imports_check)
endif()

# The stand-in host: one library per room (cmake/Rooms.cmake), all of them in
# one shared library, which the module's natives resolve against.
# The library's calls to its own functions (the frame loop's into the
# switch, Wait's into Yield) are direct calls, not calls through the
# procedure linkage table: nothing replaces the host's functions from
# outside. Its data stays shared with the programs as before.
korva_stand_in_host(PLATFORM linux TYPE SHARED MODULE korva_plugin_objects
                    FLAGS ${KORVA_WARNINGS} ${KORVA_FP_FLAGS} -fno-semantic-interposition
                    TOOLS_FLAGS ${KORVA_WARNINGS})
target_link_libraries(alice PUBLIC ${CMAKE_DL_LIBS})
target_link_options(alice PRIVATE -Wl,-Bsymbolic-functions)

# Tools.
file(GLOB KORVA_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
foreach(src ${KORVA_TOOL_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(${name} PRIVATE korva_tools_common)
    # A tool run from its build directory finds the example scenarios in the
    # source tree it was built from.
    target_compile_definitions(${name} PRIVATE KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # Tools find the module beside themselves.
    add_dependencies(${name} korva)
endforeach()

if(KORVA_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    file(GLOB_RECURSE KORVA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
    # The Wine and WebAssembly stages' programs are built by their own builds
    # (a program of theirs has its own main, which would take gtest's place,
    # as the scheduler's contract, which every build runs, has);
    # tests/cmake holds planted breaches of the rooms' rule, for its test.
    # tests/modules holds small plug-ins of its own, each a module.
    list(FILTER KORVA_TEST_SOURCES EXCLUDE REGEX
         "/tests/(wine|wasm|cmake|modules)/|/SchedulerContract.cpp$")
    # A plug-in that is not Korva, built as the plug-in is, for the sessions
    # told in a plain story.
    add_library(korva_other_module MODULE ${CMAKE_SOURCE_DIR}/tests/modules/OtherModule.cpp)
    set_target_properties(korva_other_module PROPERTIES PREFIX "" OUTPUT_NAME other)
    target_compile_options(korva_other_module PRIVATE ${KORVA_MODULE_FLAGS})
    target_include_directories(korva_other_module PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_options(korva_other_module PRIVATE -Wl,--defsym=main=OtherMain)
    add_executable(korva_tests ${KORVA_TEST_SOURCES})
    target_compile_options(korva_tests PRIVATE ${KORVA_WARNINGS})
    target_include_directories(korva_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(korva_tests PRIVATE alice korva_version GTest::gtest GTest::gtest_main)
    target_compile_definitions(korva_tests PRIVATE
        KORVA_MODULE_PATH="$<TARGET_FILE:korva>"
        KORVA_OTHER_MODULE_PATH="$<TARGET_FILE:korva_other_module>"
        KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(korva_tests korva korva_other_module)
    include(GoogleTest)
    gtest_discover_tests(korva_tests DISCOVERY_TIMEOUT 60)
    # The trace writer's portable path, the one the WebAssembly build takes,
    # run natively by the same tests as the processor's: the writer built
    # on its own with that path chosen.
    add_executable(korva_trace_portable_test
        ${CMAKE_SOURCE_DIR}/tests/sim/engine/TraceSpeedPathsTest.cpp
        ${CMAKE_SOURCE_DIR}/sim/engine/TraceWriter.cpp
        ${CMAKE_SOURCE_DIR}/sim/engine/FloatText.cpp)
    target_compile_options(korva_trace_portable_test PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
    target_compile_definitions(korva_trace_portable_test PRIVATE KORVA_TRACE_PORTABLE)
    target_include_directories(korva_trace_portable_test PRIVATE ${KORVA_ROOM_ROOTS}/engine)
    target_link_libraries(korva_trace_portable_test PRIVATE fmt::fmt-header-only GTest::gtest
                          GTest::gtest_main)
    gtest_discover_tests(korva_trace_portable_test TEST_PREFIX portable. DISCOVERY_TIMEOUT 60)
    # The scheduler's contract, one program that every build runs.
    add_executable(korva_scheduler_contract ${CMAKE_SOURCE_DIR}/tests/sim/engine/SchedulerContract.cpp)
    target_compile_options(korva_scheduler_contract PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(korva_scheduler_contract PRIVATE alice)
    add_test(NAME sim.scheduler_contract COMMAND korva_scheduler_contract)
    # The test command's stages stop at the first failing command.
    add_test(NAME scripts.stage COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/stage_test.sh)
    # The rooms' rule refuses each way it can be broken. The test reads the
    # objects the build's own check reads; the module's checking link is
    # tried with a planted call into the host.
    set(objects_args)
    foreach(room ${KORVA_ROOMS})
        string(APPEND objects_args "--room\n${room}\n$<JOIN:$<TARGET_OBJECTS:korva_room_${room}>,\n>\n")
    endforeach()
    string(APPEND objects_args "--module\n${CMAKE_SOURCE_DIR}/host/ScriptNatives.h\n"
           "$<JOIN:$<TARGET_OBJECTS:korva_plugin_objects>,\n>\n")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/rooms/objects.txt CONTENT "${objects_args}")
    add_test(NAME cmake.room_rule
             COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/cmake/room_rule_test.py
                     ${CMAKE_SOURCE_DIR} ${CMAKE_CXX_COMPILER} ${CMAKE_BINARY_DIR}/rooms/objects.txt)
    if(NOT KORVA_SANITIZE)
        add_library(korva_planted_plugin_call OBJECT EXCLUDE_FROM_ALL
                    ${CMAKE_SOURCE_DIR}/tests/cmake/planted/PluginCallsTheHost.cpp)
        set_target_properties(korva_planted_plugin_call PROPERTIES POSITION_INDEPENDENT_CODE ON)
        korva_module_check(korva_module_imports_planted $<TARGET_OBJECTS:korva_plugin_objects>
                           $<TARGET_OBJECTS:korva_planted_plugin_call>)
        set_target_properties(korva_module_imports_planted PROPERTIES EXCLUDE_FROM_ALL ON)
        add_test(NAME cmake.module_imports_planted
                 COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target korva_module_imports_planted)
        set_tests_properties(cmake.module_imports_planted PROPERTIES
                             PASS_REGULAR_EXPRESSION "undefined reference to `sim::FireText")
    endif()
endif()

include(cmake/Fuzz.cmake)
include(cmake/Soak.cmake)

# Benchmarks (only with KORVA_BUILD_BENCH; the file checks).
include(cmake/Bench.cmake)
