// SPDX-License-Identifier: BSD-2-Clause
// How much of an input is missing when it ends early: a transport stream cut
// inside one of its 188-byte (or 192-byte M2TS) packets, a subtitle packet
// shorter than its own header says. The demuxer drops or passes on such
// ends without a word; the command says so in a warning.
#ifndef SUBDEC_TOOL_INPUT_CHECK_H
#define SUBDEC_TOOL_INPUT_CHECK_H

#include <cstdint>
#include <string>

#include "track.h"

namespace tool {

// For a regular file that is an MPEG transport stream (TS or M2TS) whose
// size is not a whole number of its packets: "input ends inside a TS packet
// at 12.3 MB (120 of its 188 bytes missing)". "" otherwise (standard input,
// other containers, a whole file).
std::string ContainerEndProblem(const std::string &path);

// The bytes @p data lacks to hold all that its own headers announce (PGS
// segments, DVB subtitling segments, a DVD sub-picture unit's size); 0 when
// it is whole or the family has no such header.
int64_t MissingBytes(Family family, const Bytes &data);

// 12345678 -> "12.3 MB", 5000 -> "5.0 kB", 300 -> "300 bytes".
std::string ByteSize(int64_t bytes);

}  // namespace tool

#endif  // SUBDEC_TOOL_INPUT_CHECK_H
