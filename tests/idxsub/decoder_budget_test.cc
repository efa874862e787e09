// SPDX-License-Identifier: BSD-2-Clause
// The work and memory of one IdxsubDecoderDecode on hostile units: whatever a
// unit of up to 64 KB asks for, a call reads each byte at most four times,
// walks each command at most twice, writes at most twice the picture's
// pixels, and the handle never holds more than its header states.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/work_meter.h"
#include "idxsub/decoder_handle.h"
#include "subdec/idxsub_decoder.h"
#include "tests/idxsub/decoder_attacks.h"
#include "tests/support/host_bytes.h"
#include "tests/support/recording_host.h"

namespace {

using idxattack::BudgetCase;
using idxattack::kFieldData;
using idxattack::OneSequence;
using idxattack::OverlappingChain;
using idxattack::Raw;

// The host's bytes held by what a test makes from here on.
class HostBytes {
 public:
  HostBytes() : base_(hostbytes::Live()) { hostbytes::ResetPeak(); }
  uint64_t Now() const { return hostbytes::Live() - base_; }
  uint64_t Peak() const { return hostbytes::Peak() - base_; }

 private:
  uint64_t base_;
};

IdxsubUnit UnitOf(const std::vector<uint8_t> &bytes) {
  IdxsubUnit unit;
  memset(&unit, 0, sizeof unit);
  unit.pu8Data = bytes.data();
  unit.u32Len = static_cast<uint32_t>(bytes.size());
  return unit;
}

// Each case on a new handle (the buffer grows: zeroed by the host, then
// drawn) and again on the same handle (drawn only).
TEST(IdxsubDecoderBudget, HostileUnitsStayWithinTheBudget) {
  for (const BudgetCase &c : idxattack::Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.unit.size(), idxattack::kUnitMax);
    rec::Reset();
    const HostBytes held;
    IdxsubDecoder *dec = nullptr;
    ASSERT_EQ(IdxsubDecoderCreate(&dec), 0);
    const uint64_t bytes = c.unit.size();
    const uint64_t pixels = uint64_t{c.width} * c.height;
    for (int pass = 0; pass < 2; ++pass) {
      const IdxsubUnit unit = UnitOf(c.unit);
      IdxsubPicture pic;
      ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT) << rec::Dump();
      EXPECT_EQ(pic.s32Width, static_cast<int32_t>(c.width));
      EXPECT_EQ(pic.s32Height, static_cast<int32_t>(c.height));
      const subdec::WorkMeter &m = *subdec::idxsub::IdxsubDecoderMeter(dec);
      EXPECT_LE(m.u64BytesRead, 4 * bytes) << "pass " << pass;
      EXPECT_LE(m.u64Segments, 2 * bytes) << "pass " << pass;
      EXPECT_GE(m.u64PixelsWritten, pixels) << "pass " << pass << ": every pixel is drawn";
      EXPECT_LE(m.u64PixelsWritten, (pass == 0 ? 2 : 1) * pixels) << "pass " << pass;
      EXPECT_LE(held.Peak(), uint64_t{IDXSUB_DECODER_MEMORY_MAX});
    }
    IdxsubDecoderDelete(dec);
    EXPECT_EQ(held.Now(), 0u);
  }
}

// An area of more pixels than the cap is refused before anything is asked
// for, and the handle goes on.
TEST(IdxsubDecoderBudget, AnAreaAboveTheCapIsRefused) {
  rec::Reset();
  const HostBytes held;
  IdxsubDecoder *dec = nullptr;
  ASSERT_EQ(IdxsubDecoderCreate(&dec), 0);
  const uint64_t handle = held.Now();
  const struct {
    uint32_t x2, y2;
    int32_t want;
  } areas[] = {{4095, 4095, SUBDEC_RESULT_BAD_DATA},
               {1920, 1079, SUBDEC_RESULT_BAD_DATA},
               {506, 4095, SUBDEC_RESULT_BAD_DATA},
               {1919, 1079, SUBDEC_RESULT_OUTPUT}};
  for (const auto &a : areas) {
    const uint32_t x2 = a.x2, y2 = a.y2;
    const std::vector<uint8_t> bytes = OneSequence([x2, y2](Raw *r) {
      r->Area(0, x2, 0, y2).Offsets(kFieldData, kFieldData + 1).Put({0x01});
    });
    const IdxsubUnit unit = UnitOf(bytes);
    IdxsubPicture pic;
    rec::Reset();
    EXPECT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), a.want) << x2 << "x" << y2;
    if (a.want == SUBDEC_RESULT_BAD_DATA) {
      const std::string line =
          "display area " + std::to_string(x2 + 1) + "x" + std::to_string(y2 + 1) + " is too large";
      EXPECT_EQ(rec::CountText(line, "IdxsubDecoderDecode"), 1) << rec::Dump();
      EXPECT_EQ(held.Now(), handle);
    }
  }
  IdxsubDecoderDelete(dec);
}

// The overlapping chain is cut where a sequence would start inside what the
// walk has read: its commands are walked once, not once per sequence.
TEST(IdxsubDecoderBudget, ASequenceInsideWhatWasWalkedEndsTheChain) {
  rec::Reset();
  const std::vector<uint8_t> bytes = OverlappingChain();
  IdxsubDecoder *dec = nullptr;
  ASSERT_EQ(IdxsubDecoderCreate(&dec), 0);
  const IdxsubUnit unit = UnitOf(bytes);
  IdxsubPicture pic;
  ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT);
  const uint32_t first = (uint32_t{bytes[2]} << 8) | bytes[3];
  const std::string want = "control sequence at " + std::to_string(first) + " points back to " +
                           std::to_string(first + 5);
  EXPECT_EQ(rec::CountText(want, "IdxWalkUnit"), 1) << rec::Dump();
  EXPECT_LE(subdec::idxsub::IdxsubDecoderMeter(dec)->u64Segments, 2 * bytes.size() / 5 + 8);
  IdxsubDecoderDelete(dec);
}

// A buffer that must grow is freed first: a 1024 x 1024 picture, then one at
// the cap, never hold both. A reset gives the buffer back.
TEST(IdxsubDecoderBudget, GrowingFreesFirstAndResetGivesTheBufferBack) {
  rec::Reset();
  const HostBytes held;
  IdxsubDecoder *dec = nullptr;
  ASSERT_EQ(IdxsubDecoderCreate(&dec), 0);
  const uint64_t handle = held.Now();
  EXPECT_GT(handle, 0u);
  EXPECT_LE(handle, uint64_t{IDXSUB_DECODER_MEMORY_MAX - IDXSUB_PIXELS_MAX});
  const std::vector<uint8_t> half = OneSequence(
      [](Raw *r) { r->Area(0, 1023, 0, 1023).Offsets(kFieldData, kFieldData + 1).Put({0x01}); });
  const std::vector<uint8_t> full = OneSequence(
      [](Raw *r) { r->Area(0, 1919, 0, 1079).Offsets(kFieldData, kFieldData + 1).Put({0x01}); });
  IdxsubPicture pic;
  IdxsubUnit unit = UnitOf(half);
  ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(held.Now(), handle + 1024 * 1024);
  unit = UnitOf(full);
  ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(held.Now(), handle + IDXSUB_PIXELS_MAX);
  EXPECT_EQ(held.Peak(), handle + IDXSUB_PIXELS_MAX) << "the old buffer went first";
  unit = UnitOf(half);  // smaller: the buffer is kept, nothing is asked for
  ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(held.Now(), handle + IDXSUB_PIXELS_MAX);
  EXPECT_EQ(IdxsubDecoderReset(dec), 0);
  EXPECT_EQ(held.Now(), handle);
  EXPECT_EQ(subdec::idxsub::IdxsubDecoderMeter(dec)->u64PixelsWritten, 0u);
  ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT) << "usable after reset";
  IdxsubDecoderDelete(dec);
  EXPECT_EQ(held.Now(), 0u);
}

}  // namespace
