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

}  // namespace
}  // namespace idxtest
