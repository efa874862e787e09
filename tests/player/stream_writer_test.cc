// SPDX-License-Identifier: BSD-2-Clause
// The stream encoders of the player glue, byte for byte: the PGS run-length
// codes, object segments and .sup framing, and the DVD sub-picture unit.
#include <gtest/gtest.h>

#include <vector>

#include "player/pgs_writer.h"
#include "player/spu_writer.h"

namespace {

using player::Bytes;

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct RleCase {
  const char *name;
  Bytes line;
  Bytes codes;  // without the 00 00 that ends the line
};

TEST(PgsRunLengths, CodeForms) {
  const RleCase cases[] = {
      {"one pixel: itself", {5}, {5}},
      {"two pixels: themselves", {5, 5}, {5, 5}},
      {"three pixels: a short colour code", {5, 5, 5}, {0x00, 0x83, 5}},
      {"a short run of 0", Repeat(0, 5), {0x00, 0x05}},
      {"one pixel of 0 is a code too", {0}, {0x00, 0x01}},
      {"a long run of 0", Repeat(0, 64), {0x00, 0x40, 0x40}},
      {"a long colour run", Repeat(2, 100), {0x00, 0xC0, 0x64, 2}},
      {"the longest run, then the rest", Repeat(0, 16384), {0x00, 0x7F, 0xFF, 0x00, 0x01}},
      {"mixed", {0, 0, 7, 7, 7, 9}, {0x00, 0x02, 0x00, 0x83, 7, 9}},
  };
  for (const RleCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        player::PgsRunLengths(c.line.data(), static_cast<int>(c.line.size()), 1, c.line.size()),
        Join({c.codes, {0, 0}}));
  }
}

TEST(PgsRunLengths, LinesAtAStrideAndWholePictures) {
  // Two lines of two pixels, four bytes apart: the bytes between are not read.
  const Bytes rows = {1, 1, 0xEE, 0xEE, 3, 0, 0xEE, 0xEE};
  EXPECT_EQ(player::PgsRunLengths(rows.data(), 2, 2, 4), Bytes({1, 1, 0, 0, 3, 0x00, 0x01, 0, 0}));
  player::IndexImage img;
  img.width = 2;
  img.height = 2;
  img.px = {1, 1, 3, 0};
  EXPECT_EQ(player::PgsRleEncode(img), player::PgsRunLengths(rows.data(), 2, 2, 4));
}

TEST(PgsObjectSegments, SplitWhereASegmentIsFull) {
  const Bytes small = {1, 2, 3};
  const std::vector<Bytes> one = player::PgsObjectSegments(7, 2, 10, 20, small);
  ASSERT_EQ(one.size(), 1u);
  // type, length; id, version, first and last; data length + 4; width, height; data.
  EXPECT_EQ(one[0], Bytes({0x15, 0x00, 0x0E, 0x00, 0x07, 0x02, 0xC0, 0x00, 0x00, 0x07, 0x00, 0x0A,
                           0x00, 0x14, 1, 2, 3}));

  const Bytes big = Repeat(0xAB, 70000);
  const std::vector<Bytes> two = player::PgsObjectSegments(1, 0, 4000, 30, big);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][6], 0x80);  // first
  EXPECT_EQ(two[1][6], 0x40);  // last
  EXPECT_EQ((two[0][7] << 16 | two[0][8] << 8 | two[0][9]), 70004);
  Bytes data(two[0].begin() + 14, two[0].end());
  data.insert(data.end(), two[1].begin() + 7, two[1].end());
  EXPECT_EQ(data, big);
  for (const Bytes &s : two) {
    EXPECT_EQ(static_cast<size_t>(s[1] << 8 | s[2]), s.size() - 3);
    EXPECT_LE(s.size() - 3, 0xFFFFu);
  }
}

TEST(PgsSup, Framing) {
  Bytes file;
  player::AppendSupSegment(file, 0x01020304, 0x0A0B0C0D, player::PgsSegment(player::kPgsEnd, {}));
  EXPECT_EQ(file, Bytes({'P', 'G', 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0x80, 0x00, 0x00}));
  Bytes set;
  player::AppendSup(set, {player::PgsSegment(player::kPgsEnd, {}), player::PgsSegment(0x17, {9})},
                    90000);
  EXPECT_EQ(set, Bytes({'P', 'G',  0x00, 0x01, 0x5F, 0x90, 0, 0, 0, 0,    0x80, 0x00, 0x00, 'P',
                        'G', 0x00, 0x01, 0x5F, 0x90, 0,    0, 0, 0, 0x17, 0x00, 0x01, 9}));
}

TEST(SpuEncode, WholeUnit) {
  // Line 0 (top field): two of code 1, then code 0 to the end of the line.
  // Line 1 (bottom field): four of code 2, run-coded although they end the line.
  player::IndexImage img;
  img.width = 4;
  img.height = 2;
  img.px = {1, 1, 0, 0, 2, 2, 2, 2};
  const Bytes spu = player::SpuEncode(img, 16, 8);
  const Bytes expected = {0x00, 38,   0x00, 8,   // size, control offset
                          0x90, 0x00, 0x00,      // top field: 2 x 1, 0 to the end
                          0x12,                  // bottom field: 4 x 2
                          0x00, 0x00, 0x00, 32,  // date 0, next sequence
                          0x01,                  // start display
                          0x03, 0x01, 0x23,      // palette entries
                          0x04, 0xFF, 0xF0,      // contrasts
                          0x05, 0x01, 0x00, 0x13, 0x00, 0x80, 0x09,  // area 16-19 x 8-9
                          0x06, 0x00, 0x04, 0x00, 0x07,              // field offsets
                          0xFF,                                      //
                          0x01, 0x2C, 0x00, 32,   0x02, 0xFF};  // at 300: stop; the last sequence
  EXPECT_EQ(spu, expected);
}

TEST(SpuEncode, LayoutAndLimits) {
  const Bytes codes = {3, 3, 3, 3};
  player::SpuLayout layout;
  layout.forced = true;
  layout.entry[0] = 0xA;
  layout.entry[1] = 0xB;
  layout.entry[2] = 0xC;
  layout.entry[3] = 0xD;
  layout.contrast[0] = 1;
  layout.contrast[1] = 2;
  layout.contrast[2] = 3;
  layout.contrast[3] = 4;
  layout.stop_ticks = player::SpuStopTicks(1000);
  const Bytes spu = player::SpuEncode(codes.data(), 2, 2, 2, layout);
  ASSERT_GE(spu.size(), 8u);
  const size_t ctrl = static_cast<size_t>(spu[2] << 8 | spu[3]);
  ASSERT_LT(ctrl + 11, spu.size());
  EXPECT_EQ(spu[ctrl + 4], 0x00);  // forced start display
  EXPECT_EQ(Bytes(spu.begin() + long(ctrl) + 5, spu.begin() + long(ctrl) + 11),
            Bytes({0x03, 0xDC, 0xBA, 0x04, 0x43, 0x21}));
  EXPECT_EQ(spu[spu.size() - 6] << 8 | spu[spu.size() - 5], 88);  // 1 s in 1024/90000 s ticks

  EXPECT_EQ(player::SpuStopTicks(0), 0);
  EXPECT_EQ(player::SpuStopTicks(-5), 0);
  EXPECT_EQ(player::SpuStopTicks(int64_t(1) << 40), 0xFFFF);

  // Every pixel its own code: more than a unit can hold.
  player::IndexImage busy;
  busy.width = 720;
  busy.height = 576;
  busy.px.resize(size_t(720) * 576);
  for (size_t i = 0; i < busy.px.size(); ++i) busy.px[i] = static_cast<uint8_t>(1 + i % 2);
  EXPECT_TRUE(player::SpuEncode(busy, 0, 0).empty());
}

}  // namespace
