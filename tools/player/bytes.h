// SPDX-License-Identifier: BSD-2-Clause
// The byte buffer every piece of the player glue passes around.
#ifndef SUBDEC_PLAYER_BYTES_H
#define SUBDEC_PLAYER_BYTES_H

#include <cstdint>
#include <vector>

namespace player {

using Bytes = std::vector<uint8_t>;

}  // namespace player

#endif  // SUBDEC_PLAYER_BYTES_H
