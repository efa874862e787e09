// SPDX-License-Identifier: BSD-2-Clause
// Argument and packet-header checks: each failure is the two-line form and
// leaves the caller's record as it was.
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using CheckTest = IdxsubTest;

// IdxCheckBeforeDecode logs the reason first and IdxsubDecode then adds its own fixed line, so a
// caller passes only the reason.
void ExpectCheckFailure(const char *message) {
  ExpectLines({Dbg("IdxCheckBeforeDecode", message, -1),
               Dbg("IdxsubDecode", "CheckBeforeDecode return ERROR", -1)});
}

TEST_F(CheckTest, NullArgumentsAreRefused) {
  // The header is well formed: the size word 0x0008 equals the length 8, and control offset 4 plus
  // the 4-byte control header ends at 8. Only the null pointer can then fail a case.
  uint8_t bytes[8] = {0x00, 0x08, 0x00, 0x04, 0, 0, 0, 0};
  IdxPacket packet = {};
  packet.u32Len = sizeof bytes;
  packet.pu8Addr = bytes;
  struct Case {
    const IdxPacket *packet;
    IdxSubInfo *info;
    const uint32_t *colors;
  } cases[] = {
      {nullptr, &info_, Colors()}, {&packet, nullptr, Colors()}, {&packet, &info_, nullptr}};
  for (const Case &c : cases) {
    rec::Reset();
    EXPECT_EQ(IdxsubDecode(c.packet, c.info, c.colors), -1);
    ExpectCheckFailure("ptr is null");
    ExpectUntouched();
  }
  rec::Reset();
  // The length stays 8, so the refusal can only come from the null data pointer, which has a
  // message of its own.
  packet.pu8Addr = nullptr;
  EXPECT_EQ(IdxsubDecode(&packet, &info_, Colors()), -1);
  ExpectCheckFailure("ERROR! pu8Addr is NULL!");
  ExpectUntouched();
}

struct HeaderCase {
  const char *what;
  std::vector<uint8_t> bytes;
  uint32_t len;  // the record's u32Len
  const char *message;
};

// Both header words are big-endian. The size must equal the record's length, and the control
// offset plus 4 must not exceed it: offset 5 gives 9 against 8 and fails. Offset 0xffff gives
// 0x10003, which a sum cut to 16 bits would turn into 3 and let through.
TEST_F(CheckTest, MalformedHeadersAreRefused) {
  const HeaderCase cases[] = {
      {"empty", {}, 0, "ERROR! data packet is too small!"},
      {"three bytes", {0x00, 0x03, 0x00}, 3, "ERROR! data packet is too small!"},
      {"size one more than the length",
       {0x00, 0x09, 0x00, 0x04, 0, 0, 0, 0},
       8,
       "ERROR! broken datapacket!"},
      {"size one less than the length",
       {0x00, 0x07, 0x00, 0x04, 0, 0, 0, 0},
       8,
       "ERROR! broken datapacket!"},
      {"size in the wrong byte order",
       {0x08, 0x00, 0x00, 0x04, 0, 0, 0, 0},
       8,
       "ERROR! broken datapacket!"},
      {"control header one byte past the end",
       {0x00, 0x08, 0x00, 0x05, 0, 0, 0, 0},
       8,
       "Ctrl packet is too small!"},
      {"control offset far past the end",
       {0x00, 0x08, 0xff, 0xff, 0, 0, 0, 0},
       8,
       "Ctrl packet is too small!"},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    EXPECT_EQ(DecodeLen(c.bytes, c.len, 0, Colors()), -1);
    ExpectCheckFailure(c.message);
    ExpectUntouched();
  }
}

TEST_F(CheckTest, LengthsBeyondSixteenBitsNeverMatchTheSizeWord) {
  // The size word is 4, so a comparison cut to 16 bits would match the length 0x10004, and the
  // call would fail later with other lines.
  std::vector<uint8_t> bytes(0x10004, 0);
  bytes[0] = 0x00;  // the low 16 bits of the length
  bytes[1] = 0x04;
  EXPECT_EQ(Decode(bytes), -1);
  ExpectCheckFailure("ERROR! broken datapacket!");
}

// The control header may end the packet exactly: no command is walked, both
// defaults are taken, and the missing display area fails the call.
TEST_F(CheckTest, ControlHeaderEndingThePacketWalksNothing) {
  // Size 10 and control offset 6: the control header takes bytes 6 to 9, and 6 + 4 is exactly the
  // length.
  std::vector<uint8_t> bytes = {0x00, 0x0a, 0x00, 0x06, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Decode(bytes), -1);
  ExpectLines(
      {Log(3, "IdxCheckPosType", "WARNING! SetAlpha failed, we set it 0xff!"),
       Log(3, "IdxCheckPosType", "WARNING! bSetPalette failed, we set it by order(0,1,2,3)!"),
       Log(2, "IdxCheckPosType", "ERROR! bSetCoordinates failed!"), Dbg("IdxsubDecode", "", -1)});
  ExpectUntouched();
}

TEST_F(CheckTest, FourBytePacketPointingAtItselfPassesTheChecks) {
  std::vector<uint8_t> bytes = {0x00, 0x04, 0x00, 0x00};
  EXPECT_EQ(Decode(bytes), -1);
  // The header doubles as the control header: date 4, next offset 0.
  EXPECT_EQ(rec::CountText("ERROR! bSetCoordinates failed!", "IdxCheckPosType"), 1) << rec::Dump();
  // The call fails either way, so the absence of this line is what shows that the header checks
  // passed.
  EXPECT_EQ(rec::CountText("CheckBeforeDecode return ERROR"), 0);
  ExpectUntouched();
}

}  // namespace
}  // namespace idxtest
