# Native.cmake - the native build: the plug-in as a loadable module, the
# stand-in host as a shared library, the tools and the tests.

include(cmake/Sanitizers.cmake)

# The plug-in module. Natives stay undefined here and resolve, when the host
# loads the module, to whichever host loaded it, as with the real host.
add_library(korva MODULE ${KORVA_PLUGIN_SOURCES})
set_target_properties(korva PROPERTIES PREFIX "" OUTPUT_NAME korva)
target_compile_options(korva PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
target_include_directories(korva PRIVATE ${CMAKE_SOURCE_DIR})
# The module's one export is "main"; C++ reserves that name for programs, so
# the entry is KorvaMain and the linker adds the name.
target_link_options(korva PRIVATE -Wl,--defsym=main=KorvaMain)

# The stand-in host.
file(GLOB KORVA_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(alice SHARED ${KORVA_SIM_SOURCES})
target_compile_options(alice PRIVATE ${KORVA_WARNINGS} ${KORVA_FP_FLAGS})
target_include_directories(alice PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(alice PUBLIC ${CMAKE_DL_LIBS})
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(alice PUBLIC nlohmann_json::nlohmann_json)

# Tools.
find_package(CLI11 QUIET)
file(GLOB KORVA_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
foreach(src ${KORVA_TOOL_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(${name} PRIVATE alice)
    # A tool run from its build directory finds the example scenarios in the
    # source tree it was built from.
    target_compile_definitions(${name} PRIVATE KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(CLI11_FOUND)
        target_link_libraries(${name} PRIVATE CLI11::CLI11)
    endif()
    # Tools find the module beside themselves.
    add_dependencies(${name} korva)
endforeach()

if(KORVA_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    file(GLOB KORVA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
    add_executable(korva_tests ${KORVA_TEST_SOURCES})
    target_compile_options(korva_tests PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(korva_tests PRIVATE alice GTest::gtest GTest::gtest_main)
    target_compile_definitions(korva_tests PRIVATE
        KORVA_MODULE_PATH="$<TARGET_FILE:korva>"
        KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(korva_tests korva)
    include(GoogleTest)
    gtest_discover_tests(korva_tests DISCOVERY_TIMEOUT 60)
endif()

include(cmake/Fuzz.cmake)
include(cmake/Soak.cmake)

# Benchmarks (only with KORVA_BUILD_BENCH; the file checks).
include(cmake/Bench.cmake)
