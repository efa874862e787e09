// The library's one bounded reader. Every parser of every family reads
// payload bytes through it; nothing indexes a payload directly.
//
// A reader covers [data, data + len). Reads that reach past the end yield 0
// for the missing bytes, never touch them, and set the sticky `overflow`
// flag; a parser checks the flag where a segment or a field ends and decides
// there what a short field means. A sub-reader carved out of a reader (one
// segment, one field) overflows on its own: running off a segment does not
// mark the payload, and a segment whose declared length runs past the payload
// is cut to the bytes that are there and marks both.
#ifndef SUBDEC_HOST_BYTE_READER_H
#define SUBDEC_HOST_BYTE_READER_H

#include <stdint.h>

namespace subdec {

struct ByteReader {
  const uint8_t *data;  // NULL only with len 0
  uint32_t len;
  uint32_t pos;   // never above len
  bool overflow;  // a read or skip reached past len
};

inline ByteReader MakeReader(const uint8_t *data, uint32_t len) {
  return ByteReader{data, data != nullptr ? len : 0u, 0u, false};
}

inline uint32_t ReaderLeft(const ByteReader &r) { return r.len - r.pos; }
inline bool ReaderAtEnd(const ByteReader &r) { return r.pos >= r.len; }
inline bool ReaderOk(const ByteReader &r) { return !r.overflow; }

// Moves on by n bytes; past the end it stops at the end and overflows.
inline void ReaderSkip(ByteReader *r, uint32_t n) {
  if (n > ReaderLeft(*r)) {
    r->pos = r->len;
    r->overflow = true;
    return;
  }
  r->pos += n;
}

inline uint32_t ReadU8(ByteReader *r) {
  if (r->pos >= r->len) {
    r->overflow = true;
    return 0;
  }
  return r->data[r->pos++];
}

// A big-endian field of n (1..4) bytes; missing low bytes read 0.
inline uint32_t ReadBe(ByteReader *r, uint32_t n) {
  uint32_t value = 0;
  if (ReaderLeft(*r) >= n) {
    const uint8_t *p = r->data + r->pos;
    for (uint32_t i = 0; i < n; ++i) value = (value << 8) | p[i];
    r->pos += n;
    return value;
  }
  for (uint32_t i = 0; i < n; ++i) value = (value << 8) | ReadU8(r);
  return value;
}
inline uint32_t ReadBe16(ByteReader *r) { return ReadBe(r, 2); }
inline uint32_t ReadBe24(ByteReader *r) { return ReadBe(r, 3); }
inline uint32_t ReadBe32(ByteReader *r) { return ReadBe(r, 4); }

// The byte at an offset from the start, for formats that address fields by
// position (control commands, fixed segment layouts). Does not move pos.
inline uint32_t ReaderByteAt(ByteReader *r, uint32_t at) {
  if (at >= r->len) {
    r->overflow = true;
    return 0;
  }
  return r->data[at];
}
inline uint32_t ReaderBe16At(ByteReader *r, uint32_t at) {
  const uint32_t hi = ReaderByteAt(r, at);
  const uint32_t lo = at < UINT32_MAX ? ReaderByteAt(r, at + 1) : ReaderByteAt(r, at);
  return (hi << 8) | lo;
}

// n whole bytes at pos, or NULL (and overflow, pos at the end) when fewer
// are left. For handing a span to a loop that keeps its own bounds (the
// run-length decoders).
inline const uint8_t *ReadSpan(ByteReader *r, uint32_t n) {
  if (n > ReaderLeft(*r)) {
    r->pos = r->len;
    r->overflow = true;
    return nullptr;
  }
  const uint8_t *p = r->data + r->pos;
  r->pos += n;
  return p;
}

// The next n bytes as a reader of their own, and the parent moved past them.
// When fewer are left, the sub-reader holds what is there and both overflow.
inline ByteReader ReadSub(ByteReader *r, uint32_t n) {
  ByteReader sub{r->data + r->pos, 0u, 0u, false};
  if (n > ReaderLeft(*r)) {
    sub.len = ReaderLeft(*r);
    sub.overflow = true;
    r->pos = r->len;
    r->overflow = true;
    return sub;
  }
  sub.len = n;
  r->pos += n;
  return sub;
}

// The unread rest as a reader of its own (the parent is not moved).
inline ByteReader ReaderRest(const ByteReader &r) {
  return ByteReader{r.data + r.pos, r.len - r.pos, 0u, false};
}

}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
