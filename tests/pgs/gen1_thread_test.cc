// SPDX-License-Identifier: BSD-2-Clause
// The delete handshake: a delete raised while a decode is inside the handle
// waits for it; decodes that begin after it are refused. Run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;

const char kWaitLine[] = "There has some(1) decoding, please wait decoding to done!\n ";

void Nap() {
  struct timespec t = {0, 1000000};
  nanosleep(&t, nullptr);
}

// Polls @p done; gives up after a generous bound so a broken handshake fails
// the test instead of hanging it.
template <typename F>
bool WaitFor(F done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    Nap();
  }
  return false;
}

std::string WrongHandleLine(const void *h) {
  char text[128];
  snprintf(text, sizeof text, "Warning: There have something wrong in the handle(@%p)\n", h);
  return text;
}

// A decode is held inside the handle by raising its count by hand.
TEST(PgsThreadHandshake, DeleteWaitsForTheDecodeInside) {
  rec::Reset();
  PGSDecode_Handle *h = nullptr;
  ASSERT_EQ(PgsSubDecCreate(&h), 0);
  ASSERT_EQ(PgsSubDecode(h, ObjectFirst(4, 2, ExampleRle(), 3).data(), 17, 0, nullptr), 0);
  h->decoding_count.fetch_add(1);

  std::atomic<int> deleteResult{-1};
  std::thread deleter([&] { deleteResult = PgsSubDecDelete(h); });
  ASSERT_TRUE(WaitFor([&] { return rec::CountText(kWaitLine, "PgsSubDecDelete") >= 2; }))
      << rec::Dump();
  EXPECT_EQ(h->delete_flag.load(), 1);
  EXPECT_EQ(rec::Lines()[0].level, 4);

  // A second delete returns at once; a new decode backs out.
  EXPECT_EQ(PgsSubDecDelete(h), 1);
  EXPECT_EQ(PgsSubDecode(h, End().data(), 3, 0, nullptr), 1);
  EXPECT_EQ(rec::CountText("Warning: some one has do delete for handle\n", "CheckParaValid"), 1);
  EXPECT_EQ(h->decoding_count.load(), 1);
  EXPECT_EQ(h->display_flag, 0);
  EXPECT_EQ(deleteResult.load(), -1);

  h->decoding_count.fetch_sub(1);  // the held decode leaves
  deleter.join();
  EXPECT_EQ(deleteResult.load(), 0);
}

TEST(PgsThreadHandshake, DecodeAfterTheFlagWithNobodyInsideIsRefused) {
  rec::Reset();
  Handle h;
  h->delete_flag.store(1);  // a delete has begun
  EXPECT_EQ(h.Decode(End()), 1);
  EXPECT_EQ(rec::CountText(WrongHandleLine(h.h), "CheckParaValid"), 1) << rec::Dump();
  EXPECT_EQ(h->decoding_count.load(), 0);
  EXPECT_EQ(h->display_flag, 0);
  // A flag that is neither 0 nor 1 is refused the same way.
  h->delete_flag.store(5);
  EXPECT_EQ(h.Decode(End()), 1);
  EXPECT_EQ(rec::CountText(WrongHandleLine(h.h), "CheckParaValid"), 2);
  EXPECT_EQ(h->decoding_count.load(), 0);
  h->delete_flag.store(0);
  EXPECT_EQ(PgsSubDecDelete(h.h), 0);
  h.h = nullptr;
}

// A display set slow enough to be inside the handle while the delete starts:
// an object of 240 000 one-pixel codes over several segments.
Bytes SlowDisplaySet() {
  Bytes rle(240000, 0x03);
  std::vector<Bytes> parts{Presentation(1920, 1080, 0x80, 1), Window(),
                           Palette({{3, 235, 128, 128, 255}}), ObjectFirst(1920, 125, rle, 60000)};
  for (size_t at = 60000; at < rle.size(); at += 60000) {
    parts.push_back(ObjectContinuation(
        Bytes(rle.begin() + static_cast<long>(at), rle.begin() + static_cast<long>(at + 60000))));
  }
  parts.push_back(End());
  Bytes packet;
  for (const Bytes &p : parts) packet.insert(packet.end(), p.begin(), p.end());
  return packet;
}

// Real threads: the decode is observed inside the handle, then the delete
// runs on this thread. The decode either finishes normally or backs out if
// it had not read the flag yet; the delete always completes.
TEST(PgsThreadHandshake, DeleteRacesARealDecode) {
  const Bytes packet = SlowDisplaySet();
  for (int round = 0; round < 4; ++round) {
    rec::Reset();
    PGSDecode_Handle *h = nullptr;
    ASSERT_EQ(PgsSubDecCreate(&h), 0);
    std::atomic<bool> finished{false};
    std::atomic<int> decodeResult{-1};
    std::atomic<uint32_t> deliveredSize{0};
    std::thread decoder([&] {
      Out out;
      decodeResult =
          PgsSubDecode(h, packet.data(), static_cast<uint32_t>(packet.size()), 5, out.p());
      deliveredSize = out.sub.data.size;
      finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return h->decoding_count.load() > 0 || finished.load(); }));
    EXPECT_EQ(PgsSubDecDelete(h), 0);
    decoder.join();
    if (decodeResult == 2) {
      EXPECT_EQ(deliveredSize.load(), 240000u);
    } else {
      EXPECT_EQ(decodeResult.load(), 1);
      EXPECT_EQ(rec::CountText(WrongHandleLine(h), "CheckParaValid"), 1) << rec::Dump();
    }
  }
}

TEST(PgsThreadHandshake, SeparateHandlesOnSeparateThreads) {
  rec::Reset();
  std::vector<std::thread> threads;
  std::atomic<int> delivered{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      PGSDecode_Handle *h = nullptr;
      if (PgsSubDecCreate(&h) != 0) return;
      for (int i = 0; i < 50; ++i) {
        Out out;
        Bytes set = CompleteDisplaySet(4, 2, ExampleRle());
        if (PgsSubDecode(h, set.data(), static_cast<uint32_t>(set.size()), i, out.p()) == 2 &&
            out.Pixels() == Bytes{1, 2, 3, 4, 5, 5, 5, 5} && out.sub.format.palette[1] == ~0u) {
          ++delivered;
        }
      }
      PgsSubDecDelete(h);
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(delivered.load(), 200);
}

}  // namespace
