// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the IDX/SUB tests: a sub-picture packet builder, a fixture
// that decodes into a pattern-filled record, and log-line matching.
#ifndef SUBDEC_TESTS_IDXSUB_FIXTURE_H
#define SUBDEC_TESTS_IDXSUB_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "subdec/idxsub.h"
#include "tests/support/recording_host.h"

namespace idxtest {

// Builds a packet: 4 header bytes, pixel data, then control sequences. By
// default each sequence's next offset names the following sequence and the
// last names itself, as DVD authoring tools write them.
class SpuBuilder {
 public:
  SpuBuilder() : bytes_(4, 0) {}

  // Appends field data; returns its packet offset.
  uint16_t Data(std::initializer_list<uint8_t> data) {
    uint16_t at = Here();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
  }
  // Starts a control sequence (the first one sets the control offset).
  SpuBuilder &Sequence(uint16_t date) { return SequenceWithNext(date, -1); }
  SpuBuilder &SequenceWithNext(uint16_t date, int next) {
    if (sequences_.empty() && ctrlOffset_ < 0) ctrlOffset_ = Here();
    sequences_.push_back({Here(), next});
    Put16(date);
    Put16(0);
    return *this;
  }
  SpuBuilder &Bytes(std::initializer_list<uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  SpuBuilder &Start() { return Bytes({0x01}); }
  SpuBuilder &Stop() { return Bytes({0x02}); }
  SpuBuilder &Palette(uint8_t b1, uint8_t b2) { return Bytes({0x03, b1, b2}); }
  SpuBuilder &Alpha(uint8_t b1, uint8_t b2) { return Bytes({0x04, b1, b2}); }
  SpuBuilder &Coords(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    Bytes({0x05});
    Put12Pair(x1, x2);
    Put12Pair(y1, y2);
    return *this;
  }
  SpuBuilder &Offsets(uint16_t top, uint16_t bottom) {
    Bytes({0x06});
    Put16(top);
    Put16(bottom);
    return *this;
  }
  SpuBuilder &End() { return Bytes({0xff}); }
  SpuBuilder &CtrlOffset(uint16_t offset) {
    ctrlOffset_ = offset;
    return *this;
  }
  uint16_t Here() const { return static_cast<uint16_t>(bytes_.size()); }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = bytes_;
    for (size_t i = 0; i < sequences_.size(); ++i) {
      int next = sequences_[i].next;
      if (next < 0) {
        next = i + 1 < sequences_.size() ? sequences_[i + 1].at : sequences_[i].at;
      }
      Set16(&out, sequences_[i].at + 2u, static_cast<uint16_t>(next));
    }
    Set16(&out, 0, static_cast<uint16_t>(out.size()));
    Set16(&out, 2, static_cast<uint16_t>(ctrlOffset_ < 0 ? 0 : ctrlOffset_));
    return out;
  }

  static void Set16(std::vector<uint8_t> *bytes, size_t at, uint16_t v) {
    (*bytes)[at] = static_cast<uint8_t>(v >> 8);
    (*bytes)[at + 1] = static_cast<uint8_t>(v);
  }

 private:
  struct Seq {
    uint16_t at;
    int next;
  };
  void Put16(uint16_t v) { Bytes({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
  void Put12Pair(uint16_t a, uint16_t b) {
    Bytes({static_cast<uint8_t>(a >> 4), static_cast<uint8_t>(((a & 0xf) << 4) | (b >> 8)),
           static_cast<uint8_t>(b)});
  }
  std::vector<uint8_t> bytes_;
  std::vector<Seq> sequences_;
  int ctrlOffset_ = -1;
};

// Caller colours with distinct upper 24 bits: entry i = 10+i 20+i 30+i 00.
// Constant, so threads may share it.
inline const uint32_t *Colors() {
  static const uint32_t colors[16] = {0x10203000, 0x11213100, 0x12223200, 0x13233300,
                                      0x14243400, 0x15253500, 0x16263600, 0x17273700,
                                      0x18283800, 0x19293900, 0x1A2A3A00, 0x1B2B3B00,
                                      0x1C2C3C00, 0x1D2D3D00, 0x1E2E3E00, 0x1F2F3F00};
  return colors;
}

struct Line {
  bool dbg;
  int level;
  std::string name;
  std::string text;
  int code;
};

// The recorded lines must be exactly these, in order (source lines only
// checked to be positive).
inline void ExpectLines(const std::vector<Line> &want) {
  std::vector<rec::LogLine> got = rec::Lines();
  ASSERT_EQ(got.size(), want.size()) << rec::Dump();
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].dbg, want[i].dbg) << "line " << i << "\n" << rec::Dump();
    EXPECT_EQ(got[i].level, want[i].level) << "line " << i << "\n" << rec::Dump();
    EXPECT_EQ(got[i].name, want[i].name) << "line " << i << "\n" << rec::Dump();
    EXPECT_EQ(got[i].text, want[i].text) << "line " << i << "\n" << rec::Dump();
    EXPECT_EQ(got[i].code, want[i].code) << "line " << i << "\n" << rec::Dump();
    EXPECT_GT(got[i].line, 0);
  }
}

inline Line Dbg(const char *name, const char *text, int code) {
  return {true, 2, name, text, code};
}
inline Line Log(int level, const char *name, const char *text) {
  return {false, level, name, text, 0};
}
inline Line BrokenCtrl() {
  return Log(3, "IdxsubDecode", "WARNING! broken control data! dismissed ctrloffset!");
}

// Decodes packets into a record filled with 0xA5, from an exact-size heap
// copy of the bytes so that any overread trips AddressSanitizer.
class IdxsubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::Reset();
    memset(&info_, 0xA5, sizeof info_);
    before_ = info_;
  }
  void TearDown() override {
    if (owned_) free(info_.pu8PicData);
  }

  int32_t Decode(const std::vector<uint8_t> &bytes, uint32_t duration = 0xffffffffu,
                 const uint32_t *colors = Colors()) {
    return DecodeLen(bytes, static_cast<uint32_t>(bytes.size()), duration, colors);
  }
  int32_t DecodeLen(const std::vector<uint8_t> &bytes, uint32_t len, uint32_t duration,
                    const uint32_t *colors) {
    if (owned_) free(info_.pu8PicData);
    owned_ = false;
    copy_.reset(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) memcpy(copy_.get(), bytes.data(), bytes.size());
    IdxPacket packet;
    memset(&packet, 0x5A, sizeof packet);  // words the decoder must not need
    packet.u32Len = len;
    packet.pu8Addr = copy_.get();
    packet.u64Pts = 0x0123456789abcdefull;
    packet.u32Duration = duration;
    int32_t rc = IdxsubDecode(&packet, &info_, colors);
    owned_ = rc == 0;
    return rc;
  }

  // Picture rows as digit strings, e.g. {"0333", "1111"}.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < info_.s32Height; ++y) {
      std::string row;
      for (int32_t x = 0; x < info_.s32Width; ++x) {
        row += static_cast<char>('0' + info_.pu8PicData[y * info_.s32Width + x]);
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The four output colours as they lie in memory, byte by byte.
  std::vector<uint8_t> PaletteBytes() const {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(info_.au32Palette);
    return std::vector<uint8_t>(p, p + 16);
  }

  // The record is byte for byte what it was before the call.
  void ExpectUntouched() const { EXPECT_EQ(memcmp(&info_, &before_, sizeof info_), 0); }

  IdxSubInfo info_;
  IdxSubInfo before_;
  bool owned_ = false;
  std::unique_ptr<uint8_t[]> copy_;
};

// The field data of the 4 x 2 example: line 0 = 0 3 3 3 (runs of 1 and 3),
// line 1 = 1 1 1 1 (a fill code in colour 1, the background).
struct Fields {
  uint16_t top;
  uint16_t bottom;
};
inline Fields AddFields(SpuBuilder *b) {
  Fields f;
  f.top = b->Data({0x4f});
  f.bottom = b->Data({0x00, 0x01});
  return f;
}

// A packet with only a display area of w x h (bottom = top + h) and the given
// field data for both fields at once.
inline std::vector<uint8_t> AreaPacket(uint16_t w, uint16_t h, std::initializer_list<uint8_t> top,
                                       std::initializer_list<uint8_t> bottom) {
  SpuBuilder b;
  uint16_t t = b.Data(top);
  uint16_t u = b.Data(bottom);
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff).Coords(0, w - 1, 0, h);
  b.Offsets(t, u).End();
  return b.Build();
}

}  // namespace idxtest

#endif
