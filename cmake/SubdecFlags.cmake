# SPDX-License-Identifier: BSD-2-Clause
# Compile flags shared by every target.

add_library(subdec_sanitizers INTERFACE)
if(SUBDEC_SANITIZE)
  target_compile_options(subdec_sanitizers INTERFACE
    -fsanitize=${SUBDEC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(subdec_sanitizers INTERFACE -fsanitize=${SUBDEC_SANITIZE})
endif()

# Warnings of every target the project builds (library, tests, tools, fuzz
# targets, benchmarks). SUBDEC_WERROR turns them into errors: CI
# (scripts/test.sh) sets it; local builds leave it off so a new compiler's
# warning does not stop a build.
option(SUBDEC_WERROR "Treat compiler warnings as errors" OFF)
add_library(subdec_warnings INTERFACE)
# Sign conversions are left out: the C ABI mixes int32_t results and uint32_t
# sizes everywhere, and the casts would hide the real conversions.
target_compile_options(subdec_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wformat=2
  $<$<BOOL:${SUBDEC_WERROR}>:-Werror>)
if(SUBDEC_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's flow analysis misreads the sanitizers' instrumentation (GCC 12 sees
  # std::function in <regex> as maybe uninitialised); the sanitizers check
  # the real thing at run time.
  target_compile_options(subdec_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

# The library: no exceptions, no RTTI, hidden by default, warnings on.
add_library(subdec_library_flags INTERFACE)
target_compile_options(subdec_library_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fvisibility=hidden -fvisibility-inlines-hidden)
target_link_libraries(subdec_library_flags INTERFACE subdec_warnings subdec_sanitizers)
