// SPDX-License-Identifier: BSD-2-Clause
// The byte buffer every piece of the player glue passes around.
#ifndef SUBDEC_PLAYER_BYTES_H
#define SUBDEC_PLAYER_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

using Bytes = std::vector<uint8_t>;

// @p height rows of @p width bytes, @p stride bytes apart, packed one after
// the other: a lent picture (DVB region, PGS object) without its padding.
inline Bytes PackedRows(const uint8_t *data, size_t width, size_t height, size_t stride) {
  Bytes out;
  out.reserve(width * height);
  for (size_t y = 0; y < height; ++y)
    out.insert(out.end(), data + y * stride, data + y * stride + width);
  return out;
}

}  // namespace player

#endif  // SUBDEC_PLAYER_BYTES_H
