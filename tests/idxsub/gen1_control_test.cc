// SPDX-License-Identifier: BSD-2-Clause
// The walk over the control area: commands, their bounds, the walk limit, the
// choice of palette and alpha by span, the defaults, and the stop time.
#include "idxsub/gen1_steps.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using ControlTest = IdxsubTest;

// A command whose arguments run past the packet end fails the call.
struct TruncatedCase {
  const char *what;
  std::initializer_list<uint8_t> tail;
  const char *message;
};

TEST_F(ControlTest, ArgumentsPastThePacketEndFailTheCall) {
  const TruncatedCase cases[] = {
      {"palette", {0x03, 0x32}, "broken ctrl data set palette failed!"},
      {"alpha", {0x04, 0xff}, "ERROR! broken ctrl data IDX_CMD_SET_PALETTE failed!"},
      {"coordinates",
       {0x05, 0x00, 0x00, 0x03, 0x00, 0x00},
       "ERROR! broken ctrl data IDX_CMD_SET_COORDINATES failed!"},
      {"offsets", {0x06, 0x00, 0x04, 0x00}, "ERROR! broken ctrl data SET_OFFSETS failed!"},
      {"palette with no argument", {0x03}, "broken ctrl data set palette failed!"},
  };
  for (const TruncatedCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    SpuBuilder b;
    b.Sequence(0).Coords(0, 3, 0, 2).Bytes(c.tail);
    EXPECT_EQ(Decode(b.Build()), -1);
    ExpectLines({Dbg("IdxProcessCmd", c.message, -1),
                 Dbg("IdxsubDecode", "IdxProcessCmd return ERROR", -1)});
    ExpectUntouched();
  }
}

TEST_F(ControlTest, ArgumentsEndingExactlyAtThePacketEndAreTaken) {
  const std::initializer_list<uint8_t> tails[] = {{0x03, 0x32, 0x10},
                                                  {0x04, 0xff, 0xf0},
                                                  {0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02},
                                                  {0x06, 0x00, 0x04, 0x00, 0x05}};
  for (const auto &tail : tails) {
    rec::Reset();
    SpuBuilder b;
    b.Sequence(0).Coords(0, 3, 0, 2).Bytes(tail);
    EXPECT_EQ(Decode(b.Build()), 0) << rec::Dump();
    EXPECT_EQ(rec::CountText("IdxProcessCmd return ERROR"), 0);
  }
}

TEST_F(ControlTest, UnknownCommandWarnsAndTheWalkGoesOn) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Offsets(f.top, f.bottom);
  b.Bytes({0x07}).Coords(0, 3, 0, 2).End();
  EXPECT_EQ(Decode(b.Build()), 0);
  ExpectLines({Log(3, "IdxProcessCmd", "WARNING! UNKNOWN CMD !!!!! data maybe not exact!")});
  EXPECT_EQ(info_.s32Width, 4);
  EXPECT_EQ(info_.s32Height, 2);
}

// Command bytes are walked up to and including ctrloffset + 100.
TEST_F(ControlTest, WalkStopsPastTheLimit) {
  for (int fillers : {97, 96}) {  // the failing call first, into the untouched record
    SCOPED_TRACE(fillers);
    rec::Reset();
    SpuBuilder b;
    b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff);  // 6 bytes after the header
    for (int i = 6; i < fillers; ++i) b.Bytes({0x00});
    b.Coords(0, 3, 0, 2);  // command byte at ctrloffset + 4 + fillers
    std::vector<uint8_t> bytes = b.Build();
    if (fillers == 96) {
      EXPECT_EQ(Decode(bytes), 0) << rec::Dump();
      EXPECT_EQ(rec::CountText("WARNING! we go too far in parsesub!"), 0);
      EXPECT_EQ(info_.s32Width, 4);
    } else {
      EXPECT_EQ(Decode(bytes), -1);
      ExpectLines({Log(3, "IdxsubDecode", "WARNING! we go too far in parsesub!"),
                   Log(2, "IdxCheckPosType", "ERROR! bSetCoordinates failed!"),
                   Dbg("IdxsubDecode", "", -1)});
      ExpectUntouched();
    }
  }
}

TEST_F(ControlTest, LaterCoordinatesReplaceEarlierOnes) {
  SpuBuilder b;
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, 9, 0, 9).Coords(2, 5, 1, 3).End();
  EXPECT_EQ(Decode(b.Build()), 0);
  EXPECT_EQ(info_.s32Width, 4);
  EXPECT_EQ(info_.s32Height, 2);
}

TEST_F(ControlTest, WideAreaGivesWidthWithAndHeightWithoutPlusOne) {
  SpuBuilder b;
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, 719, 0, 99).End();
  EXPECT_EQ(Decode(b.Build()), 0);
  EXPECT_EQ(info_.s32Width, 720);
  EXPECT_EQ(info_.s32Height, 99);
  EXPECT_EQ(info_.u32PicSize, 720u * 99u);
}

TEST_F(ControlTest, MissingPaletteAndAlphaTakeDefaults) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.SequenceWithNext(0, 0).Coords(0, 3, 0, 2).Offsets(f.top, f.bottom).End();
  EXPECT_EQ(Decode(b.Build()), 0);
  ExpectLines(
      {Log(3, "IdxCheckPosType", "WARNING! SetAlpha failed, we set it 0xff!"),
       Log(3, "IdxCheckPosType", "WARNING! bSetPalette failed, we set it by order(0,1,2,3)!")});
  // Palette 0,1,2,3 from the caller's table; all alphas 0xff except the
  // background (code 1).
  const std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0xff, 0x11, 0x21, 0x31, 0x00,
                                     0x12, 0x22, 0x32, 0xff, 0x13, 0x23, 0x33, 0xff};
  EXPECT_EQ(PaletteBytes(), want);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111"}));
}

// Palette and alpha follow the same rule: the replaced setting that was in
// force longest wins (the later one on a tie); a zero longest span means the
// latest command wins. The setting still in force at the end is not measured.
struct SpanCase {
  const char *what;
  std::vector<std::pair<uint16_t, uint8_t>> commands;  // (sequence date, argument nibble)
  uint8_t want;  // nibble of the chosen setting (0 for the implicit one)
};

TEST_F(ControlTest, PaletteAndAlphaChosenBySpan) {
  const SpanCase cases[] = {
      {"single at date 0", {{0, 5}}, 5},
      {"single at date 30: the implicit setting lasted 30", {{30, 5}}, 0},
      {"dates 0 and 50: the first lasted 50", {{0, 5}, {50, 6}}, 5},
      {"both at date 0: the latest", {{0, 5}, {0, 6}}, 6},
      {"dates 0, 10, 100: the second lasted longest", {{0, 5}, {10, 6}, {100, 7}}, 6},
      {"dates 0, 20, 40: a tie goes to the later", {{0, 5}, {20, 6}, {40, 7}}, 6},
      {"dates 10, 20: the implicit one lasted 10 and ties", {{10, 5}, {20, 6}}, 5},
  };
  for (const SpanCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    SpuBuilder b;
    b.SequenceWithNext(0, 0).Coords(0, 3, 0, 2).End();
    for (const auto &cmd : c.commands) {
      uint8_t n = cmd.second;
      uint8_t both = static_cast<uint8_t>(n << 4 | n);
      b.SequenceWithNext(cmd.first, 0).Palette(both, both).Alpha(both, both).End();
    }
    subdec::idxsub::IdxCtrlInfo ctrl;
    subdec::idxsub::IdxWalkBytes walk;
    std::vector<uint8_t> bytes = b.Build();
    subdec::ByteReader view = subdec::MakeReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(subdec::idxsub::IdxWalkControl(&view, &ctrl, &walk), 0);
    subdec::idxsub::IdxChooseSettings(walk, &ctrl);
    for (int code = 0; code < 4; ++code) {
      EXPECT_EQ(ctrl.au8PalIndex[code], c.want) << "code " << code;
      EXPECT_EQ(ctrl.au8Alpha[code], c.want != 0 ? 0xff : 0) << "code " << code;
    }
    ExpectLines({});
  }
}

TEST_F(ControlTest, NibblesSpreadFromTheSecondByteUp) {
  SpuBuilder b;
  b.Sequence(0).Palette(0xba, 0x98).Alpha(0x0f, 0x0f).Coords(0, 3, 0, 2).End();
  std::vector<uint8_t> bytes = b.Build();
  subdec::idxsub::IdxCtrlInfo ctrl;
  subdec::idxsub::IdxWalkBytes walk;
  subdec::ByteReader view = subdec::MakeReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(subdec::idxsub::IdxWalkControl(&view, &ctrl, &walk), 0);
  subdec::idxsub::IdxChooseSettings(walk, &ctrl);
  EXPECT_EQ(ctrl.au8PalIndex[0], 0x8);
  EXPECT_EQ(ctrl.au8PalIndex[1], 0x9);
  EXPECT_EQ(ctrl.au8PalIndex[2], 0xa);
  EXPECT_EQ(ctrl.au8PalIndex[3], 0xb);
  const uint8_t alpha[4] = {0xff, 0x00, 0xff, 0x00};
  for (int code = 0; code < 4; ++code) EXPECT_EQ(ctrl.au8Alpha[code], alpha[code]) << code;
}

// The stop time is the sequence date times 10; the duration is the smaller
// of it and the caller's.
TEST_F(ControlTest, DurationIsTheSmallerOfStopTimeAndTheCallersDuration) {
  struct Case {
    uint16_t stopDate;
    uint32_t offered;
    uint32_t want;
  } cases[] = {{30, 500, 300}, {60, 500, 500}, {50, 500, 500}, {0, 500, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stopDate);
    rec::Reset();
    SpuBuilder b;
    Fields f = AddFields(&b);
    b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
    b.Offsets(f.top, f.bottom).Start().End();
    b.Sequence(c.stopDate).Stop().End();
    EXPECT_EQ(Decode(b.Build(), c.offered), 0);
    EXPECT_EQ(info_.u32Duration, c.want);
    ExpectLines({});  // the usual two-sequence layout draws no warning
  }
}

TEST_F(ControlTest, NoStopCommandGivesDurationZero) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  EXPECT_EQ(Decode(b.Build(), 500), 0);
  EXPECT_EQ(info_.u32Duration, 0u);
}

// A stop command that is not first in its sequence reads the two bytes four
// and three before it, whatever they are: here the top-field offset of an
// offsets command just before it.
TEST_F(ControlTest, StopTimeReadsFourAndThreeBytesBack) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  b.Sequence(70).Offsets(f.top, f.bottom).Stop().End();
  EXPECT_EQ(Decode(b.Build()), 0);
  EXPECT_EQ(info_.u32Duration, f.top * 10u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111"}));
}

TEST_F(ControlTest, NextOffsetsThatDisagreeDrawOneWarning) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.SequenceWithNext(0, 0x0100).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).End();
  b.SequenceWithNext(10, 0x0200).Stop().End().Bytes({0x00});
  EXPECT_EQ(Decode(b.Build()), 0);
  ExpectLines({BrokenCtrl()});
}

// The end command never fails; it reads the following header only as far as
// the bytes after it go.
TEST_F(ControlTest, EndCommandNearThePacketEndNeverFails) {
  const uint8_t tail[5] = {0x00, 0x05, 0x01, 0x02, 0x02};  // date 5, next 0x0102, stop
  for (int extra = 0; extra <= 5; ++extra) {
    SCOPED_TRACE(extra);
    rec::Reset();
    SpuBuilder b;
    Fields f = AddFields(&b);
    b.SequenceWithNext(0, 0x0102).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
    b.Offsets(f.top, f.bottom).End();
    for (int i = 0; i < extra; ++i) b.Bytes({tail[i]});
    EXPECT_EQ(Decode(b.Build()), 0) << rec::Dump();
    // The next offset is read only when more than four bytes follow.
    EXPECT_EQ(rec::CountText("WARNING! broken control data! dismissed ctrloffset!"),
              extra < 5 ? 1 : 0)
        << rec::Dump();
    EXPECT_EQ(info_.u32Duration, extra == 5 ? 50u : 0u);
    EXPECT_EQ(rec::Lines().size(), extra < 5 ? 1u : 0u) << rec::Dump();
  }
}

}  // namespace
}  // namespace idxtest
