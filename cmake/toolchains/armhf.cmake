# SPDX-License-Identifier: BSD-2-Clause
# 32-bit ARM (ILP32, hard-float EABI) with Debian's arm-linux-gnueabihf cross
# compiler; test programs run under qemu-arm against the cross C library.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake -DSUBDEC_GTEST_FROM_SOURCE=ON ...
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
subdec_debian_cross(arm arm-linux-gnueabihf qemu-arm)
