# StandInHost.cmake - the stand-in host for any platform, in one shape.
#
# Index
#   korva_header_only_libraries(): nlohmann-json, {fmt} and CLI11, one folder each
#   korva_stand_in_host(): the rooms, the host library alice, the programs' plumbing
#
# Each platform's file (Native.cmake, Windows.cmake, Wasm.cmake) calls both,
# then adds what is its own: how alice is named and linked, its programs and
# tests. A new platform is one folder per seam (engine/<platform>: the
# script's switch and module loading; natives/<platform>: the keyboard
# binding) and one call here.

include(cmake/Rooms.cmake)

# The build machine's header-only libraries, from Debian's packages, reach
# every build through a folder that holds only them: a cross compiler must
# not see the machine's /usr/include as a whole, which would shadow its own
# C and C++ headers. A missing one is an error in every build.
function(korva_header_only_libraries)
    set(headers ${CMAKE_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${headers})
    foreach(header_dir nlohmann CLI fmt)
        if(NOT EXISTS /usr/include/${header_dir})
            message(FATAL_ERROR "/usr/include/${header_dir} is missing: scripts/install-deps.sh core")
        endif()
        if(NOT EXISTS ${headers}/${header_dir})
            file(CREATE_LINK /usr/include/${header_dir} ${headers}/${header_dir} SYMBOLIC)
        endif()
    endforeach()
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${headers})
    add_library(fmt::fmt-header-only INTERFACE IMPORTED GLOBAL)
    target_include_directories(fmt::fmt-header-only SYSTEM INTERFACE ${headers})
    target_compile_definitions(fmt::fmt-header-only INTERFACE FMT_HEADER_ONLY=1)
    add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${headers})
endfunction()

# korva_stand_in_host(PLATFORM linux|win|wasm TYPE SHARED|STATIC
#                     [MODULE plugin-object-library]
#                     FLAGS ... [DEFINES ...] [TOOLS_FLAGS ...] [WITH_MODULE])
#
# Makes the rooms for PLATFORM (korva_rooms; MODULE: the plug-in's objects,
# whose symbols are checked to take only natives from the host, where the
# platform's own link does not refuse anything else), the stand-in host's library
# alice of TYPE holding every room (and the plug-in's objects too, with
# WITH_MODULE, where the plug-in is linked into the program), and the
# programs' own plumbing, korva_tools_common, on top. The host waits for the
# rooms' symbol check. TOOLS_FLAGS: the plumbing's compile options
# (default: FLAGS).
function(korva_stand_in_host)
    cmake_parse_arguments(H "WITH_MODULE" "PLATFORM;TYPE;MODULE" "FLAGS;DEFINES;TOOLS_FLAGS"
                          ${ARGN})
    set(module)
    if(H_MODULE)
        set(module MODULE ${H_MODULE})
    endif()
    korva_rooms(PLATFORM ${H_PLATFORM} ${module} FLAGS ${H_FLAGS} DEFINES ${H_DEFINES})
    set(KORVA_SIM_SOURCES ${KORVA_SIM_SOURCES} PARENT_SCOPE)
    if(H_WITH_MODULE)
        add_library(alice ${H_TYPE} $<TARGET_OBJECTS:${H_MODULE}>)
    else()
        add_library(alice ${H_TYPE})
    endif()
    target_link_libraries(alice PUBLIC ${KORVA_ROOM_LIBRARIES})
    add_dependencies(alice korva_room_symbols)

    if(NOT H_TOOLS_FLAGS)
        set(H_TOOLS_FLAGS ${H_FLAGS})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/common/*.cpp)
    add_library(korva_tools_common STATIC ${sources})
    target_compile_options(korva_tools_common PRIVATE ${H_TOOLS_FLAGS})
    target_include_directories(korva_tools_common PUBLIC ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(korva_tools_common PUBLIC alice korva_version CLI11::CLI11)
    add_dependencies(korva_tools_common korva_room_rule)
endfunction()
