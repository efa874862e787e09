# SPDX-License-Identifier: BSD-2-Clause
# Fails when libsubdec.so imports a function that is neither a host call nor
# on the list of C library functions checked against Android's bionic.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
set(host PlayerPrintf PlayerDbgPrintf PlayerMallocZ PlayerReallocS memcpy_s memset_s strncpy_s
    snprintf_s sscanf_s)
file(STRINGS ${ALLOWED} allowed REGEX "^[A-Za-z_]")
string(REPLACE "\n" ";" rows "${out}")
set(libc "")
set(bad "")
foreach(row IN LISTS rows)
  # "         U name[@VERSION]"; weak references (w) are start-up hooks of the
  # C runtime that the loader may leave unresolved.
  if(row MATCHES "^ *U ([^@ ]+)")
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST host)
      continue()
    endif()
    list(APPEND libc ${name})
    if(NOT name IN_LIST allowed)
      list(APPEND bad ${name})
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "libsubdec.so imports functions not checked against bionic: ${bad}\n"
                      "(check each, then add it to ${ALLOWED})")
endif()
message(STATUS "C library imports: ${libc}")
