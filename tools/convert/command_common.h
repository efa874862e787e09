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
// After a read that failed: the stop signal's exit code (128 + the signal)
// when one came, else Failure.
int Stopped(const std::string &message, const char *command);
// --language CODE: the output track's language (2 or 3 letters, or "und");
// empty when not given. False with @p problem for another value.
bool OutputLanguage(const tool::ParsedArgs &args, std::string *code, std::string *problem);
// --threads N, else the CPUs this process may run on (its affinity mask).
bool ThreadCount(const tool::ParsedArgs &args, int *threads, std::string *problem);

}  // namespace conv

#endif  // SUBDEC_CONVERT_COMMAND_COMMON_H
