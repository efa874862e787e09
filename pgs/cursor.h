// A read cursor over one segment payload. Fields that lie wholly or partly
// beyond the payload read their missing bytes as 0; nothing past the end is
// touched. Where the bytes are all there, the exported readers do the work.
#ifndef SUBDEC_PGS_CURSOR_H
#define SUBDEC_PGS_CURSOR_H

#include <stdint.h>

#include "subdec/pgs.h"

namespace subdec {
namespace pgs {

struct Cursor {
  const uint8_t *base;
  uint32_t len;
  uint32_t pos;  // may run past len: later reads then yield 0
};

inline Cursor MakeCursor(const uint8_t *base, uint32_t len) { return Cursor{base, len, 0}; }

inline uint32_t CursorRemaining(const Cursor &c) { return c.pos < c.len ? c.len - c.pos : 0; }

inline void CursorSkip(Cursor *c, uint32_t n) {
  c->pos = n > UINT32_MAX - c->pos ? UINT32_MAX : c->pos + n;
}

// A big-endian field of n (1..3) bytes.
inline uint32_t CursorReadBe(Cursor *c, uint32_t n) {
  uint32_t value = 0;
  if (CursorRemaining(*c) >= n) {
    const uint8_t *p = c->base + c->pos;
    value = n == 1 ? PgsBinaryReadByte(&p) : n == 2 ? PgsBinaryReadBe16(&p) : PgsBinaryReadBe24(&p);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = c->pos + i;
      value = (value << 8) | (at >= c->pos && at < c->len ? c->base[at] : 0u);
    }
  }
  CursorSkip(c, n);
  return value;
}

inline uint32_t CursorReadByte(Cursor *c) { return CursorReadBe(c, 1); }
inline uint32_t CursorReadBe16(Cursor *c) { return CursorReadBe(c, 2); }
inline uint32_t CursorReadBe24(Cursor *c) { return CursorReadBe(c, 3); }

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
