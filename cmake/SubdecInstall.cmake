# SPDX-License-Identifier: BSD-2-Clause
# Installation: the library with its versioned soname, the public headers, a
# CMake package (find_package(subdec) -> subdec::subdec, subdec::host) and
# pkg-config files (subdec.pc, subdec-host.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SUBDEC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/subdec
    CACHE STRING "Where the CMake package files go, relative to the prefix")
set(SUBDEC_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where the pkg-config files go, relative to the prefix")

# Consumers see the default host as subdec::host.
set_target_properties(subdec_host PROPERTIES EXPORT_NAME host)

install(TARGETS subdec subdec_host EXPORT subdecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/subdec
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")

install(EXPORT subdecTargets NAMESPACE subdec:: FILE subdecTargets.cmake
  DESTINATION ${SUBDEC_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/subdecConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/subdecConfig.cmake
  INSTALL_DESTINATION ${SUBDEC_INSTALL_CMAKEDIR})
# The ABI is kept within a major version (the soname and the symbol version
# node both carry it).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/subdecConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/subdecConfig.cmake
  ${PROJECT_BINARY_DIR}/package/subdecConfigVersion.cmake
  DESTINATION ${SUBDEC_INSTALL_CMAKEDIR} COMPONENT development)

# The .pc files are written at install time so that their prefix is the one
# installed to (`cmake --install --prefix` may differ from the configured one).
foreach(pc subdec subdec-host)
  install(CODE "
    set(SUBDEC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(SUBDEC_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(SUBDEC_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(SUBDEC_PC_VERSION \"${PROJECT_VERSION}\")
    set(SUBDEC_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    foreach(dir LIBDIR INCLUDEDIR)
      if(NOT IS_ABSOLUTE \"\${SUBDEC_PC_\${dir}}\")
        set(SUBDEC_PC_\${dir} \"\\\${prefix}/\${SUBDEC_PC_\${dir}}\")
      endif()
    endforeach()
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in\"
      \"${PROJECT_BINARY_DIR}/package/${pc}.pc\" @ONLY)
  " COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc
    DESTINATION ${SUBDEC_INSTALL_PKGCONFIGDIR} COMPONENT development)
endforeach()

# The install test: install this build into a scratch prefix and build a small
# C consumer against it, once through the CMake package and once through
# pkg-config, then run it.
if(SUBDEC_TESTS)
  find_program(SUBDEC_PKG_CONFIG NAMES pkg-config pkgconf)
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME install.consumer
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DCONFIG=$<CONFIG>
      -DWORK_DIR=${PROJECT_BINARY_DIR}/install-test
      -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/install/consumer
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -DPKGCONFIGDIR=${SUBDEC_INSTALL_PKGCONFIGDIR}
      -DVERSION=${PROJECT_VERSION}
      -DSOVERSION=${PROJECT_VERSION_MAJOR}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DC_COMPILER=${CMAKE_C_COMPILER}
      -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DEMULATOR=${emulator}
      -DREADELF=${CMAKE_READELF}
      -DPKG_CONFIG=${SUBDEC_PKG_CONFIG}
      -DSANITIZE=${SUBDEC_SANITIZE}
      -P ${PROJECT_SOURCE_DIR}/tests/install/check_install.cmake)
  # It runs cmake and a compiler several times; keep it out of the way of
  # the unit tests when ctest runs in parallel.
  set_tests_properties(install.consumer PROPERTIES LABELS install TIMEOUT 600 RUN_SERIAL ON)
endif()

# The C library functions the library imports must all exist in Android's
# bionic. Sanitizer builds import their runtime's hooks: not checked there.
if(SUBDEC_TESTS AND NOT SUBDEC_SANITIZE)
  find_program(SUBDEC_IMPORTS_NM NAMES ${CMAKE_NM} nm)
  add_test(NAME artefact.libc_imports
    COMMAND ${CMAKE_COMMAND} -DNM=${SUBDEC_IMPORTS_NM} -DLIB=$<TARGET_FILE:subdec>
            -DALLOWED=${PROJECT_SOURCE_DIR}/tests/install/bionic_libc.txt
            -P ${PROJECT_SOURCE_DIR}/tests/install/check_libc_imports.cmake)
  set_tests_properties(artefact.libc_imports PROPERTIES LABELS artefact)
endif()
