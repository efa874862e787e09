// SPDX-License-Identifier: BSD-2-Clause
// The epoch decoder under refused allocations and on several threads at
// once (run under ThreadSanitizer by the tsan stage).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/pgs/epoch_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace epochtest;

const Image kA = Pattern(40, 12, 0);
const Image kB = Pattern(64, 20, 3);
const Image kC = Pattern(300, 40, 5);

Pcs Showing(std::vector<Comp> objects, uint8_t state, uint16_t number) {
  Pcs s;
  s.state = state;
  s.number = number;
  s.objects = std::move(objects);
  return s;
}

// A stream with every kind of allocation the handle makes: the handle, two
// objects, a larger new version, a split object's coded data, a new epoch.
std::vector<Bytes> Script() {
  std::vector<Bytes> parts = ObjectParts(7, 0, kC, 3);
  return {
      DisplaySet(Showing({{1, 0, 10, 10, true}, {2, 1, 10, 500}}, PGS_EPOCH_STATE_START, 0),
                 {{0, 10, 10, 40, 12}, {1, 10, 500, 64, 20}}, {{1, kA}, {2, kB}}),
      Cat({Presentation(Showing({{2, 1, 10, 500}}, PGS_EPOCH_STATE_NORMAL, 1)), End()}),
      Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 2)), Object(1, 1, kC),
           End()}),
      Cat({Presentation(Showing({{7, 0, 0, 0}}, PGS_EPOCH_STATE_START, 3)), Windows({{0}}), Greys(),
           parts[0]}),
      parts[1],
      Cat({parts[2], End()}),
  };
}

struct Seen {
  std::vector<int32_t> results;
  std::vector<std::vector<uint8_t>> pictures;
};

Seen RunScript(Decoder &d) {
  Seen s;
  for (const Bytes &b : Script()) {
    s.results.push_back(d.Feed(b));
    if (s.results.back() != SUBDEC_RESULT_OUTPUT) continue;
    for (uint32_t i = 0; i < d.out.picture_count; ++i)
      s.pictures.push_back(Pixels(d.out.pictures[i]));
  }
  return s;
}

TEST(PgsEpochAllocSweep, EveryAllocationRefusedInTurn) {
  rec::Reset();
  int clean = 0;
  Seen reference;
  {
    Decoder d;
    ASSERT_NE(d.h, nullptr);
    reference = RunScript(d);
    clean = rec::AllocCalls();
  }
  ASSERT_EQ(reference.results, (std::vector<int32_t>{1, 1, 1, 0, 0, 1}));
  // The handle; the coded data and then the pixels of two objects; the
  // larger new version's coded data and pixels. The split object of the new
  // epoch reuses the buffers of the dropped one.
  ASSERT_EQ(clean, 7) << rec::Dump();
  for (int n = 1; n <= clean; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    Decoder d;
    if (n == 1) {
      // The handle itself.
      EXPECT_EQ(d.h, nullptr);
      EXPECT_EQ(rec::Lines().size(), 1u) << rec::Dump();
      continue;
    }
    ASSERT_NE(d.h, nullptr) << n;
    const Seen s = RunScript(d);
    EXPECT_NE(s.pictures, reference.pictures) << "allocation " << n << " made no difference";
    bool logged = false;
    for (const rec::LogLine &l : rec::Lines())
      if (l.text.find("cannot allocate") != std::string::npos) logged = true;
    EXPECT_TRUE(logged) << n << "\n" << rec::Dump();
    // Every delivered picture is whole, and the handle recovers fully.
    for (size_t i = 0; i < s.pictures.size(); ++i) EXPECT_FALSE(s.pictures[i].empty()) << n;
    const Seen again = RunScript(d);
    EXPECT_EQ(again.pictures, reference.pictures) << "after allocation " << n << " failed";
  }
}

TEST(PgsEpochThreads, HandlesOnSeveralThreadsAtOnce) {
  Seen reference;
  {
    Decoder d;
    reference = RunScript(d);
  }
  constexpr int kThreads = 6;
  std::vector<Seen> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      for (int round = 0; round < 20; ++round) {
        Decoder d;
        got[size_t(t)] = RunScript(d);
        PgsEpochReset(d.h);
        got[size_t(t)] = RunScript(d);
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[size_t(t)].results, reference.results) << t;
    EXPECT_EQ(got[size_t(t)].pictures, reference.pictures) << t;
  }
}

}  // namespace
