// SPDX-License-Identifier: BSD-2-Clause
// What convert and ocr share: the reading options from the parsed arguments
// and the error lines.
#ifndef SUBDEC_CONVERT_COMMAND_COMMON_H
#define SUBDEC_CONVERT_COMMAND_COMMON_H

#include <string>

#include "tools/subdec/cli_help.h"
#include "track_reader.h"

namespace conv {

// FILE, --stream, --forced-only, --start, --end, --shift, --legacy, -q, -v.
bool ReadCommon(const tool::ParsedArgs &args, ReadOptions *in, std::string *problem);
int UsageError(const char *command, const std::string &problem);
int Failure(const char *command, const std::string &message);

}  // namespace conv

#endif  // SUBDEC_CONVERT_COMMAND_COMMON_H
