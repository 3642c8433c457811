# Soak.cmake - korva_soak (bench/Soak.cpp): millions of frames of a mixed
# session and of chaos, with memory read at one and at ten million frames.
# Built in every native build so that it keeps compiling; scripts/soak.sh
# runs it in Release.

add_executable(korva_soak ${CMAKE_SOURCE_DIR}/bench/Soak.cpp)
target_compile_options(korva_soak PRIVATE ${KORVA_WARNINGS})
target_link_libraries(korva_soak PRIVATE alice)
target_compile_definitions(korva_soak PRIVATE KORVA_PLUGIN_MODULE="$<TARGET_FILE:korva>")
add_dependencies(korva_soak korva)
