// SPDX-License-Identifier: BSD-2-Clause
#include "cli_options.h"

#include <cstdlib>

namespace tool {

// Both options are looked up by their long spelling. On a conflict *replace keeps the value it
// had; with neither option it becomes kDefault, which leaves the choice to the command.
bool ReadReplace(const ParsedArgs &args, Replace *replace, std::string *problem) {
  const bool yes = args.Has("--force"), no = args.Has("--no-overwrite");
  if (yes && no) {
    *problem = "-y (--force) and -n exclude each other";
    return false;
  }
  *replace = yes ? Replace::kAlways : no ? Replace::kNever : Replace::kDefault;
  return true;
}

// Tries the names first, then a whole decimal number; *verbosity is written only when one of them
// matches.
bool ParseLogLevel(const std::string &text, Verbosity *verbosity) {
  // ffmpeg's flags ("repeat+info", "level+debug") come before the level.
  const size_t plus = text.rfind('+');
  // Only the text after the last plus counts: "repeat+info" gives "info", and "repeat+" gives an
  // empty string, which is refused below.
  const std::string level = plus == std::string::npos ? text : text.substr(plus + 1);
  static const struct {
    const char *name;
    Verbosity verbosity;
  } kNames[] = {{"quiet", Verbosity::kQuiet},     {"panic", Verbosity::kError},
                {"fatal", Verbosity::kError},     {"error", Verbosity::kError},
                {"warning", Verbosity::kWarning}, {"info", Verbosity::kInfo},
                {"verbose", Verbosity::kVerbose}, {"debug", Verbosity::kDebug},
                {"trace", Verbosity::kDebug}};
  for (const auto &n : kNames)
    if (level == n.name) {
      *verbosity = n.verbosity;
      return true;
    }
  char *end = nullptr;
  const long number = strtol(level.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "16x" leaves end on the x and fails. An
  // empty string would leave end on the terminator and pass as 0, hence its own test.
  if (level.empty() || *end != '\0') return false;
  // ffmpeg's numbers: quiet -8, panic 0, fatal 8, error 16, warning 24,
  // info 32, verbose 40, debug 48, trace 56.
  *verbosity = number < 0    ? Verbosity::kQuiet
               : number < 24 ? Verbosity::kError
               : number < 32 ? Verbosity::kWarning
               : number < 40 ? Verbosity::kInfo
               : number < 48 ? Verbosity::kVerbose
                             : Verbosity::kDebug;
  return true;
}

bool ReadVerbosity(const ParsedArgs &args, Verbosity *verbosity, std::string *problem) {
  const bool quiet = args.Has("--quiet"), verbose = args.Has("--verbose");
  if (quiet && verbose) {
    *problem = "--quiet and --verbose exclude each other";
    return false;
  }
  *verbosity = quiet ? Verbosity::kError : verbose ? Verbosity::kVerbose : Verbosity::kInfo;
  // Without -loglevel the value from -q, -v or the default stands; it stays in *verbosity even
  // when a check below fails.
  if (!args.Has("--loglevel")) return true;
  Verbosity level;
  if (!ParseLogLevel(args.Get("--loglevel"), &level)) {
    *problem = "-loglevel takes quiet, error, warning, info, verbose or debug, not \"" +
               args.Get("--loglevel") + "\"";
    return false;
  }
  // Levels are compared after mapping, so -q goes with "fatal" or 16 (both kError) but not with
  // "quiet", and -v does not go with "debug".
  if ((quiet && level != Verbosity::kError) || (verbose && level != Verbosity::kVerbose)) {
    *problem = std::string(quiet ? "--quiet" : "--verbose") + " and -loglevel " +
               args.Get("--loglevel") + " disagree";
    return false;
  }
  *verbosity = level;
  return true;
}

namespace {

// Indexed by the SUBDEC_MATRIX_* values, and ReadColourChoice stores the index it finds as the
// value: the order must follow those constants.
const char *const kMatrixNames[] = {"auto", "bt601", "bt709", "bt2020"};
const char *const kRangeNames[] = {"limited", "full"};

}  // namespace

const char *MatrixName(uint32_t matrix) {
  return matrix <= SUBDEC_MATRIX_BT2020 ? kMatrixNames[matrix] : "unknown";
}

const char *RangeName(uint32_t range) {
  return range <= SUBDEC_RANGE_FULL ? kRangeNames[range] : "unknown";
}

bool ReadColourChoice(const ParsedArgs &args, ColourChoice *choice, std::string *problem) {
  *choice = ColourChoice();
  if (args.Has("--matrix")) {
    const std::string v = args.Get("--matrix");
    // The search ends one past SUBDEC_MATRIX_BT2020 when no name matches. "bt2020nc" does so too,
    // then its alias line sets a valid value; whatever is still past the end is an error.
    uint32_t m = 0;
    while (m <= SUBDEC_MATRIX_BT2020 && v != kMatrixNames[m]) ++m;
    // ffmpeg's names of the same matrices (its colorspace option).
    if (v == "smpte170m" || v == "bt470bg") m = SUBDEC_MATRIX_BT601;
    if (v == "bt2020nc") m = SUBDEC_MATRIX_BT2020;
    if (m > SUBDEC_MATRIX_BT2020) {
      *problem = "--matrix takes auto, bt601, bt709 or bt2020, not \"" + v + "\"";
      return false;
    }
    choice->matrix = m;
    // Set for an explicit "auto" as well, so a caller can tell it from no option at all.
    choice->given = true;
  }
  if (args.Has("--range")) {
    const std::string v = args.Get("--range");
    // Same scheme as for the matrix: one past SUBDEC_RANGE_FULL means no match unless an alias
    // replaces it.
    uint32_t r = 0;
    while (r <= SUBDEC_RANGE_FULL && v != kRangeNames[r]) ++r;
    // ffmpeg's color_range names.
    if (v == "tv" || v == "mpeg") r = SUBDEC_RANGE_LIMITED;
    if (v == "pc" || v == "jpeg") r = SUBDEC_RANGE_FULL;
    if (r > SUBDEC_RANGE_FULL) {
      *problem = "--range takes limited or full, not \"" + v + "\"";
      return false;
    }
    choice->range = r;
    choice->given = true;
  }
  return true;
}

}  // namespace tool
