// SPDX-License-Identifier: BSD-2-Clause
// The shared run-length loop against a plain reference written from the code
// rules: nibble by nibble, a bounds check before each nibble, one pixel at a
// time. Random fields of every length up to a few dozen bytes, so that codes
// meet the packet end at every offset and both nibble parities.
#include "idxsub/field_decode.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>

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
  uint32_t lines = 0;   // lines finished
  uint32_t column = 0;  // column reached in the line after them
};

// One field into lines field, field + 2... of a zeroed picture of width x 2 * lines pixels of
// which only the first size bytes may be written: a run that would pass them stops the field.
Reference DecodeInto(const std::vector<uint8_t> &data, uint32_t start, uint32_t width,
                     uint32_t lines, uint32_t field, size_t size) {
  Reference r;
  r.pic.assign(size_t(width) * lines * 2, 0);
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
    const size_t row = size_t(2 * line + field) * width;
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
      if (count == 4 && value >= 16 && value < 256) r.stop = IdxFieldStop::kBadCode;
      const uint32_t code = value & 3;
      uint32_t run = value >> 2;
      if (r.stop == IdxFieldStop::kDone) {
        r.occurs |= 1u << code;
        if (run == 0 && r.background < 0) r.background = int32_t(code);
        if (run == 0) run = width;
        run = std::min(run, width - column);
        if (row + column + run > size) r.stop = IdxFieldStop::kOutRange;
      }
      if (r.stop != IdxFieldStop::kDone) {
        r.lines = line;
        r.column = column;
        return r;
      }
      for (uint32_t i = 0; i < run; ++i) r.pic[row + column++] = uint8_t(code);
    }
    nibble += nibble & 1;
  }
  r.lines = lines;
  return r;
}

// The field as line 0, 2, 4... of a picture of 2 * lines lines, every byte of it checked.
Reference Decode(const std::vector<uint8_t> &data, uint32_t start, uint32_t width, uint32_t lines) {
  Reference r = DecodeInto(data, start, width, lines, 0, size_t(width) * lines * 2);
  std::vector<uint8_t> even(size_t(width) * lines);
  for (uint32_t line = 0; line < lines; ++line)
    memcpy(&even[size_t(line) * width], &r.pic[size_t(2 * line) * width], width);
  r.pic = even;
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

// Nibbles of code streams as encoders write them: mostly short runs, some of every longer form,
// fill-to-end codes, now and then a malformed code.
std::vector<uint8_t> CodeStream(const std::function<uint32_t()> &rng, uint32_t bytes,
                                uint32_t badOneIn) {
  std::vector<uint8_t> nibbles;
  while (nibbles.size() < size_t(bytes) * 2) {
    const uint32_t form = rng() % 16, colour = rng() % 4;
    uint32_t value = 0, count = 0;
    if (form < 6) {
      value = (1 + rng() % 3) << 2 | colour, count = 1;
    } else if (form < 11) {
      value = (4 + rng() % 12) << 2 | colour, count = 2;
    } else if (form < 14) {
      value = (16 + rng() % 48) << 2 | colour, count = 3;
    } else if (form < 15) {
      value = (64 + rng() % 192) << 2 | colour, count = 4;
    } else if (badOneIn != 0 && rng() % badOneIn == 0) {
      value = 0x10 + rng() % 0xf0, count = 4;
    } else {
      value = colour, count = 4;  // to the line's end
    }
    for (uint32_t k = count; k-- > 0;) nibbles.push_back(uint8_t((value >> (4 * k)) & 15));
  }
  std::vector<uint8_t> data(bytes);
  for (uint32_t i = 0; i < bytes; ++i) data[i] = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return data;
}

// The table steps and the plain steps of the loop meet wide lines, both fields, pictures cut
// short of their last line, malformed codes, and data that ends: each case against the plain
// reference, every byte of the picture (the other field's lines stay 0, and so does whatever a
// store spilled past a stop).
TEST(IdxsubFieldLoop, WideLinesAgreeWithThePlainReference) {
  struct Case {
    const char *name;
    uint32_t widthMin, widthMax;  // pixels per line
    uint32_t linesMax;
    uint32_t bytesMax;  // of field data
    uint32_t badOneIn;  // of the malformed-or-fill choices in a code stream; 0: none
    bool codes;         // a code stream, else random bytes biased towards long codes
    bool cut;           // the picture ends part of the way into the field
  };
  const Case cases[] = {
      {"code streams, wide lines", 60, 800, 8, 700, 0, true, false},
      {"code streams around the table step's reach", 60, 140, 6, 300, 0, true, false},
      {"code streams with malformed codes", 60, 500, 6, 400, 6, true, false},
      {"code streams into a picture cut short", 60, 500, 6, 400, 0, true, true},
      {"random bytes, wide lines", 60, 400, 6, 300, 0, false, false},
      {"random bytes into a picture cut short", 60, 400, 6, 300, 0, false, true},
      {"short data for many lines", 100, 300, 12, 40, 0, true, false},
  };
  std::mt19937 engine(99);
  const std::function<uint32_t()> rng = [&engine] { return static_cast<uint32_t>(engine()); };
  for (const Case &c : cases) {
    int stopped = 0, done = 0;
    for (int round = 0; round < 400; ++round) {
      const uint32_t len = rng() % (c.bytesMax + 1);
      std::vector<uint8_t> data(len);
      if (c.codes) {
        data = CodeStream(rng, len, c.badOneIn);
      } else {
        for (uint8_t &b : data) b = uint8_t(rng() % 3 == 0 ? rng() : rng() & 0x13);
      }
      const uint32_t start = len == 0 ? 0 : rng() % (len / 4 + 1);
      const uint32_t width = c.widthMin + rng() % (c.widthMax - c.widthMin + 1);
      const uint32_t lines = 1 + rng() % c.linesMax;
      const uint32_t field = rng() % 2;
      const size_t whole = size_t(width) * lines * 2;
      const size_t size = c.cut ? rng() % (whole + 1) : whole;
      const Reference want = DecodeInto(data, start, width, lines, field, size);

      // Exactly the bytes of the data, so that a read past them is an error under asan.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[len == 0 ? 1 : len]);
      if (len != 0) memcpy(copy.get(), data.data(), len);
      std::vector<uint8_t> pic(whole, 0);
      IdxFieldJob job;
      job.u32Start = start;
      job.u32Field = field;
      job.u32Width = width;
      job.u32Lines = lines;
      job.pu8Pic = pic.data();
      job.uSize = size;
      job.pszStep = "test";
      rec::Reset();
      const IdxFieldResult got = subdec::idxsub::IdxDecodeField(IdxSpan{copy.get(), len}, job);
      const std::string at = std::string(c.name) + ", round " + std::to_string(round);
      ASSERT_EQ(int(got.eStop), int(want.stop)) << at;
      ASSERT_EQ(got.u32Lines, want.lines) << at;
      ASSERT_EQ(got.u32Column, want.column) << at;
      ASSERT_EQ(got.u32Occurs, want.occurs) << at;
      ASSERT_EQ(got.s32Background, want.background) << at;
      ASSERT_EQ(got.bRanOut, want.ranOut) << at;
      for (size_t i = 0; i < whole; ++i) ASSERT_EQ(pic[i], want.pic[i]) << at << " byte " << i;
      ASSERT_EQ(rec::Lines().size(), 0u) << at;
      (got.eStop == IdxFieldStop::kDone ? done : stopped) += 1;
    }
    // Each case meets what it is there for.
    if (c.badOneIn != 0 || c.cut) {
      EXPECT_GT(stopped, 40) << c.name;
    }
    EXPECT_GT(done, 10) << c.name;
  }
}

}  // namespace
}  // namespace idxtest
