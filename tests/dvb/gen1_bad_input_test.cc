// SPDX-License-Identifier: BSD-2-Clause
// Hostile payloads: every allocation failing in turn, bounds-checked calls
// failing, lying lengths and random damage. Run under the sanitizers, these
// show that nothing is read or written outside its buffer and nothing leaks.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>

#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

TEST(DvbBadInput, EveryAllocationFailing) {
  rec::Reset();
  {
    Decoded d;
    Decode(TwoRegionPage(), &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    ASSERT_NE(d.out.pu8Data, nullptr);
  }
  const int allocations = rec::AllocCalls();
  ASSERT_EQ(allocations, 3);  // context, region buffer, bitmap
  const int32_t want[] = {-1, -1, 0};
  for (int n = 1; n <= allocations; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    Decoded d;
    Decode(TwoRegionPage(), &d);
    EXPECT_EQ(d.result, want[n - 1]) << n;
    EXPECT_EQ(d.out.pu8Data, nullptr) << n;
  }
}

// A failing copy or fill is logged under its step and the work goes on.
TEST(DvbBadInput, BoundsCheckedCallsFailing) {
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
      for (const rec::LogLine &l : rec::Lines())
        failed += l.level == 3 &&
                  l.text.find(std::string("] ") + callee + " failed\n") != std::string::npos;
      EXPECT_EQ(failed, 1) << callee << " " << n << "\n" << rec::Dump();
    }
  }
}

TEST(DvbBadInput, DataIdentifierLeftIn) {
  rec::Reset();
  Bytes b = {0x20, 0x00};
  const Bytes rest = TwoRegionPage();
  b.insert(b.end(), rest.begin(), rest.end());
  Decoded d;
  Decode(b, &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("0x20 is not sync_byte", "SubtParseSyncByte"), 1);
}

// Every prefix, and segments whose length fields lie.
TEST(DvbBadInput, TruncationsAndLyingLengths) {
  const Bytes full = TwoRegionPage();
  for (size_t n = 0; n <= full.size(); ++n) {
    rec::Reset();
    Bytes cut(full.begin(), full.begin() + n);  // exact size: ASan sees any overread
    Decoded d;
    Decode(cut, &d);
    EXPECT_TRUE(d.result == 0 || d.result == -1);
  }
  // Rewrite each segment's length to every small value and a few large ones.
  std::vector<size_t> headers;
  for (size_t at = 0; at + 6 <= full.size() && full[at] == 0x0F;
       at += 6 + ((full[at + 4] << 8) | full[at + 5]))
    headers.push_back(at);
  ASSERT_EQ(headers.size(), 8u);
  for (size_t h : headers) {
    for (uint32_t len : {0u, 1u, 2u, 3u, 5u, 7u, 9u, 15u, 17u, 200u, 0xFFFFu}) {
      rec::Reset();
      Bytes b = full;
      b[h + 4] = static_cast<uint8_t>(len >> 8);
      b[h + 5] = static_cast<uint8_t>(len);
      Decoded d;
      Decode(b, &d);
      EXPECT_TRUE(d.result == 0 || d.result == -1);
    }
  }
}

TEST(DvbBadInput, RandomDamage) {
  std::mt19937 rng(1234);
  const Bytes full = TwoRegionPage();
  for (int round = 0; round < 3000; ++round) {
    rec::Reset();
    Bytes b = full;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < flips; ++i) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    Decoded d;
    Decode(b, &d);
    ASSERT_TRUE(d.result == 0 || d.result == -1);
    if (d.out.pu8Data != nullptr) {
      ASSERT_GT(d.out.u32Width, 0u);
      ASSERT_LE(d.out.u32Width * d.out.u32Height, 2073600u);
    }
  }
}

}  // namespace
