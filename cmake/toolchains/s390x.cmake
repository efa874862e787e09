# SPDX-License-Identifier: BSD-2-Clause
# 64-bit big-endian IBM Z with Debian's s390x-linux-gnu cross compiler; test
# programs run under qemu-s390x. Used to prove the decoders' byte-order
# handling, not as a shipping target.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake -DSUBDEC_GTEST_FROM_SOURCE=ON ...
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
subdec_debian_cross(s390x s390x-linux-gnu qemu-s390x)
