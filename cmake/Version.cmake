# Version.cmake - the release's version, from project(korva VERSION ...), for
# every target that shows it.
#
#   korva_version        INTERFACE target: link it and include
#                        "korva_version.h" (KORVA_VERSION "1.0.0" and its
#                        three numbers, plain #defines that C, C++ and the
#                        resource compiler all read)
#   korva-version.txt    the version alone, in the build directory, for
#                        scripts (scripts/release.sh names the archive by it)
#
# The header is generated into the build tree, so that a changed version
# rebuilds exactly what shows it.

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "the project's version must be MAJOR.MINOR.PATCH, not '${PROJECT_VERSION}'")
endif()

set(KORVA_VERSION ${PROJECT_VERSION})
set(KORVA_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
configure_file(${CMAKE_SOURCE_DIR}/cmake/korva_version.h.in ${KORVA_VERSION_DIR}/korva_version.h
               @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/korva-version.txt CONTENT "${KORVA_VERSION}\n")

add_library(korva_version INTERFACE)
target_include_directories(korva_version INTERFACE ${KORVA_VERSION_DIR})
