# Bench.cmake - the benchmarks (bench/), built only with KORVA_BUILD_BENCH.
#
#   korva_baseline      module: the straight-line frame, built like the plug-in
#   korva_bench_frame   the frame benchmark against the null host (no libalice)
#   korva_frame_check   the same null host, recording: proves what is timed
#   korva_bench_host    the stand-in host's switch, Wait and frame throughput,
#                       beside their anchors (jump_fcontext, fwrite)
#   korva_float_text_sweep  the float formatter against to_chars, all 2^32 floats

if(NOT KORVA_BUILD_BENCH)
    return()
endif()

find_package(benchmark REQUIRED)
include(CheckIncludeFileCXX)
check_include_file_cxx(valgrind/callgrind.h KORVA_HAVE_CALLGRIND_H)

# The baseline is a module of its own, with the plug-in's flags, so that it
# and the plug-in differ only in the code that makes the calls.
add_library(korva_baseline MODULE ${CMAKE_SOURCE_DIR}/bench/BaselineModule.cpp)
set_target_properties(korva_baseline PROPERTIES PREFIX "" OUTPUT_NAME korva_baseline)
target_compile_options(korva_baseline PRIVATE ${KORVA_MODULE_FLAGS})
target_include_directories(korva_baseline PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(korva_baseline PRIVATE -Wl,--defsym=main=BaselineMain)

# The null host: its natives are exported from the executable itself
# (ENABLE_EXPORTS), and the loaded modules resolve their imports to them.
# It borrows the stand-in host's stack switch (and the check of its
# invariants) and nothing else of it.
set(KORVA_NULL_HOST_SOURCES
    ${CMAKE_SOURCE_DIR}/bench/NullHost.cpp
    ${CMAKE_SOURCE_DIR}/bench/ModuleScript.cpp
    ${CMAKE_SOURCE_DIR}/sim/engine/posix/ScriptSchedulerPosix.cpp
    ${CMAKE_SOURCE_DIR}/sim/engine/Invariant.cpp)

function(korva_null_host_exe name main)
    add_executable(${name} ${main} ${KORVA_NULL_HOST_SOURCES})
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    target_compile_options(${name} PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${KORVA_ROOM_ROOTS}/engine)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PRIVATE
        KORVA_PLUGIN_MODULE="$<TARGET_FILE:korva>"
        KORVA_BASELINE_MODULE="$<TARGET_FILE:korva_baseline>")
    add_dependencies(${name} korva korva_baseline)
endfunction()

korva_null_host_exe(korva_bench_frame ${CMAKE_SOURCE_DIR}/bench/FrameBench.cpp)
target_link_libraries(korva_bench_frame PRIVATE benchmark::benchmark)
if(KORVA_HAVE_CALLGRIND_H)
    target_compile_definitions(korva_bench_frame PRIVATE KORVA_HAVE_CALLGRIND=1)
endif()

korva_null_host_exe(korva_frame_check ${CMAKE_SOURCE_DIR}/bench/FrameCheck.cpp)
target_compile_definitions(korva_frame_check PRIVATE KORVA_NULL_HOST_RECORD=1)

# Boost.Context's jump_fcontext is the anchor the stand-in host's switch is
# measured against; the benchmarks alone link it, the static library so that
# it is called directly, as the host's own switch is.
find_path(KORVA_BOOST_CONTEXT_INCLUDE boost/context/detail/fcontext.hpp REQUIRED)
find_library(KORVA_BOOST_CONTEXT_LIB NAMES libboost_context.a boost_context REQUIRED)

add_executable(korva_bench_host ${CMAKE_SOURCE_DIR}/bench/HostBench.cpp)
target_compile_options(korva_bench_host PRIVATE ${KORVA_WARNINGS})
target_include_directories(korva_bench_host SYSTEM PRIVATE ${KORVA_BOOST_CONTEXT_INCLUDE})
target_link_libraries(korva_bench_host PRIVATE alice benchmark::benchmark ${KORVA_BOOST_CONTEXT_LIB})
target_compile_definitions(korva_bench_host PRIVATE KORVA_PLUGIN_MODULE="$<TARGET_FILE:korva>")
if(KORVA_HAVE_CALLGRIND_H)
    target_compile_definitions(korva_bench_host PRIVATE KORVA_HAVE_CALLGRIND=1)
endif()
add_dependencies(korva_bench_host korva)

find_package(Threads REQUIRED)
add_executable(korva_float_text_sweep ${CMAKE_SOURCE_DIR}/bench/FloatTextSweep.cpp)
target_compile_options(korva_float_text_sweep PRIVATE ${KORVA_WARNINGS})
target_link_libraries(korva_float_text_sweep PRIVATE alice Threads::Threads)

if(KORVA_BUILD_TESTS)
    add_test(NAME korva_frame_check COMMAND korva_frame_check)
endif()
