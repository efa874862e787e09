// SPDX-License-Identifier: BSD-2-Clause
// Bounds-checked call sweep over a handle's main path: create, a complete
// display set, a clearing display set that re-shows the last subtitle's
// format, delete. Each copy and fill fails once in turn; one bounds-check
// line names the step and the decode goes on with the same results. The
// decoder's blocks come from malloc, not the host, so there is no host
// allocation to fail on this path (the test says so, and would notice one).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;

struct PathResult {
  int32_t first = 0;
  int32_t second = 0;
  uint32_t firstSize = 0;
  bool firstPalette = false;
  bool secondPalette = false;
};

PathResult MainPath() {
  PathResult r;
  Handle h;
  EXPECT_NE(h.h, nullptr);
  if (h.h == nullptr) return r;
  Out out;
  r.first = h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1000, out.p());
  r.firstSize = out.sub.data.size;
  r.firstPalette = out.sub.format.palette != nullptr;
  out.Take();
  r.second = h.Decode(Cat({Presentation(720, 576, 0x00, 0), Window(), End()}), 2000, out.p());
  r.secondPalette = out.sub.format.palette != nullptr;
  return r;
}

TEST(PgsSweep, NoHostAllocationOnTheMainPath) {
  rec::Reset();
  const PathResult r = MainPath();
  EXPECT_EQ(r.first, 2) << rec::Dump();
  EXPECT_EQ(r.second, 2) << rec::Dump();
  EXPECT_EQ(rec::AllocCalls(), 0);
}

TEST(PgsSweep, EveryBoundsCheckedCallFailing) {
  rec::Reset();
  const PathResult clean = MainPath();
  ASSERT_EQ(clean.first, 2);
  ASSERT_EQ(clean.second, 2);
  ASSERT_TRUE(rec::Lines().empty()) << rec::Dump();
  EXPECT_EQ(rec::CallCount("strncpy_s") + rec::CallCount("snprintf_s") + rec::CallCount("sscanf_s"),
            0);
  for (const char *callee : {"memcpy_s", "memset_s"}) {
    rec::Reset();
    MainPath();
    const int calls = rec::CallCount(callee);
    ASSERT_GT(calls, 0) << callee;
    for (int n = 1; n <= calls; ++n) {
      rec::Reset();
      rec::FailCallAt(callee, n);
      const PathResult r = MainPath();
      const std::string where = std::string(callee) + " call " + std::to_string(n);
      std::vector<rec::LogLine> lines = rec::Lines();
      ASSERT_FALSE(lines.empty()) << where;
      EXPECT_FALSE(lines[0].dbg);
      EXPECT_EQ(lines[0].level, 3) << where;
      EXPECT_EQ(lines[0].text, "[" + lines[0].name + ":" + std::to_string(lines[0].line) + "] " +
                                   callee + " failed\n")
          << where;
      if (lines[0].name == "PgsSubCheckDataValid" && std::string(callee) == "memcpy_s") {
        // The object's data never reached the reassembly buffer, which stays
        // zeroed: no pixel decodes, so the display set is incomplete.
        ASSERT_EQ(lines.size(), 3u) << where << "\n" << rec::Dump();
        EXPECT_EQ(lines[1].name, "PgssubParsePictureSegment");
        EXPECT_EQ(lines[1].text, "Error:invalid picSize, parse picture fail!\n");
        EXPECT_EQ(lines[2].name, "PgsSubDecode");
        EXPECT_EQ(lines[2].text,
                  "Error: There have error in this subtitle, it has lose or error in some "
                  "segment!\n");
        EXPECT_EQ(r.first, 1) << where;
        continue;
      }
      ASSERT_EQ(lines.size(), 1u) << where << "\n" << rec::Dump();
      // The work goes on: both display sets are delivered as before.
      EXPECT_EQ(r.first, clean.first) << where;
      EXPECT_EQ(r.second, clean.second) << where;
      EXPECT_EQ(r.firstSize, clean.firstSize) << where;
      EXPECT_TRUE(r.firstPalette) << where;
      EXPECT_TRUE(r.secondPalette) << where;
    }
  }
}

}  // namespace
