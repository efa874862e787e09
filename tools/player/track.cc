// SPDX-License-Identifier: BSD-2-Clause
#include "player/track.h"

namespace player {

// Gives each subtitle family a fixed lower-case name; kUnknown and values outside the enum share
// the default.
const char *FamilyName(Family family) {
  switch (family) {
    case Family::kDvb:
      return "dvb";
    case Family::kPgs:
      return "pgs";
    case Family::kIdxsub:
      return "idxsub";
    case Family::kAss:
      return "ass";
    default:
      return "unknown";
  }
}

}  // namespace player
