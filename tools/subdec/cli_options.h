// SPDX-License-Identifier: BSD-2-Clause
// The options every command of the program spells the same way, as ffmpeg
// users type them: their entries in the command table (help, man page and
// completion are made from it) and what the parsed arguments mean. Commands
// built into the program outside tools/subdec (convert, ocr) take them from
// here; times are read by ParseTime (input.h).
#ifndef SUBDEC_TOOL_CLI_OPTIONS_H
#define SUBDEC_TOOL_CLI_OPTIONS_H

#include <cstdint>
#include <string>

#include "cli_help.h"
#include "subdec/colour_space.h"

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
// The colour space the second-generation PGS and DVB handles convert their
// Y'CbCr palettes with; DVD and ASS carry RGB and refuse them.
inline constexpr OptionDoc kOptMatrix = {
    "--matrix", "MATRIX",
    "PGS and DVB: the Y'CbCr matrix of the palettes: auto (the default: BT.709 for PGS above "
    "576 lines, BT.601 otherwise), bt601, bt709 or bt2020 (ffmpeg's smpte170m, bt470bg and "
    "bt2020nc too); refused for DVD, ASS and --legacy"};
inline constexpr OptionDoc kOptRange = {
    "--range", "RANGE",
    "PGS and DVB: the palettes' range, limited (the default: Y 16-235, or tv) or full (0-255, "
    "or pc); refused for DVD, ASS and --legacy"};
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

// --matrix and --range as the handles take them (SUBDEC_MATRIX_*,
// SUBDEC_RANGE_*); given is true when either option was on the line.
struct ColourChoice {
  uint32_t matrix = SUBDEC_MATRIX_AUTO;
  uint32_t range = SUBDEC_RANGE_LIMITED;
  bool given = false;
};

// False with @p problem when -y and -n are both given.
bool ReadReplace(const ParsedArgs &args, Replace *replace, std::string *problem);
// -q, -v and -loglevel; false with @p problem for an unknown level or two
// that disagree.
bool ReadVerbosity(const ParsedArgs &args, Verbosity *verbosity, std::string *problem);
// "quiet", "error", ..., "debug", ffmpeg's other names (panic, fatal, trace)
// and numbers; false when it is none of them.
bool ParseLogLevel(const std::string &text, Verbosity *verbosity);
// --matrix and --range; false with @p problem (the values each takes) for
// any other value.
bool ReadColourChoice(const ParsedArgs &args, ColourChoice *choice, std::string *problem);
// "bt601", "bt709", "bt2020" ("auto" for SUBDEC_MATRIX_AUTO) and "limited",
// "full": the names the options take and events.json writes.
const char *MatrixName(uint32_t matrix);
const char *RangeName(uint32_t range);

}  // namespace tool

#endif  // SUBDEC_TOOL_CLI_OPTIONS_H
