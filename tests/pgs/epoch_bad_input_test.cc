// SPDX-License-Identifier: BSD-2-Clause
// The epoch decoder on bad input: each case is refused or repaired with a
// log line, reads and writes stay in bounds (the packets sit in exact-size
// heap blocks), and the handle goes on decoding the next good display set.
#include <gtest/gtest.h>

#include <string>

#include "pgs/epoch.h"
#include "tests/pgs/epoch_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace epochtest;

// Four grey levels and transparent zero, so any pixel indexes an entry that Greys() defines. kA is
// 40 x 12 and is the picture Good() shows; the crop and position cases below are worked out from
// kB's 64 x 20, so their numbers must change with it.
const Image kA = Pattern(40, 12, 0);
const Image kB = Pattern(64, 20, 3);

// The default state starts a new epoch on a 1920 x 1080 video with palette 0. Pass
// PGS_EPOCH_STATE_NORMAL to build on what the handle already holds.
Pcs Showing(std::vector<Comp> objects, uint8_t state = PGS_EPOCH_STATE_START) {
  Pcs s;
  s.state = state;
  s.objects = std::move(objects);
  return s;
}

// A sound display set that opens its own epoch, so it must decode to the same picture whatever the
// handle was fed before. The test uses it both to fill the handle and to prove it still works.
Bytes Good() { return DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}}); }

// Builds an object segment whose declared length is free to disagree with the data it carries.
Bytes ObjectHeader(uint16_t id, uint32_t declared, uint16_t w, uint16_t h, const Bytes &data) {
  Bytes p;
  PutBe16(&p, id);
  p.push_back(0);
  // Both the first and the last flag are set: the object is complete in this segment, and no
  // continuation can supply missing bytes.
  p.push_back(0xC0);
  // The declared length also counts the four bytes of width and height, so honest data is declared
  // as its size + 4.
  PutBe24(&p, declared);
  PutBe16(&p, w);
  PutBe16(&p, h);
  p.insert(p.end(), data.begin(), data.end());
  return Segment(0x15, p);
}

// The drop must not exceed the size of b: the subtraction is unsigned and would wrap to a huge
// length.
Bytes Cut(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

// A segment's payload, without its header.
Bytes Payload(const Bytes &segment) { return Bytes(segment.begin() + 3, segment.end()); }

struct Case {
  const char *name;
  Bytes packet;
  uint32_t pictures;  // in the display set it finishes (when delivered)
  const char *log;    // a part of the expected log line
  // Cases that deliver no display set override this with 0, and their picture count is then not
  // compared.
  int32_t result = SUBDEC_RESULT_OUTPUT;
};

// The presentations here start an epoch of their own, so object 1 left by Good() cannot stand in
// for a refused one: the 65535 x 65535 case expects no picture although the handle held a sound
// object 1 just before.
std::vector<Case> Cases() {
  // Only the first two of these can be shown, so the case expects two pictures and not a refused
  // display set.
  Pcs three = Showing({{1, 0, 0, 0}, {2, 0, 0, 100}, {3, 0, 0, 200}});
  Comp outside{2, 0, 0, 0};
  outside.crop = true;
  outside.cx = 50;
  outside.cy = 15;
  outside.cw = 30;
  outside.ch = 10;
  Comp beyond{2, 0, 0, 0};
  beyond.crop = true;
  // Column 64 is the first one past kB, so the crop and the object share no pixel and no picture
  // is left.
  beyond.cx = 64;
  beyond.cy = 0;
  beyond.cw = 5;
  beyond.ch = 5;
  Pcs smallVideo = Showing({{1, 0, 0, 0}});
  // kA is 40 wide and so does not fit a video 32 wide, though its 12 lines would.
  smallVideo.width = 32;
  smallVideo.height = 32;
  Pcs badPalette = Showing({{1, 0, 0, 0}});
  // Greys() defines palette 0 only. The picture is still expected, with the missing palette
  // reported.
  badPalette.palette = 3;
  const Bytes rleA = Rle(kA);
  Bytes shortRle(rleA.begin(), rleA.begin() + long(rleA.size() / 2));
  // Positions follow the same arithmetic as the crops: kB at (1900, 1070) would end at (1964,
  // 1090), so 20 x 10 pixels stay inside 1920 x 1080, while at x = 1920 none do. A declared length
  // of 3 cannot even cover width and height. Where the end segment is cut off, or no usable
  // presentation precedes it, nothing is delivered and the expected result is 0.
  return {
      {"missing object",
       Cat({Presentation(Showing({{9, 0, 0, 0}})), Windows({{0}}), Greys(), End()}), 0,
       "shows object 9, which the epoch does not hold"},
      {"missing window",
       Cat({Presentation(Showing({{1, 4, 0, 0}})), Greys(), Object(1, 0, kA), End()}), 1,
       "in window 4, which is not defined"},
      {"missing palette",
       Cat({Presentation(badPalette), Windows({{0}}), Greys(), Object(1, 0, kA), End()}), 1,
       "uses palette 3, which is not defined"},
      {"crop reaching outside its object", DisplaySet(Showing({outside}), {{0}}, {{2, kB}}), 1,
       "reaches outside object 2"},
      {"crop wholly outside its object", DisplaySet(Showing({beyond}), {{0}}, {{2, kB}}), 0,
       "shows nothing"},
      {"object partly outside the video",
       DisplaySet(Showing({{2, 0, 1900, 1070}}), {{0}}, {{2, kB}}), 1,
       "cut to the 1920 x 1080 video"},
      {"object wholly outside the video", DisplaySet(Showing({{2, 0, 1920, 0}}), {{0}}, {{2, kB}}),
       0, "shows nothing"},
      {"three composition objects", DisplaySet(three, {{0}}, {{1, kA}, {2, kB}, {3, kA}}), 2,
       "composes 3 objects, at most 2"},
      {"three windows", DisplaySet(Showing({{1, 0, 0, 0}}), {{0}, {1}, {2}}, {{1, kA}}), 1,
       "window 2 refused: an epoch holds at most 2"},
      {"object data longer than declared",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectHeader(1, uint32_t(rleA.size() + 4), 40, 12, Cat({rleA, Bytes(7, 1)})), End()}),
       1, "7 bytes beyond its declared"},
      {"object data shorter than declared, last segment",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectHeader(1, uint32_t(rleA.size() + 4), 40, 12, shortRle), End()}),
       1, "last segment after"},
      {"object data shorter than declared, end of display set",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectParts(1, 0, kA, 2)[0], End()}),
       1, "its display set ended after"},
      {"65535 x 65535 object",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectHeader(1, 8, 65535, 65535, {0, 0, 0, 0}), End()}),
       0, "a side is over 4096"},
      {"object larger than the video",
       Cat({Presentation(smallVideo), Windows({{0}}), Greys(), Object(1, 0, kA), End()}), 0,
       "larger than the video"},
      {"object data length under 4",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectHeader(1, 3, 40, 12, {}), End()}),
       0, "its data length is under 4"},
      {"object data length beyond any need",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectHeader(1, 0xFFFFFF, 40, 12, rleA), End()}),
       0, "beyond what its size can need"},
      {"palette id out of range",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}),
            Palette(8, 0, {{1, 200, 128, 128, 255}}), Object(1, 0, kA), End()}),
       1, "ids run from 0 to 7"},
      {"continuation without a first segment",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            ObjectParts(1, 0, kA, 2)[1], End()}),
       0, "which is not being gathered"},
      {"segment longer than the payload",
       Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0}}), Greys(),
            Cut(Object(1, 0, kA), 5)}),
       0, "only", 0},
      {"presentation too short", Cat({Segment(0x16, {7, 128, 4}), End()}), 0,
       "presentation segment of 3 bytes", 0},
      {"presentation cut inside a composition object",
       Cat({Segment(0x16, Cut(Payload(Presentation(Showing({{1, 0, 0, 0}}))), 3)), End()}), 0,
       "is cut inside composition object 0"},
      {"window segment announcing more than it holds",
       Cat({Presentation(Showing({})), Segment(0x17, {2, 0, 0, 0}), End()}), 0,
       "announces 2 windows, holds 0"},
      {"unknown segment type", Cat({Presentation(Showing({})), Segment(0x13, {1, 2, 3}), End()}), 0,
       "unknown segment type 0x13"},
      {"end without presentation", End(), 0, "end segment without a presentation", 0},
      {"object segment of four bytes",
       Cat({Presentation(Showing({})), Segment(0x15, {0, 1, 0, 0x80}), End()}), 0,
       "object segment of 4 bytes"},
  };
}

TEST(PgsEpochBadInput, EachCaseIsHandledAndTheHandleGoesOn) {
  for (const Case &c : Cases()) {
    // Empties the recorded log, so a line from an earlier case cannot satisfy this one's search.
    rec::Reset();
    Decoder d;
    // The bad packet must meet a handle that already holds an object, a window and a palette, not
    // an empty one.
    ASSERT_EQ(d.Feed(Good()), SUBDEC_RESULT_OUTPUT) << c.name;
    const int32_t r = d.Feed(c.packet);
    EXPECT_EQ(r, c.result) << c.name << "\n" << rec::Dump();
    if (r == SUBDEC_RESULT_OUTPUT) {
      EXPECT_EQ(d.out.picture_count, c.pictures) << c.name << "\n" << rec::Dump();
      // One damaged bit per picture, from bit 0 up. Shifting out the valid ones must leave zero:
      // with one picture, 0b01 passes and 0b10 fails.
      EXPECT_EQ(d.out.damaged >> d.out.picture_count, 0u) << c.name;
      for (uint32_t i = 0; i < d.out.picture_count; ++i) {
        const PgsEpochPicture &p = d.out.pictures[i];
        EXPECT_LE(p.x + p.width, d.out.video_width) << c.name;
        EXPECT_LE(p.y + p.height, d.out.video_height) << c.name;
        // Pixels() returns an empty vector when the copy is refused, so the size comparison is
        // also the check that the copy worked.
        EXPECT_EQ(Pixels(p).size(), size_t(p.width) * p.height) << c.name;
      }
    }
    // Other lines may be logged as well; one containing the expected part is enough.
    bool found = false;
    for (const rec::LogLine &l : rec::Lines())
      if (l.text.find(c.log) != std::string::npos) found = true;
    EXPECT_TRUE(found) << c.name << ": no line with \"" << c.log << "\"\n" << rec::Dump();
    // The handle stays usable: a fresh epoch decodes as on a new handle.
    ASSERT_EQ(d.Feed(Good()), SUBDEC_RESULT_OUTPUT) << c.name;
    ASSERT_EQ(d.out.picture_count, 1u) << c.name;
    // Good() neither crops nor cuts its object, so the result must equal the source pixel for
    // pixel.
    EXPECT_EQ(Pixels(d.out.pictures[0]), kA.px) << c.name;
  }
}

TEST(PgsEpochBadInput, ShortObjectDataLeavesTheRestTransparent) {
  rec::Reset();
  Decoder d;
  // A first object fills the buffer that the short one then reuses.
  const Image full{40, 12, std::vector<uint8_t>(480, 3)};
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 0, 0}}), {{0}}, {{1, full}})), SUBDEC_RESULT_OUTPUT);
  const Bytes rle = Rle(kA);
  Bytes half(rle.begin(), rle.begin() + long(rle.size() / 2));
  Bytes p;
  PutBe16(&p, 1);
  // Version 1 of object 1, which was sent above as version 0.
  p.push_back(1);
  p.push_back(0xC0);
  // Declares the whole coded length although only half follows; with the last flag set, the rest
  // can never arrive.
  PutBe24(&p, uint32_t(rle.size() + 4));
  PutBe16(&p, 40);
  PutBe16(&p, 12);
  p.insert(p.end(), half.begin(), half.end());
  // A normal state continues the epoch, so window 0 and palette 0 from the first display set still
  // apply and are not sent again.
  ASSERT_EQ(d.Feed(Cat({Presentation(Showing({{1, 0, 0, 0}}, PGS_EPOCH_STATE_NORMAL)),
                        Segment(0x15, p), End()})),
            SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  const std::vector<uint8_t> got = Pixels(d.out.pictures[0]);
  // Counts the leading pixels that agree with kA. Past the fault this may run on over pixels that
  // are zero in kA too, which does no harm: from the first difference on, everything must be 0,
  // and a leftover 3 from the first object would fail.
  size_t same = 0;
  while (same < got.size() && got[same] == kA.px[same]) ++same;
  ASSERT_GT(same, 0u);
  for (size_t i = same; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST(PgsEpochBadInput, ObjectCountCap) {
  rec::Reset();
  Decoder d;
  // Shows object 0, which is among those accepted, so the refusal of a later object does not stop
  // the display set from being delivered.
  Bytes b = Cat({Presentation(Showing({{0, 0, 0, 0}})), Windows({{0}}), Greys()});
  // Eight pixels each, 520 for all 65 objects, so the limit on the count is met long before the
  // one on pixels.
  const Image tiny = Pattern(4, 2);
  // The bound is inclusive on purpose: ids 0 to 63 fill the epoch and id 64 is one too many.
  for (uint16_t id = 0; id <= PGS_EPOCH_OBJECTS_MAX; ++id) {
    Bytes o = Object(id, 0, tiny);
    b.insert(b.end(), o.begin(), o.end());
  }
  b = Cat({b, End()});
  ASSERT_EQ(d.Feed(b), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(rec::CountText("object 64 refused: an epoch holds at most 64 objects\n"), 1)
      << rec::Dump();
  // The next epoch has room again.
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{64, 0, 0, 0}}), {{0}}, {{64, tiny}})),
            SUBDEC_RESULT_OUTPUT);
  // Object 64 is the very id refused before; starting an epoch has emptied the table.
  EXPECT_EQ(d.out.picture_count, 1u);
}

TEST(PgsEpochBadInput, PixelCap) {
  rec::Reset();
  Decoder d;
  // The video must be as large as the object, or object 1 would be refused for its size before the
  // pixel limit came into play.
  Pcs big = Showing({{1, 0, 0, 0}, {2, 1, 0, 0}});
  big.width = 4096;
  big.height = 4096;
  // Two objects of 4096 x 4096 (16 MiB each, all zero: one long run a line).
  const Image full{4096, 4096, std::vector<uint8_t>(size_t(4096) * 4096, 0)};
  const Image small = Pattern(40, 12);
  // Order matters: object 1 takes 4096 * 4096 = 16777216 pixels, the entire allowance, so even the
  // 480 pixels of object 2 no longer fit. Object 3 is sent but not shown by the presentation.
  Bytes b = Cat({Presentation(big), Windows({{0}, {1}}), Greys(), Object(1, 0, full),
                 Object(2, 0, small), Object(3, 0, full), End()});
  ASSERT_EQ(d.Feed(b), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 1u) << rec::Dump();  // object 1 alone; 2 did not fit beside it
  bool capped = false;
  for (const rec::LogLine &l : rec::Lines())
    if (l.text.find("would pass the handle's 16777216") != std::string::npos) capped = true;
  EXPECT_TRUE(capped) << rec::Dump();
  // A new epoch frees the room for other objects.
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{2, 0, 0, 0}}), {{0}}, {{2, small}})), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), small.px);
}

}  // namespace

namespace {

using namespace epochtest;

// A payload of many bad segments logs a bounded number of lines, then how
// many it left out; the next call logs again.
TEST(PgsEpochBadInput, LinesPerCallAreBounded) {
  rec::Reset();
  Decoder d;
  Bytes b;
  // Each segment has an unknown type and earns one log line; with no presentation or end among
  // them, nothing is delivered.
  for (int i = 0; i < 100; ++i) b = Cat({b, Segment(0x13, {1, 2, 3})});
  EXPECT_EQ(d.Feed(b), SUBDEC_RESULT_NONE);
  EXPECT_EQ(rec::Lines().size(), subdec::pgs::kEpochLogLinesPerCall + 1) << rec::Dump();
  EXPECT_EQ(rec::CountText("68 more lines about this payload not logged\n"), 1) << rec::Dump();
  rec::Reset();
  EXPECT_EQ(d.Feed(Segment(0x13, {1})), SUBDEC_RESULT_NONE);
  // The count starts afresh with each call: a single bad segment gives its own line and no
  // summary.
  EXPECT_EQ(rec::Lines().size(), 1u) << rec::Dump();
}

}  // namespace
