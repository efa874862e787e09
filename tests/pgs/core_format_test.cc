// SPDX-License-Identifier: BSD-2-Clause
// The PGS format core both generations read through: the segment walk, the
// composition object reader and the palette entry walk, each on whole and
// cut input.
#include "pgs/core_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace subdec;
using namespace subdec::pgs;

TEST(PgsCoreFormat, SegmentWalkLeavesLengthsToTheCaller) {
  // A whole segment, then one declaring more than is left, then nothing.
  const std::vector<uint8_t> b = {0x16, 0, 2, 0xAA, 0xBB, 0x15, 0, 9, 0xCC};
  ByteReader r = MakeReader(b.data(), uint32_t(b.size()));
  PgsSegmentHeader s;
  ASSERT_TRUE(PgsReadSegmentHeader(&r, &s));
  EXPECT_EQ(s.type, PGS_PRESENTATION_SEGMENT);
  EXPECT_EQ(s.length, 2u);
  // left counts the bytes after the three-byte header: 9 in all, less 3, is 6. The payload pointer
  // refers to the input itself, not to a copy.
  EXPECT_EQ(s.left, 6u);
  EXPECT_EQ(s.payload, b.data() + 3);
  ReaderSkip(&r, s.length);
  ASSERT_TRUE(PgsReadSegmentHeader(&r, &s));
  EXPECT_EQ(s.type, PGS_PICTURE_SEGMENT);
  // The declared length is handed over unclamped, 9 with a single byte left. The caller has to
  // compare it with left before using the payload, and here skips by left to stay inside the
  // input.
  EXPECT_EQ(s.length, 9u);
  EXPECT_EQ(s.left, 1u);
  ReaderSkip(&r, s.left);
  EXPECT_FALSE(PgsReadSegmentHeader(&r, &s));
  // Fewer than three bytes are no header, and nothing is read.
  ByteReader two = MakeReader(b.data(), 2);
  EXPECT_FALSE(PgsReadSegmentHeader(&two, &s));
  // A refused header neither moves the reader nor marks it as failed, so the end of the input is
  // not a read error.
  EXPECT_EQ(two.pos, 0u);
  EXPECT_TRUE(ReaderOk(two));
}

// The fixed part takes 8 bytes, and flag 0x80 adds 8 of cropping; 0x40 alone adds none. "crop cut"
// has 11 bytes: crop_x is read, the single byte after it cannot fill crop_y, and the remaining
// fields are 0. "cut" has 7 bytes, one short of the fixed part.
TEST(PgsCoreFormat, CompositionObjects) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    PgsCompositionRead want;
    PgsCompositionFields fields;
  } cases[] = {
      {"plain",
       {0, 7, 1, 0x40, 0x01, 0x00, 0x02, 0x00},
       PgsCompositionRead::kWhole,
       {7, 1, 0x40, 256, 512, 0, 0, 0, 0}},
      {"cropped",
       {0, 7, 1, 0x80, 0, 10, 0, 20, 0, 1, 0, 2, 0, 3, 0, 4},
       PgsCompositionRead::kWhole,
       {7, 1, 0x80, 10, 20, 1, 2, 3, 4}},
      {"crop cut",
       {0, 7, 1, 0xC0, 0, 10, 0, 20, 0, 1, 0},
       PgsCompositionRead::kCropCut,
       {7, 1, 0xC0, 10, 20, 1, 0, 0, 0}},
      {"cut", {0, 7, 1, 0, 0, 10, 0}, PgsCompositionRead::kCut, {}},
  };
  for (const Case &c : cases) {
    ByteReader r = MakeReader(c.bytes.data(), uint32_t(c.bytes.size()));
    PgsCompositionFields f{};
    EXPECT_EQ(PgsReadComposition(&r, &f), c.want) << c.name;
    if (c.want == PgsCompositionRead::kCut) {
      // An incomplete fixed part consumes nothing, and there are no fields to compare.
      EXPECT_EQ(r.pos, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(f.object_id, c.fields.object_id) << c.name;
    EXPECT_EQ(f.window_id, c.fields.window_id) << c.name;
    EXPECT_EQ(f.flags, c.fields.flags) << c.name;
    EXPECT_EQ(f.x, c.fields.x) << c.name;
    EXPECT_EQ(f.y, c.fields.y) << c.name;
    EXPECT_EQ(f.crop_x, c.fields.crop_x) << c.name;
    EXPECT_EQ(f.crop_y, c.fields.crop_y) << c.name;
    EXPECT_EQ(f.crop_width, c.fields.crop_width) << c.name;
    EXPECT_EQ(f.crop_height, c.fields.crop_height) << c.name;
    // Cut cropping leaves the reader failed although the fixed fields were delivered, so the
    // return value and the reader state agree.
    EXPECT_EQ(ReaderOk(r), c.want == PgsCompositionRead::kWhole) << c.name;
  }
}

// An entry is five bytes in the order index, y, cr, cb, alpha. Twelve bytes make two entries and
// leave 2, which are returned as a count without a callback and without failing the reader.
TEST(PgsCoreFormat, PaletteEntriesAndWhatIsLeft) {
  const std::vector<uint8_t> b = {3, 16, 128, 128, 255, 9, 235, 100, 150, 7, 1, 2};
  ByteReader r = MakeReader(b.data(), uint32_t(b.size()));
  std::vector<PgsPaletteEntry> got;
  const uint32_t left =
      PgsForEachPaletteEntry(&r, [&](const PgsPaletteEntry &e) { got.push_back(e); });
  EXPECT_EQ(left, 2u);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].index, 3u);
  EXPECT_EQ(got[0].alpha, 255u);
  EXPECT_EQ(got[1].index, 9u);
  EXPECT_EQ(got[1].y, 235u);
  EXPECT_EQ(got[1].cr, 100u);
  EXPECT_EQ(got[1].cb, 150u);
  EXPECT_EQ(got[1].alpha, 7u);
  EXPECT_TRUE(ReaderOk(r));
}

// The id is big-endian, so 0x01, 0x02 gives 0x102. The sequence byte 0xC0 carries both marks at
// once, as for an object held whole in one segment, and the header takes exactly these four bytes.
TEST(PgsCoreFormat, ObjectHeader) {
  const std::vector<uint8_t> b = {0x01, 0x02, 3, 0xC0};
  ByteReader r = MakeReader(b.data(), uint32_t(b.size()));
  const PgsObjectHeader h = PgsReadObjectHeader(&r);
  EXPECT_EQ(h.id, 0x102u);
  EXPECT_EQ(h.version, 3u);
  EXPECT_EQ(h.sequence & kFirstInSequence, kFirstInSequence);
  EXPECT_EQ(h.sequence & kLastInSequence, kLastInSequence);
  EXPECT_TRUE(ReaderAtEnd(r));
}

}  // namespace
