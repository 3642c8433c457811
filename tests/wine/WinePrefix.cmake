# Starts the Wine server of the build's prefix for the tests that follow,
# making the prefix first when there is none yet, or stops the server again.
# Run by CTest with WINEPREFIX and the rest of the Wine environment set:
#
#   cmake -DWINEBOOT=... -DWINESERVER=... -DPREFIX=... -DLOG=... -P WinePrefix.cmake
#   cmake -DWINESERVER=... -DSTOP=1 -P WinePrefix.cmake
#
# Stopping the server (wineserver -k) also writes its registry to the prefix.
#
# A server that stays up between the tests saves each Wine start a couple of
# seconds of server and service start-up. It exits by itself 30 s after the
# last program, so a run that is interrupted leaves nothing behind for long.

if(STOP)
    execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
    return()
endif()

foreach(var WINEBOOT WINESERVER PREFIX LOG)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WinePrefix.cmake needs -D${var}=...")
    endif()
endforeach()

# Files, not pipes: the server and the services that wineboot starts run on
# in the background, and a pipe they inherited would hold CTest until they
# end.
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND ${WINESERVER} -p30 INPUT_FILE /dev/null OUTPUT_FILE ${LOG}
                ERROR_FILE ${LOG} RESULT_VARIABLE server_status)
if(NOT server_status EQUAL 0)
    message(FATAL_ERROR "wineserver -p30 failed (status ${server_status}), see ${LOG}")
endif()

# Our own mark, written once wineboot has succeeded: the registry files
# appear only when the server writes them, which a persistent one does late.
set(ready ${PREFIX}/korva-prefix-ready)
if(EXISTS ${ready})
    # The first program of a server's session starts Wine's background
    # services, which inherit its output and live as long as the server.
    # Started here, with files for output, they leave the tests' pipes alone.
    execute_process(COMMAND ${WINEBOOT} INPUT_FILE /dev/null OUTPUT_FILE ${LOG}
                    ERROR_FILE ${LOG})
    message(STATUS "Wine prefix ${PREFIX} is ready")
    return()
endif()

string(TIMESTAMP started "%s")
execute_process(COMMAND ${WINEBOOT} -i INPUT_FILE /dev/null OUTPUT_FILE ${LOG} ERROR_FILE ${LOG}
                RESULT_VARIABLE boot_status)
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
if(NOT boot_status EQUAL 0 OR NOT EXISTS ${PREFIX}/drive_c/windows/system32)
    file(READ ${LOG} boot_out)
    message(FATAL_ERROR "wineboot -i failed (status ${boot_status}):\n${boot_out}")
endif()
file(WRITE ${ready} "made by wineboot -i in ${seconds} s\n")
message(STATUS "made Wine prefix ${PREFIX} in ${seconds} s")
