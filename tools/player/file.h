// SPDX-License-Identifier: BSD-2-Clause
// Whole-file reads for the programs around the library.
#ifndef SUBDEC_PLAYER_FILE_H
#define SUBDEC_PLAYER_FILE_H

#include <string>

#include "player/bytes.h"

namespace player {

// The file's bytes in @p out; false (and @p out empty) when it cannot be read.
bool ReadFile(const std::string &path, Bytes *out);
bool ReadText(const std::string &path, std::string *out);

// Writes @p bytes to @p path, replacing it; false on any failure.
bool WriteFile(const std::string &path, const Bytes &bytes);

}  // namespace player

#endif  // SUBDEC_PLAYER_FILE_H
