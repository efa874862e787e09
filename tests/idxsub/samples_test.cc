// Real sub-picture streams: every packet of the public .sub samples decodes.
// Skipped when the samples are absent.
#include <stdio.h>

#include <map>

#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

// Takes a .sub file from disk to checked pictures: the file is read whole, cut into sub-picture
// units by walking its MPEG packets, and each unit is passed to IdxsubDecode. A file that cannot
// be opened gives an empty vector, which DecodeStream reports as absent, so the tests can skip
// when no file was found.
std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// Big-endian size word, so 00 1F is 31. The unit must hold at least two bytes.
size_t Be16Of(const std::vector<uint8_t> &unit) {
  return static_cast<size_t>(unit[0] << 8 | unit[1]);
}

// The sub-picture units of an MPEG program stream: private stream 1 payloads
// of one sub-stream, joined until the unit's own size word is reached.
std::vector<std::vector<uint8_t>> SubPictureUnits(const std::vector<uint8_t> &ps) {
  std::vector<std::vector<uint8_t>> units;
  // Unfinished units by sub-stream number, so that interleaved streams are not joined together.
  std::map<int, std::vector<uint8_t>> open;
  size_t i = 0;
  auto be16 = [&](size_t at) { return static_cast<size_t>(ps[at] << 8 | ps[at + 1]); };
  while (i + 4 <= ps.size()) {
    if (ps[i] != 0 || ps[i + 1] != 0 || ps[i + 2] != 1) {
      ++i;  // resynchronise on the next start code
      continue;
    }
    const uint8_t id = ps[i + 3];
    if (id == 0xBA) {  // MPEG-2 pack header with its stuffing
      if (i + 14 > ps.size()) break;
      // The low three bits of byte 13 give the stuffing length: a value of 3 moves on by 17 bytes.
      i += 14 + (ps[i + 13] & 7);
      continue;
    }
    if (i + 6 > ps.size()) break;
    // The length field counts the bytes after itself, hence the 6 for start code and length.
    const size_t end = i + 6 + be16(i + 4);
    // A packet cut by the end of the file stops the walk; the units completed so far are still
    // returned.
    if (end > ps.size()) break;
    if (id == 0xBD && i + 9 <= end) {
      // Byte 8 is the length of the optional header data, and the payload starts right after that
      // data.
      const size_t payload = i + 9 + ps[i + 8];
      if (payload < end) {
        const int stream = ps[payload];
        std::vector<uint8_t> &unit = open[stream];
        // The first payload byte is the sub-stream number and is not part of the unit.
        unit.insert(unit.end(), ps.begin() + payload + 1, ps.begin() + end);
        // One packet may finish a unit and begin the next, so complete units are taken until the
        // rest is too short.
        while (unit.size() >= 2 && unit.size() >= Be16Of(unit)) {
          const size_t size = Be16Of(unit);
          // A size below 4 cannot cover the unit's own header, and a size of 0 would erase nothing
          // and loop forever.
          if (size < 4) {
            unit.clear();
            break;
          }
          units.emplace_back(unit.begin(), unit.begin() + size);
          unit.erase(unit.begin(), unit.begin() + size);
        }
      }
    }
    i = end;
  }
  return units;
}

// Decodes every unit of the stream; false when the file is absent.
bool DecodeStream(const std::string &path) {
  std::vector<uint8_t> ps = ReadFile(path);
  if (ps.empty()) return false;
  SCOPED_TRACE(path);
  std::vector<std::vector<uint8_t>> units = SubPictureUnits(ps);
  // A file that was read but holds no units is a failure, yet it still counts as found.
  EXPECT_FALSE(units.empty());
  for (size_t u = 0; u < units.size(); ++u) {
    SCOPED_TRACE(u);
    rec::Reset();
    // Exact-size copy, so that a read past the unit leaves the allocation.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[units[u].size()]);
    memcpy(copy.get(), units[u].data(), units[u].size());
    IdxPacket packet = {};
    packet.u32Len = static_cast<uint32_t>(units[u].size());
    packet.pu8Addr = copy.get();
    packet.u32Duration = 0xffffffffu;
    IdxSubInfo info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(IdxsubDecode(&packet, &info, Colors()), 0) << rec::Dump();
    // Null here follows from the zeroed record when decoding failed; the other units are still
    // checked.
    if (info.pu8PicData == nullptr) continue;
    EXPECT_GT(info.s32Width, 0);
    EXPECT_GT(info.s32Height, 0);
    EXPECT_GT(info.u32Duration, 0u) << "authored streams carry a stop command";
    EXPECT_EQ(rec::CountText("4 bits dec picdata failed!"), 0) << rec::Dump();
    EXPECT_EQ(rec::CountText("pixdata's lenth is outrange!"), 0) << rec::Dump();
    bool drawn = false;
    for (uint32_t p = 0; p < info.u32PicSize; ++p) {
      EXPECT_LE(info.pu8PicData[p], 3);
      drawn = drawn || info.pu8PicData[p] != info.pu8PicData[0];
    }
    EXPECT_TRUE(drawn) << "a subtitle draws more than its background";
    free(info.pu8PicData);
  }
  return true;
}

TEST(IdxsubSamples, EveryPacketOfThePublicSamplesDecodes) {
  const char *files[] = {"subtitlesrs_example.sub",
                         "subtitlesrs_tiny.sub",
                         "subtitlesrs_tiny-split.sub",
                         "subtitleedit_sample_VobSub_nonStandardLength.sub",
                         "subtitleedit_sample_VobSub_stuffingBytes.sub",
                         "subtitleedit_sample_VobSub_windowStuffingWithoutPaddingStream.sub"};
  int found = 0;
  for (const char *name : files) {
    found += DecodeStream(std::string(SUBDEC_SAMPLES_DIR) + "/vobsub/" + name) ? 1 : 0;
  }
  // Skips when none of the files was there; any that were found have been checked.
  if (found == 0) GTEST_SKIP() << "no VobSub samples in " << SUBDEC_SAMPLES_DIR;
}

// The examples were written by ffmpeg's dvdsub encoder and by spumux.
TEST(IdxsubSamples, EveryPacketOfTheExamplesDecodes) {
  const char *files[] = {"dvdsub-ffmpeg.sub", "spumux.sub", "spumux-nopalette.sub"};
  int found = 0;
  for (const char *name : files) {
    found += DecodeStream(std::string(SUBDEC_EXAMPLES_DIR) + "/vobsub/" + name) ? 1 : 0;
  }
  // Here too a single file found is enough for the test to run without a skip.
  if (found == 0) GTEST_SKIP() << "no VobSub examples in " << SUBDEC_EXAMPLES_DIR;
}

}  // namespace
}  // namespace idxtest
