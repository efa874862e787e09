// SPDX-License-Identifier: BSD-2-Clause
// Bounded work and the mends of the first-generation decoder: the object
// size cap, bitmaps used again within a display set, a re-shown bitmap that
// keeps its own size, the position of the composition object that shows the
// delivered object, and the allocation seam reaching every block.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/plain_alloc_seam.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;
using subdec::pgs::PGS_OBJECT_SIZE_MAX;

const char kPictureFail[] = "Error:parse picture fail!\n";

std::string Refusal(uint32_t w, uint32_t h) {
  char text[128];
  snprintf(text, sizeof text,
           "Error: Bitmap dimensions(%u * %u) larger than 4096 * 4096, object refused.\n", w, h);
  return text;
}

// A whole object with its own id.
Bytes ObjectWithId(uint16_t id, uint32_t width, uint32_t height, const Bytes &rle) {
  Bytes p = ObjectFirstPayload(width, height, rle, rle.size(),
                               static_cast<uint32_t>(rle.size() + 4), 0xC0);
  p[0] = static_cast<uint8_t>(id >> 8);
  p[1] = static_cast<uint8_t>(id);
  return Segment(0x15, p);
}

struct Composed {
  uint16_t id;
  uint32_t x, y;
  bool cropped;
};

// A presentation composing several objects; cropped ones carry a crop box.
Bytes PresentationOf(uint8_t state, std::initializer_list<Composed> objects) {
  Bytes p;
  PutBe16(&p, 1920);
  PutBe16(&p, 1080);
  p.push_back(0x10);
  PutBe16(&p, 7);
  p.push_back(state);
  p.push_back(0);
  p.push_back(0);
  p.push_back(static_cast<uint8_t>(objects.size()));
  for (const Composed &o : objects) {
    PutBe16(&p, o.id);
    p.push_back(0);
    p.push_back(o.cropped ? 0x80 : 0x00);
    PutBe16(&p, o.x);
    PutBe16(&p, o.y);
    if (o.cropped) p.insert(p.end(), {0, 0, 0, 0, 0, 1, 0, 1});
  }
  return Segment(0x16, p);
}

class PgsBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::Reset();
    seam::ResetPlainMalloc();
  }
  Handle h;
  Out out;
};

TEST_F(PgsBounds, ObjectsOverTheSizeCapAreRefusedWithoutAllocating) {
  struct {
    uint32_t w, h;
    bool refused;
  } cases[] = {
      {4096, 1, false}, {1, 4096, false}, {4097, 1, true}, {1, 4097, true}, {65535, 65535, true}};
  for (const auto &c : cases) {
    Handle one;
    rec::Reset();
    seam::ResetPlainMalloc();
    // Two line ends: the object is whole in its segment, however large.
    int32_t r = one.Decode(ObjectWhole(c.w, c.h, {0x07, 0x00, 0x00}));
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
    if (c.refused) {
      EXPECT_EQ(r, 1) << what;
      EXPECT_EQ(one->picture_flag, -1) << what;
      EXPECT_EQ(rec::CountText(Refusal(c.w, c.h), "PgsSubGetBmpSize"), 1) << rec::Dump();
      EXPECT_EQ(rec::CountText(kPictureFail, "PgssubParsePictureSegment"), 1) << rec::Dump();
      EXPECT_EQ(seam::PlainMallocCalls(), 0) << what;
      EXPECT_EQ(one->cur_data.pixels, nullptr) << what;
      EXPECT_EQ(one->pgs_data.rle, nullptr) << what;
    } else {
      EXPECT_EQ(r, 0) << what << rec::Dump();
      EXPECT_EQ(one->picture_flag, 1) << what;
      EXPECT_EQ(one->cur_data.size, 1u) << what;
      EXPECT_EQ(one->cur_format.width, c.w) << what;
    }
  }
  EXPECT_EQ(PGS_OBJECT_SIZE_MAX, 4096u);
}

TEST_F(PgsBounds, ARefusedObjectLeavesTheDecodedBitmapAndItsSize) {
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  ASSERT_EQ(h.Decode(ObjectFirst(5000, 2, Bytes(40, 1), 10)), 1);
  EXPECT_EQ(h->cur_format.width, 4u);
  EXPECT_EQ(h->cur_format.height, 2u);
  EXPECT_EQ(h->cur_data.size, 8u);
  // Its continuations are refused as after any failed object.
  ASSERT_EQ(h.Decode(ObjectContinuation(Bytes(30, 1))), 1);
  EXPECT_EQ(rec::CountText("Error: hsnd->picture_flag(-1) !\n", "DoParsePictureSegment"), 1)
      << rec::Dump();
}

// Many objects in one display set, each replacing the last: one bitmap block
// serves them all, and none is copied for the reassembly.
TEST_F(PgsBounds, ObjectsReplacedWithinADisplaySetShareOneBitmapBlock) {
  Bytes packet;
  for (int i = 0; i < 200; ++i) packet = Cat({packet, ObjectWhole(1920, 1080, {0x01, 0x00, 0x00})});
  ASSERT_EQ(h.Decode(packet), 0);
  EXPECT_EQ(seam::PlainMallocCalls(), 1);
  EXPECT_EQ(h->cur_data.size, 1u);
  // A smaller object fits the same block; a larger one takes a new block.
  ASSERT_EQ(h.Decode(ObjectWhole(64, 64, {0x02, 0x00, 0x00})), 0);
  EXPECT_EQ(seam::PlainMallocCalls(), 1);
  ASSERT_EQ(h.Decode(ObjectWhole(1920, 1081, {0x03, 0x00, 0x00})), 0);
  EXPECT_EQ(seam::PlainMallocCalls(), 2);
  EXPECT_EQ(h->cur_data.pixels[0], 3);
  EXPECT_EQ(h->cur_format.height, 1081u);
}

// Objects followed by another in the same packet get their pixels only if
// they are still the bitmap once the packet is done; whichever object ends up
// as the bitmap has all of its pixels, whatever came after it.
TEST_F(PgsBounds, ObjectsFollowedInTheirPacketStillGetTheirPixels) {
  const Bytes a{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x84, 0x05, 0x00, 0x00};
  struct Case {
    const char *what;
    Bytes packet;
    Bytes bitmap;
  } cases[] = {
      {"the last of three",
       Cat({ObjectWhole(4, 2, a), ObjectWhole(2, 1, {7, 7}), ObjectWhole(2, 1, {8, 9})}),
       {8, 9}},
      {"followed by a refused one",
       Cat({ObjectWhole(4, 2, a), ObjectWhole(5000, 1, {7, 0, 0})}),
       {1, 2, 3, 4, 5, 5, 5, 5}},
      {"followed by one that waits",
       Cat({ObjectWhole(4, 2, a), ObjectFirst(2, 1, {7, 7}, 1)}),
       {1, 2, 3, 4, 5, 5, 5, 5}},
  };
  for (const Case &c : cases) {
    Handle one;
    one.Decode(c.packet);
    ASSERT_NE(one->cur_data.pixels, nullptr) << c.what;
    EXPECT_EQ(Bytes(one->cur_data.pixels, one->cur_data.pixels + one->cur_data.size), c.bitmap)
        << c.what;
  }
  // An object completed by a continuation, with the next object's first
  // segment in the same packet: its data outlives the new reassembly buffer.
  ASSERT_EQ(h.Decode(ObjectFirst(4, 2, a, 5)), 0);
  ASSERT_EQ(h.Decode(Cat({ObjectContinuation(Bytes(a.begin() + 5, a.end()), 0x40),
                          ObjectFirst(2, 1, {7, 6}, 1)})),
            0);
  EXPECT_EQ(Bytes(h->cur_data.pixels, h->cur_data.pixels + h->cur_data.size),
            (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(h->cur_format.width, 4u);
  ASSERT_EQ(h.Decode(ObjectContinuation({6}, 0x40)), 1);  // picture_flag is 1: refused
}

// The reassembly buffer is not cleared when made; a refused copy into it
// leaves zeros all the same, so what decodes is what a cleared buffer gave.
TEST_F(PgsBounds, RefusedReassemblyCopiesLeaveZeros) {
  const Bytes rle = ExampleRle();  // 1 2 3 4 | 00 00 00 84 05 00 00
  rec::FailCallAt("memcpy_s", 1);  // the first segment's copy
  ASSERT_EQ(h.Decode(ObjectFirst(4, 2, rle, 4)), 0);
  ASSERT_EQ(h.Decode(ObjectContinuation(Bytes(rle.begin() + 4, rle.end()), 0x40)), 1);
  // 00 00 00 00 then 00 84 05 00 00: two line ends first, no pixel.
  EXPECT_EQ(
      rec::CountText("Error:invalid picSize, parse picture fail!\n", "PgssubParsePictureSegment"),
      1)
      << rec::Dump();
  EXPECT_EQ(h->picture_flag, -1);

  Handle other;
  rec::Reset();
  ASSERT_EQ(other.Decode(ObjectFirst(4, 2, rle, 4)), 0);
  rec::FailCallAt("memcpy_s", 1);  // the continuation's copy
  ASSERT_EQ(other.Decode(ObjectContinuation(Bytes(rle.begin() + 4, rle.end()), 0x40)), 0);
  EXPECT_EQ(Bytes(other->cur_data.pixels, other->cur_data.pixels + other->cur_data.size),
            (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(rec::Lines().size(), 1u) << rec::Dump();  // the bounds-check line only
}

// A display set with only an object (its presentation and palette lost)
// leaves its bitmap as the last one; a palette update re-shows it. Bitmap,
// size, width and height describe the same picture.
TEST_F(PgsBounds, ReShownBitmapKeepsItsOwnSize) {
  ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1000, out.p()), 2);
  out.Take();
  ASSERT_EQ(h.Decode(Cat({ObjectWhole(2, 1, {0x09, 0x08}), End()}), 2000, out.p()), 1);
  Bytes update =
      Cat({Presentation(720, 576, 0x00, 1, 5, 6), Palette({{9, 235, 128, 128, 255}}), End()});
  ASSERT_EQ(h.Decode(update, 3000, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.Pixels(), (Bytes{9, 8}));
  EXPECT_EQ(out.sub.format.width, 2u);
  EXPECT_EQ(out.sub.format.height, 1u);
  EXPECT_LE(out.sub.data.size, out.sub.format.width * out.sub.format.height);
  // With nothing kept before it either: first display set after creation.
  Handle fresh;
  Out got;
  ASSERT_EQ(fresh.Decode(Cat({ObjectWhole(3, 2, {1, 2, 3, 4, 5, 6}), End()}), 1, got.p()), 1);
  ASSERT_EQ(fresh.Decode(update, 2, got.p()), 2) << rec::Dump();
  EXPECT_EQ(got.sub.data.size, 6u);
  EXPECT_EQ(got.sub.format.width, 3u);
  EXPECT_EQ(got.sub.format.height, 2u);
}

struct PlaceCase {
  const char *what;
  Bytes presentation;
  uint16_t objectId;
  uint32_t x, y;
};

TEST_F(PgsBounds, DeliveredObjectGoesWhereItsCompositionObjectIs) {
  const PlaceCase cases[] = {
      {"second of two", PresentationOf(0x80, {{1, 571, 81, false}, {2, 568, 740, false}}), 2, 568,
       740},
      {"first of two", PresentationOf(0x80, {{1, 571, 81, false}, {2, 568, 740, false}}), 1, 571,
       81},
      {"after a cropped one", PresentationOf(0x80, {{1, 10, 20, true}, {2, 30, 40, false}}), 2, 30,
       40},
      {"outside the video", PresentationOf(0x80, {{1, 10, 20, false}, {2, 1921, 40, false}}), 2, 0,
       0},
      {"not composed: the first", PresentationOf(0x80, {{1, 10, 20, false}, {2, 30, 40, false}}), 3,
       10, 20},
  };
  for (const PlaceCase &c : cases) {
    Handle one;
    Out got;
    Bytes packet = Cat({c.presentation, Window(), Palette({{1, 235, 128, 128, 255}}),
                        ObjectWithId(c.objectId, 4, 2, ExampleRle()), End()});
    ASSERT_EQ(one.Decode(packet, 5, got.p()), 2) << c.what << rec::Dump();
    EXPECT_EQ(got.sub.format.x, c.x) << c.what;
    EXPECT_EQ(got.sub.format.y, c.y) << c.what;
  }
}

TEST_F(PgsBounds, PaletteUpdatePlacesTheReShownObjectByItsId) {
  Bytes first = Cat({PresentationOf(0x80, {{1, 571, 81, false}, {2, 568, 740, false}}), Window(),
                     Palette({{1, 235, 128, 128, 255}}), ObjectWithId(1, 4, 2, ExampleRle()),
                     ObjectWithId(2, 2, 1, {0x05, 0x05}), End()});
  ASSERT_EQ(h.Decode(first, 1, out.p()), 2);
  EXPECT_EQ(out.sub.format.y, 740u);
  out.Take();
  Bytes update = Cat({PresentationOf(0x00, {{1, 571, 90, false}, {2, 568, 700, false}}),
                      Palette({{5, 235, 128, 128, 128}}), End()});
  ASSERT_EQ(h.Decode(update, 2, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.Pixels(), (Bytes{5, 5}));
  EXPECT_EQ(out.sub.format.x, 568u);
  EXPECT_EQ(out.sub.format.y, 700u);
}

// A clearing display set hands over no bitmap, so none is copied for it.
TEST_F(PgsBounds, ClearingDisplaySetMakesNoBitmapCopy) {
  ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1, out.p()), 2);
  out.Take();
  seam::ResetPlainMalloc();
  ASSERT_EQ(h.Decode(Cat({Presentation(720, 576, 0x00, 0), Window(), End()}), 2, out.p()), 2);
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(out.sub.data.size, 0u);
  EXPECT_NE(out.sub.format.palette, nullptr);
  EXPECT_EQ(seam::PlainMallocCalls(), 1);  // the caller's palette only
}

// Every block of the decoder comes through the seam: refusing each one in
// turn, over creation, a split object, a delivered display set, a re-show
// and a clearing set, never crashes or leaks (the sanitizers and valgrind
// stages see to that), and a record holds blocks only after a result of 2.
TEST_F(PgsBounds, EveryPlainAllocationFailingInTurn) {
  auto path = [](std::vector<int32_t> *results) {
    Handle one;
    if (one.h == nullptr) return;
    Out got;
    auto step = [&](const Bytes &packet) {
      const int32_t r = one.Decode(packet, 7, got.p());
      results->push_back(r);
      if (r != 2) {
        EXPECT_EQ(got.sub.data.pixels, nullptr);
        EXPECT_EQ(got.sub.format.palette, nullptr);
      }
      got.Take();
    };
    Bytes rle = ExampleRle();
    step(Cat({Presentation(720, 576, 0x80, 1, 3, 4), Window(), Palette({{1, 235, 128, 128, 255}}),
              ObjectFirst(4, 2, rle, 4)}));
    step(Cat({ObjectContinuation(Bytes(rle.begin() + 4, rle.end()), 0x40), End()}));
    step(Cat({Presentation(720, 576, 0x00, 1, 3, 4), Palette({{1, 16, 128, 128, 255}}), End()}));
    step(Cat({Presentation(720, 576, 0x00, 0), Window(), End()}));
  };
  std::vector<int32_t> clean;
  seam::ResetPlainMalloc();
  path(&clean);
  ASSERT_EQ(clean, (std::vector<int32_t>{0, 2, 2, 2}));
  const int calls = seam::PlainMallocCalls();
  ASSERT_GE(calls, 8);
  for (int n = 1; n <= calls; ++n) {
    rec::Reset();
    seam::FailPlainMallocAt(n);
    std::vector<int32_t> results;
    path(&results);
    for (int32_t r : results) EXPECT_TRUE(r == 0 || r == 1 || r == 2) << "allocation " << n;
  }
}

}  // namespace
