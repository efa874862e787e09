# SPDX-License-Identifier: BSD-2-Clause
# `subdec convert` and `subdec ocr`, built into the subdec program. The
# writers, quantisers and OCR preparation form a library of their own so that
# tests and benchmarks use them without the program. OCR needs Tesseract 5
# (apt: libtesseract-dev, with tesseract-ocr-eng etc. for the language data).
set(conv_dir ${PROJECT_SOURCE_DIR}/tools/convert)
pkg_check_modules(SUBDEC_TESSERACT QUIET IMPORTED_TARGET tesseract>=5)

add_library(subdec_convert STATIC
  ${conv_dir}/caption.cc ${conv_dir}/quantise.cc ${conv_dir}/ycbcr.cc ${conv_dir}/sup_writer.cc
  ${conv_dir}/vobsub_writer.cc ${conv_dir}/bdn_writer.cc ${conv_dir}/bdn_reader.cc ${conv_dir}/atomic_file.cc)
# The program's headers are named "tools/subdec/NAME.h" (subdec_tool_headers
# puts the top of the tree on the path); this directory stays private, so
# nothing in tools/subdec can include a header of tools/convert.
target_include_directories(subdec_convert PRIVATE ${conv_dir})
target_link_libraries(subdec_convert PRIVATE subdec_warnings)
target_link_libraries(subdec_convert PUBLIC subdec_tool_headers PkgConfig::SUBDEC_PNG
  subdec_sanitizers subdec_stop_signal)

if(SUBDEC_TESSERACT_FOUND)
  target_sources(subdec_convert PRIVATE ${conv_dir}/ocr_prepare.cc ${conv_dir}/ocr_engine.cc)
  target_link_libraries(subdec_convert PUBLIC PkgConfig::SUBDEC_TESSERACT)
  target_compile_definitions(subdec_convert PUBLIC SUBDEC_TOOL_HAVE_OCR=1)
  target_sources(subdec_tool PRIVATE ${conv_dir}/ocr_command.cc)
else()
  message(STATUS "subdec ocr left out: needs Tesseract 5 (apt: libtesseract-dev)")
  target_sources(subdec_tool PRIVATE ${conv_dir}/ocr_missing.cc)
endif()
target_sources(subdec_tool PRIVATE ${conv_dir}/track_reader.cc ${conv_dir}/command_docs.cc
  ${conv_dir}/convert_command.cc)
target_link_libraries(subdec_tool PRIVATE subdec_convert)

if(SUBDEC_TESTS)
  # The round-trip reader: the program's decode path plus FFmpeg's decoders.
  add_executable(subdec_roundtrip ${conv_dir}/tests/roundtrip.cc ${conv_dir}/track_reader.cc)
  target_include_directories(subdec_roundtrip PRIVATE ${conv_dir})
  target_link_libraries(subdec_roundtrip PRIVATE subdec_convert subdec_tool_decode subdec
    subdec_host subdec_player_demux PkgConfig::SUBDEC_AV subdec_warnings)
endif()

if(SUBDEC_TESTS)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    get_filename_component(conv_samples ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)
    set(conv_driver ${conv_dir}/tests/convert_test.py)
    add_test(NAME convert.roundtrip.examples
      COMMAND ${Python3_EXECUTABLE} ${conv_driver} roundtrip $<TARGET_FILE:subdec_tool>
              $<TARGET_FILE:subdec_roundtrip> ${PROJECT_SOURCE_DIR}/examples)
    add_test(NAME convert.roundtrip.samples
      COMMAND ${Python3_EXECUTABLE} ${conv_driver} roundtrip $<TARGET_FILE:subdec_tool>
              $<TARGET_FILE:subdec_roundtrip> ${conv_samples})
    add_test(NAME convert.errors
      COMMAND ${Python3_EXECUTABLE} ${conv_driver} errors $<TARGET_FILE:subdec_tool>
              ${PROJECT_SOURCE_DIR}/examples)
    add_test(NAME convert.signals
      COMMAND ${Python3_EXECUTABLE} ${conv_driver} signals $<TARGET_FILE:subdec_tool>
              ${PROJECT_SOURCE_DIR}/examples)
    # Fails, never skips, without Tesseract or its English data.
    add_test(NAME convert.ocr
      COMMAND ${Python3_EXECUTABLE} ${conv_driver} ocr $<TARGET_FILE:subdec_tool>)
    set_tests_properties(convert.roundtrip.examples convert.roundtrip.samples convert.errors
      convert.signals convert.ocr PROPERTIES LABELS tools TIMEOUT 900)
  endif()
endif()

if(SUBDEC_TESTS)
  find_package(GTest QUIET)
  if(TARGET GTest::gtest_main)
    add_executable(subdec_convert_tests ${conv_dir}/tests/convert_unit_test.cc)
    target_include_directories(subdec_convert_tests PRIVATE ${conv_dir})
    target_link_libraries(subdec_convert_tests PRIVATE subdec_convert subdec subdec_host
      GTest::gtest_main subdec_warnings)
    include(GoogleTest)
    gtest_discover_tests(subdec_convert_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit)
  endif()
endif()
