// Allocation and bounds-checked call sweeps over the main decode path: each
// host allocation and each fill fails once in turn. The picture allocation
// ends the call with its own two lines; a failed fill is reported and the
// other runs are still drawn. Under the sanitizers and valgrind these runs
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

TEST_F(IdxsubSweep, EveryFillFailing) {
  ASSERT_EQ(Decode(MainPacket()), 0) << rec::Dump();
  const std::vector<std::string> clean = Rows();
  const int fills = rec::CallCount("memset_s");
  ASSERT_GT(fills, 3);
  for (const char *other : {"memcpy_s", "strncpy_s", "snprintf_s", "sscanf_s"}) {
    EXPECT_EQ(rec::CallCount(other), 0) << other;
  }
  for (int n = 1; n <= fills; ++n) {
    Again();
    rec::FailCallAt("memset_s", n);
    ASSERT_EQ(Decode(MainPacket()), 0) << n;
    std::vector<rec::LogLine> lines = rec::Lines();
    ASSERT_EQ(lines.size(), 1u) << n << "\n" << rec::Dump();
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].name, "SvrFillColor");
    EXPECT_EQ(lines[0].text,
              "[SvrFillColor:" + std::to_string(lines[0].line) + "] memset_s failed\n");
    // Only the failed run is missing: it stays colour code 0, the calloc'd
    // value; every later run is drawn as before.
    EXPECT_EQ(rec::CallCount("memset_s"), fills) << n;
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), clean.size());
    int differing = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
      for (size_t x = 0; x < rows[y].size(); ++x) {
        if (rows[y][x] == clean[y][x]) continue;
        ++differing;
        EXPECT_EQ(rows[y][x], '0') << n << " at " << x << "," << y;
      }
    }
    EXPECT_LE(differing, 4) << n;  // no run is longer than a line here
  }
}

}  // namespace
