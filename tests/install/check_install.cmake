# SPDX-License-Identifier: BSD-2-Clause
# Installs a build into a scratch prefix, checks what landed there, then builds
# and runs tests/install/consumer against it twice: through the CMake package
# and through pkg-config (a plain compiler call, as a Makefile would).
# Run by ctest as install.consumer; every -D is set in cmake/SubdecInstall.cmake.
cmake_minimum_required(VERSION 3.20)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

get_filename_component(source_dir ${CONSUMER_DIR}/../../.. ABSOLUTE)
set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
file(REMOVE_RECURSE ${WORK_DIR})

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# ---- the library: real file, soname link, development link, soname inside
expect_file(${libdir}/libsubdec.so.${VERSION})
foreach(link libsubdec.so.${SOVERSION} libsubdec.so libsubdec_host.so.${SOVERSION} libsubdec_host.so)
  if(NOT IS_SYMLINK ${libdir}/${link})
    message(FATAL_ERROR "${libdir}/${link} is not a symbolic link")
  endif()
endforeach()
if(READELF)
  run("readelf" ${READELF} -d ${libdir}/libsubdec.so.${VERSION})
  if(NOT run_output MATCHES "\\(SONAME\\)[^\n]*\\[libsubdec\\.so\\.${SOVERSION}\\]")
    message(FATAL_ERROR "libsubdec.so has not the soname libsubdec.so.${SOVERSION}:\n${run_output}")
  endif()
endif()

# ---- every public header, and the package files
file(GLOB headers RELATIVE ${source_dir}/include/subdec ${source_dir}/include/subdec/*.h)
foreach(header IN LISTS headers)
  expect_file(${prefix}/include/subdec/${header})
endforeach()
foreach(f subdecConfig.cmake subdecConfigVersion.cmake subdecTargets.cmake)
  expect_file(${libdir}/cmake/subdec/${f})
endforeach()
expect_file(${prefix}/${PKGCONFIGDIR}/subdec.pc)
expect_file(${prefix}/${PKGCONFIGDIR}/subdec-host.pc)

# ---- flags the consumer needs beside the package's own
set(extra_flags "")
if(SANITIZE)
  # An instrumented library needs the sanitizer runtime loaded by the program.
  set(extra_flags -fsanitize=${SANITIZE})
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")

# ---- 1. CMake package
set(cmake_args -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    -DSUBDEC_EXPECTED_VERSION=${VERSION} -DCMAKE_C_COMPILER=${C_COMPILER})
if(TOOLCHAIN_FILE)
  # Cross build: the prefix becomes one more root the finders may search.
  list(APPEND cmake_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
# --as-needed as some distributions' compilers link by default: the consumer
# calls nothing of the host library, which must stay linked all the same.
string(REPLACE ";" " " extra_flags_text "${extra_flags}")
list(APPEND cmake_args "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed ${extra_flags_text}")
if(extra_flags)
  list(APPEND cmake_args "-DCMAKE_C_FLAGS=${extra_flags}")
endif()
run("configure consumer (CMake package)"
  ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake ${cmake_args})
run("build consumer (CMake package)" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run("run consumer (CMake package)" ${emulator} ${WORK_DIR}/cmake/subdec_consumer)
message(STATUS "CMake package: ${run_output}")

# The program must ask for the soname, not the file it was linked with, and
# bind to the version node of the symbol map.
if(READELF)
  run("readelf" ${READELF} -d -V ${WORK_DIR}/cmake/subdec_consumer)
  if(NOT run_output MATCHES "\\(NEEDED\\)[^\n]*\\[libsubdec\\.so\\.${SOVERSION}\\]")
    message(FATAL_ERROR "the consumer does not need libsubdec.so.${SOVERSION}:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "Name: SUBDEC_${SOVERSION}")
    message(FATAL_ERROR "the consumer does not use the symbol version SUBDEC_${SOVERSION}:\n${run_output}")
  endif()
endif()

# ---- 2. pkg-config, with only the installed .pc files visible
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: install pkg-config (or pkgconf)")
endif()
set(pc_env ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH PKG_CONFIG_LIBDIR=${prefix}/${PKGCONFIGDIR})
run("pkg-config --modversion" ${pc_env} ${PKG_CONFIG} --modversion subdec)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "subdec.pc says version ${pc_version}, expected ${VERSION}")
endif()
run("pkg-config --variable=prefix" ${pc_env} ${PKG_CONFIG} --variable=prefix subdec)
string(STRIP "${run_output}" pc_prefix)
if(NOT pc_prefix STREQUAL prefix)
  message(FATAL_ERROR "subdec.pc has prefix ${pc_prefix}, expected ${prefix}")
endif()
run("pkg-config --cflags --libs" ${pc_env} ${PKG_CONFIG} --cflags --libs subdec-host)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkgconfig)
# With --as-needed again, through pkg-config's flags.
run("build consumer (pkg-config)"
  ${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic-errors ${extra_flags}
  ${CONSUMER_DIR}/consumer.c -Wl,--as-needed ${pc_flags} -Wl,-rpath,${libdir}
  -o ${WORK_DIR}/pkgconfig/subdec_consumer)
run("run consumer (pkg-config)" ${emulator} ${WORK_DIR}/pkgconfig/subdec_consumer)
message(STATUS "pkg-config: ${run_output}")
