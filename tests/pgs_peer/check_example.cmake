# SPDX-License-Identifier: BSD-2-Clause
# Remakes the example and compares it byte for byte with the checked-in file.
execute_process(COMMAND ${MAKER} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${MAKER} failed")
endif()
file(SHA256 ${OUT} made)
file(SHA256 ${EXPECTED} kept)
if(NOT made STREQUAL kept)
  message(FATAL_ERROR "${EXPECTED} is not what ${MAKER} writes: remake it with\n  ${MAKER} ${EXPECTED}")
endif()
