// SPDX-License-Identifier: BSD-2-Clause
// Allocation sweep over the main decode path: each host allocation fails
// once in turn, and the picture allocation ends the call with its own two
// lines. No bounds-checked call is left to sweep. Under the sanitizers and valgrind these runs
// also show that no failure path leaks or touches memory it does not own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idxsub_fixture.h"

namespace {

using namespace idxtest;

// Four lines of four pixels, runs of every colour code in both fields.
std::vector<uint8_t> MainPacket() {
  return AreaPacket(4, 4, {0x4E, 0x96, 0x00, 0x00}, {0x4F, 0xC9});
}

class IdxsubSweep : public IdxsubTest {
 protected:
  // A fresh record and log for the next run; the last picture is released.
  void Again() {
    if (owned_) free(info_.pu8PicData);
    owned_ = false;
    SetUp();
  }
};

TEST_F(IdxsubSweep, EveryAllocationFailing) {
  ASSERT_EQ(Decode(MainPacket()), 0) << rec::Dump();
  const int allocations = rec::AllocCalls();
  ASSERT_EQ(allocations, 1);  // the picture, nothing else
  for (int n = 1;; ++n) {
    Again();
    rec::FailAllocAt(n);
    const int32_t rc = Decode(MainPacket());
    if (rec::AllocCalls() < n) {
      EXPECT_EQ(rc, 0) << n;
      break;
    }
    EXPECT_EQ(rc, -1) << n;
    ExpectLines(
        {Dbg("IdxInitSubInfo", "pu8PicData malloc failed", -1), Dbg("IdxsubDecode", "", -1)});
    EXPECT_EQ(info_.pu8PicData, nullptr) << n;
  }
}

// The runs are written by the library itself after its bounds check, so a
// decode makes no bounds-checked host call that could fail.
TEST_F(IdxsubSweep, NoBoundsCheckedCallIsLeft) {
  ASSERT_EQ(Decode(MainPacket()), 0) << rec::Dump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0222", "0333", "1120", "0001"}));
  for (const char *callee : {"memset_s", "memcpy_s", "strncpy_s", "snprintf_s", "sscanf_s"}) {
    EXPECT_EQ(rec::CallCount(callee), 0) << callee;
  }
}

}  // namespace
