// SPDX-License-Identifier: BSD-2-Clause
// The disc-picture decoder's canvas (IdxsubDecoderSetCanvas and the default
// it falls back on) and its damage flag: each kind of broken unit keeps what
// came before the fault and says so.
#include <string>

#include "subdec/idxsub_decoder.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

class DecoderCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::Reset();
    ASSERT_EQ(IdxsubDecoderCreate(&dec_), 0);
  }
  void TearDown() override { IdxsubDecoderDelete(dec_); }

  int32_t Decode(const std::vector<uint8_t> &bytes) {
    copy_.assign(bytes.begin(), bytes.end());
    IdxsubUnit unit;
    memset(&unit, 0, sizeof unit);
    unit.pu8Data = copy_.data();
    unit.u32Len = static_cast<uint32_t>(copy_.size());
    memset(&pic_, 0xA5, sizeof pic_);
    return IdxsubDecoderDecode(dec_, &unit, &pic_);
  }
  std::string Canvas() const {
    return std::to_string(pic_.u16CanvasWidth) + "x" + std::to_string(pic_.u16CanvasHeight);
  }

  IdxsubDecoder *dec_ = nullptr;
  IdxsubPicture pic_;
  std::vector<uint8_t> copy_;
};

// A 4 x 3 picture with its top left corner at (x, y).
std::vector<uint8_t> At(uint16_t x, uint16_t y) {
  SpuBuilder b;
  const uint16_t top = b.Data({0x4F, 0x00, 0x02});
  const uint16_t bottom = b.Data({0x00, 0x01});
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(x, x + 3, y, y + 2);
  b.Offsets(top, bottom).End();
  return b.Build();
}

TEST_F(DecoderCanvas, DefaultIsTheSmallestStandardDisplayThatHoldsTheArea) {
  struct Case {
    uint16_t x, y;
    const char *canvas;
  };
  const Case cases[] = {
      {0, 0, "720x576"},      {716, 573, "720x576"},     {717, 0, "1280x720"},
      {0, 574, "1280x720"},   {1276, 717, "1280x720"},   {1277, 0, "1920x1080"},
      {0, 718, "1920x1080"},  {1916, 1077, "1920x1080"}, {1917, 0, "1921x1080"},
      {0, 1078, "1920x1081"}, {4092, 4093, "4096x4096"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_EQ(Decode(At(c.x, c.y)), SUBDEC_RESULT_OUTPUT) << rec::Dump();
    EXPECT_EQ(Canvas(), c.canvas);
  }
}

TEST_F(DecoderCanvas, TheCallersCanvasHoldsAsGivenAndSurvivesReset) {
  ASSERT_EQ(IdxsubDecoderSetCanvas(dec_, 720, 480), 0);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "720x480");
  // An area reaching past the given canvas does not change it.
  ASSERT_EQ(Decode(At(0, 500)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "720x480");
  ASSERT_EQ(IdxsubDecoderReset(dec_), 0);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "720x480");
  ASSERT_EQ(IdxsubDecoderSetCanvas(dec_, 1920, 1080), 0);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "1920x1080");
  // 0 x 0: unknown again, the default comes back.
  ASSERT_EQ(IdxsubDecoderSetCanvas(dec_, 0, 0), 0);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "720x576");
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST_F(DecoderCanvas, RefusedCanvasesLeaveTheHandleAsItWas) {
  ASSERT_EQ(IdxsubDecoderSetCanvas(dec_, 720, 480), 0);
  const uint32_t refused[][2] = {{0, 480}, {720, 0}, {4097, 480}, {720, 4097}, {0xFFFFFFFFu, 1}};
  for (const auto &size : refused) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    rec::Reset();
    EXPECT_EQ(IdxsubDecoderSetCanvas(dec_, size[0], size[1]), SUBDEC_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(rec::CountText("refused: handle given, canvas " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1])),
              1)
        << rec::Dump();
  }
  EXPECT_EQ(IdxsubDecoderSetCanvas(nullptr, 720, 480), SUBDEC_RESULT_BAD_ARGUMENT);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "720x480");
  ASSERT_EQ(IdxsubDecoderSetCanvas(dec_, IDXSUB_CANVAS_SIDE_MAX, IDXSUB_CANVAS_SIDE_MAX), 0);
  ASSERT_EQ(Decode(At(10, 10)), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(Canvas(), "4096x4096");
}

// Each damage kind of a unit, on a 4-pixel-wide picture: the rows shown (the
// top field draws lines 0, 2, the bottom one lines 1, 3), the flag and the
// line that names the fault.
struct DamageCase {
  const char *name;
  std::vector<uint8_t> unit;
  std::vector<std::string> rows;
  uint32_t damaged;
  const char *log;  // part of the one line logged; nullptr: none
};

// Top field "0333" / "2222", bottom "1111", then what @p tail writes after
// the first sequence's commands.
template <typename Tail>
std::vector<uint8_t> Unit(Tail tail) {
  SpuBuilder b;
  const uint16_t top = b.Data({0x4F, 0x00, 0x02});
  const uint16_t bottom = b.Data({0x00, 0x01});
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  b.Offsets(top, bottom);
  tail(&b);
  return b.Build();
}

// A unit of one sequence whose fields hold @p top and @p bottom (placed in
// that order before the sequence, unless @p topLast puts the top field
// after it, as the unit's last bytes), for a picture @p lines lines high.
std::vector<uint8_t> Fields(std::initializer_list<uint8_t> top,
                            std::initializer_list<uint8_t> bottom, uint16_t lines = 3,
                            bool topLast = false) {
  SpuBuilder b;
  const uint16_t topAt = topLast ? 0 : b.Data(top);
  const uint16_t bottomAt = b.Data(bottom);
  // The sequence is 4 + 1 + 3 + 3 + 7 + 5 + 1 bytes long.
  const uint16_t lastAt = static_cast<uint16_t>(b.Here() + 24);
  b.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, lines - 1);
  b.Offsets(topLast ? lastAt : topAt, bottomAt).End();
  if (topLast) b.Data(top);
  return b.Build();
}

std::vector<DamageCase> DamageCases() {
  const std::vector<std::string> sound = {"0333", "1111", "2222"};
  auto end = [](SpuBuilder *b) { b->End(); };
  SpuBuilder noOffsets;
  noOffsets.Data({0x4F, 0x00, 0x02, 0x00, 0x01});
  noOffsets.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2).End();
  SpuBuilder offsetOutside;
  offsetOutside.Data({0x4F, 0x00, 0x02});
  const uint16_t bottom = offsetOutside.Data({0x00, 0x01});
  offsetOutside.Sequence(0).Start().Palette(0x32, 0x10).Alpha(0xFF, 0xF0).Coords(0, 3, 0, 2);
  offsetOutside.Offsets(200, bottom).End();
  return {
      {"sound", Unit(end), sound, 0, nullptr},
      {"a chain that points back ends the walk", Unit([](SpuBuilder *b) {
         b->End();
         b->SequenceWithNext(10, 4).Stop().End();
       }),
       sound, 0, "points back to 4"},
      {"a colour change command is skipped", Unit([](SpuBuilder *b) {
         b->Bytes({0x07, 0x00, 0x02});
       }),
       sound, 0, "unknown command 0x07"},
      {"an unknown command", Unit([](SpuBuilder *b) {
         b->Bytes({0x09, 0xFF});
       }),
       sound, 1, "unknown command 0x09"},
      {"a sequence past the unit", Unit([](SpuBuilder *b) {
         b->End();
         b->SequenceWithNext(10, 0xFFF0).Stop().End();
       }),
       sound, 1, "control sequence at 65520 lies outside the unit"},
      {"a command past the unit", Unit([](SpuBuilder *b) {
         b->End();
         b->Sequence(10).Bytes({0x03, 0x32});
       }),
       sound, 1, "command 0x03 at 37 runs past the unit"},
      {"a sequence without its end", Unit([](SpuBuilder *b) {
         b->End();
         b->Sequence(10).Stop();
       }),
       sound, 1, "control sequence at 33 has no end before the unit's"},
      {"no field offsets", noOffsets.Build(), {"0000", "0000", "0000"}, 1, "no field offsets"},
      {"a field offset outside the unit",
       offsetOutside.Build(),
       {"0000", "1111", "0000"},
       1,
       "field 0 offset 200 outside the unit"},
      // Its second line would be read from the sequence's date and next offset.
      {"the bottom field runs on into the control sequences",
       Fields({0x4F, 0x00, 0x02}, {0x00, 0x01}, 4),
       {"0333", "1111", "2222", "0000"},
       1,
       "field 1: its data ends at byte 9 before its last line"},
      // Its second line would be the bottom field's data.
      {"the top field runs on into the bottom field",
       Fields({0x4F}, {0x00, 0x01}),
       {"0333", "1111", "0000"},
       1,
       "field 0: its data ends at byte 5 before its last line"},
      {"the top field runs out of the unit",
       Fields({0x4F}, {0x00, 0x01}, 3, true),
       {"0333", "1111", "0000"},
       1,
       "field 0: its data ends at byte 31 before its last line"},
      {"a malformed code",
       Fields({0x4F, 0x00, 0x10, 0x00}, {0x00, 0x01}),
       {"0333", "1111", "0000"},
       1,
       "field 0: malformed code in line 1"},
  };
}

class DecoderDamage : public DecoderCanvas {
 protected:
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < pic_.s32Height; ++y) {
      std::string row;
      for (int32_t x = 0; x < pic_.s32Width; ++x)
        row += static_cast<char>('0' + pic_.pu8Pixels[y * pic_.s32Width + x]);
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(DecoderDamage, EachKindIsFlaggedAndKeepsWhatCameBefore) {
  for (const DamageCase &c : DamageCases()) {
    SCOPED_TRACE(c.name);
    rec::Reset();
    ASSERT_EQ(Decode(c.unit), SUBDEC_RESULT_OUTPUT) << rec::Dump();
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(pic_.bDamaged, c.damaged) << rec::Dump();
    if (c.log == nullptr) {
      EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
    } else {
      ASSERT_EQ(rec::Lines().size(), 1u) << rec::Dump();
      EXPECT_NE(rec::Lines()[0].text.find(c.log), std::string::npos) << rec::Dump();
    }
    // The flag is the unit's own: a sound unit after it is not damaged.
    ASSERT_EQ(Decode(Unit([](SpuBuilder *b) { b->End(); })), SUBDEC_RESULT_OUTPUT);
    EXPECT_EQ(pic_.bDamaged, 0u);
  }
}

}  // namespace
}  // namespace idxtest
