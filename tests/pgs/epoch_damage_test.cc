// SPDX-License-Identifier: BSD-2-Clause
// Damage stays local in the epoch decoder: each kind of broken or cut object
// data keeps the pixels before the fault, draws nothing after it, logs the
// object and the fault and sets the picture's damaged bit; a display set cut
// short is never shown. Also the video descriptor's frame rate.
#include <gtest/gtest.h>

#include <string>

#include "tests/pgs/epoch_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace epochtest;

Pcs Showing(std::vector<Comp> objects, uint8_t state = PGS_EPOCH_STATE_START) {
  Pcs s;
  s.state = state;
  s.objects = std::move(objects);
  return s;
}

const Bytes kEol = {0, 0};

// A 4 x 3 object: lines 1 1 2 2 / 3 3 3 3 / 4 4 4 4 (one byte per pixel, as
// literal pixels are coded).
const Image kSmall{4, 3, {1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}};

// Object 1 of kSmall's size with the given run-length data, declared as
// exactly that long, shown alone.
Bytes ShowData(const Bytes &rle) {
  return Cat({Presentation(Showing({{1, 0, 10, 10}})), Windows({{0, 10, 10, 4, 3}}), Greys(),
              ObjectParts(1, 0, kSmall, 1, &rle)[0], End()});
}

struct DamageCase {
  const char *name;
  Bytes rle;
  std::vector<uint8_t> shown;  // the 12 pixels delivered
  bool damaged;
  const char *log;  // part of the line naming the fault; nullptr: no line at all
};

std::vector<DamageCase> DamageCases() {
  const Bytes l0 = {1, 1, 2, 2}, l1 = {3, 3, 3, 3}, l2 = {4, 4, 4, 4};
  Bytes longRun = {4, 4};
  Run(&longRun, 4, 10);
  return {
      {"whole", Cat({l0, kEol, l1, kEol, l2, kEol}), kSmall.px, false, nullptr},
      {"last line ends lack only their line end", Cat({l0, kEol, l1, kEol, l2}), kSmall.px, false,
       nullptr},
      {"data ends before the last line",
       Cat({l0, kEol, l1, kEol}),
       {1, 1, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0},
       true,
       "object 1 (4 x 3): its data ends early; drawn up to line 2, column 0 (8 of 12 pixels)"},
      {"data ends inside a line",
       Cat({l0, kEol, {3, 3}}),
       {1, 1, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0},
       true,
       "its data ends early; drawn up to line 1, column 2"},
      {"a line longer than the object",
       Cat({{1, 1, 2, 2, 2}, kEol, l1, kEol, l2, kEol}),
       {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       true,
       "a line is not as wide as the object; drawn up to line 1, column 0"},
      {"a line shorter than the object",
       Cat({l0, kEol, {3, 3}, kEol, l2, kEol, l2, kEol}),
       {1, 1, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0},
       true,
       "a line is not as wide as the object; drawn up to line 1, column 2"},
      {"an empty line",
       Cat({l0, kEol, kEol, l1, kEol, l2, kEol}),
       {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       true,
       "a line is not as wide as the object"},
      {"two lines without the line end between them",
       Cat({l0, l1, kEol, l2, kEol}),
       {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       true,
       "a line is not as wide as the object"},
      {"a run past the object",
       Cat({l0, kEol, l1, kEol, longRun, kEol}),
       {1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 0, 0},
       true,
       "a run passes the object's end; drawn up to line 2, column 2"},
      {"no data at all", {}, std::vector<uint8_t>(12, 0), true, "its data ends early"},
  };
}

TEST(PgsEpochDamage, EachKindKeepsWhatCameBeforeIt) {
  for (const DamageCase &c : DamageCases()) {
    rec::Reset();
    Decoder d;
    // A first version fills the buffer the damaged one reuses: what it left
    // must not show through.
    const Image full{4, 3, std::vector<uint8_t>(12, 3)};
    ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 4, 3}}, {{1, full}})),
              SUBDEC_RESULT_OUTPUT);
    ASSERT_EQ(d.Feed(ShowData(c.rle)), SUBDEC_RESULT_OUTPUT) << c.name << "\n" << rec::Dump();
    ASSERT_EQ(d.out.picture_count, 1u) << c.name;
    EXPECT_EQ(Pixels(d.out.pictures[0]), c.shown) << c.name << "\n" << rec::Dump();
    EXPECT_EQ(d.out.damaged, c.damaged ? 1u : 0u) << c.name << "\n" << rec::Dump();
    if (c.log == nullptr) {
      EXPECT_TRUE(rec::Lines().empty()) << c.name << "\n" << rec::Dump();
    } else {
      EXPECT_TRUE(Logged(c.log)) << c.name << ": no line with \"" << c.log << "\"\n" << rec::Dump();
    }
    // Shown again (a palette update): still damaged, the same pixels.
    Pcs again = Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL);
    again.paletteUpdate = true;
    ASSERT_EQ(d.Feed(Cat({Presentation(again), Greys(), End()})), SUBDEC_RESULT_OUTPUT) << c.name;
    ASSERT_EQ(d.out.picture_count, 1u) << c.name;
    EXPECT_EQ(d.out.damaged, c.damaged ? 1u : 0u) << c.name;
    EXPECT_EQ(Pixels(d.out.pictures[0]), c.shown) << c.name;
  }
}

// Object data cut short of its declared length, in each way it can be.
TEST(PgsEpochDamage, DataCutShortOfItsLength) {
  const Image img = Pattern(40, 12, 0);
  const std::vector<Bytes> halves = ObjectParts(1, 0, img, 2);
  const Bytes head =
      Cat({Presentation(Showing({{1, 0, 0, 0}, {2, 0, 0, 100}})), Windows({{0}}), Greys()});
  const Image other = Pattern(16, 4, 5);
  struct Cut {
    const char *name;
    std::vector<Bytes> payloads;  // the last one delivers
    const char *log;
    uint32_t pictures, damaged;
  };
  const std::vector<Cut> cuts = {
      {"a new object begins",
       {Cat({head, halves[0], Object(2, 0, other), End()})},
       "a new object began after",
       2,
       1},
      {"the display set ends before the rest",
       {Cat({head, Object(2, 0, other), halves[0], End()})},
       "its display set ended after",
       2,
       1},
      {"its payload ends inside its segment, the end segment comes next",
       {Cat({head, Object(2, 0, other), Bytes(halves[0].begin(), halves[0].end() - 20)}), halves[1],
        End()},
       "its payload ended after",
       2,
       1},
  };
  for (const Cut &c : cuts) {
    rec::Reset();
    Decoder d;
    for (size_t i = 0; i + 1 < c.payloads.size(); ++i) {
      EXPECT_EQ(d.Feed(c.payloads[i]), SUBDEC_RESULT_NONE) << c.name << "\n" << rec::Dump();
    }
    ASSERT_EQ(d.Feed(c.payloads.back()), SUBDEC_RESULT_OUTPUT) << c.name << "\n" << rec::Dump();
    ASSERT_EQ(d.out.picture_count, c.pictures) << c.name;
    EXPECT_EQ(d.out.damaged, c.damaged) << c.name << "\n" << rec::Dump();
    EXPECT_TRUE(Logged(c.log)) << c.name << ": no line with \"" << c.log << "\"\n" << rec::Dump();
    // Object 1 (picture 0) begins as the image does and ends transparent;
    // nothing of a later segment was appended to it.
    const std::vector<uint8_t> got = Pixels(d.out.pictures[0]);
    ASSERT_EQ(got.size(), img.px.size()) << c.name;
    size_t same = 0;
    while (same < got.size() && got[same] == img.px[same]) ++same;
    EXPECT_GT(same, 40u) << c.name;
    EXPECT_LT(same, got.size()) << c.name;
    for (size_t i = same; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << c.name << " at " << i;
    // The sound object of the same display set is whole.
    EXPECT_EQ(Pixels(d.out.pictures[1]), other.px) << c.name;
  }
}

// A display set whose end segment never comes is not shown: a cut clear
// leaves the screen as it is.
TEST(PgsEpochDamage, DisplaySetWithoutItsEndIsNeverShown) {
  const Image img = Pattern(40, 12, 0);
  rec::Reset();
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 0, 0}}), {{0}}, {{1, img}})), SUBDEC_RESULT_OUTPUT);
  // A clear whose payload ends inside its window segment.
  Pcs clear = Showing({}, PGS_EPOCH_STATE_NORMAL);
  clear.number = 1;
  const Bytes windows = Windows({{0}});
  EXPECT_EQ(d.Feed(Cat({Presentation(clear), Bytes(windows.begin(), windows.end() - 3)})),
            SUBDEC_RESULT_NONE);
  EXPECT_TRUE(Logged("the payload ends inside it")) << rec::Dump();
  // The next display set comes: the cut one is dropped unseen.
  Pcs next = Showing({{1, 0, 0, 0}}, PGS_EPOCH_STATE_NORMAL);
  next.number = 2;
  EXPECT_EQ(d.Feed(Presentation(next)), SUBDEC_RESULT_NONE);
  EXPECT_TRUE(Logged("display set 1 never got its end segment: not shown")) << rec::Dump();
  ASSERT_EQ(d.Feed(End()), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.composition_number, 2u);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(d.out.damaged, 0u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), img.px);
}

TEST(PgsEpochFrameRate, VideoDescriptorCodes) {
  struct Code {
    uint8_t byte;
    uint32_t num, den;
  };
  const Code codes[] = {{0x10, 24000, 1001}, {0x20, 24, 1}, {0x30, 25, 1},
                        {0x40, 30000, 1001}, {0x60, 50, 1}, {0x70, 60000, 1001},
                        {0x1F, 24000, 1001}, {0x00, 0, 0},  {0x50, 0, 0},
                        {0x80, 0, 0},        {0xF0, 0, 0}};
  for (const Code &c : codes) {
    Decoder d;
    Pcs s = Showing({});
    s.frameRate = c.byte;
    ASSERT_EQ(d.Feed(Cat({Presentation(s), End()})), SUBDEC_RESULT_OUTPUT);
    EXPECT_EQ(d.out.frame_rate_num, c.num) << std::hex << int(c.byte);
    EXPECT_EQ(d.out.frame_rate_den, c.den) << std::hex << int(c.byte);
  }
}

}  // namespace
