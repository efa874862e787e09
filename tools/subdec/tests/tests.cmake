# End-to-end tests of the program on the examples, the error paths and the
# public samples. The driver needs only python3; ffprobe is used when present.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "subdec tool tests skipped: no python3")
  return()
endif()
get_filename_component(subdec_tool_samples ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)
set(driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e_test.py)
add_test(NAME subdec_tool.examples
  COMMAND ${Python3_EXECUTABLE} ${driver} examples $<TARGET_FILE:subdec_tool>
          ${PROJECT_SOURCE_DIR}/examples)
add_test(NAME subdec_tool.errors
  COMMAND ${Python3_EXECUTABLE} ${driver} errors $<TARGET_FILE:subdec_tool>
          ${PROJECT_SOURCE_DIR}/examples)
add_test(NAME subdec_tool.samples
  COMMAND ${Python3_EXECUTABLE} ${driver} samples $<TARGET_FILE:subdec_tool>
          ${subdec_tool_samples})
set_tests_properties(subdec_tool.examples subdec_tool.errors subdec_tool.samples PROPERTIES
  LABELS tools SKIP_RETURN_CODE 77 TIMEOUT 600)

# The epoch PGS decoder end to end on the two-object example.
add_test(NAME subdec_tool.pgs_two_objects
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/pgs_peer/two_objects_e2e.py
          $<TARGET_FILE:subdec_tool> ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(subdec_tool.pgs_two_objects PROPERTIES LABELS tools TIMEOUT 120)
