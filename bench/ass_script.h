// SPDX-License-Identifier: BSD-2-Clause
// An ASS script generator for benchmark inputs: a header like the ones
// subtitle editors write and Dialogue lines with the usual override tags.
#ifndef SUBDEC_BENCH_ASS_SCRIPT_H
#define SUBDEC_BENCH_ASS_SCRIPT_H

#include <string>
#include <vector>

namespace bench {

// [Script Info], [V4+ Styles] with a few styles, [Events] up to its Format line.
std::string AssHeader();

// n Dialogue lines, one per element, each ended by "\r\n".
std::vector<std::string> AssDialogues(int n, unsigned seed = 3);

}  // namespace bench

#endif
