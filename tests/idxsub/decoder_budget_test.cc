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
#include "tests/support/host_bytes.h"
#include "tests/support/recording_host.h"

namespace {

// A unit laid out by hand: the header, then what the case appends; Finish
// writes the size word and the control offset.
class Raw {
 public:
  Raw() : bytes_(4, 0) {}
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size()); }
  Raw &Put(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Raw &Put16(uint32_t v) { return Put({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
  Raw &Head(uint32_t date, uint32_t next) { return Put16(date).Put16(next); }
  Raw &Area(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
    return Put({0x05, static_cast<uint8_t>(x1 >> 4),
                static_cast<uint8_t>(((x1 & 15) << 4) | (x2 >> 8)), static_cast<uint8_t>(x2),
                static_cast<uint8_t>(y1 >> 4), static_cast<uint8_t>(((y1 & 15) << 4) | (y2 >> 8)),
                static_cast<uint8_t>(y2)});
  }
  Raw &Offsets(uint32_t top, uint32_t bottom) { return Put({0x06}).Put16(top).Put16(bottom); }
  std::vector<uint8_t> Finish(uint32_t ctrl) {
    bytes_[0] = static_cast<uint8_t>(bytes_.size() >> 8);
    bytes_[1] = static_cast<uint8_t>(bytes_.size());
    bytes_[2] = static_cast<uint8_t>(ctrl >> 8);
    bytes_[3] = static_cast<uint8_t>(ctrl);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The host's bytes held by what a test makes from here on.
class HostBytes {
 public:
  HostBytes() : base_(hostbytes::Live()) { hostbytes::ResetPeak(); }
  uint64_t Now() const { return hostbytes::Live() - base_; }
  uint64_t Peak() const { return hostbytes::Peak() - base_; }

 private:
  uint64_t base_;
};

constexpr uint32_t kUnitMax = 65535;
constexpr uint32_t kFieldData = 4;  // two bytes of field data at 4 and 5

// Field data (each field fills its lines with code 0), then one sequence at
// the control offset whose commands come from `body`.
template <typename Body>
std::vector<uint8_t> OneSequence(Body body) {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t ctrl = r.Here();
  r.Head(0, ctrl);
  body(&r);
  r.Put({0xFF});
  return r.Finish(ctrl);
}

// Sequences overlapping five bytes apart: each header sits inside the
// arguments of a set-offsets command, so every sequence's commands run on
// through all the sequences after it (a walk that follows the chain blindly
// reads the unit once per sequence).
std::vector<uint8_t> OverlappingChain() {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t first = r.Here() + 1;
  const uint32_t blocks = (kUnitMax - 40) / 5;
  for (uint32_t k = 0; k < blocks; ++k) {
    const uint32_t head = first + 5 * k;
    r.Put({0x06}).Head(0, k + 1 < blocks ? head + 5 : head);
  }
  r.Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1).Put({0x01, 0xFF});
  return r.Finish(first);
}

// One short sequence after another, each naming the next.
std::vector<uint8_t> LongChain() {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t first = r.Here();
  r.Head(0, first + 4 + 7 + 5 + 2).Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1);
  r.Put({0x01, 0xFF});
  while (r.Here() + 6 < kUnitMax) {
    const uint32_t here = r.Here();
    r.Head(here & 0xff, r.Here() + 6 + 5 < kUnitMax ? here + 5 : here).Put({0xFF});
  }
  return r.Finish(first);
}

struct BudgetCase {
  const char *name;
  std::vector<uint8_t> unit;
  uint32_t width, height;  // of the picture the unit ends with
};

std::vector<BudgetCase> Cases() {
  std::vector<BudgetCase> cases;
  cases.push_back({"overlapping chain", OverlappingChain(), 720, 576});
  cases.push_back({"long chain", LongChain(), 720, 576});
  cases.push_back({"many commands", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1);
                     while (r->Here() + 2 < kUnitMax) r->Put({0x01});
                   }),
                   720, 576});
  cases.push_back({"many area changes", OneSequence([](Raw *r) {
                     r->Offsets(kFieldData, kFieldData + 1).Put({0x01});
                     for (uint32_t i = 0; r->Here() + 15 < kUnitMax; ++i) {
                       r->Area(i & 7, 719, 0, 575);
                     }
                     r->Area(0, 719, 0, 575);
                   }),
                   720, 576});
  cases.push_back({"area changes between the cap and one pixel", OneSequence([](Raw *r) {
                     r->Offsets(kFieldData, kFieldData + 1).Put({0x01});
                     for (uint32_t i = 0; r->Here() + 22 < kUnitMax; ++i) {
                       r->Area(0, 4095, 0, 4095).Area(0, 0, 0, 0);
                     }
                     r->Area(0, 1919, 0, 1079);
                   }),
                   1920, 1080});
  cases.push_back({"SD area, no pixel data", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   720, 576});
  cases.push_back({"HD area", OneSequence([](Raw *r) {
                     r->Area(0, 1919, 0, 1079).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   1920, 1080});
  cases.push_back({"area at the cap, tall", OneSequence([](Raw *r) {
                     r->Area(0, 505, 0, 4095).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   506, 4096});
  cases.push_back({"repeated field offsets", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Put({0x01});
                     while (r->Here() + 6 < kUnitMax) r->Offsets(kFieldData, kFieldData);
                   }),
                   720, 576});
  return cases;
}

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
  for (const BudgetCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.unit.size(), kUnitMax);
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
