# The stand-in service's own contract test (devservice/tests): each endpoint's success and refusal
# paths and every fault of the control interface, against servers it starts and stops itself.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME devservice_contract
         COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/devservice/tests -p "test_*.py"
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(devservice_contract PROPERTIES LABELS devservice TIMEOUT 300)
