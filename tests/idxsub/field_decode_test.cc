// SPDX-License-Identifier: BSD-2-Clause
// The shared run-length loop against a plain reference written from the code
// rules: nibble by nibble, a bounds check before each nibble, one pixel at a
// time. Random fields of every length up to a few dozen bytes, so that codes
// meet the packet end at every offset and both nibble parities.
#include "idxsub/field_decode.h"

#include <random>

#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using subdec::idxsub::IdxFieldJob;
using subdec::idxsub::IdxFieldResult;
using subdec::idxsub::IdxFieldStop;
using subdec::idxsub::IdxSpan;

struct Reference {
  std::vector<uint8_t> pic;
  IdxFieldStop stop = IdxFieldStop::kDone;
  uint32_t occurs = 0;
  int32_t background = -1;
  bool ranOut = false;  // a code wanted a nibble past the data
};

// One field into a zeroed picture of width x lines (the field's own lines).
Reference Decode(const std::vector<uint8_t> &data, uint32_t start, uint32_t width, uint32_t lines) {
  Reference r;
  r.pic.assign(size_t(width) * lines, 0);
  uint32_t nibble = 0;
  auto next = [&](uint32_t *v) {
    const size_t byte = start + nibble / 2;
    if (byte >= data.size()) {
      r.ranOut = true;
      return false;
    }
    *v = (nibble & 1) ? data[byte] & 15 : data[byte] >> 4;
    ++nibble;
    return true;
  };
  for (uint32_t line = 0; line < lines; ++line) {
    uint32_t column = 0;
    while (column < width) {
      uint32_t value = 0, count = 0, n = 0;
      while (count < 4 && next(&n)) {
        value = value << 4 | n;
        ++count;
        if ((count == 1 && value >= 4) || (count == 2 && value >= 16) ||
            (count == 3 && value >= 64))
          break;
      }
      if (count == 4 && value >= 16 && value < 256) {
        r.stop = IdxFieldStop::kBadCode;
        return r;
      }
      const uint32_t code = value & 3;
      r.occurs |= 1u << code;
      uint32_t run = value >> 2;
      if (run == 0) {
        if (r.background < 0) r.background = int32_t(code);
        run = width;
      }
      for (uint32_t i = 0; i < run && column < width; ++i)
        r.pic[size_t(line) * width + column++] = uint8_t(code);
    }
    nibble += nibble & 1;
  }
  return r;
}

TEST(IdxsubFieldLoop, AgreesWithThePlainReferenceOnRandomFields) {
  std::mt19937 engine(1234);
  auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    const uint32_t len = rng() % 48;
    std::vector<uint8_t> data(len);
    // Small nibbles are common in real fields: bias towards long codes.
    for (uint8_t &b : data) b = uint8_t(rng() % 3 == 0 ? rng() : rng() & 0x13);
    const uint32_t start = len == 0 ? 0 : rng() % (len + 2);
    const uint32_t width = 1 + rng() % 40;
    const uint32_t lines = 1 + rng() % 6;
    const Reference want = Decode(data, start, width, lines);

    // The field as line 0, 2, 4... of a picture of 2 * lines lines.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[len == 0 ? 1 : len]);
    if (len != 0) memcpy(copy.get(), data.data(), len);
    std::vector<uint8_t> pic(size_t(width) * lines * 2, 0);
    IdxFieldJob job;
    job.u32Start = start;
    job.u32Field = 0;
    job.u32Width = width;
    job.u32Lines = lines;
    job.pu8Pic = pic.data();
    job.uSize = pic.size();
    job.pszStep = "test";
    rec::Reset();
    const IdxFieldResult got = subdec::idxsub::IdxDecodeField(IdxSpan{copy.get(), len}, job);
    ASSERT_EQ(int(got.eStop), int(want.stop)) << round;
    ASSERT_EQ(got.u32Occurs, want.occurs) << round;
    ASSERT_EQ(got.s32Background, want.background) << round;
    ASSERT_EQ(got.bRanOut, want.ranOut) << round;
    for (uint32_t line = 0; line < lines; ++line) {
      ASSERT_EQ(memcmp(&pic[size_t(2 * line) * width], &want.pic[size_t(line) * width], width), 0)
          << round << " line " << line;
      for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(pic[size_t(2 * line + 1) * width + x], 0);
    }
    ASSERT_EQ(rec::Lines().size(), 0u);
    ++checked;
  }
  EXPECT_EQ(checked, 3000);
}

}  // namespace
}  // namespace idxtest
