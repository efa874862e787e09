# SPDX-License-Identifier: BSD-2-Clause
# End-to-end tests of the program on the examples, the error paths and the
# public samples. The drivers need only python3; ffmpeg/ffprobe, chromium and
# /usr/bin/time are used when present (scripts/deps.sh installs them).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "subdec tool tests skipped: no python3")
  return()
endif()
get_filename_component(subdec_tool_samples ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)
set(driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e_test.py)
set(habits ${CMAKE_CURRENT_SOURCE_DIR}/tests/habits_test.py)
add_test(NAME subdec_tool.examples
  COMMAND ${Python3_EXECUTABLE} ${driver} examples $<TARGET_FILE:subdec_tool>
          ${PROJECT_SOURCE_DIR}/examples)
add_test(NAME subdec_tool.errors
  COMMAND ${Python3_EXECUTABLE} ${driver} errors $<TARGET_FILE:subdec_tool>
          ${PROJECT_SOURCE_DIR}/examples)
add_test(NAME subdec_tool.samples
  COMMAND ${Python3_EXECUTABLE} ${driver} samples $<TARGET_FILE:subdec_tool>
          ${subdec_tool_samples})
set(subdec_tool_tests subdec_tool.examples subdec_tool.errors subdec_tool.samples)
# One test per habit of the command (see habits_test.py).
foreach(check IN ITEMS idx_pair palette output_folder streaming progress exit_codes logs options install
                       srt colour damage)
  add_test(NAME subdec_tool.${check}
    COMMAND ${Python3_EXECUTABLE} ${habits} ${check} $<TARGET_FILE:subdec_tool>
            ${PROJECT_SOURCE_DIR}/examples ${PROJECT_BINARY_DIR})
  list(APPEND subdec_tool_tests subdec_tool.${check})
endforeach()
add_test(NAME subdec_tool.browser
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/browser_test.py
          $<TARGET_FILE:subdec_tool> ${PROJECT_SOURCE_DIR}/examples)
list(APPEND subdec_tool_tests subdec_tool.browser)
set_tests_properties(${subdec_tool_tests} PROPERTIES
  LABELS tools SKIP_RETURN_CODE 77 TIMEOUT 600)
# The install check installs the whole build; it must not race the others.
set_tests_properties(subdec_tool.install PROPERTIES RUN_SERIAL ON)
# A sanitizer's allocator keeps freed blocks for a while: peak memory is not
# the program's own there.
if(SUBDEC_SANITIZE)
  set_tests_properties(subdec_tool.streaming PROPERTIES ENVIRONMENT SUBDEC_SANITIZED=1)
endif()

# The epoch PGS decoder end to end on the two-object example.
add_test(NAME subdec_tool.pgs_two_objects
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/pgs_peer/two_objects_e2e.py
          $<TARGET_FILE:subdec_tool> ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(subdec_tool.pgs_two_objects PROPERTIES LABELS tools TIMEOUT 120)

# The argument readers (times, log levels, -y/-n) and the IFO colours on their own.
find_package(GTest QUIET)
if(TARGET GTest::gtest_main)
  add_executable(subdec_cli_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/cli_unit_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/cli_options.cc ${CMAKE_CURRENT_SOURCE_DIR}/input.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/dvd_palette.cc)
  target_include_directories(subdec_cli_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(subdec_cli_tests PRIVATE subdec_tool_headers GTest::gtest_main
    subdec_sanitizers subdec_warnings)
  include(GoogleTest)
  gtest_discover_tests(subdec_cli_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit)
endif()
