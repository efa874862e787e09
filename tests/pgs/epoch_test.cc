// SPDX-License-Identifier: BSD-2-Clause
// The epoch decoder on well-formed streams: what each display set shows,
// what is kept between display sets, and what is not copied.
#include <gtest/gtest.h>

#include <string>

#include "host/ycbcr.h"
#include "pgs/colour.h"
#include "tests/pgs/epoch_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace epochtest;

// Drives a decoder handle with display sets put together from segments and checks the output
// record left by each call: pictures, positions, palette, flags and time stamp. A test usually
// opens an epoch with a full display set, then feeds shorter payloads that lean on what the handle
// kept, so the order of Feed calls is part of the test. Results are asserted before the output is
// read, because pictures and palette mean something only after a delivering call. The host
// recorder is shared state, so tests that count log lines or allocations reset it before creating
// their decoder. Later groups check that lent output stays stable, that new_pixels is right, and
// that reused buffers leave no trace in a picture.
const Image kA = Pattern(40, 12, 0);
const Image kB = Pattern(64, 20, 3);

// The default state opens a new epoch, which drops kept objects, so a display set meant to
// continue an epoch must pass PGS_EPOCH_STATE_NORMAL. Fields not set here keep the defaults of
// Pcs; tests that need another video size or a palette update change the returned value.
Pcs Showing(std::vector<Comp> objects, uint8_t state = PGS_EPOCH_STATE_START, uint16_t number = 0) {
  Pcs s;
  s.state = state;
  s.number = number;
  s.objects = std::move(objects);
  return s;
}

TEST(PgsEpoch, OneObjectDisplaySet) {
  rec::Reset();
  Decoder d;
  // The composition entry reads object 1, window 0, x 100, y 900. The window has the same origin
  // and the object's own size, 40 by 12, so nothing is cut off. The time stamp 4500 and the number
  // 7 are non-zero so that a field left unset would show.
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 100, 900}}, PGS_EPOCH_STATE_START, 7),
                              {{0, 100, 900, 40, 12}}, {{1, kA}}),
                   4500),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.pts, 4500);
  EXPECT_EQ(d.out.video_width, 1920u);
  EXPECT_EQ(d.out.video_height, 1080u);
  EXPECT_EQ(d.out.composition_number, 7u);
  EXPECT_EQ(d.out.composition_state, uint32_t(PGS_EPOCH_STATE_START));
  ASSERT_EQ(d.out.picture_count, 1u);
  const PgsEpochPicture &p = d.out.pictures[0];
  EXPECT_EQ(p.x, 100u);
  EXPECT_EQ(p.y, 900u);
  EXPECT_EQ(p.width, 40u);
  EXPECT_EQ(p.height, 12u);
  // Without cropping the stride equals the object's width; the cropping test has the case where
  // the two differ.
  EXPECT_EQ(p.stride, 40u);
  EXPECT_EQ(p.object_id, 1u);
  EXPECT_EQ(p.forced, 0u);
  EXPECT_EQ(p.new_pixels, 1u);
  EXPECT_EQ(Pixels(p), kA.px);
  // 1080 lines: BT.709 colours; index 0 stays transparent.
  EXPECT_EQ(d.out.palette[2],
            subdec::pgs::PgsYcbcrToArgb(subdec::pgs::kPgsBt709, 120, 128, 128, 255));
  // Only the alpha byte is checked, since the colour bits of a fully transparent entry have no
  // visible effect.
  EXPECT_EQ(d.out.palette[0] >> 24, 0u);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST(PgsEpoch, ColourMatrixFollowsTheVideoHeight) {
  // A saturated red differs between the two matrices; grey does not.
  struct Case {
    // The heights sit on both sides of the switch: 480 and 576 expect BT.601, 720 and 1080 expect
    // BT.709. Heights between 576 and 720 are not pinned by this test.
    uint16_t height;
    const subdec::pgs::PgsColourMatrix *m;
  } cases[] = {{576, &subdec::pgs::kPgsBt601},
               {480, &subdec::pgs::kPgsBt601},
               {720, &subdec::pgs::kPgsBt709},
               {1080, &subdec::pgs::kPgsBt709}};
  // Guards the test itself: if both matrices gave the same word for this colour, the loop below
  // would pass whichever one the decoder picked.
  EXPECT_NE(subdec::pgs::PgsYcbcrToArgb(subdec::pgs::kPgsBt601, 81, 240, 90, 255),
            subdec::pgs::PgsYcbcrToArgb(subdec::pgs::kPgsBt709, 81, 240, 90, 255));
  for (const Case &c : cases) {
    Decoder d;
    Pcs s = Showing({{1, 0, 0, 0}});
    // The width stays at 720 for all four heights, so a choice made from the width could not
    // satisfy every case.
    s.width = 720;
    s.height = c.height;
    // Built by hand instead of with DisplaySet so that the palette holds the saturated red. Entry
    // 9 need not occur in the object's pixels, because the test reads the palette directly.
    Bytes b = Cat({Presentation(s), Windows({{0, 0, 0, 40, 12}}),
                   Palette(0, 0, {{9, 81, 240, 90, 200}}), Object(1, 0, kA), End()});
    ASSERT_EQ(d.Feed(b), SUBDEC_RESULT_OUTPUT) << c.height;
    EXPECT_EQ(d.out.palette[9], subdec::pgs::PgsYcbcrToArgb(*c.m, 81, 240, 90, 200)) << c.height;
  }
}

TEST(PgsEpoch, ColourSpaceChosenAndReported) {
  // A saturated red (Y 81, Cr 240, Cb 90) through each choice, at 1080 lines.
  struct Case {
    // The first two values are what the caller asks for. The reported matrix is listed apart
    // because the automatic choice must come back resolved: at 1080 lines it reports BT.709, not
    // AUTO.
    uint32_t matrix, range;
    uint16_t wantMatrix;
  } cases[] = {{SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED, SUBDEC_MATRIX_BT709},
               {SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED, SUBDEC_MATRIX_BT601},
               {SUBDEC_MATRIX_BT709, SUBDEC_RANGE_FULL, SUBDEC_MATRIX_BT709},
               {SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_LIMITED, SUBDEC_MATRIX_BT2020},
               {SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_FULL, SUBDEC_MATRIX_BT2020}};
  for (const Case &c : cases) {
    Decoder d;
    // The choice is made before the palette segment is fed, so the entry is converted with it from
    // the start. Changing the choice after a palette has arrived is not covered here.
    ASSERT_EQ(PgsEpochSetColourSpace(d.h, c.matrix, c.range), 0);
    Bytes b = Cat({Presentation(Showing({{1, 0, 0, 0}})), Windows({{0, 0, 0, 40, 12}}),
                   Palette(0, 0, {{9, 81, 240, 90, 200}}), Object(1, 0, kA), End()});
    ASSERT_EQ(d.Feed(b), SUBDEC_RESULT_OUTPUT) << c.matrix;
    EXPECT_EQ(d.out.matrix, c.wantMatrix);
    EXPECT_EQ(d.out.range, c.range);
    // The expected word comes from one of two converters. Limited-range BT.601 and BT.709 use
    // PgsYcbcrToArgb, which takes the alpha as well; full range and BT.2020 use YcbcrToRgb, so the
    // alpha is put on top here. The suffix in 200u matters: 200 shifted left by 24 is 3355443200,
    // which does not fit a signed 32-bit int.
    const uint32_t want =
        c.range == SUBDEC_RANGE_LIMITED && c.wantMatrix != SUBDEC_MATRIX_BT2020
            ? subdec::pgs::PgsYcbcrToArgb(c.wantMatrix == SUBDEC_MATRIX_BT709
                                              ? subdec::pgs::kPgsBt709
                                              : subdec::pgs::kPgsBt601,
                                          81, 240, 90, 200)
            : (200u << 24) |
                  subdec::YcbcrToRgb(subdec::YcbcrCoeffsFor(c.wantMatrix, c.range), 81, 240, 90);
    EXPECT_EQ(d.out.palette[9], want) << c.matrix << " " << c.range;
  }
  // The choices differ where they should: BT.2020 red is not BT.709 red.
  EXPECT_NE(subdec::YcbcrToRgb(subdec::YcbcrCoeffsFor(SUBDEC_MATRIX_BT2020, 0), 81, 240, 90),
            subdec::YcbcrToRgb(subdec::YcbcrCoeffsFor(SUBDEC_MATRIX_BT709, 0), 81, 240, 90));
}

TEST(PgsEpoch, ColourSpaceRefusesUnknownChoices) {
  Decoder d;
  EXPECT_EQ(PgsEpochSetColourSpace(nullptr, SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED),
            SUBDEC_RESULT_BAD_ARGUMENT);
  // Each of these two calls has one bad argument beside a good one, so both the matrix and the
  // range have to be checked on their own.
  EXPECT_EQ(PgsEpochSetColourSpace(d.h, 4, SUBDEC_RANGE_LIMITED), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochSetColourSpace(d.h, SUBDEC_MATRIX_BT601, 2), SUBDEC_RESULT_BAD_ARGUMENT);
  // Refused calls leave the automatic choice: 576 lines, BT.601 limited.
  Pcs s = Showing({{1, 0, 0, 0}});
  s.width = 720;
  s.height = 576;
  ASSERT_EQ(d.Feed(Cat({Presentation(s), Windows({{0, 0, 0, 40, 12}}),
                        Palette(0, 0, {{9, 81, 240, 90, 200}}), Object(1, 0, kA), End()})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.matrix, SUBDEC_MATRIX_BT601);
  EXPECT_EQ(d.out.range, SUBDEC_RANGE_LIMITED);
  EXPECT_EQ(d.out.palette[9],
            subdec::pgs::PgsYcbcrToArgb(subdec::pgs::kPgsBt601, 81, 240, 90, 200));
}

TEST(PgsEpoch, ObjectReusedWithoutCopyOrAllocation) {
  rec::Reset();
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  // Kept only to compare addresses after the next call; the pixels are not read through it.
  const uint8_t *first = d.out.pictures[0].pixels;
  // Normal case, no object data: the kept object is shown again, moved.
  const int allocs = rec::AllocCalls();
  Pcs again = Showing({{1, 0, 30, 50}}, PGS_EPOCH_STATE_NORMAL, 1);
  ASSERT_EQ(d.Feed(Cat({Presentation(again), Windows({{0, 30, 50, 40, 12}}), End()}), 900),
            SUBDEC_RESULT_OUTPUT);
  // Compared with the count taken just before the call, so allocations made for the handle and the
  // first display set do not matter.
  EXPECT_EQ(rec::AllocCalls(), allocs);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(d.out.pictures[0].pixels, first);
  EXPECT_EQ(d.out.pictures[0].x, 30u);
  EXPECT_EQ(d.out.pictures[0].y, 50u);
  // The caller received these pixels with the first display set, and moving the object from 10,10
  // to 30,50 does not make them new.
  EXPECT_EQ(d.out.pictures[0].new_pixels, 0u);
  EXPECT_EQ(d.out.pts, 900);
  EXPECT_EQ(Pixels(d.out.pictures[0]), kA.px);
}

TEST(PgsEpoch, PaletteOnlyUpdateRecolours) {
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  const uint8_t *pixels = d.out.pictures[0].pixels;
  // The two words are copied by value, because the next call writes d.out again and its palette
  // then holds the updated colours.
  const uint32_t before2 = d.out.palette[2], before3 = d.out.palette[3];
  Pcs fade = Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 1);
  fade.paletteUpdate = true;
  // Entry 2 is sent with the same Y, Cr and Cb as before (120, 128, 128) and only its alpha
  // lowered from 255 to 64. That is why the check below can keep the old low 24 bits and replace
  // just the top byte.
  ASSERT_EQ(d.Feed(Cat({Presentation(fade), Palette(0, 1, {{2, 120, 128, 128, 64}}), End()})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.palette_update, 1u);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(d.out.pictures[0].pixels, pixels);
  EXPECT_EQ(d.out.palette[2], (before2 & 0x00FFFFFFu) | (64u << 24));
  EXPECT_EQ(d.out.palette[3], before3);  // not named by the update: kept
}

TEST(PgsEpoch, ObjectSplitOverThreeSegmentsInThreePackets) {
  rec::Reset();
  Decoder d;
  const Image big = Pattern(300, 40, 1);
  std::vector<Bytes> parts = ObjectParts(5, 0, big, 3);
  // Stops the test before parts[2] is indexed, should the builder split the object differently.
  ASSERT_EQ(parts.size(), 3u);
  // The first packet carries all the rest of the display set but only the first piece of the
  // object. With no end segment yet, the call returns 0 and the handle must hold the presentation,
  // palette and partial data until later calls.
  EXPECT_EQ(d.Feed(Cat({Presentation(Showing({{5, 0, 0, 0}})), Windows({{0, 0, 0, 300, 40}}),
                        Greys(), parts[0]})),
            0);
  // A continuation piece alone, with no presentation in front of it: it can only be placed by what
  // the handle remembers from the call before.
  EXPECT_EQ(d.Feed(parts[1]), 0);
  EXPECT_EQ(d.Feed(Cat({parts[2], End()})), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), big.px);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST(PgsEpoch, TwoObjectsInTwoWindows) {
  Decoder d;
  // Pictures are expected in the order of the composition list, object 1 and then object 2. The
  // two differ in window, position, size and forced flag, so a value taken from the wrong entry
  // shows up.
  Pcs s = Showing({{1, 0, 571, 81, true}, {2, 1, 568, 740}});
  ASSERT_EQ(
      d.Feed(DisplaySet(s, {{0, 571, 81, 40, 12}, {1, 568, 740, 64, 20}}, {{1, kA}, {2, kB}})),
      SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 2u);
  const PgsEpochPicture &a = d.out.pictures[0], &b = d.out.pictures[1];
  EXPECT_EQ(a.object_id, 1u);
  EXPECT_EQ(a.window_id, 0u);
  EXPECT_EQ(a.x, 571u);
  EXPECT_EQ(a.y, 81u);
  EXPECT_EQ(a.forced, 1u);
  EXPECT_EQ(Pixels(a), kA.px);
  EXPECT_EQ(b.object_id, 2u);
  EXPECT_EQ(b.window_id, 1u);
  EXPECT_EQ(b.x, 568u);
  EXPECT_EQ(b.y, 740u);
  EXPECT_EQ(b.forced, 0u);
  EXPECT_EQ(b.width, 64u);
  EXPECT_EQ(b.height, 20u);
  EXPECT_EQ(Pixels(b), kB.px);
}

TEST(PgsEpoch, CroppingIsAnOffsetIntoTheObject) {
  Decoder d;
  // The crop rectangle is in object coordinates, while 200,300 is where its top left corner lands
  // on the video. The window is 30 by 9, the size of the cropped part and not of the object.
  Comp c{2, 0, 200, 300};
  c.crop = true;
  c.cx = 5;
  c.cy = 3;
  c.cw = 30;
  c.ch = 9;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({c}), {{0, 200, 300, 30, 9}}, {{2, kB}})),
            SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  const PgsEpochPicture &p = d.out.pictures[0];
  EXPECT_EQ(p.cropped, 1u);
  EXPECT_EQ(p.x, 200u);
  EXPECT_EQ(p.y, 300u);
  EXPECT_EQ(p.width, 30u);
  EXPECT_EQ(p.height, 9u);
  // The stride stays that of the whole 64-pixel object, since the picture points into it. The
  // first shown pixel is 3 * 64 + 5 = 197 bytes in, and each further row starts 64 bytes later
  // although only 30 pixels of it are shown.
  EXPECT_EQ(p.stride, 64u);
  EXPECT_EQ(Pixels(p), Crop(kB, 5, 3, 30, 9));
}

TEST(PgsEpoch, ForcedFlagPerPicture) {
  struct Case {
    // All four combinations are tried, so a flag shared by the whole display set, or carried over
    // from the first picture to the second, fails at least one case.
    bool first, second;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case &c : cases) {
    Decoder d;
    Pcs s = Showing({{1, 0, 0, 0, c.first}, {2, 1, 0, 500, c.second}});
    ASSERT_EQ(d.Feed(DisplaySet(s, {{0, 0, 0, 40, 12}, {1, 0, 500, 64, 20}}, {{1, kA}, {2, kB}})),
              SUBDEC_RESULT_OUTPUT);
    ASSERT_EQ(d.out.picture_count, 2u);
    EXPECT_EQ(d.out.pictures[0].forced, c.first ? 1u : 0u);
    EXPECT_EQ(d.out.pictures[1].forced, c.second ? 1u : 0u);
  }
}

TEST(PgsEpoch, ClearingDisplaySet) {
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  // An empty composition is still a delivered display set: the call returns OUTPUT with no
  // pictures, which tells the caller to clear the screen. A return of 0 would leave the old
  // subtitle showing.
  ASSERT_EQ(d.Feed(Cat({Presentation(Showing({}, PGS_EPOCH_STATE_NORMAL, 1)),
                        Windows({{0, 10, 10, 40, 12}}), End()}),
                   2000),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 0u);
  EXPECT_EQ(d.out.pts, 2000);
  EXPECT_NE(d.out.palette, nullptr);
  // The epoch still holds the object: a later normal case shows it again.
  ASSERT_EQ(
      d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 2)), End()})),
      SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 1u);
}

TEST(PgsEpoch, EpochStartDropsKeptObjects) {
  rec::Reset();
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  // Names object 1 again but does not send it. The new epoch must not fall back on the old pixels:
  // the display set is still delivered, without the picture, and the log names the missing object.
  ASSERT_EQ(d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_START, 1)),
                        Windows({{0, 10, 10, 40, 12}}), Greys(), End()})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 0u);
  EXPECT_TRUE(Logged("shows object 1, which the epoch does not hold")) << rec::Dump();
}

TEST(PgsEpoch, ObjectVersionChangeReplacesItsPixels) {
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  const Image next = Pattern(40, 12, 4);
  // If the two patterns were equal, the pixel check below would also pass with the old version
  // still in place.
  ASSERT_NE(next.px, kA.px);
  // Same id and size, with the version raised from 0 to 1. The later step sends version 2 at 64 by
  // 20, so both a replacement of equal size and one that needs more room are covered.
  ASSERT_EQ(d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 1)),
                        Object(1, 1, next), End()})),
            SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(d.out.pictures[0].new_pixels, 1u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), next.px);
  // A different size under the same id.
  ASSERT_EQ(d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 2)),
                        Object(1, 2, kB), End()})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.pictures[0].width, 64u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), kB.px);
}

TEST(PgsEpoch, AcquisitionPointAfterReset) {
  rec::Reset();
  Decoder d;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  // Stands for a seek: the handle stays usable but forgets the epoch, including the object
  // delivered a moment ago.
  ASSERT_EQ(PgsEpochReset(d.h), 0);
  // A normal case right after the seek refers to what the handle no longer has.
  ASSERT_EQ(
      d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 5)), End()})),
      SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 0u);
  EXPECT_TRUE(Logged("which the epoch does not hold"));
  // The acquisition point brings everything again.
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_ACQUISITION, 6),
                              {{0, 10, 10, 40, 12}}, {{1, kA}})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.composition_state, uint32_t(PGS_EPOCH_STATE_ACQUISITION));
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(Pixels(d.out.pictures[0]), kA.px);
}

TEST(PgsEpoch, ResetDropsAHalfGatheredDisplaySet) {
  Decoder d;
  std::vector<Bytes> parts = ObjectParts(1, 0, kB, 2);
  // Returns 0 because the object's second half and the end segment are still to come, so the reset
  // below hits a display set in the middle of an object.
  EXPECT_EQ(d.Feed(Cat({Presentation(Showing({{1, 0, 0, 0}})), Greys(), parts[0]})), 0);
  ASSERT_EQ(PgsEpochReset(d.h), 0);
  // The rest of the object and the end now belong to nothing.
  EXPECT_EQ(d.Feed(Cat({parts[1], End()})), 0);
  // Uses the same object id and version as the abandoned half. The full pixels must come from this
  // display set alone, with nothing left over from the earlier piece.
  ASSERT_EQ(d.Feed(DisplaySet(Showing({{1, 0, 0, 0}}), {{0, 0, 0, 64, 20}}, {{1, kB}})),
            SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Pixels(d.out.pictures[0]), kB.px);
}

TEST(PgsEpoch, SegmentsAfterTheEndStartTheNextDisplaySet) {
  Decoder d;
  Bytes first = DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}});
  // A presentation without an end segment. Fed behind a complete display set, it stays pending,
  // and the call still reports the first one.
  Bytes second = Cat({Presentation(Showing({}, PGS_EPOCH_STATE_NORMAL, 1))});
  ASSERT_EQ(d.Feed(Cat({first, second}), 100), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 1u);
  // The end arrives in a payload stamped 200, but the display set was opened by the presentation
  // in the payload stamped 100.
  ASSERT_EQ(d.Feed(End(), 200), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(d.out.picture_count, 0u);
  EXPECT_EQ(d.out.pts, 100);  // the presentation's time stamp
}

TEST(PgsEpoch, NoRecordStillKeepsTheEpoch) {
  Decoder d;
  // The last argument of false feeds the payload with no output record. The display set is
  // complete, yet the call returns 0 because there is nowhere to deliver it; the object must still
  // be kept for the next call.
  EXPECT_EQ(
      d.Feed(DisplaySet(Showing({{1, 0, 10, 10}}), {{0, 10, 10, 40, 12}}, {{1, kA}}), 0, false), 0);
  ASSERT_EQ(
      d.Feed(Cat({Presentation(Showing({{1, 0, 10, 10}}, PGS_EPOCH_STATE_NORMAL, 1)), End()})),
      SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  // Shown to the caller for the first time: new, though it came a call before.
  EXPECT_EQ(d.out.pictures[0].new_pixels, 1u);
}

TEST(PgsEpoch, CopyPictureHonoursTheCallersStride) {
  Decoder d;
  Comp c{2, 0, 0, 0};
  c.crop = true;
  c.cx = 1;
  c.cy = 1;
  c.cw = 10;
  c.ch = 3;
  ASSERT_EQ(d.Feed(DisplaySet(Showing({c}), {{0, 0, 0, 10, 3}}, {{2, kB}})), SUBDEC_RESULT_OUTPUT);
  const PgsEpochPicture &p = d.out.pictures[0];
  // The smallest buffer that fits three rows of 10 pixels at stride 16: two full strides and then
  // just the last row's pixels, 42 bytes. The 0xEE fill makes any write into the gaps between rows
  // visible.
  std::vector<uint8_t> buf(16 * 2 + 10, 0xEE);
  ASSERT_EQ(PgsEpochCopyPicture(&p, buf.data(), 16, uint32_t(buf.size())), 0);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t x = 0; x < 16; ++x) {
      // The buffer ends with the last row's tenth pixel, at index 41, so reading on to x 10 would
      // go past it.
      if (r == 2 && x >= 10) break;
      // Picture coordinates are moved by the crop origin 1,1 to find the source pixel; the six
      // bytes after each of the first two rows must keep their fill.
      EXPECT_EQ(buf[r * 16 + x], x < 10 ? kB.at(1 + x, 1 + r) : 0xEE) << r << "," << x;
    }
  // One byte too few for the last row, 41 instead of 42, must be refused. The next call fails for
  // another reason: a stride of 9 is less than the picture's width of 10.
  EXPECT_EQ(PgsEpochCopyPicture(&p, buf.data(), 16, uint32_t(buf.size() - 1)),
            SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochCopyPicture(&p, buf.data(), 9, uint32_t(buf.size())),
            SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochCopyPicture(nullptr, buf.data(), 16, 64), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochCopyPicture(&p, nullptr, 16, 64), SUBDEC_RESULT_BAD_ARGUMENT);
}

TEST(PgsEpoch, RefusedCalls) {
  rec::Reset();
  Decoder d;
  // The shortest whole segment: a type byte and a two-byte length of zero. Passing a size of 2
  // below cuts it inside that header.
  const uint8_t end[3] = {0x80, 0, 0};
  EXPECT_EQ(PgsEpochDecode(nullptr, end, 3, 0, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochDecode(d.h, nullptr, 3, 0, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochDecode(d.h, end, 2, 0, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(PgsEpochReset(nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  PgsEpochDelete(nullptr);  // accepted
  EXPECT_EQ(PgsEpochCreate(nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  // One line for each refused call: three to decode, one to reset and one to create. Deleting null
  // is accepted and adds none.
  EXPECT_EQ(rec::Lines().size(), 5u) << rec::Dump();
}

}  // namespace

namespace {

using namespace epochtest;

// Segments after an end segment in the same payload begin the next display
// set; they must not change what this call's output lends, even when they
// replace the shown object with a larger one, reuse its buffer in a new
// epoch, or change its palette.
TEST(PgsEpochLending, OutputSurvivesTheRestOfItsPayload) {
  const Image first = Pattern(40, 12, 0), larger = Pattern(64, 20, 3), same = Pattern(40, 12, 6);
  Pcs show;
  show.objects = {{1, 0, 10, 10}};
  Pcs normal = show;
  normal.state = PGS_EPOCH_STATE_NORMAL;
  normal.number = 1;
  Pcs restart = show;
  restart.number = 1;
  restart.objects = {{2, 0, 10, 10}};
  struct Case {
    const char *name;
    // Segments placed behind the first display set's end in the same payload. None of the cases
    // has an end segment of its own, so the second display set stays open until the closing call
    // of the loop.
    Bytes after;
  } cases[] = {
      {"larger new version", Cat({Presentation(normal), Object(1, 1, larger)})},
      {"same size new version", Cat({Presentation(normal), Object(1, 1, same)})},
      {"new epoch reusing the buffer", Cat({Presentation(restart), Object(2, 0, same)})},
      {"palette change", Cat({Presentation(normal), Palette(0, 1, {{2, 200, 90, 90, 10}})})},
  };
  for (const Case &c : cases) {
    Decoder d;
    // The same display set is fed twice: first alone, to learn the colour it gives, and then
    // followed by the extra segments. The second output must match the first in spite of them.
    const Bytes set = DisplaySet(show, {{0, 10, 10, 40, 12}}, {{1, first}});
    ASSERT_EQ(d.Feed(set), SUBDEC_RESULT_OUTPUT) << c.name;
    // Copied as a value, since the next call fills d.out again. In the palette case entry 2 is
    // changed to a different colour and alpha, so an update leaking into the lent output would
    // differ from this.
    const uint32_t colour = d.out.palette[2];
    ASSERT_EQ(d.Feed(Cat({set, c.after})), SUBDEC_RESULT_OUTPUT) << c.name;
    ASSERT_EQ(d.out.picture_count, 1u) << c.name;
    EXPECT_EQ(Pixels(d.out.pictures[0]), first.px) << c.name;
    EXPECT_EQ(d.out.palette[2], colour) << c.name;
    // The next call finishes the second display set with what it brought.
    ASSERT_EQ(d.Feed(End()), SUBDEC_RESULT_OUTPUT) << c.name;
  }
}

}  // namespace

namespace {

using namespace epochtest;

// new_pixels says whether the caller has had a picture's pixels before: 1
// for an object or version not in any display set delivered to a record
// since, 0 otherwise. Each case starts from one delivered display set
// showing object 1 (version 0) and then feeds its payloads; the last one
// delivers, and its picture's flag is checked.
TEST(PgsEpochNewPixels, SaysWhetherTheCallerHasThePixels) {
  const Image first = Pattern(40, 12, 0), other = Pattern(40, 12, 4);
  Pcs start;
  start.objects = {{1, 0, 10, 10}};
  // Only the number and x vary. The object is always 1, so a changed flag comes from what the
  // payload carries and not from the composition.
  auto normal = [](uint16_t number, uint16_t x = 10) {
    Pcs s;
    s.state = PGS_EPOCH_STATE_NORMAL;
    s.number = number;
    s.objects = {{1, 0, x, 10}};
    return s;
  };
  Pcs fade = normal(1);
  fade.paletteUpdate = true;
  struct Case {
    const char *name;
    std::vector<Bytes> payloads;  // the last one delivers
    bool withRecord;              // for the payloads before the last
    uint32_t want;
  } cases[] = {
      {"nothing changed", {Cat({Presentation(normal(1)), End()})}, true, 0},
      {"moved", {Cat({Presentation(normal(1, 200)), End()})}, true, 0},
      {"palette changed",
       {Cat({Presentation(fade), Palette(0, 1, {{2, 200, 90, 90, 10}}), End()})},
       true,
       0},
      {"object redrawn", {Cat({Presentation(normal(1)), Object(1, 1, other), End()})}, true, 1},
      {"redrawn, then shown again",
       {Cat({Presentation(normal(1)), Object(1, 1, other), End()}),
        Cat({Presentation(normal(2)), End()})},
       true,
       0},
      {"redrawn where no record received it",
       {Cat({Presentation(normal(1)), Object(1, 1, other), End()}),
        Cat({Presentation(normal(2)), End()})},
       false,
       1},
      {"redrawn in a display set after the delivered one of its payload",
       {Cat({Presentation(normal(1)), End(), Presentation(normal(2)), Object(1, 1, other), End()}),
        Cat({Presentation(normal(3)), End()})},
       true,
       1},
      {"a new epoch sending the object again",
       {Cat({Presentation(Pcs{1920, 1080, 1, PGS_EPOCH_STATE_START, false, 0, {{1, 0, 10, 10}}}),
             Windows({{0, 10, 10, 40, 12}}), Greys(), Object(1, 0, first), End()})},
       true,
       1},
  };
  for (const Case &c : cases) {
    Decoder d;
    ASSERT_EQ(d.Feed(DisplaySet(start, {{0, 10, 10, 40, 12}}, {{1, first}})), SUBDEC_RESULT_OUTPUT)
        << c.name;
    // Feeds all but the last payload and ignores the results, as some of these calls have no
    // record to deliver to. A case with one payload skips the loop, and its withRecord has no
    // effect. With withRecord false, version 1 arrives unseen by the caller, so the last payload
    // must report 1 although it carries no object data.
    for (size_t i = 0; i + 1 < c.payloads.size(); ++i) d.Feed(c.payloads[i], 0, c.withRecord);
    ASSERT_EQ(d.Feed(c.payloads.back()), SUBDEC_RESULT_OUTPUT) << c.name;
    ASSERT_EQ(d.out.picture_count, 1u) << c.name;
    EXPECT_EQ(d.out.pictures[0].new_pixels, c.want) << c.name;
  }
}

// A transparent picture with a band of text-like pixels on lines
// [top, top + lines), starting @p left pixels in: its transparent runs are
// longer than 256 pixels, the ones a kept buffer's zeros may spare.
Image Band(uint32_t w, uint32_t h, uint32_t top, uint32_t lines, uint32_t left, uint32_t seed) {
  // Starts all zero, the transparent index; with lines set to 0 the loops below do nothing and the
  // picture stays fully transparent.
  Image img{w, h, std::vector<uint8_t>(size_t(w) * h, 0)};
  for (uint32_t y = top; y < top + lines && y < h; ++y) {
    // The band is at most 200 pixels wide and its values lie in 1 to 4, never 0, so it holds no
    // transparent pixel. The divisor runs from 1 to 5 with the line, which varies the run lengths.
    // For y 10 and seed 1 it is 2: x 50 and 51 give 3, x 52 and 53 give 4.
    for (uint32_t x = left; x < w && x < left + 200; ++x)
      img.px[size_t(y) * w + x] = static_cast<uint8_t>(1 + (x / (1 + (y + seed) % 5) + seed) % 4);
  }
  return img;
}

// One handle shows new versions of objects whose buffers it keeps (the same
// object, a smaller one in a larger buffer, then the larger again, a damaged
// one, an epoch's new object in a slot's old buffer): every picture is what a
// fresh handle shows for the same object, whatever the buffer held before.
TEST(PgsEpochKeptBuffers, PicturesDoNotDependOnWhatTheBufferHeld) {
  struct Step {
    const char *what;
    Image img;
    size_t cut;  // coded bytes kept (0: all)
    uint16_t id;
    uint8_t state;
  };
  const Image full = Band(600, 40, 10, 5, 50, 1);
  // The order matters: each step finds the buffer as the step before left it. Bands move or
  // vanish, so a transparent run that is skipped while old pixels still lie there shows up as a
  // wrong picture.
  const Step steps[] = {
      {"a band near the top", full, 0, 1, PGS_EPOCH_STATE_START},
      {"the band lower down", Band(600, 40, 30, 5, 300, 2), 0, 1, PGS_EPOCH_STATE_NORMAL},
      {"a smaller object in the buffer", Band(300, 20, 0, 4, 10, 3), 0, 1, PGS_EPOCH_STATE_NORMAL},
      {"all transparent, the size before", Band(600, 40, 0, 0, 0, 0), 0, 1, PGS_EPOCH_STATE_NORMAL},
      {"a band in every line", Band(600, 40, 0, 40, 100, 4), 0, 1, PGS_EPOCH_STATE_NORMAL},
      {"cut inside its band", Band(600, 40, 20, 8, 350, 5), 700, 1, PGS_EPOCH_STATE_NORMAL},
      {"all transparent after the cut", Band(600, 40, 0, 0, 0, 0), 0, 1, PGS_EPOCH_STATE_NORMAL},
      {"a new epoch's object in the old buffer", Band(600, 40, 5, 3, 0, 6), 0, 2,
       PGS_EPOCH_STATE_START},
      {"larger than any buffer before", Band(640, 60, 50, 6, 400, 7), 0, 2, PGS_EPOCH_STATE_NORMAL},
      {"the band of the first again", full, 0, 2, PGS_EPOCH_STATE_NORMAL},
  };
  Decoder d;
  // Raised at every step, so that the same object id arrives each time as a new version and not as
  // a repeat of the kept one.
  uint8_t version = 0;
  uint16_t number = 0;
  for (const Step &s : steps) {
    Bytes rle = Rle(s.img);
    // Shortens the coded data while the object is still described by the full image. The cut must
    // be below the coded length, since resize would otherwise append zero bytes.
    if (s.cut != 0) rle.resize(s.cut);
    const Bytes object = ObjectParts(s.id, version++, s.img, 1, &rle)[0];
    const Comp at{s.id, 0, 0, 0};
    // The window is 640 by 60, the size of the largest object in the steps, so no step's picture
    // is limited by it.
    ASSERT_EQ(d.Feed(Cat({Presentation(Showing({at}, s.state, number++)),
                          Windows({{0, 0, 0, 640, 60}}), Greys(), object, End()})),
              SUBDEC_RESULT_OUTPUT)
        << s.what;
    ASSERT_EQ(d.out.picture_count, 1u) << s.what;
    Decoder fresh;
    // The fresh handle gets the same object bytes but always as an epoch start, because it holds
    // no earlier epoch to continue.
    ASSERT_EQ(fresh.Feed(Cat({Presentation(Showing({at})), Windows({{0, 0, 0, 640, 60}}), Greys(),
                              object, End()})),
              SUBDEC_RESULT_OUTPUT)
        << s.what;
    ASSERT_EQ(fresh.out.picture_count, 1u) << s.what;
    // The cut object has to be judged the same way by both handles, so the damaged flag may not
    // depend on old buffer contents either.
    EXPECT_EQ(d.out.damaged, fresh.out.damaged) << s.what;
    EXPECT_EQ(Pixels(d.out.pictures[0]), Pixels(fresh.out.pictures[0])) << s.what;
    // The cut step lacks part of its data and cannot match the source image, so it is only held
    // against the fresh handle. For the others this check also catches an error that both handles
    // share.
    if (s.cut == 0) {
      EXPECT_EQ(Pixels(d.out.pictures[0]), s.img.px) << s.what;
    }
  }
}

}  // namespace
