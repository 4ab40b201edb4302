# add_unit_test(NAME name SOURCES file... [LABELS label...] [TIMEOUT seconds])
# Builds one QtTest program and registers it with CTest. Every test program runs through
# tests/support/hermetic-run, which gives it a fresh HOME, XDG folders, a private D-Bus session and an
# unlocked keyring of its own, so no test reads or writes the real home.
function(add_unit_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE testsupport)
    add_test(NAME ${T_NAME}
             COMMAND ${PANORELL_HERMETIC_RUN} $<TARGET_FILE:${T_NAME}>
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
