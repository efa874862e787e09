# SPDX-License-Identifier: BSD-2-Clause
# 64-bit ARM (arm64-v8a's instruction set, LP64) with Debian's
# aarch64-linux-gnu cross compiler; test programs run under qemu-aarch64.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake -DSUBDEC_GTEST_FROM_SOURCE=ON ...
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
subdec_debian_cross(aarch64 aarch64-linux-gnu qemu-aarch64)
# GCC's default outline atomics would link libgcc's CPU-feature probe, which
# imports glibc's __getauxval; the library's one atomic counter needs no such
# probe, and the import check (tests/install) stays about the library's own.
set(CMAKE_C_FLAGS_INIT "-mno-outline-atomics")
set(CMAKE_CXX_FLAGS_INIT "-mno-outline-atomics")
