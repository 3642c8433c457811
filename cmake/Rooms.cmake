# Rooms.cmake - the stand-in host, one library per room of sim/.
#
# Index
#   The rooms and their order
#   Include roots: each room sees itself and the rooms below it, nothing else
#   korva_rooms(): the room libraries for one platform, and their symbols checked
#   The rule of includes, checked at every build
#
# The rooms, from the bottom up, each using only the ones before it:
#
#   engine   runs a script at all: its stack and switch, loading the module,
#            the clock, the random source, the trace writer, the call
#            observer, the answer source (platform files in engine/<platform>)
#   world    the simulated world: its state, the animation speed table, the
#            host's arithmetic, the timeline of scripted changes, key names
#   natives  what joins the two: the host object, the native-call plumbing,
#            every native, the chaos answers (drawn from values handed in)
#   session  sessions of any plug-in: scenarios and their reader, session and
#            chaos runs, the trace and output files, the session log and the
#            story interface it tells a plug-in's own doings through, its
#            text, the report
#   korva    what the stand-in host knows of this one plug-in, Korva: the
#            catalogue of its abilities, the boundary values of its tests,
#            its story of a session (the one room that names it)
#
# The programs' plumbing (tools/common) sits on top of korva.

set(KORVA_ROOMS engine world natives session korva)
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
# korva_rooms(PLATFORM linux|win|wasm FLAGS ... [DEFINES ...] [MODULE target])
#-----------------------------------------------------------------------------

# Makes one object library per room, korva_room_<room>, each linked to the
# room below it, and sets KORVA_SIM_SOURCES (every source of every room for
# that platform, for builds that compile them their own way, such as the
# fuzzers) in the caller's scope. The stand-in host's library links all of
# them.
function(korva_rooms)
    cmake_parse_arguments(R "" "PLATFORM;MODULE" "FLAGS;DEFINES" ${ARGN})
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
    # Every room's library, from the bottom up, for the stand-in host to link.
    list(TRANSFORM KORVA_ROOMS PREPEND korva_room_ OUTPUT_VARIABLE room_libraries)
    set(KORVA_ROOM_LIBRARIES ${room_libraries} PARENT_SCOPE)

    # The symbols: a room's undefined symbols may resolve only in itself or
    # the rooms below. All rooms end in one library, so a function of an
    # upper room declared by hand in a lower one links; this check of the
    # objects refuses it. The stand-in host's library waits for it.
    set(symbol_args)
    set(room_targets)
    foreach(room ${KORVA_ROOMS})
        list(APPEND symbol_args --room ${room} $<TARGET_OBJECTS:korva_room_${room}>)
        list(APPEND room_targets korva_room_${room} $<TARGET_OBJECTS:korva_room_${room}>)
    endforeach()
    # The plug-in's objects (MODULE, an object library) may take from the
    # host nothing but the natives.
    if(R_MODULE)
        list(APPEND symbol_args --module ${CMAKE_SOURCE_DIR}/host/ScriptNatives.h
             $<TARGET_OBJECTS:${R_MODULE}>)
        list(APPEND room_targets ${R_MODULE} $<TARGET_OBJECTS:${R_MODULE}>)
    endif()
    set(stamp ${CMAKE_BINARY_DIR}/rooms/symbols.checked)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py symbols
                ${CMAKE_NM} ${stamp} ${symbol_args}
        DEPENDS ${room_targets} ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py
        COMMAND_EXPAND_LISTS
        COMMENT "Checking that every symbol of the stand-in host resolves down its rooms"
        VERBATIM)
    add_custom_target(korva_room_symbols ALL DEPENDS ${stamp})
endfunction()

#-----------------------------------------------------------------------------
# The rule, checked at every build
#-----------------------------------------------------------------------------

# The include roots stop a room's sources from reaching up, but not an
# include in angle brackets, a header that only rooms above ever compile, a
# path that climbs out with "..", nor the plug-in reaching past host/.
# cmake/check_rooms.py reads every include of sim/, tools/common, plugin/ and
# host/ and fails the build on any of them. Its second check, of symbols, is
# in korva_rooms() above, where the objects are known.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE KORVA_ROOM_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/sim/* ${CMAKE_SOURCE_DIR}/tools/common/*
     ${CMAKE_SOURCE_DIR}/plugin/* ${CMAKE_SOURCE_DIR}/host/*)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/rooms/rule.checked
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py includes
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/rooms/rule.checked ${KORVA_ROOMS}
    DEPENDS ${KORVA_ROOM_FILES} ${CMAKE_SOURCE_DIR}/cmake/check_rooms.py
    COMMENT "Checking that every include of the stand-in host runs down its rooms"
    VERBATIM)
add_custom_target(korva_room_rule DEPENDS ${CMAKE_BINARY_DIR}/rooms/rule.checked)
