// SPDX-License-Identifier: BSD-2-Clause
// The disc-picture decoder (IdxsubDecoder): sub-pictures built byte by byte,
// decoded through one handle, checked pixel by pixel, colour by colour and
// line by line of the log.
#include <thread>

#include "subdec/idxsub_decoder.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

// Entry i = 0x10+i 0x20+i 0x30+i: every entry distinct.
const uint32_t *Palette16() {
  // Static storage, because DecodeLen stores only the pointer in the unit and the table has to
  // outlive this call.
  static const uint32_t palette[16] = {0x102030, 0x112131, 0x122232, 0x132333, 0x142434, 0x152535,
                                       0x162636, 0x172737, 0x182838, 0x192939, 0x1A2A3A, 0x1B2B3B,
                                       0x1C2C3C, 0x1D2D3D, 0x1E2E3E, 0x1F2F3F};
  return palette;
}

// The same byte order as an au8Rgba row, so that it compares directly with Colour(): 0x112131 with
// alpha 0xFF gives 11 21 31 FF.
std::vector<uint8_t> Rgba(uint32_t rgb, uint8_t alpha) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb), alpha};
}

// Holds one decoder handle per test. Decode() passes bytes through it into pic_, and the tests
// then read pic_ through Rows() and Colour(). Several decodes in one test share the handle, so
// state left over from an earlier unit would show up in a later one.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first reset drops what earlier tests recorded. The second, after creation, drops the
    // handle's own allocation, so a test that counts allocations sees only those made by decoding.
    rec::Reset();
    ASSERT_EQ(IdxsubDecoderCreate(&dec_), 0);
    rec::Reset();
    // A pattern no valid result has: a field the decoder forgets to write shows as 0xA5 bytes
    // instead of a plausible 0.
    memset(&pic_, 0xA5, sizeof pic_);
  }
  // Also runs when creation failed in SetUp; dec_ is then still null, which the delete call has to
  // accept.
  void TearDown() override { IdxsubDecoderDelete(dec_); }

  int32_t Decode(const std::vector<uint8_t> &bytes, const uint32_t *palette = Palette16(),
                 uint8_t *buffer = nullptr, uint32_t bufferSize = 0) {
    return DecodeLen(bytes, static_cast<uint32_t>(bytes.size()), palette, buffer, bufferSize);
  }
  // Takes the length apart from the bytes so that a test can announce fewer than it holds. len
  // must not exceed bytes.size() unless the decoder is meant to refuse before reading, as the copy
  // has no spare room.
  int32_t DecodeLen(const std::vector<uint8_t> &bytes, uint32_t len, const uint32_t *palette,
                    uint8_t *buffer = nullptr, uint32_t bufferSize = 0) {
    // An exact-size copy: a read past the unit trips AddressSanitizer.
    copy_.reset(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    // data() of an empty vector may be null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (!bytes.empty()) memcpy(copy_.get(), bytes.data(), bytes.size());
    IdxsubUnit unit;
    memset(&unit, 0, sizeof unit);
    unit.pu8Data = copy_.get();
    unit.u32Len = len;
    // Eight different bytes: a timestamp cut to 32 bits or with swapped halves would not compare
    // equal.
    unit.u64Pts = 0x0123456789abcdefull;
    unit.pu32Palette = palette;
    unit.pu8Buffer = buffer;
    unit.u32BufferSize = bufferSize;
    return IdxsubDecoderDecode(dec_, &unit, &pic_);
  }

  // One string per line, one digit per pixel, lines packed at a distance of s32Width bytes. Call
  // it before the next decode: without a caller's buffer the pixels belong to the handle, which
  // reuses them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < pic_.s32Height; ++y) {
      std::string row;
      for (int32_t x = 0; x < pic_.s32Width; ++x) {
        row += static_cast<char>('0' + pic_.pu8Pixels[y * pic_.s32Width + x]);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Rows of the table are colour codes, not palette indices; the unit's palette command has
  // already been applied.
  static std::vector<uint8_t> Colour(const uint8_t rgba[4][4], int code) {
    return std::vector<uint8_t>(rgba[code], rgba[code] + 4);
  }

  IdxsubDecoder *dec_ = nullptr;
  IdxsubPicture pic_;
  // The bytes of the latest unit. They stay allocated until the next decode, which replaces them.
  std::unique_ptr<uint8_t[]> copy_;
};

// Field data for a 4 x 3 picture: lines 0 and 2 in the first field, line 1
// in the second; every colour code appears.
struct Fields3 {
  // Byte offsets from the start of the unit, as the Offsets command wants them. The unit header
  // takes 4 bytes, so data added first starts at 4.
  uint16_t top, bottom;
};
Fields3 AddFields3(SpuBuilder *b) {
  Fields3 f;
  f.top = b->Data({0x4F, 0x00, 0x02});  // "0333", then "2222" (fill in 2)
  f.bottom = b->Data({0x00, 0x01});     // "1111"
  return f;
}

// One sequence at date 0 showing the 4 x 3 picture at (x, y).
std::vector<uint8_t> Simple(uint16_t x, uint16_t y, uint8_t c1 = 0xFF, uint8_t c2 = 0xF0) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  // The area's edges are inclusive, hence + 3 and + 2 for 4 x 3. Both colour commands list code 3
  // first: 0x32 0x10 gives code 3 index 3 and code 0 index 0, and contrast 0xFF 0xF0 leaves only
  // code 0 clear.
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(c1, c2).Coords(x, x + 3, y, y + 2);
  b.Offsets(f.top, f.bottom).End();
  b.Sequence(100).Stop().End();
  return b.Build();
}

// The base case the other tests vary: position, size, pixels, times and colours of one plain unit,
// with nothing logged.
TEST_F(DecoderTest, BothEdgesOfTheAreaAreInTheGivenPicture) {
  ASSERT_EQ(Decode(Simple(10, 20)), SUBDEC_RESULT_OUTPUT) << rec::Dump();
  ExpectLines({});
  EXPECT_EQ(pic_.s32X, 10);
  EXPECT_EQ(pic_.s32Y, 20);
  EXPECT_EQ(pic_.s32Width, 4);
  EXPECT_EQ(pic_.s32Height, 3);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111", "2222"}));
  EXPECT_EQ(pic_.u64Pts, 0x0123456789abcdefull);
  EXPECT_EQ(pic_.s32StartMs, 0);
  EXPECT_EQ(pic_.s32EndMs, 1137);  // date 100 = 100 * 1024 / 90 ms, cut
  EXPECT_EQ(pic_.bForced, 0u);
  EXPECT_EQ(pic_.u32ChangeCount, 0u);
  // Palette indices 0-3; contrast F F F 0 from code 3 down to code 0.
  EXPECT_EQ(Colour(pic_.au8Rgba, 0), Rgba(0x102030, 0));
  EXPECT_EQ(Colour(pic_.au8Rgba, 1), Rgba(0x112131, 0xFF));
  EXPECT_EQ(Colour(pic_.au8Rgba, 2), Rgba(0x122232, 0xFF));
  EXPECT_EQ(Colour(pic_.au8Rgba, 3), Rgba(0x132333, 0xFF));
}

TEST_F(DecoderTest, EveryContrastLevelBecomesSeventeenTimesItsValue) {
  // The four nibbles differ, so a swapped pair of codes is noticed. For c = 5 the bytes are 0x56
  // 0x78, and codes 3, 2, 1, 0 get 85, 102, 119, 136. The & 15 wraps at the top: c = 15 gives 0xF0
  // 0x12. Times 17 maps 0 to 0 and 15 to 255.
  for (uint32_t c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    // Code 3 takes the high nibble of the first byte, code 0 the low one of the second.
    const uint8_t b1 = static_cast<uint8_t>(c << 4 | ((c + 1) & 15));
    const uint8_t b2 = static_cast<uint8_t>(((c + 2) & 15) << 4 | ((c + 3) & 15));
    ASSERT_EQ(Decode(Simple(0, 0, b1, b2)), SUBDEC_RESULT_OUTPUT);
    EXPECT_EQ(pic_.au8Rgba[3][3], c * 17);
    EXPECT_EQ(pic_.au8Rgba[2][3], ((c + 1) & 15) * 17);
    EXPECT_EQ(pic_.au8Rgba[1][3], ((c + 2) & 15) * 17);
    EXPECT_EQ(pic_.au8Rgba[0][3], ((c + 3) & 15) * 17);
  }
}

TEST_F(DecoderTest, EqualPaletteEntriesKeepTheirRealColour) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  // All four codes point at entry 5. They cannot be told apart on screen, yet the decoder has to
  // report that entry and not invent distinct colours.
  b.Sequence(0).Start().Palette(0x55, 0x55).Alpha(0xFF, 0xFF).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  for (int code = 0; code < 4; ++code) EXPECT_EQ(Colour(pic_.au8Rgba, code), Rgba(0x152535, 0xFF));
}

TEST_F(DecoderTest, WithoutAPaletteTheDocumentedDefaultIsUsed) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  // Codes 3 and 2 take indices 7 and 6, so that the part of the default table past its first four
  // entries is covered too.
  b.Sequence(0).Start().Palette(0x76, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  ASSERT_EQ(Decode(b.Build(), nullptr), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Colour(pic_.au8Rgba, 0), Rgba(0x000000, 0));     // index 0: black
  EXPECT_EQ(Colour(pic_.au8Rgba, 1), Rgba(0xFFFFFF, 0xFF));  // index 1: white
  EXPECT_EQ(Colour(pic_.au8Rgba, 2), Rgba(0x808080, 0xFF));  // index 6 = 2 + 4: grey
  EXPECT_EQ(Colour(pic_.au8Rgba, 3), Rgba(0xC0C0C0, 0xFF));  // index 7 = 3 + 4: light grey
}

TEST_F(DecoderTest, ForcedStartIsReported) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  // Command 0x00 stands in place of the plain start 0x01. It starts the display in the same way
  // and sets bForced as well.
  b.Sequence(0).Bytes({0x00}).Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  b.Sequence(45).Stop().End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  // Date 45 is 45 * 1024 / 90 = 512 ms.
  EXPECT_EQ(pic_.bForced, 1u);
  EXPECT_EQ(pic_.s32StartMs, 0);
  EXPECT_EQ(pic_.s32EndMs, 512);
}

// The commands are single bytes without arguments: 0x01 starts the display, 0x02 stops it. An end
// of -1 means that the unit sets none.
struct TimeCase {
  const char *what;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sequences;  // date, commands
  int32_t start, end;
};

// Start and stop dates through several sequences, in walk order.
TEST_F(DecoderTest, StartAndStopComeFromTheirSequencesDates) {
  // Dates become date * 1024 / 90 ms, rounded down: 9 gives 102, 45 gives 512, 90 gives 1024. A
  // stop counts only once the picture is shown, except that a unit with no start at all is taken
  // as shown from 0.
  const TimeCase cases[] = {
      {"start at 0, stop at 90", {{0, {0x01}}, {90, {0x02}}}, 0, 1024},
      {"start later", {{0, {}}, {45, {0x01}}, {90, {0x02}}}, 512, 1024},
      {"no stop: until the next unit", {{0, {0x01}}}, 0, -1},
      {"stop without start: shown from 0", {{0, {}}, {90, {0x02}}}, 0, 1024},
      {"a stop before the start does not count", {{0, {0x02}}, {45, {0x01}}}, 512, -1},
      {"start and stop together", {{9, {0x01, 0x02}}}, 102, 102},
      {"the first stop ends the display", {{0, {0x01}}, {45, {0x02}}, {90, {0x02}}}, 0, 512},
  };
  for (const TimeCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    SpuBuilder b;
    Fields3 f = AddFields3(&b);
    bool first = true;
    for (const auto &seq : c.sequences) {
      b.Sequence(seq.first);
      // Area, colours and offsets go into the first sequence even when the start comes later, so
      // these cases also show that such commands count before the start. They add no colour
      // change, hence the count of 0 below.
      if (first)
        b.Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2).Offsets(f.top, f.bottom);
      first = false;
      for (uint8_t cmd : seq.second) b.Bytes({cmd});
      b.End();
    }
    ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT) << rec::Dump();
    ExpectLines({});
    EXPECT_EQ(pic_.s32StartMs, c.start);
    EXPECT_EQ(pic_.s32EndMs, c.end);
    EXPECT_EQ(pic_.u32ChangeCount, 0u);
  }
}

// Each change lists all four colours as they stand from its date on, not only what its command
// touched. The palette command at 45 keeps the old contrast, and the contrast command at 60 keeps
// the new palette.
TEST_F(DecoderTest, ColourChangeAtALaterDateIsTimed) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  b.Sequence(45).Palette(0x98, 0x76).End();
  b.Sequence(60).Alpha(0x88, 0x88).End();
  b.Sequence(90).Stop().Palette(0xFF, 0xFF).End();  // after the stop: never seen
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT) << rec::Dump();
  ExpectLines({});
  EXPECT_EQ(pic_.s32EndMs, 1024);
  // The colours at the start stay in au8Rgba; later commands must not overwrite them.
  EXPECT_EQ(Colour(pic_.au8Rgba, 1), Rgba(0x112131, 0xFF));
  ASSERT_EQ(pic_.u32ChangeCount, 2u);
  EXPECT_EQ(pic_.astChange[0].s32AtMs, 512);
  EXPECT_EQ(Colour(pic_.astChange[0].au8Rgba, 0), Rgba(0x162636, 0));
  EXPECT_EQ(Colour(pic_.astChange[0].au8Rgba, 1), Rgba(0x172737, 0xFF));
  EXPECT_EQ(Colour(pic_.astChange[0].au8Rgba, 3), Rgba(0x192939, 0xFF));
  // 60 * 1024 / 90 = 682.67, cut to 682.
  EXPECT_EQ(pic_.astChange[1].s32AtMs, 682);
  EXPECT_EQ(Colour(pic_.astChange[1].au8Rgba, 0), Rgba(0x162636, 0x88));
  EXPECT_EQ(Colour(pic_.astChange[1].au8Rgba, 3), Rgba(0x192939, 0x88));
}

TEST_F(DecoderTest, CommandsBeforeTheStartSetTheStartColours) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  // The palette comes before the start and the contrast after it, but in the same sequence. Order
  // within one date makes no difference: both belong to the start colours, so code 0 is entry 6
  // with contrast 1 * 17 = 0x11.
  b.Sequence(45).Palette(0x98, 0x76).Start().Alpha(0x11, 0x11).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(pic_.s32StartMs, 512);
  EXPECT_EQ(pic_.u32ChangeCount, 0u) << "same date as the start: part of it";
  EXPECT_EQ(Colour(pic_.au8Rgba, 0), Rgba(0x162636, 0x11));
}

// A picture has one start and one end, so a gap in between is expressed as two colour changes: all
// codes clear at the stop, the former colours back at the next start. The end then comes from the
// last stop, 180 * 1024 / 90 = 2048 ms.
TEST_F(DecoderTest, StopAndLaterStartShowAsAHiddenStretch) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  b.Sequence(45).Stop().End();
  b.Sequence(90).Start().End();
  b.Sequence(180).Stop().End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(pic_.s32StartMs, 0);
  EXPECT_EQ(pic_.s32EndMs, 2048);
  ASSERT_EQ(pic_.u32ChangeCount, 2u);
  EXPECT_EQ(pic_.astChange[0].s32AtMs, 512);
  // Only the alpha is checked: the colour behind a fully clear pixel does not matter.
  for (int code = 0; code < 4; ++code) EXPECT_EQ(Colour(pic_.astChange[0].au8Rgba, code)[3], 0);
  EXPECT_EQ(pic_.astChange[1].s32AtMs, 1024);
  for (int code = 0; code < 4; ++code) {
    EXPECT_EQ(Colour(pic_.astChange[1].au8Rgba, code), Colour(pic_.au8Rgba, code));
  }
}

TEST_F(DecoderTest, ChangesPastTheCapAreDroppedWithOneWarning) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  // Eleven dates, each with another contrast for code 0, so that no two neighbours are equal. The
  // first 8 are kept and the last 3 share a single warning.
  for (uint16_t i = 1; i <= IDXSUB_CHANGES_MAX + 3; ++i)
    b.Sequence(i * 10).Alpha(0xFF, static_cast<uint8_t>(i)).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines({Log(3, "IdxWalkUnit", "more than 8 colour changes: later ones dropped")});
  ASSERT_EQ(pic_.u32ChangeCount, static_cast<uint32_t>(IDXSUB_CHANGES_MAX));
  // The last kept change is the one at date 80, so it is the late ones that go. This 80 and the 8
  // in the log text are literals: adjust both when IDXSUB_CHANGES_MAX changes.
  EXPECT_EQ(pic_.astChange[IDXSUB_CHANGES_MAX - 1].s32AtMs, 80 * 1024 / 90);
}

TEST_F(DecoderTest, WithoutColourCommandsCodeZeroIsClearAndTheRestOpaque) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  // With neither palette nor contrast command, each code takes the palette entry of its own
  // number.
  b.Sequence(0).Start().Coords(0, 3, 0, 2).Offsets(f.top, f.bottom).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  for (int code = 0; code < 4; ++code) {
    EXPECT_EQ(Colour(pic_.au8Rgba, code), Rgba(Palette16()[code], code == 0 ? 0 : 0xFF));
  }
}

struct PictureCase {
  const char *what;
  uint16_t width, height;
  std::vector<uint8_t> top, bottom;
  std::vector<std::string> rows;
};

TEST_F(DecoderTest, FieldsInterlaceWithEveryHeight) {
  const PictureCase cases[] = {
      {"one line: no second field", 4, 1, {0x00, 0x03}, {}, {"3333"}},
      {"odd height: the first field has one line more",
       4,
       3,
       {0x00, 0x01, 0x00, 0x03},
       {0x00, 0x02},
       {"1111", "2222", "3333"}},
      {"even height",
       2,
       4,
       {0x00, 0x01, 0x00, 0x03},
       {0x00, 0x02, 0x00, 0x00},
       {"11", "22", "33", "00"}},
      {"runs that end with the line", 4, 1, {0x4F}, {}, {"0333"}},
      {"a line that ends early: fill to its end", 6, 1, {0x4F, 0x00, 0x02}, {}, {"033322"}},
      {"a run longer than the line is cut at its end", 3, 2, {0x1C}, {0xF4}, {"000", "333"}},
      {"a line ending mid-byte: the next starts on a byte",
       3,
       3,
       {0xF7, 0x1D},
       {0x00, 0x02},
       {"333", "222", "111"}},
  };
  for (const PictureCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    SpuBuilder b;
    b.Data({0x00, 0x00});  // never read: the offsets skip it
    // The second field is stored ahead of the first: only the offsets say where a field lies, not
    // the order of the data. With a height of 1 the bottom data is empty and both offsets are
    // equal.
    const uint16_t bottom = b.Here();
    for (uint8_t v : c.bottom) b.Data({v});
    const uint16_t top = b.Here();
    for (uint8_t v : c.top) b.Data({v});
    b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0);
    b.Coords(0, c.width - 1, 0, c.height - 1).Offsets(top, bottom).End();
    ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT) << rec::Dump();
    EXPECT_EQ(Rows(), c.rows);
    ExpectLines({});
  }
}

// The unit ends inside a line of the first field: the rest of it is code 0.
TEST_F(DecoderTest, DataEndingMidLineLeavesTheRestClear) {
  SpuBuilder b;
  const uint16_t bottom = b.Data({0x00, 0x01});
  const uint16_t ctrl = b.Here();
  // The first field has to be the last thing in the unit, so its offset is worked out before the
  // sequence that names it is written: 4 bytes of date and link, then start 1, palette 3, contrast
  // 3, area 7, offsets 5, end 1. With control data at 6 this gives 30.
  const uint16_t top = static_cast<uint16_t>(ctrl + 4 + 1 + 3 + 3 + 7 + 5 + 1);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 5, 0, 2);
  b.Offsets(top, bottom).End();
  // Guards the sum above; if the builder's command sizes change, the test stops here instead of
  // decoding the wrong bytes.
  ASSERT_EQ(b.Here(), top);
  b.Data({0xF7});  // a run of 3 in 3, one of 1 in 3: the unit ends
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines(
      {Log(3, "IdxsubDecoderDecode", "field 0: its data ends at byte 31 before its last line")});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"333300", "111111", "000000"}));
  EXPECT_EQ(pic_.bDamaged, 1u);
}

TEST_F(DecoderTest, MalformedCodeStopsOnlyItsField) {
  SpuBuilder b;
  // 0 0 1 0 is the value 0x10 spread over four nibbles. Values from 0x10 to 0xFF have shorter
  // forms, so this length is malformed.
  const uint16_t top = b.Data({0x00, 0x01, 0x00, 0x10});  // line 0 whole, then 0 0 1 0
  const uint16_t bottom = b.Data({0x00, 0x02, 0x00, 0x02});
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 3);
  b.Offsets(top, bottom).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines({Log(3, "IdxsubDecoderDecode", "field 0: malformed code in line 1")});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1111", "2222", "0000", "2222"}));
}

TEST_F(DecoderTest, LentPixelsAreReusedAndNothingIsAllocatedOnceWarm) {
  ASSERT_EQ(Decode(Simple(0, 0)), SUBDEC_RESULT_OUTPUT);
  // Just the picture buffer; the handle's allocation was cleared from the count in SetUp.
  EXPECT_EQ(rec::AllocCalls(), 1);
  const uint8_t *first = pic_.pu8Pixels;
  rec::Reset();
  // Another position but the same 4 x 3 size, so the 12 bytes at hand are enough and the pointer
  // stays the same.
  ASSERT_EQ(Decode(Simple(5, 5)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(rec::AllocCalls(), 0);
  EXPECT_EQ(pic_.pu8Pixels, first);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111", "2222"}));
  // A larger picture replaces the buffer.
  SpuBuilder b;
  // 100 x 10 needs 1000 bytes, more than the 12 held. The offsets point at the unit header, so the
  // pixels mean nothing here; only the allocation is of interest.
  b.Sequence(0).Start().Coords(0, 99, 0, 9).Offsets(0, 0).End();
  rec::Reset();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(rec::AllocCalls(), 1);
}

TEST_F(DecoderTest, PixelsGoIntoTheCallersBufferWhenGiven) {
  // One byte more than the 12 pixels; the decoder is told of 12, and the last byte must keep its
  // 9.
  uint8_t buffer[13];
  memset(buffer, 9, sizeof buffer);
  ASSERT_EQ(Decode(Simple(0, 0), Palette16(), buffer, 12), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(pic_.pu8Pixels, buffer);
  // The escapes are octal: \11 is the untouched 9 after the pixels.
  EXPECT_EQ(memcmp(buffer, "\0\3\3\3\1\1\1\1\2\2\2\2\11", 13), 0);
  EXPECT_EQ(rec::AllocCalls(), 0);

  memset(&pic_, 0xA5, sizeof pic_);
  // A refused call must leave the whole struct as it was, so it is compared byte by byte with this
  // copy.
  const IdxsubPicture before = pic_;
  rec::Reset();
  EXPECT_EQ(Decode(Simple(0, 0), Palette16(), buffer, 11), SUBDEC_RESULT_BAD_ARGUMENT);
  ExpectLines({Log(2, "IdxsubDecoderDecode", "buffer of 11 bytes holds no 4x3 picture")});
  EXPECT_EQ(memcmp(&pic_, &before, sizeof pic_), 0);
}

// len 0 stands for the full size of the unit. A null line means that the text depends on the
// unit's size and the loop checks only level and name.
struct BadCase {
  const char *what;
  std::vector<uint8_t> unit;
  uint32_t len;  // bytes given
  const char *line;
};

std::vector<uint8_t> WithCtrl(std::vector<uint8_t> unit, uint16_t ctrl) {
  // Bytes 2 and 3 of the header hold the control offset. The unit is taken by value, so the
  // caller's copy stays intact for the next case.
  SpuBuilder::Set16(&unit, 2, ctrl);
  return unit;
}

// Takes the four edges as they are, so that inverted areas can be built. Equal edges would be one
// pixel, so the smallest empty width is right = left - 1.
std::vector<uint8_t> Area(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
  SpuBuilder b;
  b.Sequence(0).Start().Coords(x1, x2, y1, y2).Offsets(0, 0).End();
  return b.Build();
}

// Refused units: one error line, the call fails, the picture is untouched.
TEST_F(DecoderTest, BadUnitsAreRefusedWithALogLine) {
  const std::vector<uint8_t> good = Simple(0, 0);
  const uint32_t n = static_cast<uint32_t>(good.size());
  SpuBuilder noArea;
  noArea.Sequence(0).Start().Offsets(0, 0).End();
  // An offset of n - 3 leaves three bytes, too few for the four of a sequence's date and link. The
  // offset 2 falls into the 4-byte header. The three-byte unit states its size correctly and is
  // still shorter than that header.
  const BadCase cases[] = {
      {"three bytes", {0x00, 0x03, 0x00}, 3, "unit of 3 bytes is too short"},
      {"size larger than the bytes given", good, n - 1,
       nullptr},  // text depends on n: checked below
      {"control offset past the end", WithCtrl(good, static_cast<uint16_t>(n - 3)), n, nullptr},
      {"control offset inside the header", WithCtrl(good, 2), n, nullptr},
      {"no display area", noArea.Build(), 0, "no display area"},
      {"right left of left", Area(5, 4, 0, 2), 0, "display area 5-4 x 0-2 is empty"},
      {"bottom above top", Area(0, 3, 7, 6), 0, "display area 0-3 x 7-6 is empty"},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    memset(&pic_, 0xA5, sizeof pic_);
    const IdxsubPicture before = pic_;
    const uint32_t len = c.len != 0 ? c.len : static_cast<uint32_t>(c.unit.size());
    EXPECT_EQ(DecodeLen(c.unit, len, Palette16()), SUBDEC_RESULT_BAD_DATA);
    std::vector<rec::LogLine> lines = rec::Lines();
    ASSERT_FALSE(lines.empty());
    // Looks at the last line only, because the control walk can log warnings of its own before the
    // call gives up.
    EXPECT_EQ(lines.back().level, 2) << rec::Dump();
    EXPECT_EQ(lines.back().name, "IdxsubDecoderDecode");
    if (c.line != nullptr) {
      EXPECT_EQ(lines.back().text, c.line);
    }
    EXPECT_EQ(memcmp(&pic_, &before, sizeof pic_), 0);
  }
  rec::Reset();
  // Given one byte less than its header states. The opposite case, more bytes than stated, is
  // accepted; see BytesAfterTheUnitAreIgnored.
  EXPECT_EQ(DecodeLen(good, n - 1, Palette16()), SUBDEC_RESULT_BAD_DATA);
  EXPECT_EQ(rec::CountText("unit size " + std::to_string(n) + " does not fit the " +
                           std::to_string(n - 1) + " bytes given"),
            1)
      << rec::Dump();
  // The handle stays usable after every refusal.
  rec::Reset();
  EXPECT_EQ(Decode(good), SUBDEC_RESULT_OUTPUT);
}

TEST_F(DecoderTest, BytesAfterTheUnitAreIgnored) {
  std::vector<uint8_t> unit = Simple(0, 0);
  const size_t size = unit.size();
  // The size in the header is left alone, so these two bytes lie behind the unit although they are
  // inside the given length.
  unit.push_back(0xFF);
  unit.push_back(0xFF);
  ASSERT_EQ(Decode(unit), SUBDEC_RESULT_OUTPUT);
  ExpectLines({Log(4, "IdxsubDecoderDecode", "2 bytes after the unit ignored")});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111", "2222"}));
  (void)size;
}

TEST_F(DecoderTest, FieldOffsetsOutsideTheUnitGiveAnEmptyField) {
  SpuBuilder b;
  const uint16_t bottom = b.Data({0x00, 0x01});
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(0xFFF0, bottom).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines({Log(3, "IdxsubDecoderDecode", "field 0 offset 65520 outside the unit")});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0000", "1111", "0000"}));

  SpuBuilder n;
  // No offsets command at all: still a picture of the stated size, all code 0, with one warning
  // for both fields.
  n.Sequence(0).Start().Coords(0, 3, 0, 1).End();
  rec::Reset();
  ASSERT_EQ(Decode(n.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines({Log(3, "IdxsubDecoderDecode", "no field offsets: the picture is left empty")});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0000", "0000"}));
}

// Chains that point back or out of the unit end the walk; what was read
// before counts.
TEST_F(DecoderTest, BrokenChainsEndTheWalk) {
  {
    SpuBuilder b;
    Fields3 f = AddFields3(&b);
    const uint16_t first = b.Here();
    b.SequenceWithNext(0, -1).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
    b.Offsets(f.top, f.bottom).End();
    const uint16_t second = b.Here();
    // The sequence is carried out before its link is followed, so the stop at 90 counts and gives
    // the 1024 ms checked below.
    b.SequenceWithNext(90, first).Stop().End();  // back to the first: a loop
    ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
    ExpectLines({Log(3, "IdxWalkUnit",
                     ("control sequence at " + std::to_string(second) + " points back to " +
                      std::to_string(first))
                         .c_str())});
    EXPECT_EQ(pic_.s32EndMs, 1024);
  }
  {
    SpuBuilder b;
    Fields3 f = AddFields3(&b);
    // The link is bad but the sequence holding it is whole, so the picture comes out with
    // everything it set.
    b.SequenceWithNext(0, 0xFFF0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0);
    b.Coords(0, 3, 0, 2).Offsets(f.top, f.bottom).End();
    rec::Reset();
    ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
    ExpectLines({Log(3, "IdxWalkUnit", "control sequence at 65520 lies outside the unit")});
  }
  {
    SpuBuilder b;
    Fields3 f = AddFields3(&b);
    b.Sequence(0).Start().Palette(0x32, 0x10).Coords(0, 3, 0, 2).Offsets(f.top, f.bottom);
    const uint16_t at = b.Here();
    // The length of an unknown command is not known, so there is no way to find the next one. Were
    // 0x04 0x00 0x00 still read as contrast, every code would turn clear and the last check would
    // see 0.
    b.Bytes({0x07, 0x04, 0x00, 0x00}).End();  // unknown: the contrast after it is skipped
    rec::Reset();
    ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
    ExpectLines(
        {Log(3, "IdxWalkUnit",
             ("unknown command 0x07 at " + std::to_string(at) + ": rest of the sequence skipped")
                 .c_str())});
    EXPECT_EQ(pic_.au8Rgba[3][3], 0xFF) << "default contrast kept";
  }
  {
    SpuBuilder b;
    b.Sequence(0).Start();
    const uint16_t at = b.Here();
    // The area command needs six argument bytes and has two. It must not set a partial area, so
    // the unit ends up without one and is refused: first the walk's warning, then the decoder's
    // error.
    b.Bytes({0x05, 0x00, 0x00});  // coordinates cut by the unit end
    rec::Reset();
    EXPECT_EQ(Decode(b.Build()), SUBDEC_RESULT_BAD_DATA);
    ExpectLines({Log(3, "IdxWalkUnit",
                     ("command 0x05 at " + std::to_string(at) + " runs past the unit").c_str()),
                 Log(2, "IdxsubDecoderDecode", "no display area")});
  }
}

TEST_F(DecoderTest, ALongChainCostsOneStepPerSequence) {
  SpuBuilder b;
  Fields3 f = AddFields3(&b);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  // Sequences with equal dates and no commands are legal, and the walk has no limit that would
  // warn about 2000 of them. At 5 bytes each they still fit the 16-bit offsets.
  for (int i = 0; i < 2000; ++i) b.Sequence(0).End();
  ASSERT_EQ(Decode(b.Build()), SUBDEC_RESULT_OUTPUT);
  ExpectLines({});
}

TEST_F(DecoderTest, NullArgumentsAreRefused) {
  IdxsubUnit unit = {};
  const std::vector<uint8_t> good = Simple(0, 0);
  unit.pu8Data = good.data();
  unit.u32Len = static_cast<uint32_t>(good.size());
  EXPECT_EQ(IdxsubDecoderDecode(nullptr, &unit, &pic_), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(IdxsubDecoderDecode(dec_, nullptr, &pic_), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(IdxsubDecoderDecode(dec_, &unit, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  // The length is still nonzero here, so the null data pointer counts as a bad argument. Together
  // with the three calls above this makes the 4 log lines.
  unit.pu8Data = nullptr;
  EXPECT_EQ(IdxsubDecoderDecode(dec_, &unit, &pic_), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(rec::CountText("ptr is null", "IdxsubDecoderDecode"), 4);
  unit.u32Len = 0;  // no data at all: a unit too short, not a bad pointer
  EXPECT_EQ(IdxsubDecoderDecode(dec_, &unit, &pic_), SUBDEC_RESULT_BAD_DATA);
  EXPECT_EQ(rec::CountText("unit of 0 bytes is too short", "IdxsubDecoderDecode"), 1);
  EXPECT_EQ(IdxsubDecoderCreate(nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(IdxsubDecoderReset(nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(rec::CountText("ptr is null", "IdxsubDecoderReset"), 1);
  IdxsubDecoderDelete(nullptr);
}

// Every host allocation fails once in turn: the call fails with its line,
// nothing leaks, and the handle decodes again afterwards.
TEST(IdxsubDecoderSweep, EveryAllocationFailing) {
  const std::vector<uint8_t> unit = Simple(0, 0);
  // n = 1 fails the handle, n = 2 the pixel buffer. With n = 3 just two allocations are made, so
  // no failure is hit and the loop ends.
  for (int n = 1;; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    IdxsubDecoder *dec = nullptr;
    const int32_t created = IdxsubDecoderCreate(&dec);
    IdxsubUnit in = {};
    in.pu8Data = unit.data();
    in.u32Len = static_cast<uint32_t>(unit.size());
    IdxsubPicture pic;
    const int32_t rc = created == 0 ? IdxsubDecoderDecode(dec, &in, &pic) : created;
    // Fewer allocations than n: the planned failure was not reached, so this run has to succeed.
    if (rec::AllocCalls() < n) {
      EXPECT_EQ(rc, SUBDEC_RESULT_OUTPUT);
      IdxsubDecoderDelete(dec);
      EXPECT_EQ(n, 3) << "the handle and its buffer";
      break;
    }
    EXPECT_EQ(rc, SUBDEC_RESULT_NO_MEMORY) << n;
    if (created != 0) {
      // A failed creation leaves the caller's pointer null, so there is nothing to delete before
      // the next round.
      EXPECT_EQ(dec, nullptr);
      ExpectLines({Log(2, "IdxsubDecoderCreate", "no memory for a decoder")});
      continue;
    }
    ExpectLines({Log(2, "IdxsubDecoderDecode", "no memory for a 4x3 picture")});
    // The failure happens once, so the same handle now gets its buffer; the failed attempt must
    // not leave it believing it already has one.
    EXPECT_EQ(IdxsubDecoderDecode(dec, &in, &pic), SUBDEC_RESULT_OUTPUT)
        << "usable after the failure";
    IdxsubDecoderDelete(dec);
  }
}

// Handles on different threads at once, each its own stream.
TEST(IdxsubDecoderThreads, HandlesOnSeveralThreadsAgree) {
  rec::Reset();
  const std::vector<uint8_t> unit = Simple(3, 4);
  constexpr int kThreads = 4;
  // One slot per thread, written only by that thread and read after the joins, so no lock is
  // needed. The unit is shared too, but only read.
  int mismatches[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &unit, &mismatches] {
      IdxsubDecoder *dec = nullptr;
      if (IdxsubDecoderCreate(&dec) != 0) {
        ++mismatches[t];
        return;
      }
      const uint8_t want[12] = {0, 3, 3, 3, 1, 1, 1, 1, 2, 2, 2, 2};
      for (int i = 0; i < 300; ++i) {
        IdxsubUnit in = {};
        in.pu8Data = unit.data();
        in.u32Len = static_cast<uint32_t>(unit.size());
        // Alternates between the given palette and the default. The pixels and the contrast do not
        // depend on it, so one set of expected values serves both.
        in.pu32Palette = (i & 1) != 0 ? Palette16() : nullptr;
        IdxsubPicture pic;
        if (IdxsubDecoderDecode(dec, &in, &pic) != SUBDEC_RESULT_OUTPUT || pic.s32Width != 4 ||
            pic.s32X != 3 || memcmp(pic.pu8Pixels, want, 12) != 0 || pic.au8Rgba[3][3] != 0xFF) {
          ++mismatches[t];
        }
      }
      IdxsubDecoderDelete(dec);
    });
  }
  // All threads must be joined before the counters are read, and before unit and mismatches, which
  // the lambdas hold by reference, go out of scope.
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace idxtest
