// SPDX-License-Identifier: BSD-2-Clause
// The DVB cutting rule of the player glue: where a demuxed packet's segments
// start, and what DvbsubtDecode is handed.
#include "player/dvb_payload.h"

#include <gtest/gtest.h>

#include "player/mpeg_walk.h"
#include "player/track.h"

namespace {

using player::Bytes;

// A segment of page 1 (type 0x14, display definition) with two data bytes.
const Bytes kSegment = {0x0F, 0x14, 0x00, 0x01, 0x00, 0x02, 0xAB, 0xCD};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct StartCase {
  const char *name;
  Bytes packet;
  size_t start;   // DvbDataFieldStart
  Bytes payload;  // DvbPayload(packet, -1, -1)
};

TEST(DvbDataField, StartAndPayload) {
  const StartCase cases[] = {
      {"identifier, stream id, segment, end marker", Join({{0x20, 0x00}, kSegment, {0xFF}}), 2,
       Join({kSegment, {0xFF}})},
      {"identifier, stream id, segment, end marker dropped by the demuxer",
       Join({{0x20, 0x00}, kSegment}), 2, Join({kSegment, {0xFF}})},
      {"segments alone (Matroska)", Join({kSegment, {0xFF}}), 0, Join({kSegment, {0xFF}})},
      {"a field with no segment", {0x20, 0x00, 0xFF}, 2, {0xFF}},
      {"a chunk cut at random that begins 20 00",
       {0x20, 0x00, 0xF0, 0x11, 0x0E},
       0,
       {0x20, 0x00, 0xF0, 0x11, 0x0E}},
      {"another stream id", Join({{0x20, 0x01}, kSegment}), 0, Join({{0x20, 0x01}, kSegment})},
      {"identifier and stream id only", {0x20, 0x00}, 0, {0x20, 0x00}},
      {"one byte", {0x20}, 0, {0x20}},
      {"nothing", {}, 0, {0xFF}},
  };
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player::DvbDataFieldStart(c.packet.data(), c.packet.size()), c.start);
    EXPECT_EQ(player::DvbPayload(c.packet, -1, -1), c.payload);
  }
}

TEST(DvbDataField, OneServiceOfASharedPid) {
  const Bytes page2 = {0x0F, 0x10, 0x00, 0x02, 0x00, 0x01, 0x05};
  const Bytes ancillary = {0x0F, 0x12, 0x00, 0x09, 0x00, 0x00};
  const Bytes packet = Join({{0x20, 0x00}, kSegment, page2, ancillary, {0xFF}});
  EXPECT_EQ(player::DvbPayload(packet, 2, 9), Join({page2, ancillary, {0xFF}}));
  EXPECT_EQ(player::DvbPayload(packet, 1, 1), Join({kSegment, {0xFF}}));
  // A truncated last segment: a service keeps what is whole; the whole PID
  // hands the rest over as it is, for the decoder to judge.
  const Bytes cut(packet.begin(), packet.end() - 3);
  EXPECT_EQ(player::DvbPayload(cut, 2, 9), Join({page2, {0xFF}}));
  EXPECT_EQ(player::DvbPayload(cut, -1, -1), Join({kSegment, page2, {0x0F, 0x12, 0x00, 0x09}}));
}

TEST(DvbDataField, FirstCompositionPage) {
  const Bytes composition = {0x0F, 0x10, 0x01, 0x23, 0x00, 0x00};
  EXPECT_EQ(player::DvbFirstCompositionPage(nullptr, 0), -1);
  const Bytes none = Join({{0x20, 0x00}, kSegment, {0xFF}});
  EXPECT_EQ(player::DvbFirstCompositionPage(none.data(), none.size()), -1);
  const Bytes late = Join({{0x20, 0x00}, kSegment, composition, {0xFF}});
  EXPECT_EQ(player::DvbFirstCompositionPage(late.data(), late.size()), 0x123);
  const Bytes bare = Join({composition});
  EXPECT_EQ(player::DvbFirstCompositionPage(bare.data(), bare.size()), 0x123);

  player::Track track;
  EXPECT_EQ(player::DvbTrackPage(track), 1);  // nothing names a page
  track.packets.resize(2);
  track.packets[0].data = none;
  track.packets[1].data = late;
  EXPECT_EQ(player::DvbTrackPage(track), 0x123);
}

TEST(DvbDataField, PesPacketOfPrivateStream1) {
  // 00 00 01 BD, length, flags, header length 0, then the data field.
  const Bytes field = Join({{0x20, 0x00}, kSegment, {0xFF}});
  Bytes pes = Join(
      {{0x00, 0x00, 0x01, 0xBD, 0x00, static_cast<uint8_t>(3 + field.size()), 0x80, 0x00, 0x00},
       field});
  EXPECT_EQ(player::DvbPesPayload(pes), Join({kSegment, {0xFF}}));
  pes[9 + 2] = 0xF0;  // no segment where one must start: not a subtitle data field
  EXPECT_TRUE(player::DvbPesPayload(pes).empty());
}

}  // namespace
