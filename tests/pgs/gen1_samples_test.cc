// SPDX-License-Identifier: BSD-2-Clause
// Real .sup streams: every display set of each file is decoded segment by
// segment, as a player demuxing the file would feed them, and what can be
// checked without a reference picture is checked. Files that are absent are
// skipped.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "player/file.h"
#include "player/mpeg_walk.h"
#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"
#include "tests/support/samples.h"

namespace {

using namespace pgstest;

using player::SupSegment;

// The .sup records of the file; false when it cannot be read or does not parse.
bool ReadSup(const std::string &path, std::vector<SupSegment> *out) {
  Bytes all;
  return player::ReadFile(path, &all) && player::SupSegments(all, out);
}

// Display sets a file is known to deliver (result 2) and to fail (result 1
// at its end segment), from the files' descriptions.
struct Expectation {
  int delivered;
  int failed;
};

const std::map<std::string, Expectation> &Known() {
  static const std::map<std::string, Expectation> known = {
      {"sintel_en_pgs4net.sup", {52, 0}},  // 26 subtitles, each cleared
      {"bdsup2sub_test.sup", {2, 0}},      // one subtitle and its clear
      {"libpgsjs_test.sup", {4, 0}},       // two subtitles, each cleared
      {"subtile_only_one.sup", {2, 0}},    // one subtitle and its clear
      // A lone end segment first (nothing to finish), one two-object display
      // set, then a display set the file cuts off before its end.
      {"subtitleedit_sample_BDSUP_multi_image.sup", {1, 1}},
      // One epoch start has no object: it fails, and the clear after it has
      // no last subtitle to clear, so it fails quietly too.
      {"subtile_sequence_without_ods.sup", {15, 2}},
  };
  return known;
}

// What the stream's own segments say, to check the output against.
struct DisplaySetInfo {
  int64_t pts = 0;
  uint32_t videoW = 0, videoH = 0, objects = 0, state = 0;
  std::map<uint32_t, uint32_t> alpha;  // palette index -> alpha named
  bool hasPalette = false;
};

void CheckFile(const std::string &dir, const std::string &name) {
  SCOPED_TRACE(name);
  std::vector<SupSegment> segments;
  ASSERT_TRUE(ReadSup(dir + "/" + name, &segments));
  ASSERT_FALSE(segments.empty());
  rec::Reset();
  Handle h;
  Out out;
  DisplaySetInfo info, last;
  int delivered = 0, failed = 0;
  for (const SupSegment &s : segments) {
    const Bytes &b = s.segment;
    const uint8_t type = b[0];
    const Bytes p(b.begin() + 3, b.end());
    if (type == 0x16 && p.size() >= 11) {
      info = DisplaySetInfo{};
      info.pts = s.pts;
      info.videoW = (p[0] << 8) | p[1];
      info.videoH = (p[2] << 8) | p[3];
      info.state = p[7];
      info.objects = p[10];
    } else if (type == 0x14) {
      info.hasPalette = true;
      info.alpha.clear();
      for (size_t at = 2; at + 5 <= p.size(); at += 5) info.alpha[p[at]] = p[at + 4];
    }
    int32_t result = h.Decode(b, s.pts, out.p());
    ASSERT_GE(result, 0);
    ASSERT_LE(result, 2);
    if (type == 0x80 && result == 1) ++failed;
    if (result != 2) continue;
    ++delivered;
    const PgsSubData &d = out.sub;
    EXPECT_EQ(d.data.pts, info.pts);
    EXPECT_EQ(d.format.video_width, info.videoW);
    EXPECT_EQ(d.format.video_height, info.videoH);
    EXPECT_EQ(d.format.bits_per_pixel, 8u);
    EXPECT_EQ(d.format.bits_per_color, 32u);
    EXPECT_EQ(d.format.color_count, 256u);
    EXPECT_LE(d.format.x + d.format.width, d.format.video_width);
    EXPECT_LE(d.format.y + d.format.height, d.format.video_height);
    ASSERT_NE(d.format.palette, nullptr);
    if (info.objects == 0) {
      EXPECT_EQ(d.data.pixels, nullptr);
      EXPECT_EQ(d.data.size, 0u);
    } else {
      ASSERT_NE(d.data.pixels, nullptr);
      // Well-formed run-length data fills the object exactly.
      EXPECT_EQ(d.data.size, d.format.width * d.format.height);
      EXPECT_GT(d.format.width, 0u);
    }
    // The palette in force: this display set's own, or the one re-shown.
    const DisplaySetInfo &pal = info.hasPalette ? info : last;
    for (uint32_t i = 0; i < 256; ++i) {
      auto named = pal.alpha.find(i);
      if (named == pal.alpha.end()) {
        ASSERT_EQ(d.format.palette[i], 0u) << i;
      } else {
        ASSERT_EQ(d.format.palette[i] >> 24, named->second) << i;
      }
    }
    // Unnamed indices are transparent (some encoders use 255 for that); a
    // subtitle must still show something in a colour the palette names.
    uint32_t visible = 0;
    for (uint32_t i = 0; d.data.pixels != nullptr && i < d.data.size; ++i) {
      auto named = pal.alpha.find(d.data.pixels[i]);
      visible += named != pal.alpha.end() && named->second != 0;
    }
    if (d.data.pixels != nullptr) {
      EXPECT_GT(visible, 0u);
    }
    if (info.hasPalette) last = info;
    out.Take();
  }
  // No damage reports on real data; no unknown segments.
  for (const rec::LogLine &l : rec::Lines()) {
    EXPECT_NE(l.name, "PgssubDecodeCheckLine") << l.text;
    EXPECT_NE(l.name, "PgssubParseSegment") << l.text;
  }
  auto known = Known().find(name);
  if (known != Known().end()) {
    EXPECT_EQ(delivered, known->second.delivered);
    EXPECT_EQ(failed, known->second.failed) << rec::Dump();
  } else {
    EXPECT_GT(delivered, 0);
  }
}

bool Exists(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f != nullptr) fclose(f);
  return f != nullptr;
}

// The files are named rather than listed from the directory: a 32-bit
// readdir can fail on file systems with 64-bit inode numbers.
TEST(PgsSamples, EveryDisplaySetOfEveryFile) {
  const std::string examples = std::string(SUBDEC_EXAMPLES_DIR) + "/pgs";
  ASSERT_TRUE(Exists(examples + "/subdec-hd.sup")) << "examples/pgs/subdec-hd.sup is committed";
  CheckFile(examples, "subdec-hd.sup");
  const std::string dir = std::string(SUBDEC_SAMPLES_DIR) + "/pgs";
  size_t found = 0;
  for (const auto &k : Known()) {
    if (!Exists(dir + "/" + k.first)) continue;
    CheckFile(dir, k.first);
    ++found;
  }
  if (found != Known().size())
    SUBDEC_SAMPLES_MISSING(found << " of " << Known().size() << " .sup samples in " << dir);
}

}  // namespace
