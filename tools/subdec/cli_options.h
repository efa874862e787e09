// SPDX-License-Identifier: BSD-2-Clause
// The options every command of the program spells the same way, as ffmpeg
// users type them: their entries in the command table (help, man page and
// completion are made from it) and what the parsed arguments mean. Commands
// built into the program outside tools/subdec (convert, ocr) take them from
// here; times are read by ParseTime (input.h).
#ifndef SUBDEC_TOOL_CLI_OPTIONS_H
#define SUBDEC_TOOL_CLI_OPTIONS_H

#include <string>

#include "cli_help.h"

namespace tool {

// -y replaces the output as ffmpeg's does; --force is the older spelling.
// -f is not among them: as in ffmpeg it names a format (kOptFormat).
inline constexpr OptionDoc kOptReplace = {
    "-y, --force", nullptr, "replace an output that exists (an earlier output of subdec)"};
inline constexpr OptionDoc kOptNoReplace = {"-n, --no-overwrite", nullptr,
                                            "never replace anything: stop when the output exists"};
inline constexpr OptionDoc kOptQuiet = {"-q, --quiet", nullptr,
                                        "print errors only: no progress bar, no summary, no "
                                        "warnings (-loglevel error)"};
inline constexpr OptionDoc kOptVerbose = {"-v, --verbose", nullptr,
                                          "show every library log line as it comes (trace lines "
                                          "included) instead of the summary (-loglevel verbose)"};
inline constexpr OptionDoc kOptLogLevel = {
    "-loglevel, --loglevel", "LEVEL",
    "how much to print: quiet (nothing), error, warning (no progress, no summary), info (the "
    "default), verbose (as -v), debug (-v and libavformat's own lines); ffmpeg's numbers (-8, "
    "16, 24, 32, 40, 48) are taken too"};
inline constexpr OptionDoc kOptHelp = {"-h, --help", nullptr, "show this help"};

// What the time arguments accept, for help texts and error lines.
inline constexpr const char kTimeForms[] =
    "S, M:S or H:M:S with . or , before the milliseconds, or 10.5s, 500ms, 2min, 1h";

// How a command treats an output that exists (-y, -n, neither).
enum class Replace {
  kDefault,  // the command's own rule (decode: an earlier output is replaced)
  kAlways,   // -y / --force
  kNever,    // -n
};

// What is printed on stderr, from -loglevel, -q and -v (ffmpeg's levels).
enum class Verbosity { kQuiet, kError, kWarning, kInfo, kVerbose, kDebug };

// False with @p problem when -y and -n are both given.
bool ReadReplace(const ParsedArgs &args, Replace *replace, std::string *problem);
// -q, -v and -loglevel; false with @p problem for an unknown level or two
// that disagree.
bool ReadVerbosity(const ParsedArgs &args, Verbosity *verbosity, std::string *problem);
// "quiet", "error", ..., "debug", ffmpeg's other names (panic, fatal, trace)
// and numbers; false when it is none of them.
bool ParseLogLevel(const std::string &text, Verbosity *verbosity);

}  // namespace tool

#endif  // SUBDEC_TOOL_CLI_OPTIONS_H
