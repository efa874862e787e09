# SPDX-License-Identifier: BSD-2-Clause
# Shared body of the Debian cross toolchain files: compilers and binutils named
# by the GNU triplet, the target's sysroot under /usr/<triplet>, and qemu-user
# as the emulator so ctest (and gtest_discover_tests) can run test programs.
macro(subdec_debian_cross processor triplet qemu)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})

  set(CMAKE_C_COMPILER ${triplet}-gcc)
  set(CMAKE_CXX_COMPILER ${triplet}-g++)
  # The artefact checks read the library with nm and readelf: use the
  # target's binutils, not whatever the host has first on PATH.
  find_program(CMAKE_NM NAMES ${triplet}-nm REQUIRED)
  find_program(CMAKE_READELF NAMES ${triplet}-readelf REQUIRED)
  find_program(CMAKE_STRIP NAMES ${triplet}-strip REQUIRED)
  find_program(CMAKE_OBJCOPY NAMES ${triplet}-objcopy)
  find_program(CMAKE_AR NAMES ${triplet}-ar REQUIRED)
  find_program(CMAKE_RANLIB NAMES ${triplet}-ranlib REQUIRED)

  # Debian installs the target's C library and headers under /usr/<triplet>;
  # search there for libraries and headers, never in the build machine's.
  # Appended, so a caller can add roots of its own (an installed subdec prefix).
  list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triplet})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

  if("${processor}" STREQUAL "arm")
    # 64-bit file offsets for the 32-bit target. Under qemu-user the host
    # kernel hands out 64-bit directory cookies, which glibc's 32-bit readdir
    # turns into EOVERFLOW; the tests that list sample folders need this.
    # The library's ABI has no off_t in it.
    set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
    set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
  endif()

  # pkg-config must search the target's .pc files, not the build machine's
  # (libavformat, libpng), which would hand x86-64 headers to the cross
  # compiler. Without the target's FFmpeg the programs that need it are left out.
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${triplet}/pkgconfig:/usr/${triplet}/lib/pkgconfig")

  find_program(SUBDEC_QEMU NAMES ${qemu})
  if(SUBDEC_QEMU)
    # -L lets qemu find the target's dynamic loader and libc.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SUBDEC_QEMU} -L /usr/${triplet})
  endif()
endmacro()
