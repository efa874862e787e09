// SPDX-License-Identifier: BSD-2-Clause
// The shared run-length loop on its own: what it reports, and that its word
// stores give exactly what one code at a time would, on random streams.
#include "pgs/rle.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using subdec::pgs::PGS_RLE_LINE_OVERFLOW;
using subdec::pgs::PGS_RLE_OUT_OF_DATA;
using subdec::pgs::PGS_RLE_TOO_MANY_PIXELS;
using subdec::pgs::PgsRleDecode;
using subdec::pgs::PgsRleDecodeOver;
using subdec::pgs::PgsRleResult;
using subdec::pgs::PgsRleZeros;

// Runs PgsRleDecode on two kinds of input: a table of small streams with their expected counts,
// and 3000 generated streams whose results must equal those of Reference, a plain decoder kept
// here. Hooked collects the arguments of every hook call, so the two decoders are compared on when
// they report a short line as well as on pixels, lines, bytes consumed and status. Each generated
// stream is decoded a second time without an output buffer, which must change nothing in the
// outcome.
struct Hooked {
  std::vector<std::vector<uint32_t>> calls;  // written, line, width
  static void Hook(void *ctx, uint32_t written, uint32_t line, uint32_t width) {
    static_cast<Hooked *>(ctx)->calls.push_back({written, line, width});
  }
};

// One code at a time, each run written with its own fill: the rules plainly.
PgsRleResult Reference(const Bytes &rle, uint8_t *out, uint32_t width, uint32_t height,
                       Hooked *hooked) {
  const uint32_t picSize = width * height;
  PgsRleResult r{0, 0, 0, 0, 0, 0};
  bool fault = false;
  auto noteFault = [&](uint32_t at, uint32_t kind) {
    if (fault) return;
    fault = true;
    r.intact = at;
    r.stop = kind;
  };
  size_t at = 0;
  while (r.lines < height && at < rle.size()) {
    uint32_t run = 1, colour = rle[at];
    if (colour != 0) {
      ++at;
    } else {
      if (rle.size() - at < 2) break;
      const uint32_t flags = rle[at + 1];
      const size_t need = 2 + ((flags >> 6) & 1) + (flags >> 7);
      if (rle.size() - at < need) break;
      run = (flags & 0x40) ? ((flags & 0x3F) << 8) | rle[at + 2] : flags & 0x3F;
      colour = (flags & 0x80) ? rle[at + need - 1] : 0;
      at += need;
      if (run == 0) {
        const uint32_t lineEnd = (r.lines + 1) * width;
        if (r.pixels != lineEnd)
          noteFault(std::min(r.pixels, lineEnd), subdec::pgs::PGS_RLE_LINE_MISPLACED);
        if (width != 0 && r.pixels % width != 0) {
          r.status |= PGS_RLE_LINE_OVERFLOW;
          Hooked::Hook(hooked, r.pixels, r.lines, width);
        }
        ++r.lines;
        continue;
      }
    }
    if (run <= picSize - r.pixels) {
      memset(out + r.pixels, static_cast<int>(colour), run);
      r.pixels += run;
    } else {
      r.status |= PGS_RLE_TOO_MANY_PIXELS;
      noteFault(r.pixels, PGS_RLE_TOO_MANY_PIXELS);
    }
  }
  if (r.lines < height) r.status |= PGS_RLE_OUT_OF_DATA;
  if (!fault) r.intact = r.pixels;
  r.consumed = static_cast<uint32_t>(at);
  return r;
}

struct StatusCase {
  const char *what;
  uint32_t width, height;
  Bytes rle;
  uint32_t pixels, lines, consumed, status;
  size_t hookCalls;
  uint32_t intact, stop;  // the first fault: where, which
};

class PgsRleStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PgsRleStatus, Reports) {
  const StatusCase &c = GetParam();
  Bytes buffer(c.width * c.height + 16, 0xEE);
  Hooked hooked;
  PgsRleResult r = PgsRleDecode(c.rle.data(), static_cast<uint32_t>(c.rle.size()), buffer.data(),
                                c.width, c.height, Hooked::Hook, &hooked);
  EXPECT_EQ(r.pixels, c.pixels) << c.what;
  EXPECT_EQ(r.lines, c.lines) << c.what;
  EXPECT_EQ(r.consumed, c.consumed) << c.what;
  EXPECT_EQ(r.status, c.status) << c.what;
  EXPECT_EQ(hooked.calls.size(), c.hookCalls) << c.what;
  EXPECT_EQ(r.intact, c.intact) << c.what;
  EXPECT_EQ(r.stop, c.stop) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgsRleStatus,
    ::testing::Values(
        StatusCase{"clean", 2, 2, {1, 2, 0, 0, 3, 4, 0, 0}, 4, 2, 8, 0, 0, 4, 0},
        StatusCase{"data ends a line early",
                   2,
                   2,
                   {1, 2, 0, 0, 3, 4},
                   4,
                   1,
                   6,
                   PGS_RLE_OUT_OF_DATA,
                   0,
                   4,
                   0},
        StatusCase{
            "code cut off", 2, 1, {1, 2, 0, 0xC0, 0x05}, 2, 0, 2, PGS_RLE_OUT_OF_DATA, 0, 2, 0},
        StatusCase{"short line shifts the next",
                   2,
                   2,
                   {1, 0, 0, 3, 4, 0, 0},
                   3,
                   2,
                   7,
                   PGS_RLE_LINE_OVERFLOW,
                   2,
                   1,
                   subdec::pgs::PGS_RLE_LINE_MISPLACED},
        StatusCase{"long line kept to its width",
                   2,
                   2,
                   {1, 2, 3, 0, 0, 4, 0, 0},
                   4,
                   2,
                   8,
                   PGS_RLE_LINE_OVERFLOW,
                   1,
                   2,
                   subdec::pgs::PGS_RLE_LINE_MISPLACED},
        StatusCase{"line of twice the width",
                   2,
                   3,
                   {1, 2, 3, 4, 0, 0, 5, 6, 0, 0},
                   6,
                   2,
                   10,
                   PGS_RLE_OUT_OF_DATA,
                   0,
                   2,
                   subdec::pgs::PGS_RLE_LINE_MISPLACED},
        StatusCase{"empty line",
                   2,
                   2,
                   {1, 2, 0, 0, 0, 0, 3, 4, 0, 0},
                   2,
                   2,
                   6,
                   0,
                   0,
                   2,
                   subdec::pgs::PGS_RLE_LINE_MISPLACED},
        StatusCase{"long run dropped",
                   2,
                   1,
                   {0, 0x83, 5, 0, 0},
                   0,
                   1,
                   5,
                   PGS_RLE_TOO_MANY_PIXELS,
                   0,
                   0,
                   PGS_RLE_TOO_MANY_PIXELS},
        StatusCase{"literal past the end dropped",
                   2,
                   1,
                   {1, 2, 3, 0, 0},
                   2,
                   1,
                   5,
                   PGS_RLE_TOO_MANY_PIXELS,
                   0,
                   2,
                   PGS_RLE_TOO_MANY_PIXELS},
        StatusCase{
            "data after the last line left unread", 1, 1, {7, 0, 0, 8, 8}, 1, 1, 3, 0, 0, 1, 0}),
    [](const ::testing::TestParamInfo<StatusCase> &param) {
      std::string name = param.param.what;
      for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Random streams of every code form, biased towards the shapes of real
// objects (short literal spans, short and long runs, line ends), on sizes
// around the word stores' thresholds.
Bytes RandomStream(std::mt19937 &rng, size_t codes) {
  Bytes b;
  std::uniform_int_distribution<int> kind(0, 9), byte(1, 255), small(1, 63), big(64, 900);
  for (size_t i = 0; i < codes; ++i) {
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2:
        // Gives 1 to 12 literals. They are drawn from 1..255 because a zero byte would start a
        // code instead.
        for (int n = small(rng) % 12; n >= 0; --n) b.push_back(static_cast<uint8_t>(byte(rng)));
        break;
      case 3:
        b.insert(b.end(), {0x00, static_cast<uint8_t>(small(rng))});
        break;
      case 4:
        b.insert(b.end(),
                 {0x00, static_cast<uint8_t>(0x80 | small(rng)), static_cast<uint8_t>(byte(rng))});
        break;
      case 5: {
        uint32_t run = static_cast<uint32_t>(big(rng));
        // Runs stay at or below 900, so the high part is at most 3 and cannot spill into the two
        // flag bits.
        b.insert(b.end(),
                 {0x00, static_cast<uint8_t>(0x40 | (run >> 8)), static_cast<uint8_t>(run)});
        break;
      }
      case 6: {
        uint32_t run = static_cast<uint32_t>(big(rng));
        b.insert(b.end(), {0x00, static_cast<uint8_t>(0xC0 | (run >> 8)), static_cast<uint8_t>(run),
                           static_cast<uint8_t>(byte(rng) & 0x0F)});
        break;
      }
      case 7:
        b.insert(b.end(), {0x00, 0x00});
        break;
      default:
        b.push_back(static_cast<uint8_t>(byte(rng)));
    }
  }
  return b;
}

// Whether two decodes report the same: every field of the result.
::testing::AssertionResult SameOutcome(const PgsRleResult &g, const PgsRleResult &w) {
  if (g.pixels == w.pixels && g.lines == w.lines && g.consumed == w.consumed &&
      g.status == w.status && g.intact == w.intact && g.stop == w.stop)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got pixels " << g.pixels << " lines " << g.lines << " consumed " << g.consumed
         << " status " << g.status << " intact " << g.intact << " stop " << g.stop << ", want "
         << w.pixels << " " << w.lines << " " << w.consumed << " " << w.status << " " << w.intact
         << " " << w.stop;
}

// Decodes @p rle into a buffer and without one, and expects exactly what the
// one-code-at-a-time reference gives: the result, the hook calls, the pixels,
// and nothing touched at or past width * height.
void ExpectAsReference(const Bytes &rle, uint32_t width, uint32_t height, const std::string &what) {
  const uint32_t picSize = width * height;
  Bytes want(picSize + 32, 0xEE), got(picSize + 32, 0xEE);
  Hooked wantHook, gotHook;
  PgsRleResult w = Reference(rle, want.data(), width, height, &wantHook);
  PgsRleResult g = PgsRleDecode(rle.data(), static_cast<uint32_t>(rle.size()), got.data(), width,
                                height, Hooked::Hook, &gotHook);
  ASSERT_TRUE(SameOutcome(g, w)) << what;
  ASSERT_EQ(gotHook.calls, wantHook.calls) << what;
  ASSERT_TRUE(std::equal(want.begin(), want.begin() + w.pixels, got.begin())) << what;
  // Without a buffer: the same outcome and the same hook calls, no writes.
  Hooked countHook;
  PgsRleResult c = PgsRleDecode(rle.data(), static_cast<uint32_t>(rle.size()), nullptr, width,
                                height, Hooked::Hook, &countHook);
  ASSERT_TRUE(SameOutcome(c, w)) << what << " (no buffer)";
  ASSERT_EQ(countHook.calls, wantHook.calls) << what << " (no buffer)";
  for (size_t i = picSize; i < got.size(); ++i) ASSERT_EQ(got[i], 0xEE) << what;
}

TEST(PgsRleLoop, MatchesOneCodeAtATime) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<uint32_t> dim(1, 70), cut(0, 40);
  for (int round = 0; round < 3000; ++round) {
    const uint32_t width = dim(rng), height = dim(rng) % 9 + 1;
    Bytes rle = RandomStream(rng, 1 + round % 60);
    rle.resize(rle.size() - std::min<size_t>(rle.size() - 1, cut(rng) == 0 ? 1 : 0));
    ASSERT_NO_FATAL_FAILURE(
        ExpectAsReference(rle, width, height, "round " + std::to_string(round)));
  }
}

// Each code form and the run lengths where the loop changes how it stores
// (up to 48 pixels from the write position in one group of stores, a lone
// pixel before the run included; up to 256 in 48 and then 32 at a time while
// 32 bytes of room are left past the run; longer runs, runs near the
// buffer's end and line ends checked), with
// and without a lone pixel before it, at every distance from the buffer's
// end and the data's end up to past the loop's fast part, and cut off at
// every byte near the end.
TEST(PgsRleLoop, EveryCodeFormAtTheEdges) {
  const uint32_t runs[] = {1,  2,  7,  8,  15, 16, 17,  31,  32,  33,  46,  47, 48,
                           49, 63, 64, 65, 80, 81, 240, 241, 255, 256, 257, 300};
  for (uint32_t run : runs) {
    for (int form = 0; form < 2; ++form) {  // transparent, coloured
      Bytes code = {0x00};
      if (run < 64) {
        code.push_back(static_cast<uint8_t>((form ? 0x80 : 0x00) | run));
      } else {
        code.push_back(static_cast<uint8_t>((form ? 0xC0 : 0x40) | (run >> 8)));
        code.push_back(static_cast<uint8_t>(run));
      }
      if (form) code.push_back(0x5A);
      for (int lone = 0; lone < 2; ++lone) {
        for (uint32_t lead = 0; lead < 12; ++lead) {
          for (uint32_t tail = 0; tail <= 56; ++tail) {
            // One line: lead literal pixels, a run of 2 and a lone pixel, the
            // code, tail literal pixels, the line end; as wide as that.
            Bytes rle;
            for (uint32_t i = 0; i < lead; ++i) rle.push_back(static_cast<uint8_t>(1 + i));
            if (lone) rle.insert(rle.end(), {0x00, 0x02, 0x33});
            rle.insert(rle.end(), code.begin(), code.end());
            for (uint32_t i = 0; i < tail; ++i) rle.push_back(static_cast<uint8_t>(100 + i));
            rle.insert(rle.end(), {0x00, 0x00});
            const uint32_t width = lead + 3 * lone + run + tail;
            const std::string what = "run " + std::to_string(run) + " form " +
                                     std::to_string(form) + " lone " + std::to_string(lone) +
                                     " lead " + std::to_string(lead) + " tail " +
                                     std::to_string(tail);
            for (size_t len = rle.size() > 12 ? rle.size() - 12 : 0; len <= rle.size(); ++len) {
              const Bytes cut(rle.begin(), rle.begin() + len);
              ASSERT_NO_FATAL_FAILURE(
                  ExpectAsReference(cut, width, 1, what + " len " + std::to_string(len)));
            }
            // A line narrower than its data, and room for a second line.
            ASSERT_NO_FATAL_FAILURE(ExpectAsReference(rle, width > 4 ? width - 4 : 1, 1, what));
            ASSERT_NO_FATAL_FAILURE(ExpectAsReference(rle, width, 2, what + " two lines"));
          }
        }
      }
    }
  }
}

// Into a buffer the caller keeps: zero outside the dirty range, anything
// inside it. Long transparent runs store only what may not be 0 already; the
// pixels must be the plain loop's all the same, and what the decode reports
// as zero must be.
// Decodes @p rle over a buffer that is 0 outside [from, to) and random
// inside, and expects the reference's outcome and pixels, reported zeros
// that are 0, and nothing touched past the buffer. Returns whether any zeros
// were reported.
bool ExpectOverKnownZeros(const Bytes &rle, uint32_t width, uint32_t height, uint32_t from,
                          uint32_t to, std::mt19937 &rng, const std::string &what) {
  std::uniform_int_distribution<uint32_t> any(1, 255);
  const uint32_t picSize = width * height;
  Bytes want(picSize + 32, 0xEE), got(picSize + 32, 0xEE);
  for (uint32_t i = 0; i < picSize; ++i)
    got[i] = i >= from && i < to ? static_cast<uint8_t>(any(rng)) : 0;
  Hooked ignored;
  PgsRleResult w = Reference(rle, want.data(), width, height, &ignored);
  PgsRleZeros z{from, to, 0, 0};
  PgsRleResult g = PgsRleDecodeOver(rle.data(), static_cast<uint32_t>(rle.size()), got.data(),
                                    width, height, &z);
  EXPECT_TRUE(SameOutcome(g, w)) << what;
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + w.pixels, got.begin())) << what;
  EXPECT_LE(z.zero_head, g.pixels) << what;
  EXPECT_LE(z.zero_tail, g.pixels) << what;
  bool ok = true;
  for (uint32_t i = 0; i < z.zero_head && i < picSize; ++i) ok = ok && got[i] == 0;
  for (uint32_t i = z.zero_tail; i < g.pixels && i < picSize; ++i) ok = ok && got[i] == 0;
  EXPECT_TRUE(ok) << what << ": a byte reported as zero is not";
  for (size_t i = picSize; i < got.size(); ++i) ok = ok && got[i] == 0xEE;
  EXPECT_TRUE(ok) << what << ": a byte past the buffer was written";
  return z.zero_head != 0 || z.zero_tail != g.pixels;
}

TEST(PgsRleLoop, KnownZerosGiveTheSamePixels) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<uint32_t> wide(1, 700), tall(1, 6), cut(0, 40);
  int reported = 0;
  for (int round = 0; round < 3000; ++round) {
    const uint32_t width = wide(rng), height = tall(rng);
    Bytes rle = RandomStream(rng, 1 + round % 40);
    rle.resize(rle.size() - std::min<size_t>(rle.size() - 1, cut(rng) == 0 ? 1 : 0));
    const uint32_t picSize = width * height;
    // Dirty ranges of every placement: none, all, and random ones that may
    // start or end past the buffer.
    uint32_t from = 0, to = 0;
    switch (round % 4) {
      case 0:
        break;
      case 1:
        to = picSize + 32;
        break;
      default:
        from = std::uniform_int_distribution<uint32_t>(0, picSize + 16)(rng);
        to = std::uniform_int_distribution<uint32_t>(from, picSize + 32)(rng);
    }
    if (ExpectOverKnownZeros(rle, width, height, from, to, rng, "round " + std::to_string(round)))
      ++reported;
    if (::testing::Test::HasFailure()) return;
  }
  // The long transparent runs came often enough to be tried at every place.
  EXPECT_GT(reported, 150);
  // The run lengths where the loop changes how it stores, transparent and
  // coloured, between literal pixels, at every distance from the buffer's
  // end up to past the fast part's room, over buffers dirty nowhere,
  // everywhere, and from or up to the run's middle.
  const uint32_t runs[] = {47, 48, 49, 80, 81, 240, 241, 256, 257, 300};
  for (uint32_t run : runs) {
    for (int form = 0; form < 2; ++form) {
      for (uint32_t tail = 0; tail <= 56; ++tail) {
        Bytes rle = {7, 8, 9};
        rle.insert(rle.end(), {0x00, static_cast<uint8_t>((form ? 0xC0 : 0x40) | (run >> 8)),
                               static_cast<uint8_t>(run)});
        if (form) rle.push_back(0x5A);
        for (uint32_t i = 0; i < tail; ++i) rle.push_back(static_cast<uint8_t>(100 + i));
        rle.insert(rle.end(), {0x00, 0x00});
        const uint32_t width = 3 + run + tail, mid = 3 + run / 2;
        const uint32_t ranges[][2] = {{0, 0}, {0, width + 32}, {0, mid}, {mid, width + 32}};
        for (const auto &r : ranges) {
          const std::string what = "run " + std::to_string(run) + " form " + std::to_string(form) +
                                   " tail " + std::to_string(tail) + " dirty " +
                                   std::to_string(r[0]) + "-" + std::to_string(r[1]);
          ExpectOverKnownZeros(rle, width, 1, r[0], r[1], rng, what);
          ExpectOverKnownZeros(rle, width, 2, r[0], r[1], rng, what + " two lines");
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
