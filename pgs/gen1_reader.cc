// The exported big-endian cursor readers. They check nothing: callers
// guarantee the bytes exist (the decoder reads through host/byte_reader.h).
#include "subdec/pgs.h"

SUBDEC_API uint32_t PgsBinaryReadByte(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  *cursor = p + 1;
  return p[0];
}

SUBDEC_API uint32_t PgsBinaryReadBe16(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  *cursor = p + 2;
  return (uint32_t{p[0]} << 8) | p[1];
}

SUBDEC_API uint32_t PgsBinaryReadBe24(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  *cursor = p + 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

SUBDEC_API uint32_t PgsBinaryReadBe32(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  *cursor = p + 4;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// SPDX-License-Identifier: BSD-2-Clause
