// SPDX-License-Identifier: BSD-2-Clause
// Allocation and bounds-checked call sweeps over a decode that uses every
// step: display definition, page, two regions with their own CLUTs, objects
// and composition with the default callback. Each host allocation fails once
// in turn and must fail the call with that step's result and log lines; each
// copy and fill fails once in turn and must be reported while the decode
// still delivers.
// Under the sanitizers and valgrind these runs also show no leak.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

int Count(bool dbg, int level, const std::string &name, const std::string &text, int code = 0) {
  int n = 0;
  for (const rec::LogLine &l : rec::Lines()) {
    n += l.dbg == dbg && l.level == level && l.name == name && l.text == text && l.code == code;
  }
  return n;
}

// Level-2 lines, the errors of a run.
int Errors() {
  int n = 0;
  for (const rec::LogLine &l : rec::Lines()) n += l.level == 2;
  return n;
}

TEST(DvbSweep, EveryAllocationFailing) {
  rec::Reset();
  {
    Decoded d;
    Decode(TwoRegionPage(), &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    ASSERT_NE(d.out.pu8Data, nullptr);
  }
  // The context, the region buffer and the composed bitmap, in that order.
  ASSERT_EQ(rec::AllocCalls(), 3);
  for (int n = 1;; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    Decoded d;
    Decode(TwoRegionPage(), &d);
    if (rec::AllocCalls() < n) {
      EXPECT_EQ(d.result, 0);
      EXPECT_NE(d.out.pu8Data, nullptr);
      EXPECT_EQ(Errors(), 0) << rec::Dump();
      break;
    }
    EXPECT_EQ(d.out.pu8Data, nullptr) << n;
    switch (n) {
      case 1:  // the context: a silent -1
        EXPECT_EQ(d.result, -1);
        EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
        break;
      case 2:  // the region buffer fails the display definition and the call
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(Count(false, 2, "RegionBufferReAlloc", "not enough memory..."), 1) << rec::Dump();
        EXPECT_EQ(Count(false, 2, "SubtParseParseDisplayDefinition",
                        "failed to _RegionBuffer_ReAlloc..."),
                  1)
            << rec::Dump();
        EXPECT_EQ(Count(false, 2, "SubtParseFindAndParseDisplayDefinition",
                        "failed to SUBT_Parse_ParseDisplayDefinition..."),
                  1)
            << rec::Dump();
        EXPECT_EQ(Count(true, 2, "SubtParseParseSegment", "", -1), 1) << rec::Dump();
        EXPECT_EQ(Count(false, 2, "DvbsubtDecode", "failed to SUBT_Parse_ParseSegment....\n"), 1)
            << rec::Dump();
        EXPECT_EQ(Errors(), 5) << rec::Dump();
        break;
      case 3:  // the bitmap fails the composition only; the call still succeeds
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(Count(true, 2, "SubtDataParseDisplay", "Malloc failure!!!", -1), 1)
            << rec::Dump();
        EXPECT_EQ(Count(false, 2, "SubtParseParseSegment", "failed to SUBT_DataParse_Display..."),
                  1)
            << rec::Dump();
        EXPECT_EQ(Errors(), 2) << rec::Dump();
        EXPECT_EQ(rec::CountText("dvb subtitle dvbcode OK, data preparing!"), 0);
        break;
      default:
        ADD_FAILURE() << "unexpected allocation " << n;
    }
  }
}

// Every copy and fill of the decode fails once in turn: one bounds-check
// line under the step that made the call, and the decode still delivers.
TEST(DvbSweep, EveryBoundsCheckedCallFailing) {
  rec::Reset();
  std::vector<uint8_t> clean;
  DvbsubtOutput cleanOut;
  {
    Decoded d;
    Decode(TwoRegionPage(), &d);
    ASSERT_EQ(d.result, 0);
    clean.assign(d.out.pu8Data, d.out.pu8Data + d.out.u32Width * d.out.u32Height);
    cleanOut = d.out;
  }
  EXPECT_EQ(rec::CallCount("strncpy_s") + rec::CallCount("snprintf_s") + rec::CallCount("sscanf_s"),
            0);
  for (const char *callee : {"memcpy_s", "memset_s"}) {
    rec::Reset();
    {
      Decoded d;
      Decode(TwoRegionPage(), &d);
    }
    const int calls = rec::CallCount(callee);
    ASSERT_GT(calls, 0) << callee;
    for (int n = 1; n <= calls; ++n) {
      rec::Reset();
      rec::FailCallAt(callee, n);
      Decoded d;
      Decode(TwoRegionPage(), &d);
      EXPECT_EQ(d.result, 0) << callee << " " << n;
      int failed = 0;
      for (const rec::LogLine &l : rec::Lines()) {
        if (l.level != 3 || l.text.find(" failed\n") == std::string::npos) continue;
        ++failed;
        EXPECT_EQ(l.text,
                  "[" + l.name + ":" + std::to_string(l.line) + "] " + callee + " failed\n");
      }
      EXPECT_EQ(failed, 1) << callee << " " << n << "\n" << rec::Dump();
      EXPECT_EQ(Errors(), 0) << callee << " " << n << "\n" << rec::Dump();
      // Work goes on: the bitmap is delivered with its full size.
      ASSERT_NE(d.out.pu8Data, nullptr) << callee << " " << n;
      EXPECT_EQ(d.out.u32Width * d.out.u32Height, clean.size()) << callee << " " << n;
      // Position, sizes and timing come from the segments, not from any
      // buffer a refused call left as it was.
      EXPECT_EQ(d.out.u32X, cleanOut.u32X) << callee << " " << n;
      EXPECT_EQ(d.out.u32Y, cleanOut.u32Y) << callee << " " << n;
      EXPECT_EQ(d.out.u32Width, cleanOut.u32Width) << callee << " " << n;
      EXPECT_EQ(d.out.u32Height, cleanOut.u32Height) << callee << " " << n;
      EXPECT_EQ(d.out.u32DisplayWidth, cleanOut.u32DisplayWidth) << callee << " " << n;
      EXPECT_EQ(d.out.u32DisplayHeight, cleanOut.u32DisplayHeight) << callee << " " << n;
      EXPECT_EQ(d.out.u32Duration, cleanOut.u32Duration) << callee << " " << n;
      EXPECT_EQ(d.out.u32BitDepth, cleanOut.u32BitDepth) << callee << " " << n;
    }
  }
}

}  // namespace
