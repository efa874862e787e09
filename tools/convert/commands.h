// `subdec convert` and `subdec ocr`: the arguments after the command name in,
// the exit code out (0 done, 1 failed, 2 usage).
#ifndef SUBDEC_CONVERT_COMMANDS_H
#define SUBDEC_CONVERT_COMMANDS_H

#include <string>
#include <vector>

namespace conv {

extern const char kConvertUsage[];
extern const char kOcrUsage[];

int RunConvert(const std::vector<std::string> &args);
int RunOcr(const std::vector<std::string> &args);

}  // namespace conv

#endif  // SUBDEC_CONVERT_COMMANDS_H
