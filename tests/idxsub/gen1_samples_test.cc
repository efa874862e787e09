// SPDX-License-Identifier: BSD-2-Clause
// Real sub-picture streams: every packet of the public .sub samples decodes.
// Skipped when the samples are absent.
#include <stdio.h>

#include "player/file.h"
#include "player/mpeg_walk.h"
#include "tests/idxsub/idxsub_fixture.h"
#include "tests/support/samples.h"

namespace idxtest {
namespace {

// Decodes every unit of the stream; false when the file is absent.
bool DecodeStream(const std::string &path) {
  std::vector<uint8_t> ps;
  // An unreadable file and an empty one both count as absent.
  if (!player::ReadFile(path, &ps) || ps.empty()) return false;
  SCOPED_TRACE(path);
  std::vector<std::vector<uint8_t>> units = player::ProgramStreamSpus(ps);
  EXPECT_FALSE(units.empty());
  for (size_t u = 0; u < units.size(); ++u) {
    SCOPED_TRACE(u);
    rec::Reset();
    // The heap copy has the unit's exact size, so AddressSanitizer can catch a read past its end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[units[u].size()]);
    memcpy(copy.get(), units[u].data(), units[u].size());
    IdxPacket packet = {};
    packet.u32Len = static_cast<uint32_t>(units[u].size());
    packet.pu8Addr = copy.get();
    packet.u32Duration = 0xffffffffu;
    IdxSubInfo info;
    // Zeroing makes the null check below meaningful: a failed call may leave the record as it was.
    memset(&info, 0, sizeof info);
    EXPECT_EQ(IdxsubDecode(&packet, &info, Colors()), 0) << rec::Dump();
    // With no picture there is nothing to check or free. The failure is already recorded above,
    // and the remaining units still run.
    if (info.pu8PicData == nullptr) continue;
    EXPECT_GT(info.s32Width, 0);
    EXPECT_GT(info.s32Height, 0);
    EXPECT_GT(info.u32Duration, 0u) << "authored streams carry a stop command";
    EXPECT_EQ(rec::CountText("4 bits dec picdata failed!"), 0) << rec::Dump();
    EXPECT_EQ(rec::CountText("pixdata's lenth is outrange!"), 0) << rec::Dump();
    bool drawn = false;
    for (uint32_t p = 0; p < info.u32PicSize; ++p) {
      // Each picture byte holds a two-bit colour number, not a palette value.
      EXPECT_LE(info.pu8PicData[p], 3);
      // One pixel that differs from the first is enough to count as drawn.
      drawn = drawn || info.pu8PicData[p] != info.pu8PicData[0];
    }
    EXPECT_TRUE(drawn) << "a subtitle draws more than its background";
    // The picture belongs to the caller, so it is freed once per unit.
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
  // A partial set is treated as missing too: all the listed files must have been decoded to avoid
  // this branch.
  if (found != static_cast<int>(sizeof files / sizeof files[0]))
    SUBDEC_SAMPLES_MISSING(found << " of the VobSub samples in " << SUBDEC_SAMPLES_DIR);
}

// The examples were written by ffmpeg's dvdsub encoder and by spumux.
TEST(IdxsubSamples, EveryPacketOfTheExamplesDecodes) {
  const char *files[] = {"dvdsub-ffmpeg.sub", "spumux.sub", "spumux-nopalette.sub"};
  for (const char *name : files) {
    // These files have to be present, so an absent one is a failure and not a skip.
    EXPECT_TRUE(DecodeStream(std::string(SUBDEC_EXAMPLES_DIR) + "/vobsub/" + name))
        << name << " is committed";
  }
}

}  // namespace
}  // namespace idxtest
