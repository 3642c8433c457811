# Sanitizers.cmake - AddressSanitizer and UndefinedBehaviorSanitizer for the
# whole native build: the plug-in module, the stand-in host, the tools and the
# tests.
#
#   cmake --preset asan
#
# Every report is fatal (no recovery), so the first fault fails the test that
# hit it. The flags go on every target, the module included: the tests
# dlopen korva.so, and a module built without them would hide its own faults
# from the sanitizers. The runtime options (halt_on_error and the rest) come
# from the preset's test environment, see CMakePresets.json.

option(KORVA_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)

if(KORVA_SANITIZE)
    set(KORVA_SANITIZE_FLAGS
        -fsanitize=address,undefined
        -fno-sanitize-recover=all
        -fno-omit-frame-pointer
        -fno-optimize-sibling-calls)
    add_compile_options(${KORVA_SANITIZE_FLAGS})
    add_link_options(-fsanitize=address,undefined)
    # The module leaves the natives undefined until the host loads it; the
    # sanitizer runtime it needs comes from the program that loads it.
endif()
