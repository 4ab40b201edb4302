# -DPANORELL_SANITIZE=ON builds everything (library, program, tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer. scripts/test --sanitize configures such a build in a folder of its own and
# runs the suite under it with leak checking on.
option(PANORELL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PANORELL_SANITIZE)
    # Frame pointers keep the reports' stacks whole.
    set(PANORELL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
    add_compile_options(${PANORELL_SANITIZE_FLAGS})
    add_link_options(${PANORELL_SANITIZE_FLAGS})
endif()
