// The DVB subtitle format itself, for both generations: segment types and
// the readers of the segment header, page composition entries, region
// headers and object lists, CLUT entries and the display definition. Every
// reader takes the library's bounded reader (host/byte_reader.h) and leaves
// the sticky overflow for the caller to judge where its field ends.
#ifndef SUBDEC_DVB_CORE_FORMAT_H
#define SUBDEC_DVB_CORE_FORMAT_H

#include <stdint.h>
#include <string.h>

#include "host/byte_reader.h"

namespace subdec {
namespace dvb {
namespace core {

constexpr uint8_t kSync = 0x0F;
constexpr uint8_t kEndOfData = 0xFF;  // end of the PES data field
constexpr uint8_t kSegPage = 0x10;
constexpr uint8_t kSegRegion = 0x11;
constexpr uint8_t kSegClut = 0x12;
constexpr uint8_t kSegObject = 0x13;
constexpr uint8_t kSegDisplay = 0x14;
constexpr uint8_t kSegEndOfDisplaySet = 0x80;
constexpr uint32_t kSegmentHeaderBytes = 6;  // sync, type, page id, length

struct SegmentHeader {
  uint8_t u8Type;
  uint16_t u16PageId;
  uint16_t u16Len;  // bytes after the header
};

// The header after the sync byte (type, page id, length).
inline SegmentHeader ReadSegmentHeader(ByteReader *r) {
  SegmentHeader h;
  h.u8Type = static_cast<uint8_t>(ReadU8(r));
  h.u16PageId = static_cast<uint16_t>(ReadBe16(r));
  h.u16Len = static_cast<uint16_t>(ReadBe16(r));
  return h;
}

// Page composition: time-out, then version and state; entries follow.
struct PageHeader {
  uint8_t u8TimeOut;  // seconds
  uint8_t u8Version;
  uint8_t u8State;  // 0 normal case, 1 acquisition point, 2 mode change, 3 reserved
};
inline PageHeader ReadPageHeader(ByteReader *r) {
  PageHeader p;
  p.u8TimeOut = static_cast<uint8_t>(ReadU8(r));
  const uint32_t b = ReadU8(r);
  p.u8Version = static_cast<uint8_t>(b >> 4);
  p.u8State = static_cast<uint8_t>((b >> 2) & 3u);
  return p;
}

struct PageEntryFields {
  uint8_t u8RegionId;
  uint16_t u16X;
  uint16_t u16Y;
};
constexpr uint32_t kPageEntryBytes = 6;
inline PageEntryFields ReadPageEntry(ByteReader *r) {
  PageEntryFields e;
  e.u8RegionId = static_cast<uint8_t>(ReadU8(r));
  ReaderSkip(r, 1);  // reserved
  e.u16X = static_cast<uint16_t>(ReadBe16(r));
  e.u16Y = static_cast<uint16_t>(ReadBe16(r));
  return e;
}

// Region composition: the fixed 10 bytes before the object list.
struct RegionHeader {
  uint8_t u8Id;
  uint8_t u8Version;
  bool bFill;
  uint16_t u16Width;
  uint16_t u16Height;
  uint8_t u8DepthCode;  // 1: 2-bit, 2: 4-bit, 3: 8-bit
  uint8_t u8ClutId;
  uint8_t u8Code8;  // fill codes per depth
  uint8_t u8Code4;
  uint8_t u8Code2;
};
constexpr uint32_t kRegionHeaderBytes = 10;
inline RegionHeader ReadRegionHeader(ByteReader *r) {
  RegionHeader g;
  g.u8Id = static_cast<uint8_t>(ReadU8(r));
  const uint32_t b1 = ReadU8(r);
  g.u8Version = static_cast<uint8_t>(b1 >> 4);
  g.bFill = (b1 & 0x08u) != 0;
  g.u16Width = static_cast<uint16_t>(ReadBe16(r));
  g.u16Height = static_cast<uint16_t>(ReadBe16(r));
  g.u8DepthCode = static_cast<uint8_t>((ReadU8(r) >> 2) & 7u);
  g.u8ClutId = static_cast<uint8_t>(ReadU8(r));
  g.u8Code8 = static_cast<uint8_t>(ReadU8(r));
  const uint32_t b9 = ReadU8(r);
  g.u8Code4 = static_cast<uint8_t>(b9 >> 4);
  g.u8Code2 = static_cast<uint8_t>((b9 >> 2) & 3u);
  return g;
}

// One entry of a region's object list: 6 bytes, 8 for character objects
// (types 1 and 2), which add their foreground and background codes.
struct ObjectRefFields {
  uint16_t u16Id;
  uint8_t u8Type;
  uint16_t u16X;
  uint16_t u16Y;
  uint8_t u8Fg;
  uint8_t u8Bg;
};
inline uint32_t ObjectRefBytes(uint32_t type) { return (type == 1 || type == 2) ? 8u : 6u; }
// The type of the entry at the reader's position, without moving it.
inline uint32_t PeekObjectRefType(ByteReader *r) { return ReaderByteAt(r, r->pos + 2) >> 6; }
inline ObjectRefFields ReadObjectRef(ByteReader *r) {
  ObjectRefFields o;
  o.u16Id = static_cast<uint16_t>(ReadBe16(r));
  const uint32_t b2 = ReadU8(r);
  o.u8Type = static_cast<uint8_t>(b2 >> 6);
  o.u16X = static_cast<uint16_t>(((b2 & 0x0Fu) << 8) | ReadU8(r));
  const uint32_t b4 = ReadU8(r);
  o.u16Y = static_cast<uint16_t>(((b4 & 0x0Fu) << 8) | ReadU8(r));
  o.u8Fg = o.u8Bg = 0;
  if (ObjectRefBytes(o.u8Type) == 8) {
    o.u8Fg = static_cast<uint8_t>(ReadU8(r));
    o.u8Bg = static_cast<uint8_t>(ReadU8(r));
  }
  return o;
}

// One CLUT entry: full range (6 bytes) or reduced (4 bytes), components as
// 8-bit values (reduced ones shifted up) in the order Y, Cr, Cb, T. The
// flags keep the table bits (0x80 2-bit, 0x40 4-bit, 0x20 8-bit) and the
// full-range bit 0x01.
struct ClutEntry {
  uint8_t u8Id;
  uint8_t u8Flags;
  uint8_t au8Ycct[4];
};
// False when fewer than 4 bytes are left, or a full-range entry is cut off
// (the reader is then not moved past what the entry would need).
// One bound check per entry: the bytes are read from the span directly.
inline bool ReadClutEntry(ByteReader *r, ClutEntry *e) {
  const uint32_t left = ReaderLeft(*r);
  if (left < 4) return false;
  const uint8_t *p = r->data + r->pos;
  const uint32_t flags = p[1];
  e->u8Id = p[0];
  e->u8Flags = static_cast<uint8_t>(flags);
  if ((flags & 0x01u) != 0) {
    if (left < 6) return false;
    memcpy(e->au8Ycct, p + 2, 4);
    r->pos += 6;
    return true;
  }
  const uint32_t b2 = p[2];
  const uint32_t b3 = p[3];
  e->au8Ycct[0] = static_cast<uint8_t>(b2 & 0xFCu);
  e->au8Ycct[1] = static_cast<uint8_t>((((b2 & 3u) << 2) | (b3 >> 6)) << 4);
  e->au8Ycct[2] = static_cast<uint8_t>(((b3 >> 2) & 0x0Fu) << 4);
  e->au8Ycct[3] = static_cast<uint8_t>((b3 & 3u) << 6);
  r->pos += 4;
  return true;
}

// Display definition: the display's last pixel and line, and the window's
// edges when the flag says there is one.
struct DisplayDefinition {
  uint16_t u16MaxX;
  uint16_t u16MaxY;
  bool bWindow;
  uint16_t u16X0, u16X1, u16Y0, u16Y1;
};
constexpr uint32_t kDisplayBytes = 5;
constexpr uint32_t kDisplayWindowBytes = 13;
inline DisplayDefinition ReadDisplayDefinition(ByteReader *r) {
  DisplayDefinition d;
  d.bWindow = (ReadU8(r) & 0x08u) != 0;
  d.u16MaxX = static_cast<uint16_t>(ReadBe16(r));
  d.u16MaxY = static_cast<uint16_t>(ReadBe16(r));
  d.u16X0 = d.u16X1 = d.u16Y0 = d.u16Y1 = 0;
  if (d.bWindow) {
    d.u16X0 = static_cast<uint16_t>(ReadBe16(r));
    d.u16X1 = static_cast<uint16_t>(ReadBe16(r));
    d.u16Y0 = static_cast<uint16_t>(ReadBe16(r));
    d.u16Y1 = static_cast<uint16_t>(ReadBe16(r));
  }
  return d;
}

}  // namespace core
}  // namespace dvb
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
