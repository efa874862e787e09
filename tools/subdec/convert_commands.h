// SPDX-License-Identifier: BSD-2-Clause
// `subdec convert` and `subdec ocr`: their entries in the program's command
// table (help, man page, completion and the option parser read it) and the
// commands themselves, run on the parsed arguments. Declared here, defined in
// tools/convert: the program names what it runs, and tools/convert includes
// the program's headers (as "tools/subdec/...") but never the other way. Exit codes as every
// command of the program: 0 done, 1 failed, 2 bad usage.
#ifndef SUBDEC_TOOL_CONVERT_COMMANDS_H
#define SUBDEC_TOOL_CONVERT_COMMANDS_H

#include <vector>

#include "cli_help.h"

namespace conv {

void AddConvertCommands(std::vector<tool::CommandDoc> *commands);

int RunConvert(const tool::ParsedArgs &args);
int RunOcr(const tool::ParsedArgs &args);

}  // namespace conv

#endif  // SUBDEC_TOOL_CONVERT_COMMANDS_H
