// SPDX-License-Identifier: BSD-2-Clause
// The drivers of the player glue on streams the glue's own writers make: what
// a driver cuts and passes, the service it picks, the time stamps and colours
// it hands over, and that what comes out is the picture that went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/driver_ass.h"
#include "player/driver_dvb.h"
#include "player/driver_dvd.h"
#include "player/driver_pgs.h"
#include "player/dvb_writer.h"
#include "player/pgs_writer.h"
#include "player/spu_writer.h"
#include "tests/support/recording_host.h"

namespace {

using player::Bytes;

// Each row holds runs of three equal indices and starts one index further on than the row above.
// With 4 colours, row 0 is 0 0 0 1 1 1 2 2 2 3 3 3 0 and row 1 begins 1 1 1 2, so a lost row or a
// wrong stride shows in the comparisons. Rows are packed, width bytes apart, which lets the tests
// compare px with a driver's output directly.
player::IndexImage Picture(int width, int height, int colours) {
  player::IndexImage img;
  img.width = width;
  img.height = height;
  img.px.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      img.px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 3 + y) % colours);
  return img;
}

Bytes WithDataIdentifier(const Bytes &segments) {
  Bytes out(2 + segments.size());
  out[0] = 0x20;  // data identifier; out[1], the stream id, is 0
  std::copy(segments.begin(), segments.end(), out.begin() + 2);
  return out;
}

// Names no page id, so the page goes out under the layout's default, which NamedServiceOnly finds
// as service 1. Depth 4 gives 16 indices, enough for the pictures used here.
player::DvbPageLayout OneRegion(const player::IndexImage &img) {
  player::DvbPageLayout layout;
  player::DvbRegionLayout region;
  region.x = 40;
  region.y = 400;
  region.depth = 4;
  region.clutId = 1;
  region.img = img;
  layout.regions.push_back(region);
  return layout;
}

TEST(DvbPageDriver, FindsTheServiceAsThePacketsCome) {
  rec::Reset();
  // A display definition alone (page 1): no page composition yet.
  const Bytes early =
      WithDataIdentifier({0x0F, 0x14, 0x00, 0x01, 0x00, 0x05, 0x07, 0x02, 0xCF, 0x02, 0x3F, 0xFF});
  // With -1 for both pages no service is named, so the driver has to learn it from the stream.
  player::DvbPageDriver driver(-1, -1);
  EXPECT_EQ(driver.Decode(early, 1000), 0);
  EXPECT_EQ(rec::AllocCalls(), 0) << "no handle before a page composition names the service";

  const player::IndexImage img = Picture(64, 24, 16);
  const int32_t rc = driver.Decode(WithDataIdentifier(player::DvbPage(OneRegion(img))), 2000);
  ASSERT_TRUE(player::DvbPageDriver::Output(rc)) << rec::Dump();
  EXPECT_FALSE(driver.create_failed());
  const DvbsubtPage &page = driver.page();
  // Milliseconds go in and 90 kHz ticks come out: 2000 ms is 180000.
  EXPECT_EQ(page.s64Pts, 2000 * 90);
  ASSERT_EQ(page.u32RegionNum, 1u);
  const DvbsubtPageRegion &r = page.pstRegion[0];
  EXPECT_EQ(r.u16X, 40);
  EXPECT_EQ(r.u16Y, 400);
  // The region's rows may lie further apart than its width, so they are packed before the
  // comparison with px.
  EXPECT_EQ(player::PackedRows(r.pu8Pixels, r.u16Width, r.u16Height, r.u16Stride), img.px);
}

TEST(DvbPageDriver, NamedServiceOnly) {
  const player::IndexImage img = Picture(32, 8, 4);
  // The packet is whole and decodable; only the service number keeps this driver from giving a
  // page.
  player::DvbPageDriver other(5, 5);
  EXPECT_FALSE(player::DvbPageDriver::Output(
      other.Decode(WithDataIdentifier(player::DvbPage(OneRegion(img))), player::kNoTime)));
  player::DvbPageDriver mine(1, 1);
  ASSERT_TRUE(player::DvbPageDriver::Output(
      mine.Decode(WithDataIdentifier(player::DvbPage(OneRegion(img))), player::kNoTime)));
  // A packet without a time must reach the page as the library's own marker, not as kNoTime
  // multiplied by 90.
  EXPECT_EQ(mine.page().s64Pts, DVBSUBT_PAGE_NO_PTS);
}

TEST(DvbDecodeDriver, CutsAndComposes) {
  const player::IndexImage img = Picture(64, 24, 16);
  Bytes packet = WithDataIdentifier(player::DvbPage(OneRegion(img)));
  packet.pop_back();  // the end marker a TS demuxer drops
  player::DvbDecodeDriver driver;
  EXPECT_EQ(driver.DecodePacket(packet, -1, -1), 0);
  ASSERT_TRUE(driver.delivered());
  const DvbsubtOutput &out = driver.output();
  ASSERT_NE(out.pu8Data, nullptr);
  // Width times height bytes are read in one go, so this also checks that the composed picture has
  // no padding between rows.
  EXPECT_EQ(Bytes(out.pu8Data, out.pu8Data + size_t(out.u32Width) * out.u32Height), img.px);
  // A service that is not in the packet: nothing is composed.
  EXPECT_NE(driver.DecodePacket(packet, 7, 7), 0);
  // The first call left a picture delivered; a failed call has to take that back, or a caller
  // would show the old picture again.
  EXPECT_FALSE(driver.delivered());
}

TEST(PgsDrivers, BothGenerationsGiveThePicture) {
  const player::IndexImage img = Picture(300, 40, 4);
  player::PgsDisplaySetLayout layout;
  layout.x = 100;
  layout.y = 900;
  const std::vector<Bytes> set = player::PgsDisplaySet(img, layout);

  player::PgsEpochDriver epoch;
  ASSERT_TRUE(epoch.ok());
  int32_t rc = 0;
  // Only the last segment's result is kept, because the picture is due once the whole display set
  // has been fed.
  for (const Bytes &segment : set) rc = epoch.Decode(segment, player::kNoTime);
  ASSERT_TRUE(player::PgsEpochDriver::Output(rc));
  const PgsDisplaySet &ds = epoch.display_set();
  EXPECT_EQ(ds.pts, player::kNoTime);  // passed through as it is
  ASSERT_EQ(ds.picture_count, 1u);
  const PgsEpochPicture &pic = ds.pictures[0];
  EXPECT_EQ(pic.x, 100u);
  EXPECT_EQ(pic.y, 900u);
  EXPECT_EQ(player::PackedRows(pic.pixels, pic.width, pic.height, pic.stride), img.px);
  Bytes copy(img.px.size());
  // The destination stride is the picture's own width, so the copy is packed and exactly fills the
  // buffer of 300 x 40 = 12000 bytes.
  EXPECT_TRUE(epoch.CopyPicture(0, copy.data(), pic.width, uint32_t(copy.size())));
  EXPECT_EQ(copy, img.px);
  // The set has one picture, so index 1 is the first one out of range.
  EXPECT_FALSE(epoch.CopyPicture(1, copy.data(), pic.width, uint32_t(copy.size())));

  player::PgsSubDriver first;
  ASSERT_TRUE(first.ok());
  for (const Bytes &segment : set) rc = first.Decode(segment, player::kNoTime);
  // The same segments go to the other driver, which reports a finished picture with the value 2
  // rather than through an Output helper.
  ASSERT_EQ(rc, 2);
  const PgsSubData &sub = first.output();
  EXPECT_EQ(sub.data.pts, 0);  // the first generation has no "no time"
  ASSERT_EQ(sub.data.size, img.px.size());
  EXPECT_EQ(Bytes(sub.data.pixels, sub.data.pixels + sub.data.size), img.px);
}

TEST(DvdDrivers, ColoursAndPicture) {
  const player::IndexImage img = Picture(40, 12, 4);
  const Bytes unit = player::SpuEncode(img, 100, 450);
  player::IdxHeader header;
  header.has_palette = true;
  // Every entry differs and no byte carries into the next: entry 2 is 0x020406 and entry 15 is
  // 0x0F1E2D. A wrong index or a swapped channel therefore changes the value.
  for (int i = 0; i < 16; ++i) header.palette[i] = 0x010203u * uint32_t(i);

  player::IdxsubDriver first(header);
  // This driver hands colours over with the red, green and blue bytes moved up and the low byte 0:
  // entry 2 becomes 0x02040600.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first.colours()[i], header.palette[i] << 8);
  EXPECT_EQ(first.Decode(unit, 5000), 0);
  EXPECT_NE(first.output().pu8PicData, nullptr);
  // A header without a palette must give zeros in all 16 places, not leftover values.
  const player::IdxsubDriver none{player::IdxHeader()};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(none.colours()[i], 0u);

  player::IdxsubDecoderDriver second(header);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(player::IdxsubDecoderDriver::Output(second.Decode(unit, 5000)));
  const IdxsubPicture &pic = second.picture();
  // The time stays in milliseconds here, unlike the 90 kHz ticks of the DVB page.
  EXPECT_EQ(pic.u64Pts, 5000u);
  EXPECT_EQ(pic.s32X, 100);
  EXPECT_EQ(pic.s32Y, 450);
  // The size checks are fatal because the comparison below reads 40 x 12 = 480 bytes on the
  // strength of them.
  ASSERT_EQ(pic.s32Width, img.width);
  ASSERT_EQ(pic.s32Height, img.height);
  EXPECT_EQ(Bytes(pic.pu8Pixels, pic.pu8Pixels + img.px.size()), img.px);
  // Code 1 is entry 2 of the stream's palette (entries 0x0123 from code 3 down).
  EXPECT_EQ(pic.au8Rgba[1][0], uint8_t(header.palette[2] >> 16));
}

TEST(AssDriver, PacketToDialogueLine) {
  const std::string script =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n"
      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n"
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
      "Text\n";
  const Bytes header(script.begin(), script.end());
  player::AssDriver driver(header);
  ASSERT_TRUE(driver.ok());
  player::Packet packet;
  packet.pts_ms = 1000;
  packet.duration_ms = 2500;
  // The packet form carries no times: the leading 3 is a read order that the rebuilt line drops,
  // and the 0 after it is the layer. The driver puts start and end behind the layer from the
  // packet's own time and duration.
  const std::string fields = "3,0,Default,,0,0,0,,Hello";
  packet.data.assign(fields.begin(), fields.end());
  EXPECT_EQ(driver.Decode(packet), 0) << rec::Dump();
  // 1000 ms plus 2500 ms; the line writes it in hundredths, as 0:00:03.50.
  EXPECT_EQ(driver.end_ms(), 3500);
  EXPECT_EQ(driver.line(), "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello\n");
  ASSERT_NE(driver.dialog(), nullptr);
  ASSERT_NE(driver.text(), nullptr);
  // The text is built from pointer and length, so the check does not depend on a terminator.
  EXPECT_EQ(std::string(driver.text(), size_t(driver.text_length())), "Hello");

  // The script's own line, parsed in place and left unflattened.
  const std::string line = "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Bye\n";
  EXPECT_EQ(driver.DecodeLine(line, false), 0);
  // The addresses are compared, not the contents: the driver refers to the caller's string, which
  // must outlive any use of line().
  EXPECT_EQ(&driver.line(), &line);
  // No packet gave a duration, so the end time of the previous call must not linger.
  EXPECT_EQ(driver.end_ms(), player::kNoTime);
  EXPECT_NE(driver.dialog(), nullptr);
  EXPECT_EQ(driver.text(), nullptr);
  EXPECT_EQ(driver.text_result(), -1);
}

}  // namespace
