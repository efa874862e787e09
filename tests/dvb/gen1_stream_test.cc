// SPDX-License-Identifier: BSD-2-Clause
// End to end on streams made by other encoders: the example stream made by
// ffmpeg's dvbsub encoder (examples/dvb/make.sh), and the public samples.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "dvb_builder.h"
#include "player/file.h"
#include "player/mpeg_walk.h"
#include "tests/support/recording_host.h"
#include "tests/support/samples.h"

namespace {

using namespace dvbtest;
using player::ReadFile;

const std::string kExamples = std::string(SUBDEC_EXAMPLES_DIR) + "/dvb/";

struct Picture {
  std::string name;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  Bytes rgba;
};

// A PAM file with TUPLTYPE RGB_ALPHA, as ImageMagick writes it.
bool ReadPam(const std::string &path, Picture *pic) {
  Bytes b;
  if (!ReadFile(path, &b)) return false;
  const std::string text(b.begin(), b.end());
  const size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) return false;
  unsigned w = 0, h = 0, depth = 0, maxval = 0;
  const std::string head = text.substr(0, end);
  size_t at;
  if ((at = head.find("WIDTH ")) != std::string::npos) w = atoi(head.c_str() + at + 6);
  if ((at = head.find("HEIGHT ")) != std::string::npos) h = atoi(head.c_str() + at + 7);
  if ((at = head.find("DEPTH ")) != std::string::npos) depth = atoi(head.c_str() + at + 6);
  if ((at = head.find("MAXVAL ")) != std::string::npos) maxval = atoi(head.c_str() + at + 7);
  if (depth != 4 || maxval != 255 || b.size() < end + 7 + size_t(w) * h * 4) return false;
  pic->width = w;
  pic->height = h;
  pic->rgba.assign(b.begin() + end + 7, b.begin() + end + 7 + size_t(w) * h * 4);
  return true;
}

std::vector<Picture> ReadPictures() {
  std::vector<Picture> pics;
  Bytes list;
  if (!ReadFile(kExamples + "pictures.txt", &list)) return pics;
  std::string text(list.begin(), list.end());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.empty() || line[0] == '#') continue;
    char name[64];
    Picture p;
    if (sscanf(line.c_str(), "%63s %u %u", name, &p.x, &p.y) != 3) continue;
    p.name = name;
    if (!ReadPam(kExamples + p.name + ".pam", &p)) continue;
    pics.push_back(p);
  }
  return pics;
}

TEST(DvbExampleStream, DecodesToTheSourcePictures) {
  Bytes ts;
  ASSERT_TRUE(ReadFile(kExamples + "dvbsub.ts", &ts)) << "examples/dvb/dvbsub.ts is committed";
  const std::vector<Picture> pics = ReadPictures();
  ASSERT_EQ(pics.size(), 2u);

  size_t shown = 0;
  size_t cleared = 0;
  for (const Bytes &pes : player::TsPrivatePes(ts)) {
    const Bytes payload = player::DvbPesPayload(pes);
    ASSERT_FALSE(payload.empty());
    ASSERT_EQ(payload.front(), 0x0F);
    ASSERT_EQ(payload.back(), 0xFF);
    rec::Reset();
    Decoded d;
    Decode(payload, &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    for (const rec::LogLine &l : rec::Lines()) EXPECT_GT(l.level, 2) << l.name << ": " << l.text;
    if (d.out.pu8Data == nullptr) {
      ++cleared;
      continue;
    }
    ASSERT_LT(shown, pics.size());
    const Picture &pic = pics[shown++];
    SCOPED_TRACE(pic.name);
    EXPECT_EQ(d.out.u32X, pic.x);
    EXPECT_EQ(d.out.u32Y, pic.y);
    ASSERT_EQ(d.out.u32Width, pic.width);
    ASSERT_EQ(d.out.u32Height, pic.height);
    EXPECT_EQ(d.out.u32DisplayWidth, 720u);
    EXPECT_EQ(d.out.u32DisplayHeight, 576u);
    // spumux numbers the colours itself and the stream carries no palette,
    // so the colours come back renamed: every source colour must map to one
    // decoded colour and back, with transparency kept.
    std::map<uint32_t, uint32_t> forward;
    std::map<uint32_t, uint32_t> backward;
    int bad = 0;
    for (uint32_t y = 0; y < pic.height; ++y) {
      for (uint32_t x = 0; x < pic.width; ++x) {
        const uint8_t *src = &pic.rgba[(size_t(y) * pic.width + x) * 4];
        const uint8_t *entry = &d.out.au8Palette[d.Pixel(x, y) * 4];
        // Entries from the stream's CLUT carry 255 - T: 0xFF is opaque.
        const bool opaque = src[3] >= 128;
        const bool visible = entry[3] >= 128;
        const uint32_t from = opaque ? (src[0] << 16 | src[1] << 8 | src[2]) : 0xFF000000u;
        const uint32_t to = visible ? (entry[0] << 16 | entry[1] << 8 | entry[2]) : 0xFF000000u;
        if (opaque != visible) ++bad;
        auto f = forward.emplace(from, to).first;
        auto g = backward.emplace(to, from).first;
        if (f->second != to || g->second != from) ++bad;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(forward.size(), backward.size());
    EXPECT_GE(forward.size(), 3u);
  }
  EXPECT_EQ(shown, 2u);
  EXPECT_GE(cleared, 1u);  // the encoder clears the page after each picture
}

std::vector<std::string> SamplePesFiles() {
  std::vector<std::string> files;
  const std::string dir = std::string(SUBDEC_SAMPLES_DIR) + "/dvb";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pes") == 0) files.push_back(dir + "/" + n);
  }
  closedir(d);
  return files;
}

// The invariants every delivered page of a capture holds. What each page is,
// pixel for pixel, is pinned by the dvb1 rows of tests/expected/outputs.tsv.
TEST(DvbSamples, BroadcastCapturesDecodeSanely) {
  const std::vector<std::string> files = SamplePesFiles();
  if (files.empty()) SUBDEC_SAMPLES_MISSING("no DVB samples in " << SUBDEC_SAMPLES_DIR);
  size_t drawn = 0;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    Bytes all;
    ASSERT_TRUE(ReadFile(file, &all));
    size_t pages = 0;
    size_t pictures = 0;
    for (const Bytes &pes : player::SplitPes(all)) {
      const Bytes payload = player::DvbPesPayload(pes);
      if (payload.empty()) continue;
      ++pages;
      rec::Reset();
      Decoded d;
      Decode(payload, &d);
      if (d.result != 0 || d.out.pu8Data == nullptr) continue;
      ++pictures;
      EXPECT_GT(d.out.u32Width, 0u);
      EXPECT_GT(d.out.u32Height, 0u);
      EXPECT_LE(d.out.u32Width * d.out.u32Height, 1920u * 1080u);
      EXPECT_LE(d.out.u32X + d.out.u32Width, 1920u + 4096u);
      EXPECT_GE(d.out.u32DisplayWidth, 320u);
      EXPECT_EQ(d.out.u32BitDepth, 8u);
      // Captures that update a page object by object (only the newest object
      // in each payload) come out as the bare region fill: nothing is carried
      // over from earlier payloads. Count the pages that show a drawing.
      bool varied = false;
      for (uint32_t i = 0; i < d.out.u32Width * d.out.u32Height && !varied; ++i)
        varied = d.out.pu8Data[i] != d.out.pu8Data[0];
      drawn += varied;
    }
    EXPECT_GT(pages, 0u);
    EXPECT_GT(pictures, 0u) << rec::Dump();
  }
  EXPECT_GT(drawn, 0u);
}

}  // namespace
