// SPDX-License-Identifier: BSD-2-Clause
// Run-length codes and the two interlaced fields.
#include "idxsub/field_decode.h"
#include "idxsub/gen1_steps.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using subdec::idxsub::IdxCtrlInfo;

// Checks the run-length layer from the inside out: first the code reader SvrFillColorGetByte on a
// few bytes, then whole packets through the fixture's Decode, and last the run writer IdxFillRun
// and the field decoder SvrFillColor called directly. A code's value is run length times 4 plus
// colour, and a run of 0 fills the line to its end. The recorded log lines are shared state, so
// table loops and plain TEST bodies call rec::Reset before they check what was logged; the fixture
// does this in SetUp.
struct CodeCase {
  const char *what;
  std::vector<uint8_t> bytes;
  uint32_t startNibble;
  int32_t value;
  uint32_t consumed;  // nibbles
};

// A code grows by a nibble while its value is too small for its length, so 0x4 is complete at
// once, while 0x10 needs two nibbles, 0x040 three and 0x0100 four. As run and colour, 15 is 3
// pixels of colour 3 and 9 is 2 pixels of colour 1. The last rows pin down that a packet ending
// inside a code is no error: the nibbles read so far are the value.
TEST(IdxsubCodes, EveryCodeFormReadsItsValue) {
  const CodeCase cases[] = {
      {"one nibble, smallest", {0x40}, 0, 4, 1},
      {"one nibble, largest", {0xF0}, 0, 15, 1},
      {"two nibbles", {0x10}, 0, 16, 2},
      {"two nibbles, largest", {0x3F}, 0, 63, 2},
      {"three nibbles", {0x04, 0x00}, 0, 64, 3},
      {"three nibbles, largest", {0x0F, 0xF0}, 0, 255, 3},
      {"four nibbles", {0x01, 0x00}, 0, 256, 4},
      {"four nibbles, largest", {0x03, 0xFF}, 0, 1023, 4},
      {"fill to line end", {0x00, 0x00}, 0, 0, 4},
      {"fill to line end in 3", {0x00, 0x03}, 0, 3, 4},
      {"long form of a short run", {0x00, 0x09}, 0, 9, 4},
      {"from an odd nibble", {0xA4}, 1, 4, 1},
      {"across a byte", {0xA0, 0x40}, 1, 64, 3},
      {"nothing left", {}, 0, 0, 0},
      {"packet ends after two nibbles", {0x00}, 0, 0, 2},
      {"packet ends after three nibbles", {0xA0, 0x01}, 1, 1, 3},
      {"packet ends after one nibble", {0xA1}, 1, 1, 1},
  };
  for (const CodeCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    std::unique_ptr<uint8_t[]> data(new uint8_t[c.bytes.size() + 1]);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!c.bytes.empty()) memcpy(data.get(), c.bytes.data(), c.bytes.size());
    subdec::ByteReader view = subdec::MakeReader(data.get(), static_cast<uint32_t>(c.bytes.size()));
    uint32_t nibble = c.startNibble;
    EXPECT_EQ(subdec::idxsub::SvrFillColorGetByte(&view, 0, &nibble), c.value);
    // The position moves by the nibbles really read, so {0xA0, 0x01} from nibble 1 reads 0, 0, 1
    // and moves 3, not 4.
    EXPECT_EQ(nibble - c.startNibble, c.consumed);
    ExpectLines({});
  }
}

// Two zero nibbles and a non-zero third give a four-nibble value from 0x10 to 0xFF, which a
// shorter form already covers. The four bytes are the corners of that range.
TEST(IdxsubCodes, TwoZeroNibblesThenNonZeroAreMalformed) {
  for (const uint8_t second : {uint8_t{0x10}, uint8_t{0x1F}, uint8_t{0xF0}, uint8_t{0xFF}}) {
    rec::Reset();
    const uint8_t bytes[2] = {0x00, second};
    subdec::ByteReader view = subdec::MakeReader(bytes, 2);
    uint32_t nibble = 0;
    EXPECT_EQ(subdec::idxsub::SvrFillColorGetByte(&view, 0, &nibble), -1) << int(second);
    ExpectLines({Dbg("SvrFillColorGetByte", "4 bits dec picdata failed!", -1)});
  }
}

// Every four-nibble window at both nibble parities, read once with bytes to
// spare after it (the whole window is in the packet) and once from a packet
// that ends with the code's last byte (nibble by nibble), against the code
// rules written out here.
TEST(IdxsubCodes, EveryWindowReadsAsTheCodeRulesSay) {
  rec::Reset();
  uint32_t malformed = 0;
  for (uint32_t odd = 0; odd < 2; ++odd) {
    for (uint32_t window = 0; window < 0x10000; ++window) {
      const uint32_t n[4] = {window >> 12, (window >> 8) & 15, (window >> 4) & 15, window & 15};
      uint32_t value = 0;
      uint32_t count = 0;
      while (count < 4) {
        value = (value << 4) | n[count];
        ++count;
        // Stops at the first length whose value is large enough. Window 0x1C00 goes on after 1,
        // stops at 0x1C and gives 28, a run of 7 in colour 0.
        if ((count == 1 && value >= 0x4) || (count == 2 && value >= 0x10) ||
            (count == 3 && value >= 0x40)) {
          break;
        }
      }
      const bool bad = count == 4 && value >= 0x10 && value < 0x100;
      // Each bad window is read at two packet lengths and logs once per read. There are 240 such
      // windows, 0x0010 to 0x00FF, at two parities, so the total comes to 960.
      malformed += bad ? 2 : 0;
      const int32_t expected = bad ? -1 : static_cast<int32_t>(value);
      uint8_t bytes[5] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
      if (odd == 0) {
        bytes[0] = static_cast<uint8_t>(window >> 8);
        bytes[1] = static_cast<uint8_t>(window);
      } else {
        // The leading A must be skipped: a reader starting one nibble early would take it as a
        // complete code of value 10.
        bytes[0] = static_cast<uint8_t>(0xA0 | (window >> 12));
        bytes[1] = static_cast<uint8_t>(window >> 4);
        bytes[2] = static_cast<uint8_t>(((window & 15) << 4) | 0x5);
      }
      // Index of the byte holding the code's last nibble. An odd start with four nibbles gives (1
      // + 4 - 1) / 2 = 2, so the short packet is 3 bytes long.
      const uint32_t lastByte = (odd + count - 1) / 2;
      for (uint32_t len : {5u, lastByte + 1}) {
        std::unique_ptr<uint8_t[]> data(new uint8_t[len]);
        memcpy(data.get(), bytes, len);
        subdec::ByteReader view = subdec::MakeReader(data.get(), len);
        uint32_t nibble = odd;
        // ASSERT ends the test at the first mismatch, which keeps one broken rule from printing
        // thousands of failures.
        ASSERT_EQ(subdec::idxsub::SvrFillColorGetByte(&view, 0, &nibble), expected)
            << std::hex << window << " odd " << odd << " len " << len;
        ASSERT_EQ(nibble - odd, count) << std::hex << window << " odd " << odd << " len " << len;
      }
    }
  }
  // The total and the count by text must both match, so a valid window that logs anything fails
  // here too.
  EXPECT_EQ(rec::Lines().size(), malformed);
  EXPECT_EQ(
      static_cast<uint32_t>(rec::CountText("4 bits dec picdata failed!", "SvrFillColorGetByte")),
      malformed);
}

TEST(IdxsubCodes, FieldStartCountsFromThePacketStart) {
  // The 0xFF bytes would read as 15 if the field offset were ignored.
  const uint8_t bytes[3] = {0xFF, 0xFF, 0x04};
  subdec::ByteReader view = subdec::MakeReader(bytes, 3);
  uint32_t nibble = 0;
  EXPECT_EQ(subdec::idxsub::SvrFillColorGetByte(&view, 2, &nibble), 4);  // 0 4 then the end
  EXPECT_EQ(nibble, 2u);
  nibble = 0;
  EXPECT_EQ(subdec::idxsub::SvrFillColorGetByte(&view, 3, &nibble), 0);  // start past the end
  EXPECT_EQ(nibble, 0u);
}

using FieldTest = IdxsubTest;

struct PictureCase {
  const char *what;
  uint16_t width, height;
  std::initializer_list<uint8_t> top, bottom;
  std::vector<std::string> rows;
};

TEST_F(FieldTest, FieldsInterlaceAndRunsStopAtTheLineEnd) {
  const PictureCase cases[] = {
      {"the 4 x 2 example", 4, 2, {0x4F}, {0x00, 0x01}, {"0333", "1111"}},
      {"run of 7 cut to the width", 4, 3, {0x1C, 0xF4}, {0x00, 0x01}, {"0000", "1111", "3330"}},
      {"a line ending mid-byte skips the rest of it",
       3,
       3,
       {0xF7, 0x1D},
       {0x00, 0x02},
       {"333", "222", "111"}},
      {"long form of a run of 2", 4, 1, {0x00, 0x09, 0x00, 0x03}, {}, {"1133"}},
      {"one line: the second field is not read", 4, 1, {0x00, 0x03}, {0x00, 0x10}, {"3333"}},
      {"four-nibble run",
       300,
       1,
       {0x01, 0x03, 0x00, 0x00},
       {},
       {std::string(64, '3') + std::string(236, '0')}},
  };
  for (const PictureCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    ASSERT_EQ(Decode(AreaPacket(c.width, c.height, c.top, c.bottom)), 0);
    EXPECT_EQ(Rows(), c.rows);
    // This also proves the one-line case, whose second field is a malformed code that would be
    // logged if it were read.
    EXPECT_EQ(rec::CountText("4 bits dec picdata failed!"), 0) << rec::Dump();
  }
}

// The code -1 on the SvrFillColor line means no background colour was known yet. The bottom field
// is well formed but is not drawn, so its line stays 0 as well.
TEST_F(FieldTest, MalformedCodeStopsBothFieldsButTheCallSucceeds) {
  ASSERT_EQ(Decode(AreaPacket(4, 2, {0x00, 0x10}, {0x00, 0x01})), 0);
  ExpectLines(
      {Dbg("SvrFillColorGetByte", "4 bits dec picdata failed!", -1), Dbg("SvrFillColor", "", -1)});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0000", "0000"}));
}

TEST_F(FieldTest, MalformedCodeReportsTheBackgroundFoundSoFar) {
  ASSERT_EQ(Decode(AreaPacket(4, 3, {0x00, 0x02, 0x00, 0x10}, {0x00, 0x01})), 0);
  ExpectLines(
      {Dbg("SvrFillColorGetByte", "4 bits dec picdata failed!", -1), Dbg("SvrFillColor", "", 2)});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2222", "0000", "0000"}));
}

// Field data cut by the packet end: the rest of the field is colour 0.
TEST_F(FieldTest, PacketEndingInsideAFieldFillsTheRestWithZero) {
  SpuBuilder b;
  uint16_t bottom = b.Data({0x00, 0x01, 0x00, 0x02});
  const uint16_t ctrl = b.Here();
  // The offset is needed before the sequence is written: 4 bytes of date and next offset, 3
  // palette, 3 alpha, 7 coordinates, 5 offsets and 1 end make 23. Adding a command means changing
  // this number, and the ASSERT below catches a mismatch.
  const uint16_t top = ctrl + 23;  // right after the control sequence below
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, 3, 0, 4);
  b.Offsets(top, bottom).End();
  ASSERT_EQ(b.Here(), top);
  b.Data({0xF5});
  ASSERT_EQ(Decode(b.Build()), 0);
  ExpectLines({});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"3331", "1111", "0000", "2222"}));
}

TEST_F(FieldTest, FieldOffsetsPastTheEndGiveAllZero) {
  SpuBuilder b;
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, 3, 0, 2);
  b.Offsets(0xfff0, 0xffff).End();
  ASSERT_EQ(Decode(b.Build()), 0);
  ExpectLines({});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0000", "0000"}));
}

struct SizeCase {
  const char *what;
  uint16_t x1, x2, y1, y2;
};

// Width is x2 - x1 + 1 but height is y2 - y1, so equal y values are already empty while x must be
// inverted: 4 - 5 + 1 = 0.
TEST_F(FieldTest, EmptyOrInvertedAreasAreWrongSizes) {
  const SizeCase cases[] = {
      {"top equals bottom", 0, 3, 5, 5},
      {"bottom above top", 0, 3, 5, 4},
      {"right one left of left", 5, 4, 0, 2},
      {"right far left of left", 4095, 0, 0, 2},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    SpuBuilder b;
    b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(c.x1, c.x2, c.y1, c.y2);
    b.End();
    EXPECT_EQ(Decode(b.Build()), -1);
    ExpectLines({Dbg("IdxInitSubInfo", "SUB PICS WRONG SIZE", -1), Dbg("IdxsubDecode", "", -1)});
    // The size is refused before the record is written, which also leaves the pattern in place for
    // the next case.
    ExpectUntouched();
  }
}

TEST_F(FieldTest, LargestAreaDecodes) {
  SpuBuilder b;
  // 4095 is the largest 12-bit coordinate. Since only the width adds 1, the area is 4096 by 4095.
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, 4095, 0, 4095);
  b.Offsets(0xffff, 0xffff).End();
  ASSERT_EQ(Decode(b.Build()), 0) << rec::Dump();
  EXPECT_EQ(info_.s32Width, 4096);
  EXPECT_EQ(info_.s32Height, 4095);
  EXPECT_EQ(info_.u32PicSize, 4096u * 4095u);
}

TEST_F(FieldTest, FailedAllocationLeavesOnlyANullPicture) {
  rec::FailAllocAt(1);
  EXPECT_EQ(Decode(AreaPacket(4, 2, {0x4F}, {0x00, 0x01})), -1);
  ExpectLines({Dbg("IdxInitSubInfo", "pu8PicData malloc failed", -1), Dbg("IdxsubDecode", "", -1)});
  EXPECT_EQ(info_.pu8PicData, nullptr);
  // The whole record is compared with the old one except for the picture pointer, so any other
  // field written before the allocation fails the test.
  IdxSubInfo expected = before_;
  expected.pu8PicData = nullptr;
  EXPECT_EQ(memcmp(&info_, &expected, sizeof info_), 0);
}

// Runs are written by the library after its own bounds check; a run that
// would not fit is refused with the line a failing memset_s gives, and
// nothing is written.
TEST(IdxsubFill, RunThatDoesNotFitIsRefusedLikeAFailedMemset) {
  rec::Reset();
  uint8_t pic[6] = {9, 9, 9, 9, 9, 9};
  // The run of 4 is one more than the 3 bytes of room from pic + 2.
  EXPECT_FALSE(subdec::idxsub::IdxFillRun(pic + 2, 3, 2, 4, "SvrFillColor"));
  std::vector<rec::LogLine> lines = rec::Lines();
  ASSERT_EQ(lines.size(), 1u) << rec::Dump();
  EXPECT_FALSE(lines[0].dbg);
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].name, "SvrFillColor");
  EXPECT_EQ(lines[0].text,
            "[SvrFillColor:" + std::to_string(lines[0].line) + "] memset_s failed\n");
  EXPECT_EQ(memcmp(pic, "\11\11\11\11\11\11", 6), 0);
  EXPECT_FALSE(subdec::idxsub::IdxFillRun(nullptr, 3, 2, 1, "SvrFillColor"));
  EXPECT_EQ(rec::Lines().size(), 2u);

  rec::Reset();
  // A run that exactly fills the room is accepted; the 9s on both sides show that it stays in its
  // place.
  EXPECT_TRUE(subdec::idxsub::IdxFillRun(pic + 2, 3, 2, 3, "SvrFillColor"));
  ExpectLines({});
  EXPECT_EQ(memcmp(pic, "\11\11\2\2\2\11", 6), 0);
  EXPECT_EQ(rec::CallCount("memset_s"), 0) << "no host call per run";
}

TEST(IdxsubFill, RunPastThePictureEndStopsDecoding) {
  rec::Reset();
  IdxCtrlInfo ctrl = {};
  ctrl.s16Width = 4;
  ctrl.s16Height = 2;
  ctrl.u32Size = 4;  // one line short of the area
  ctrl.u32TopOffset = 0;
  ctrl.u32BottomOffset = 2;
  const uint8_t bytes[4] = {0x00, 0x01, 0x00, 0x02};
  std::unique_ptr<uint8_t[]> pic(new uint8_t[4]());
  // Left unset on purpose of the check below: SvrFillColor has to clear the four flags itself
  // before marking colours.
  uint8_t occurs[4];
  subdec::ByteReader unit = subdec::MakeReader(bytes, 4);
  subdec::WorkMeter meter;
  subdec::MeterStart(&meter);
  EXPECT_EQ(subdec::idxsub::SvrFillColor(ctrl, &unit, pic.get(), occurs, &meter), 1);
  ExpectLines({Dbg("SvrFillColor", "pixdata's lenth is outrange!", 1)});
  EXPECT_EQ(meter.u64PixelsWritten, 4u) << "the first field's line; the second drew nothing";
  EXPECT_EQ(meter.u64BytesRead, 4u + 2u) << "each field from its offset to the end";
  EXPECT_EQ(memcmp(pic.get(), "\1\1\1\1", 4), 0);
  const uint8_t wantOccurs[4] = {0, 1, 1, 0};  // the stopped run's code was read
  EXPECT_EQ(memcmp(occurs, wantOccurs, 4), 0);
}

TEST(IdxsubFill, NullPacketDecodesNothing) {
  rec::Reset();
  IdxCtrlInfo ctrl = {};
  ctrl.s16Width = 2;
  ctrl.s16Height = 1;
  ctrl.u32Size = 2;
  uint8_t pic[2] = {0, 0};
  // Preset to 1 so that the loop at the end shows the flags are cleared even when decoding is
  // refused.
  uint8_t occurs[4] = {1, 1, 1, 1};
  // The length of 10 makes the null pointer, not an empty packet, the reason for refusal.
  subdec::ByteReader none = subdec::MakeReader(nullptr, 10);
  subdec::WorkMeter meter;
  subdec::MeterStart(&meter);
  EXPECT_EQ(subdec::idxsub::SvrFillColor(ctrl, &none, pic, occurs, &meter), -1);
  EXPECT_EQ(meter.u64PixelsWritten, 0u);
  ExpectLines({Dbg("SvrFillColor", "null ptr!", -1)});
  for (uint8_t o : occurs) EXPECT_EQ(o, 0);
}

}  // namespace
}  // namespace idxtest
