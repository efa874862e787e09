// SPDX-License-Identifier: BSD-2-Clause
// The work of one IdxsubDecode on hostile packets: the control walk stops 100
// bytes past the control offset, each field's data is read once, and the
// picture is zeroed once by the host and drawn once, whatever the packet
// asks for (its largest picture is 4096 x 4095, the 12-bit coordinates' most).
#include <stdlib.h>

#include "host/work_meter.h"
#include "idxsub/gen1_steps.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

constexpr uint32_t kPacketMax = 65535;
constexpr uint64_t kWalkMax = 4 + 100 + 7;  // header, walk limit, the last command's arguments

struct Gen1Case {
  const char *name;
  std::vector<uint8_t> packet;
  uint32_t width, height;  // as IdxsubDecode sizes it: right - left + 1, bottom - top
  bool drawsAll;           // the data fills every line
};

// Two bytes of field data, then one sequence with the given commands; the
// packet is padded with stop commands to `size` bytes.
std::vector<uint8_t> Packet(std::initializer_list<uint8_t> commands, uint32_t size) {
  SpuBuilder b;
  const uint16_t top = b.Data({0x00, 0x00});
  b.Sequence(0).Bytes({0x06, 0x00, static_cast<uint8_t>(top), 0x00, static_cast<uint8_t>(top)});
  b.Bytes(commands).Start();
  while (b.Here() + 1u < size) b.Stop();
  b.End();
  return b.Build();
}

// Both fields start at the packet's end: every code reads 0, so every line
// of the largest picture is filled to its end.
std::vector<uint8_t> FieldsPastTheEnd() {
  std::vector<uint8_t> p = Packet({0x05, 0x00, 0x0F, 0xFF, 0x00, 0x0F, 0xFF}, 40);
  const uint32_t ctrl = (uint32_t{p[2]} << 8) | p[3];
  for (uint32_t at : {ctrl + 5, ctrl + 7}) {  // the offsets command's arguments
    p[at] = p[0];
    p[at + 1] = p[1];
  }
  return p;
}

std::vector<Gen1Case> Cases() {
  return {
      {"many commands", Packet({0x05, 0x00, 0x02, 0xCF, 0x00, 0x02, 0x40}, kPacketMax), 720, 576,
       false},
      {"many area changes",
       [] {
         SpuBuilder b;
         b.Data({0x00, 0x00});
         b.Sequence(0).Bytes({0x06, 0x00, 0x04, 0x00, 0x04});
         while (b.Here() + 8u < kPacketMax) b.Coords(0, 719, 0, 576);
         return b.End().Build();
       }(),
       720, 576, false},
      {"SD area, no pixel data", Packet({0x05, 0x00, 0x02, 0xCF, 0x00, 0x02, 0x40}, 40), 720, 576,
       false},
      {"HD area", Packet({0x05, 0x00, 0x07, 0x7F, 0x00, 0x04, 0x38}, 40), 1920, 1080, false},
      {"largest area", Packet({0x05, 0x00, 0x0F, 0xFF, 0x00, 0x0F, 0xFF}, 40), 4096, 4095, false},
      {"largest area, fields past the end", FieldsPastTheEnd(), 4096, 4095, true},
  };
}

TEST(IdxsubBudget, HostilePacketsStayWithinTheBudget) {
  for (const Gen1Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.packet.size(), kPacketMax);
    rec::Reset();
    IdxPacket packet;
    memset(&packet, 0, sizeof packet);
    packet.u32Len = static_cast<uint32_t>(c.packet.size());
    packet.pu8Addr = c.packet.data();
    IdxSubInfo info;
    memset(&info, 0, sizeof info);
    subdec::WorkMeter meter;
    subdec::MeterStart(&meter);
    ASSERT_EQ(subdec::idxsub::IdxDecodeCounted(&packet, &info, Colors(), &meter), 0) << rec::Dump();
    EXPECT_EQ(info.s32Width, static_cast<int32_t>(c.width));
    EXPECT_EQ(info.s32Height, static_cast<int32_t>(c.height));
    const uint64_t pixels = uint64_t{c.width} * c.height;
    EXPECT_LE(meter.u64BytesRead, kWalkMax + 2 * c.packet.size());
    // Zeroed, then drawn until the data is damaged (here soon: the field data
    // runs into the control area), which stops both fields.
    EXPECT_GT(meter.u64PixelsWritten, pixels);
    EXPECT_LE(meter.u64PixelsWritten, 2 * pixels);
    if (c.drawsAll) {
      EXPECT_EQ(meter.u64PixelsWritten, 2 * pixels) << "every line drawn";
    }
    free(info.pu8PicData);
  }
}

}  // namespace
}  // namespace idxtest
