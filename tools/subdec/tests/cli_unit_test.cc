// SPDX-License-Identifier: BSD-2-Clause
// The command's argument readers on their own: times, log levels, -y/-n,
// the colour choice, and the colours of a --palette IFO.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "dvd_palette.h"
#include "input.h"

namespace tool {
namespace {

// Runs tables of good and bad inputs through the command's argument readers, which return a bool
// and hand the value back through a pointer. The option readers get a ParsedArgs filled in by
// hand, so no command line is parsed, and where they refuse, several tests also look for key words
// in the problem text. The palette test builds its IFO image in memory instead of reading a disc
// file. The tests share no state and can run in any order.
TEST(ParseTime, AcceptsEveryForm) {
  const struct {
    const char *text;
    int64_t ms;
  } kCases[] = {
      {"0", 0},
      {"10", 10000},
      {"10.5", 10500},
      {"10,5", 10500},
      {"1:30", 90000},
      {"01:02:03.004", 3723004},
      {"00:00:10,000", 10000},  // as SubRip writes it
      {"1:02:03,45", 3723450},
      {"10.5s", 10500},
      {"500ms", 500},
      {"2min", 120000},
      {"1.5min", 90000},
      {"1h", 3600000},
      {"12.3456", 12345},  // below the millisecond: cut
      {"90", 90000},       // a lone field may pass 60
      {"120:00", 7200000},
  };
  for (const auto &c : kCases) {
    // Starts at a value no row expects, so a call that returns true without writing the result
    // fails even for "0".
    int64_t ms = -1;
    EXPECT_TRUE(ParseTime(c.text, &ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
}

// Units and colons don't mix ("1:30s"), a bare "m" is no unit, and a dot needs digits on both
// sides. A field after a colon stays below 60, so "1:75" fails while "120:00" passes. Ten billion
// seconds would still fit in int64_t as milliseconds, so that refusal is a limit of the parser's
// own.
TEST(ParseTime, RefusesWhatIsNotATime) {
  for (const char *text : {"", "x", "1:75", "1:2:3:4", "1:30s", "10x", "5m", "1.", ".5", "1..2",
                           "-1", "1,2,3", "s", "1 s", "10000000000", "1:00:60"}) {
    int64_t ms = 77;
    EXPECT_FALSE(ParseTime(text, &ms)) << text;
    // A refused text must leave the caller's value as it was; 77 stands for a default set
    // beforehand.
    EXPECT_EQ(ms, 77) << text;
  }
}

// Several names share one level: "panic" and "error" both give kError, "debug" and "trace" both
// kDebug. A flag before a plus sign, as in "repeat+info", doesn't change the level that follows
// it.
TEST(ParseLogLevel, NamesAndFfmpegNumbers) {
  const struct {
    const char *text;
    Verbosity level;
  } kCases[] = {
      {"quiet", Verbosity::kQuiet},      {"-8", Verbosity::kQuiet},
      {"panic", Verbosity::kError},      {"error", Verbosity::kError},
      {"16", Verbosity::kError},         {"warning", Verbosity::kWarning},
      {"24", Verbosity::kWarning},       {"info", Verbosity::kInfo},
      {"32", Verbosity::kInfo},          {"verbose", Verbosity::kVerbose},
      {"40", Verbosity::kVerbose},       {"debug", Verbosity::kDebug},
      {"trace", Verbosity::kDebug},      {"56", Verbosity::kDebug},
      {"repeat+info", Verbosity::kInfo}, {"level+debug", Verbosity::kDebug},
  };
  for (const auto &c : kCases) {
    Verbosity v = Verbosity::kInfo;
    EXPECT_TRUE(ParseLogLevel(c.text, &v)) << c.text;
    EXPECT_EQ(v, c.level) << c.text;
  }
  Verbosity v;
  // A plus sign with no level after it and a number with trailing letters are refused, not read as
  // far as they make sense.
  for (const char *text : {"", "loud", "info+", "3x"})
    EXPECT_FALSE(ParseLogLevel(text, &v)) << text;
}

// Builds the options a reader would get after parsing. Switches are passed with the value "1"; a
// name listed twice would keep its last value.
ParsedArgs With(std::initializer_list<std::pair<const char *, const char *>> options) {
  ParsedArgs args;
  for (const auto &o : options) args.options[o.first] = o.second;
  return args;
}

TEST(ReadVerbosity, SwitchesAndLevelAgree) {
  std::string problem;
  Verbosity v;
  ASSERT_TRUE(ReadVerbosity(With({}), &v, &problem));
  EXPECT_EQ(v, Verbosity::kInfo);
  ASSERT_TRUE(ReadVerbosity(With({{"--quiet", "1"}}), &v, &problem));
  // --quiet still lets errors through: it gives kError, not the kQuiet that the level name "quiet"
  // gives.
  EXPECT_EQ(v, Verbosity::kError);
  ASSERT_TRUE(ReadVerbosity(With({{"--verbose", "1"}}), &v, &problem));
  EXPECT_EQ(v, Verbosity::kVerbose);
  ASSERT_TRUE(ReadVerbosity(With({{"--loglevel", "warning"}}), &v, &problem));
  EXPECT_EQ(v, Verbosity::kWarning);
  // Two options together are fine when they mean the same level, here kError both times; the pairs
  // below differ and are refused.
  ASSERT_TRUE(ReadVerbosity(With({{"--quiet", "1"}, {"--loglevel", "error"}}), &v, &problem));
  EXPECT_FALSE(ReadVerbosity(With({{"--quiet", "1"}, {"--verbose", "1"}}), &v, &problem));
  EXPECT_FALSE(ReadVerbosity(With({{"--quiet", "1"}, {"--loglevel", "debug"}}), &v, &problem));
  EXPECT_NE(problem.find("disagree"), std::string::npos) << problem;
  EXPECT_FALSE(ReadVerbosity(With({{"--loglevel", "loud"}}), &v, &problem));
  EXPECT_NE(problem.find("loud"), std::string::npos) << problem;
}

TEST(ReadReplace, YesNoOrNeither) {
  std::string problem;
  Replace r;
  ASSERT_TRUE(ReadReplace(With({}), &r, &problem));
  EXPECT_EQ(r, Replace::kDefault);
  ASSERT_TRUE(ReadReplace(With({{"--force", "1"}}), &r, &problem));
  EXPECT_EQ(r, Replace::kAlways);
  ASSERT_TRUE(ReadReplace(With({{"--no-overwrite", "1"}}), &r, &problem));
  EXPECT_EQ(r, Replace::kNever);
  // Neither option wins over the other: giving both is an error, whatever their order.
  EXPECT_FALSE(ReadReplace(With({{"--force", "1"}, {"--no-overwrite", "1"}}), &r, &problem));
}

// A null in a row means the option is absent, which gives the automatic matrix and limited range.
TEST(ReadColourChoice, NamesAndFfmpegAliases) {
  const struct {
    const char *matrix, *range;
    uint32_t want_matrix, want_range;
  } kCases[] = {
      {nullptr, nullptr, SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED},
      {"auto", nullptr, SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED},
      {"bt601", "full", SUBDEC_MATRIX_BT601, SUBDEC_RANGE_FULL},
      {"smpte170m", "pc", SUBDEC_MATRIX_BT601, SUBDEC_RANGE_FULL},
      {"bt470bg", "jpeg", SUBDEC_MATRIX_BT601, SUBDEC_RANGE_FULL},
      {"bt709", "limited", SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED},
      {"bt2020", "tv", SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_LIMITED},
      {"bt2020nc", "mpeg", SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_LIMITED},
      {nullptr, "full", SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_FULL},
  };
  for (const auto &c : kCases) {
    ParsedArgs args;
    if (c.matrix) args.options["--matrix"] = c.matrix;
    if (c.range) args.options["--range"] = c.range;
    ColourChoice choice;
    std::string problem;
    ASSERT_TRUE(ReadColourChoice(args, &choice, &problem)) << problem;
    EXPECT_EQ(choice.matrix, c.want_matrix) << (c.matrix ? c.matrix : "-");
    EXPECT_EQ(choice.range, c.want_range) << (c.range ? c.range : "-");
    // An explicit "auto" counts as given although it picks the same matrix as no option at all.
    EXPECT_EQ(choice.given, c.matrix != nullptr || c.range != nullptr);
  }
  // The names events.json writes are the ones the options take.
  for (uint32_t m = SUBDEC_MATRIX_AUTO; m <= SUBDEC_MATRIX_BT2020; ++m) {
    ColourChoice choice;
    std::string problem;
    // Goes from constant to name and back, so a name changed on one side only fails here. The loop
    // relies on the matrix constants being consecutive.
    ASSERT_TRUE(ReadColourChoice(With({{"--matrix", MatrixName(m)}}), &choice, &problem));
    EXPECT_EQ(choice.matrix, m);
  }
  EXPECT_STREQ(RangeName(SUBDEC_RANGE_FULL), "full");
  // A number outside the known constants still gives a printable name, not a null pointer.
  EXPECT_STREQ(MatrixName(9), "unknown");
}

// Names are matched in full and in lower case, and an empty value is refused instead of being
// taken as the default.
TEST(ReadColourChoice, RefusesOtherValues) {
  for (const auto &o : std::vector<std::pair<std::string, std::string>>{{"--matrix", "709"},
                                                                        {"--matrix", "BT709"},
                                                                        {"--matrix", ""},
                                                                        {"--range", "limit"},
                                                                        {"--range", "0"},
                                                                        {"--range", ""}}) {
    ParsedArgs args;
    args.options[o.first] = o.second;
    ColourChoice choice;
    std::string problem;
    EXPECT_FALSE(ReadColourChoice(args, &choice, &problem)) << o.first << " " << o.second;
    EXPECT_NE(problem.find(o.first), std::string::npos) << problem;
    // The message quotes the value, so an empty one shows up as a bare pair of quotes.
    EXPECT_NE(problem.find("\"" + o.second + "\""), std::string::npos) << problem;
  }
}

// A VTS IFO holding only the program chain table, its one chain's colours
// at the corners of limited-range BT.601, then beyond them; each colour is
// the standard formula's, worked in floating point and rounded.
TEST(ParseIfoPalette, ColoursAreBt601LimitedRange) {
  // Components are listed in the order the file stores them, Cr before Cb. For 81, 240, 90: red is
  // 1.164 * 65 + 1.596 * 112 = 254.4, so 0xfe, while green and blue fall just below zero and are
  // clamped to 0.
  const struct {
    uint8_t y, cr, cb;
    uint32_t rgb;
  } kEntries[16] = {{16, 128, 128, 0x000000},  {235, 128, 128, 0xffffff}, {81, 240, 90, 0xfe0000},
                    {145, 34, 54, 0x00ff01},   {41, 110, 240, 0x0000ff},  {170, 16, 166, 0x01ffff},
                    {106, 222, 202, 0xff00fe}, {210, 146, 16, 0xffff00},  {126, 128, 128, 0x808080},
                    {0, 128, 128, 0x000000},   {255, 128, 128, 0xffffff}, {0, 0, 0, 0x008800},
                    {255, 255, 255, 0xff7dff}, {128, 16, 240, 0x00b2ff},  {128, 240, 16, 0xff5300},
                    {235, 16, 16, 0x4cff1d}};
  constexpr size_t kTable = 2048, kChain = kTable + 16, kColours = kChain + 0xA4;
  // The colours start at 2048 + 16 + 164 = 2228 and take 64 bytes, so the image ends exactly on
  // the last Cb, at 2291. The short-input check at the end depends on this.
  std::vector<uint8_t> ifo(kColours + 64, 0);
  memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
  // Numbers in the file are big-endian, so setting only the last byte of a zeroed field gives a
  // small value; sector 1 is byte 2048.
  ifo[0xCF] = 1;        // the table's sector
  ifo[kTable + 1] = 1;  // one chain
  // The chain's offset counts from the start of the table, not of the file: 16 here.
  ifo[kTable + 15] = static_cast<uint8_t>(kChain - kTable);
  for (size_t i = 0; i < 16; ++i) {
    // Each colour takes four bytes, the first of them unused and left at zero.
    ifo[kColours + 4 * i + 1] = kEntries[i].y;
    ifo[kColours + 4 * i + 2] = kEntries[i].cr;
    ifo[kColours + 4 * i + 3] = kEntries[i].cb;
  }
  uint32_t rgb[16] = {};
  ASSERT_TRUE(ParseIfoPalette(ifo.data(), ifo.size(), rgb));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rgb[i], kEntries[i].rgb) << i;
  // One byte short of the last colour: refused, not read past.
  EXPECT_FALSE(ParseIfoPalette(ifo.data(), ifo.size() - 1, rgb));
}

}  // namespace
}  // namespace tool
