# Rooms.cmake - the stand-in host, one library per room of sim/.
#
# Index
#   The rooms and their order
#   Include roots: each room sees itself and the rooms below it, nothing else
#   korva_rooms(): the room libraries for one platform
#   The rule, checked at every build
#
# The rooms, from the bottom up, each using only the ones before it:
#
#   engine   runs a script at all: its stack and switch, loading the module,
#            the clock, the random source, the trace writer, the call
#            observer, the answer source (platform files in engine/<platform>)
#   world    the simulated world: its state, the animation speed table, the
#            host's arithmetic, the timeline of scripted changes, key names,
#            the catalogue of the plug-in's abilities
#   natives  what joins the two: the host object, the native-call plumbing,
#            every native, the chaos answers
#   session  sessions: scenarios and their reader, session and chaos runs,
#            the trace and output files, the session log, its text, the report
#
# The programs' plumbing (tools/common) sits on top of session.

set(KORVA_ROOMS engine world natives session)
set(KORVA_ROOM_ROOTS ${CMAKE_BINARY_DIR}/rooms)

#-----------------------------------------------------------------------------
# Include roots
#-----------------------------------------------------------------------------

# A file includes another room's header as "room/File.h". Each room's include
# root holds a link to that room alone, and a room's library gets its own
# root and, through its links, the roots of the rooms below: a header of a
# room above is simply not there, and including it is a compile error.
foreach(room ${KORVA_ROOMS})
    file(MAKE_DIRECTORY ${KORVA_ROOM_ROOTS}/${room})
    if(NOT EXISTS ${KORVA_ROOM_ROOTS}/${room}/${room})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/sim/${room} ${KORVA_ROOM_ROOTS}/${room}/${room} SYMBOLIC)
    endif()
endforeach()
# The plug-in's binding (host/ScriptNatives.h), which the natives implement.
file(MAKE_DIRECTORY ${KORVA_ROOM_ROOTS}/binding)
if(NOT EXISTS ${KORVA_ROOM_ROOTS}/binding/host)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/host ${KORVA_ROOM_ROOTS}/binding/host SYMBOLIC)
endif()

set(KORVA_ROOM_INCLUDE_DIRS ${KORVA_ROOM_ROOTS}/binding)
foreach(room ${KORVA_ROOMS})
    list(APPEND KORVA_ROOM_INCLUDE_DIRS ${KORVA_ROOM_ROOTS}/${room})
endforeach()

#-----------------------------------------------------------------------------
# korva_rooms(PLATFORM posix|win FLAGS ... [DEFINES ...])
#-----------------------------------------------------------------------------

# Makes one object library per room, korva_room_<room>, each linked to the
# room below it, and sets KORVA_SIM_SOURCES (every source of every room for
# that platform, for builds that compile them their own way, such as the
# fuzzers) in the caller's scope. The stand-in host's library links all of
# them.
function(korva_rooms)
    cmake_parse_arguments(R "" "PLATFORM" "FLAGS;DEFINES" ${ARGN})
    set(all_sources)
    set(below)
    add_library(korva_room_binding INTERFACE)
    target_include_directories(korva_room_binding INTERFACE ${KORVA_ROOM_ROOTS}/binding)
    foreach(room ${KORVA_ROOMS})
        file(GLOB sources CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/sim/${room}/*.cpp
             ${CMAKE_SOURCE_DIR}/sim/${room}/${R_PLATFORM}/*.cpp)
        set(target korva_room_${room})
        add_library(${target} OBJECT ${sources})
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_compile_options(${target} PRIVATE ${R_FLAGS})
        target_compile_definitions(${target} PRIVATE ${R_DEFINES})
        target_include_directories(${target} PUBLIC ${KORVA_ROOM_ROOTS}/${room})
        if(below)
            target_link_libraries(${target} PUBLIC ${below})
        endif()
        add_dependencies(${target} korva_room_rule)
        list(APPEND all_sources ${sources})
        set(below ${target})
    endforeach()
    # The trace writer's floats come from {fmt}'s shortest digits; the natives
    # implement the plug-in's binding; the scenario reader reads JSON; the
    # report page names the release.
    target_link_libraries(korva_room_engine PRIVATE fmt::fmt-header-only)
    target_link_libraries(korva_room_natives PUBLIC korva_room_binding)
    target_link_libraries(korva_room_session PUBLIC nlohmann_json::nlohmann_json)
    target_link_libraries(korva_room_session PRIVATE korva_version)
    set(KORVA_SIM_SOURCES ${all_sources} PARENT_SCOPE)
endfunction()

#-----------------------------------------------------------------------------
# The rule, checked at every build
#-----------------------------------------------------------------------------

# The include roots stop a room's sources from reaching up, but not a header
# that only rooms above ever compile, nor a path that climbs out with "..".
# This check reads every include of sim/ and tools/common and fails the build
# on either.
file(GLOB_RECURSE KORVA_ROOM_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/sim/*.h ${CMAKE_SOURCE_DIR}/sim/*.cpp
     ${CMAKE_SOURCE_DIR}/tools/common/*.h ${CMAKE_SOURCE_DIR}/tools/common/*.cpp)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/rooms/rule.checked
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DROOMS=${KORVA_ROOMS}"
            -DSTAMP=${CMAKE_BINARY_DIR}/rooms/rule.checked -P ${CMAKE_SOURCE_DIR}/cmake/CheckRooms.cmake
    DEPENDS ${KORVA_ROOM_FILES} ${CMAKE_SOURCE_DIR}/cmake/CheckRooms.cmake
    COMMENT "Checking that every include of the stand-in host runs down its rooms"
    VERBATIM)
add_custom_target(korva_room_rule DEPENDS ${CMAKE_BINARY_DIR}/rooms/rule.checked)
