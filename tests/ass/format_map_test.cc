// SPDX-License-Identifier: BSD-2-Clause
// The styles section (style map and style records) and the events Format line
// (event map).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/ass/ass_support.h"

namespace {

using asst::Handle;
using asst::Parse;

// Ten values in the order of the usual events Format line, with Name and Effect empty. It is the
// same in each call that uses it, so the outcome depends on the header.
constexpr const char kLine[] = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n";
constexpr const char kFailText[] = "ass check return fail.";
constexpr const char kStart[] = "ZQ_SO_SUBTITLE_ASS_StartParse";
// Appended to headers whose subject is the styles. It also ends the run of Style lines, and it
// supplies the Format line without which a header that has "[Events]" fails.
constexpr const char kEvents[] =
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Copies just the entries in use. Entries at or past iStyleFieldNum can hold leftovers of an
// earlier header, so they must not enter the comparison.
std::vector<int> StyleMap(const AssParseHand *h) {
  return std::vector<int>(h->aiStyleFieldMap, h->aiStyleFieldMap + h->iStyleFieldNum);
}

// Unlike StyleMap this copies the whole array, whatever iFieldNum says, so a test can also check
// what stands behind the entries in use: zeros in a new map, older values in a refilled one.
std::vector<int> EventMap(const AssEventMap *m) {
  return std::vector<int>(m->aiFieldMap, m->aiFieldMap + ASS_EVENT_FIELD_NUM);
}

// Turns a null value into visible text, because building a std::string from a null pointer is
// undefined. An empty value stays distinct from a missing one.
std::string Value(const AssStyle *s, int f) {
  return s->apszValue[f] != nullptr ? s->apszValue[f] : "<null>";
}

int StyleCount(const AssParseHand *h) {
  int n = 0;
  for (const AssStyle *s = h->pstStyleList; s != nullptr; s = s->pstNext) ++n;
  return n;
}

// Holds one handle for the length of a test, so successive Run calls see the state that earlier
// headers left. Tests that need an untouched handle make their own Handle locally.
class AssFormatMaps : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  // A malloc failure that was armed but not reached would otherwise carry over into the next test.
  void TearDown() override { asst::ClearMallocFailure(); }
  // Parses one header with one packet and returns just the code. The dialogue list is released
  // here, so callers look at the handle's style list and event map, which outlive the call.
  int32_t Run(const std::string &header, const std::string &packet = kLine) {
    AssDialog *list = nullptr;
    const int32_t rc = Parse(h.get(), header, packet, &list);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    return rc;
  }
  Handle h;
};

// Values are handed out by position in the map, not by position among the names of the Format
// line. A name that gets no entry therefore shifts the values behind it to the next entry.
TEST_F(AssFormatMaps, V4PlusMapHas22EntriesAndItsValuesLandOneFieldEarly) {
  ASSERT_EQ(0, Run(asst::kV4PlusHeader)) << rec::Dump();
  EXPECT_EQ(0, h->iV4Styles);
  // Fields 5 and 22 are absent, which leaves 22 of the 24 fields. Entry 5 is field 6, so the sixth
  // value of a Style line goes to field 6.
  EXPECT_EQ((std::vector<int>{0,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11,
                              12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23}),
            StyleMap(h.get()));
  ASSERT_EQ(2, StyleCount(h.get()));
  const AssStyle *s = h->pstStyleList;
  EXPECT_EQ("Default", Value(s, 0));
  EXPECT_EQ("Arial", Value(s, 1));
  EXPECT_EQ("&H2", Value(s, 4));
  EXPECT_EQ("<null>", Value(s, 5));
  EXPECT_EQ("&H3", Value(s, 6));  // OutlineColour is not known: its value takes BackColour
  EXPECT_EQ("&H4", Value(s, 7));
  // The eighth value of the line meets map entry 7, which is field 8. Field 7 is the one that the
  // name Bold maps to.
  EXPECT_EQ("-1", Value(s, 8));
  EXPECT_EQ("100", Value(s, 12));
  EXPECT_EQ("2", Value(s, 17));
  EXPECT_EQ("3", Value(s, 18));
  EXPECT_EQ("2", Value(s, 19));
  EXPECT_EQ("11", Value(s, 20));
  EXPECT_EQ("12", Value(s, 21));
  // No map entry names field 22, so nothing is stored there and the pointer keeps its null.
  EXPECT_EQ("<null>", Value(s, 22));
  EXPECT_EQ("13,1", Value(s, 23));  // vertical margin and encoding, joined
  // Records are linked in the order of their Style lines: "Default" first, then "Top".
  const AssStyle *t = s->pstNext;
  EXPECT_EQ("Top", Value(t, 0));
  EXPECT_EQ("&H7", Value(t, 6));
  EXPECT_EQ("23,0", Value(t, 23));
  EXPECT_EQ(nullptr, t->pstNext);
}

// Here the names and the map entries match one to one, so no value shifts. Fields 9 to 14 have no
// name in this Format line and stay null.
TEST_F(AssFormatMaps, V4MapHas18EntriesAndEveryValueInItsField) {
  ASSERT_EQ(0, Run(asst::kV4Header)) << rec::Dump();
  EXPECT_EQ(1, h->iV4Styles);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 19, 20, 21, 22, 23}),
            StyleMap(h.get()));
  ASSERT_EQ(1, StyleCount(h.get()));
  const AssStyle *s = h->pstStyleList;
  // Indexed by field number, not by position in the Style line. A nullptr marks a field that must
  // stay unset; field 15 is the tenth value of the line because 9 to 14 are skipped.
  const char *expect[ASS_STYLE_FIELD_NUM] = {
      "Default", "Tahoma", "24",    "16777215", "65535", "65280", "0",     "-1",
      "0",       nullptr,  nullptr, nullptr,    nullptr, nullptr, nullptr, "1",
      "2",       "3",      "2",     "30",       "31",    "32",    "0",     "1"};
  for (int f = 0; f < ASS_STYLE_FIELD_NUM; ++f) {
    // Compared as text, so a null on either side becomes "<null>" instead of being read as a
    // string.
    EXPECT_EQ(expect[f] ? expect[f] : "<null>", Value(s, f)) << f;
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), EventMap(h->pstEventMap));
  EXPECT_EQ(10, h->pstEventMap->iFieldNum);
}

// The v4 section wins although it comes second, so the order in the header does not decide. A map
// taken from the first section would be {0, 2} and its record would be "Plus".
TEST_F(AssFormatMaps, BothMarkersUseTheV4Section) {
  const std::string header =
      "[v4+ Styles]\nFormat: Name, Fontsize\nStyle: Plus,10\n"
      "[V4 Styles]\nFormat: Name, Bold\nStyle: Four,-1\n" +
      std::string(kEvents);
  ASSERT_EQ(0, Run(header)) << rec::Dump();
  EXPECT_EQ(1, h->iV4Styles);
  EXPECT_EQ((std::vector<int>{0, 7}), StyleMap(h.get()));
  // The Style lines run from the v4 Format line up to "[Events]".
  ASSERT_EQ(1, StyleCount(h.get()));
  EXPECT_EQ("Four", Value(h->pstStyleList, 0));
  EXPECT_EQ("-1", Value(h->pstStyleList, 7));
}

// A carriage return stays attached to the last name of a Format line and spoils the match there,
// so both maps come out one entry shorter than with plain line feeds.
TEST_F(AssFormatMaps, CrLfLines) {
  std::string header = asst::kV4PlusHeader;
  std::string crlf;
  for (char c : header) {
    // Puts the carriage return in front of the line feed that the next statement appends.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ASSERT_EQ(0, Run(crlf)) << rec::Dump();
  // "Encoding\r" and "Text\r" match nothing.
  EXPECT_EQ(21, h->iStyleFieldNum);
  EXPECT_EQ(9, h->pstEventMap->iFieldNum);
  // With 21 entries the last one is index 20, field 21. It takes the value at index 20 and the two
  // behind it: 12, 13 and 1. The carriage return at the line's end is not part of the value.
  EXPECT_EQ("12,13,1", Value(h->pstStyleList, 21));  // the last mapped field is MarginV now
  EXPECT_EQ("<null>", Value(h->pstStyleList, 23));
}

TEST_F(AssFormatMaps, NameMatching) {
  // Two commas give an empty name (field 0); a bare Margin is the first
  // margin; a blank at a name's end matches nothing.
  const std::string header =
      "[V4+ Styles]\nFormat: Name,,Margin, FONTSIZE ,shadow\nStyle: a,b,c,d,e\n" +
      std::string(kEvents);
  ASSERT_EQ(0, Run(header)) << rec::Dump();
  // Five names give four entries, since " FONTSIZE " is dropped. "shadow" in small letters still
  // finds field 17, so case does not matter for style names.
  EXPECT_EQ((std::vector<int>{0, 0, 19, 17}), StyleMap(h.get()));
  // Values one per entry: a, then b over field 0 again, c, d... the last
  // mapped value swallows the rest of its run.
  const AssStyle *s = h->pstStyleList;
  EXPECT_EQ("b", Value(s, 0));
  EXPECT_EQ("c", Value(s, 19));
  // "d" stands under FONTSIZE in the Format line, but that name has no entry. The fourth value
  // therefore meets the fourth entry, field 17, and takes ",e" along as the last one.
  EXPECT_EQ("d,e", Value(s, 17));
}

// A new header overwrites the map from the front and sets the count, without clearing the rest.
// Code that reads the map has to stop at iStyleFieldNum.
TEST_F(AssFormatMaps, StyleMapEntriesPastTheNewCountKeepTheirValues) {
  ASSERT_EQ(0, Run(asst::kV4PlusHeader));
  ASSERT_EQ(0, Run("[V4+ Styles]\nFormat: Bold\nStyle: 1\n" + std::string(kEvents)));
  EXPECT_EQ(1, h->iStyleFieldNum);
  // Bold is field 7. It replaces the 0 that Name had put into entry 0.
  EXPECT_EQ(7, h->aiStyleFieldMap[0]);
  EXPECT_EQ(2, h->aiStyleFieldMap[2]);  // left from the first header
}

TEST_F(AssFormatMaps, ExtraValuesAreSkippedToTheNextStyleLine) {
  const std::string header =
      "[V4+ Styles]\nFormat: Name, Fontsize\n"
      "Style: A,20,extra,more and more\n"
      "Style: B,30\n" +
      std::string(kEvents);
  ASSERT_EQ(0, Run(header)) << rec::Dump();
  ASSERT_EQ(2, StyleCount(h.get()));
  EXPECT_EQ("A", Value(h->pstStyleList, 0));
  // The last mapped value runs over commas but stops at a blank, so " and more" is left out. The
  // search then resumes at the next "Style:" line, which is why B still gets its own record.
  EXPECT_EQ("20,extra,more", Value(h->pstStyleList, 2));
  EXPECT_EQ("B", Value(h->pstStyleList->pstNext, 0));
  EXPECT_EQ("30", Value(h->pstStyleList->pstNext, 2));
}

// With an empty map there is nothing to store, yet the call succeeds. One record stands for both
// Style lines, because no value is read that would lead on to a second one.
TEST_F(AssFormatMaps, NoRecognisedStyleNameGivesAnEmptyRecord) {
  const std::string header =
      "[V4+ Styles]\nFormat: Foo, Bar\nStyle: a,b\nStyle: c,d\n" + std::string(kEvents);
  ASSERT_EQ(0, Run(header)) << rec::Dump();
  EXPECT_EQ(0, h->iStyleFieldNum);
  ASSERT_EQ(1, StyleCount(h.get()));
  for (int f = 0; f < ASS_STYLE_FIELD_NUM; ++f) EXPECT_EQ(nullptr, h->pstStyleList->apszValue[f]);
}

// The count drops from 2 to 1. Were the old list kept and extended, it would be 3 and "Default" of
// the first header would still be in front.
TEST_F(AssFormatMaps, StyleListIsRebuiltByANewHeader) {
  ASSERT_EQ(0, Run(asst::kV4PlusHeader));
  ASSERT_EQ(2, StyleCount(h.get()));
  ASSERT_EQ(0, Run(asst::kV4Header));
  ASSERT_EQ(1, StyleCount(h.get()));
  EXPECT_EQ("Tahoma", Value(h->pstStyleList, 1));
}

// One header that must fail in the style step, with the log line expected directly before
// StartParse's closing line.
struct StylesFailure {
  const char *name;
  const char *header;
  // The function that reports the failure. It is not the same for all cases: a broken scan is
  // reported by BulidStyleMap itself, a missing part by AssInitStyles.
  const char *step;
  int level;
  const char *text;  // "%d" stands for the logged line
};

// Printed by name: gtest's fallback dumps the raw bytes, padding included,
// which valgrind reports as uninitialised reads.
void PrintTo(const StylesFailure &c, std::ostream *os) { *os << c.name; }

// Does not derive from AssFormatMaps, so the test body resets the recorder and creates its handle
// itself.
class AssStylesFailure : public ::testing::TestWithParam<StylesFailure> {};

TEST_P(AssStylesFailure, FailsTheCall) {
  rec::Reset();
  Handle h;
  AssDialog *list = nullptr;
  EXPECT_EQ(-1, Parse(h.get(), GetParam().header, kLine, &list));
  EXPECT_EQ(nullptr, list);
  const auto lines = rec::Lines();
  // Must stay an ASSERT: with fewer than two lines, size() - 2 below would wrap around and index
  // far outside the container.
  ASSERT_GE(lines.size(), 2u) << rec::Dump();
  const auto &step = lines[lines.size() - 2];
  EXPECT_EQ(GetParam().step, step.name) << rec::Dump();
  EXPECT_EQ(GetParam().level, step.level);
  std::string want = GetParam().text;
  const size_t at = want.find("%d");
  // Puts in the source line that was actually logged, so the expected text does not depend on
  // where the logging statement stands in the parser. Texts without "%d" are compared as they are.
  if (at != std::string::npos) want.replace(at, 2, std::to_string(step.line));
  EXPECT_EQ(want, step.text);
  EXPECT_EQ(kStart, lines.back().name);
  EXPECT_EQ(kFailText, lines.back().text);
}

// The first three headers lack the marker, the Format line or the Style line in turn. The last has
// neither a line feed nor a Style line, and the failed scan is what gets reported. The names
// become test name suffixes, for which gtest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, AssStylesFailure,
    ::testing::Values(StylesFailure{"NoMarker", "[Script Info]\nTitle: x\n[Events]\nFormat: Text\n",
                                    "AssInitStyles", 4, kFailText},
                      StylesFailure{"NoFormat", "[V4+ Styles]\nStyle: a\n", "AssInitStyles", 4,
                                    kFailText},
                      StylesFailure{"NoStyle", "[V4+ Styles]\nFormat: Name\n[Events]\n",
                                    "AssInitStyles", 4, kFailText},
                      StylesFailure{"FormatWithoutLineFeed", "[V4+ Styles]\nFormat: Name, Fontname",
                                    "BulidStyleMap", 2, "[BulidStyleMap:%d] sscanf_s failed!"}),
    [](const ::testing::TestParamInfo<StylesFailure> &i) { return std::string(i.param.name); });

// A value of 255 characters does not fit the scan's capacity of 255.
const std::string kLongValueHeader =
    "[V4+ Styles]\nFormat: Name, Fontsize\nStyle: " + std::string(255, 'n') + ",20\n" + kEvents;

// Tests both sides of the limit: the scan's capacity counts the terminating zero, so 254
// characters plus the zero fill 255 bytes exactly and one more character makes the scan fail.
TEST_F(AssFormatMaps, ValueOf254FitsAndOf255Fails) {
  ASSERT_EQ(0, Run("[V4+ Styles]\nFormat: Name, Fontsize\nStyle: " + std::string(254, 'n') +
                   ",20\n" + kEvents))
      << rec::Dump();
  EXPECT_EQ(std::string(254, 'n'), Value(h->pstStyleList, 0));
  // Drops the log of the successful run, so the count below covers the failing call alone.
  rec::Reset();
  EXPECT_EQ(-1, Run(kLongValueHeader));
  EXPECT_EQ(1, rec::CountText(
                   "[ParseStyles:" + std::to_string(asst::LinesUnder("ParseStyles").at(0).line) +
                       "] sscanf_s failed!",
                   "ParseStyles"))
      << rec::Dump();
}

// A failed fill or scan ends the call with -1, while a failed value copy in AddCommaBit still
// gives 0. The level and the form of the message are the same in both cases.
TEST_F(AssFormatMaps, FailedBoundsCheckedCallsOfTheStyleSteps) {
  const std::string header = asst::kV4PlusHeader;
  struct Case {
    const char *callee;
    const char *step;
    int32_t rc;
    const char *text;
  } cases[] = {
      {"memset_s", "BulidStyleMap", -1, "memset_s failed!"},
      {"sscanf_s", "BulidStyleMap", -1, "sscanf_s failed!"},
      {"memset_s", "ParseStyles", -1, "memset_s failed!"},
      {"sscanf_s", "ParseStyles", -1, "sscanf_s failed!"},
      {"memcpy_s", "AddCommaBit", 0, "memcpy_s failed!"},
  };
  for (const Case &c : cases) {
    // 99 is no result that a case expects, so a run that did not set rc cannot pass by accident.
    int32_t rc = 99;
    const int k = asst::FirstFailureLoggedUnder(c.callee, c.step, [&] {
      // A handle that already holds this header would skip the header steps, and the call that is
      // to fail would not be reached.
      Handle fresh;
      AssDialog *list = nullptr;
      rc = Parse(fresh.get(), header, kLine, &list);
      ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    });
    ASSERT_GT(k, 0) << c.step << " " << c.callee;
    const auto lines = asst::LinesUnder(c.step);
    // Exactly one line: the step does not log kFailText in addition to its own message.
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ(std::string("[") + c.step + ":" + std::to_string(lines[0].line) + "] " + c.text,
              lines[0].text);
    EXPECT_EQ(c.rc, rc) << c.step << " " << c.callee << "\n" << rec::Dump();
  }
}

// Looks at what remains after the failure that the table above lists with rc 0. The results are
// copied out inside the lambda because the handle ends with it.
TEST_F(AssFormatMaps, FailedValueCopyEndsTheStyleRecordsOnly) {
  int32_t rc = -2;
  int styles = -1;
  // Starts as neither null nor "none", so a null afterwards shows that a record existed and that
  // its first value was unset.
  const char *firstValue = "unset";
  int eventFields = -1;
  const int k = asst::FirstFailureLoggedUnder("memcpy_s", "AddCommaBit", [&] {
    Handle fresh;
    AssDialog *list = nullptr;
    rc = Parse(fresh.get(), asst::kV4PlusHeader, kLine, &list);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    styles = StyleCount(fresh.get());
    firstValue = fresh->pstStyleList ? fresh->pstStyleList->apszValue[0] : "none";
    eventFields = fresh->pstEventMap ? fresh->pstEventMap->iFieldNum : -1;
  });
  ASSERT_GT(k, 0);
  // The very first value failed: the records end there, the events are read.
  EXPECT_EQ(0, rc);
  // The header has two Style lines. The second gets no record, since the work on styles stops at
  // the failed value.
  EXPECT_EQ(1, styles);
  EXPECT_EQ(nullptr, firstValue);
  EXPECT_EQ(10, eventFields);
}

TEST_F(AssFormatMaps, StyleAllocationFailures) {
  // First record: the step fails.
  asst::FailMallocOfSize(sizeof(AssStyle), 1);
  EXPECT_EQ(-1, Run(asst::kV4PlusHeader));
  EXPECT_EQ(1, rec::CountText(kFailText, "AssInitStyles")) << rec::Dump();

  // Second record: ParseStyles fails.
  rec::Reset();
  // A new handle is needed because h has already taken this header, and an unchanged header does
  // not run the style steps again.
  Handle other;
  asst::FailMallocOfSize(sizeof(AssStyle), 2);
  AssDialog *list = nullptr;
  EXPECT_EQ(-1, Parse(other.get(), asst::kV4PlusHeader, kLine, &list));
  EXPECT_EQ(1, rec::CountText(kFailText, "ParseStyles")) << rec::Dump();
  EXPECT_EQ(1, StyleCount(other.get()));  // as far as it was built

  // A value's block: the style records end, the call goes on.
  rec::Reset();
  Handle third;
  // 77 characters plus the terminating zero make a block of 78 bytes. The size serves to pick out
  // the copy of this value among the other allocations.
  const std::string name(77, 'q');
  asst::FailMallocOfSize(name.size() + 1);
  ASSERT_EQ(
      0, Parse(third.get(), "[V4+ Styles]\nFormat: Name, Bold\nStyle: " + name + ",1\n" + kEvents,
               kLine, &list))
      << rec::Dump();
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  EXPECT_EQ(1, rec::CountText(kFailText, "AddCommaBit")) << rec::Dump();
  EXPECT_EQ(nullptr, third->pstStyleList->apszValue[0]);
  // The value behind the failed one is not attempted either, although its own allocation was not
  // set to fail.
  EXPECT_EQ(nullptr, third->pstStyleList->apszValue[7]);
}

// ---- event map

TEST_F(AssFormatMaps, EventMaps) {
  struct Case {
    const char *format;
    int32_t rc;
    int num;
    // The full array including the part behind num. Each case starts from a new handle, so that
    // part is zero; "Start, End, Text" gives 1, 2, 9 and then seven zeros.
    std::vector<int> map;
  } cases[] = {
      {"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n",
       0,
       10,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n",
       0,
       10,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"Format: Start, End, Text\n", 0, 3, {1, 2, 9, 0, 0, 0, 0, 0, 0, 0}},
      {"Format: Layer,Start, Bogus, End\n", 0, 3, {0, 1, 2, 0, 0, 0, 0, 0, 0, 0}},
      // Names after the tenth recognised one are not read.
      {"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text, "
       "Start\n",
       0,
       10,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  // An unknown name takes no entry: in "Layer,Start, Bogus, End" the End lands in entry 2, not 3.
  // "Marked" maps to field 0 just as "Layer" does.
  for (const Case &c : cases) {
    rec::Reset();
    Handle fresh;
    AssDialog *list = nullptr;
    // The small styles section is required, because a header without styles fails before the
    // events are reached.
    const std::string header =
        "[V4+ Styles]\nFormat: Name\nStyle: A\n\n[Events]\n" + std::string(c.format);
    EXPECT_EQ(c.rc, Parse(fresh.get(), header, kLine, &list)) << c.format << rec::Dump();
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    ASSERT_NE(nullptr, fresh->pstEventMap) << c.format;
    EXPECT_EQ(c.num, fresh->pstEventMap->iFieldNum) << c.format;
    EXPECT_EQ(c.map, EventMap(fresh->pstEventMap)) << c.format;
  }
}

// Without a section the default order applies. That differs from an "[Events]" line with no Format
// line behind it, which is an error.
TEST_F(AssFormatMaps, NoEventsSectionGivesTheIdentity) {
  ASSERT_EQ(0, Run("[V4+ Styles]\nFormat: Name\nStyle: A\n")) << rec::Dump();
  EXPECT_EQ(10, h->pstEventMap->iFieldNum);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), EventMap(h->pstEventMap));
}

TEST_F(AssFormatMaps, EventMapIsKeptAndRefilled) {
  ASSERT_EQ(0, Run(asst::kV4PlusHeader));
  AssEventMap *map = h->pstEventMap;
  ASSERT_EQ(0, Run("[V4+ Styles]\nFormat: Name\nStyle: A\n[Events]\nFormat: Start, End\n"));
  EXPECT_EQ(map, h->pstEventMap);
  EXPECT_EQ(2, map->iFieldNum);
  // Start and End overwrite entries 0 and 1 with 1 and 2. Entry 2 still holds the 2 of the first
  // header, so field 2 appears twice, but iFieldNum ends the valid part before it.
  EXPECT_EQ((std::vector<int>{1, 2, 2, 3, 4, 5, 6, 7, 8, 9}), EventMap(map));  // rest kept
}

TEST_F(AssFormatMaps, EventFormatFailuresDestroyTheMap) {
  const char *formats[] = {
      // Text in small letters as the tenth name.
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
      "text\n",
      // "[Events]" without a later Format line.
      "[Events]\n",
  };
  for (const char *events : formats) {
    Handle fresh;
    AssDialog *list = nullptr;
    // A good header comes first so that a map exists. The null pointer checked later then shows
    // that the failure removed it, not that it had yet to be made.
    ASSERT_EQ(0, Parse(fresh.get(), asst::kV4PlusHeader, kLine, &list));
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    rec::Reset();
    const std::string header = "[V4+ Styles]\nFormat: Name\nStyle: A\n" + std::string(events);
    EXPECT_EQ(-1, Parse(fresh.get(), header, kLine, &list)) << events;
    EXPECT_EQ(nullptr, fresh->pstEventMap);
    const auto lines = rec::Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(kStart, lines.back().name);
    EXPECT_TRUE(asst::LinesUnder("BulidEventMap").empty()) << rec::Dump();

    // The same header again goes straight to the dialogue, which has no map.
    rec::Reset();
    // The failed header was still stored as the current one. Repeating it counts as unchanged, so
    // the map is not built again and the failure moves to AssParseDialog.
    EXPECT_EQ(-1, Parse(fresh.get(), header, kLine, &list));
    EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog")) << rec::Dump();
    // A new header makes a new map.
    EXPECT_EQ(0, Parse(fresh.get(), asst::kV4PlusHeader, kLine, &list));
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    EXPECT_NE(nullptr, fresh->pstEventMap);
  }
}

// Unlike the style step's messages, the sscanf_s text here ends in a line feed and the memset_s
// text does not. Both failures end the call and remove the map.
TEST_F(AssFormatMaps, FailedBoundsCheckedCallsOfTheEventStep) {
  struct Case {
    const char *callee;
    const char *text;
    int level;
  } cases[] = {
      {"memset_s", "[BulidEventMap:%d] memset_s failed!", 2},
      {"sscanf_s", "[BulidEventMap:%d] sscanf_s failed!\n", 2},
  };
  for (const Case &c : cases) {
    // Both start at the opposite of the expected result, so the checks at the end depend on the
    // lambda having run.
    bool destroyed = false;
    int32_t rc = 0;
    ASSERT_GT(asst::FirstFailureLoggedUnder(c.callee, "BulidEventMap",
                                            [&] {
                                              Handle fresh;
                                              AssDialog *list = nullptr;
                                              rc = Parse(fresh.get(), asst::kV4PlusHeader, kLine,
                                                         &list);
                                              destroyed = fresh->pstEventMap == nullptr;
                                              ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
                                            }),
              0);
    const auto lines = asst::LinesUnder("BulidEventMap");
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    std::string want = c.text;
    want.replace(want.find("%d"), 2, std::to_string(lines[0].line));
    EXPECT_EQ(want, lines[0].text);
    EXPECT_EQ(c.level, lines[0].level);
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(destroyed);
  }
}

TEST_F(AssFormatMaps, TruncatedFormatCopyIsLoggedAndTheWorkGoesOn) {
  // More than 255 characters behind "Format:" : the work copy is cut.
  std::string header = "[V4+ Styles]\nFormat: Name\nStyle: A\n[Events]\nFormat: Start, ";
  // Eighty times four characters make 320, well past the 255 that the work copy can take.
  for (int i = 0; i < 80; ++i) header += "qq, ";
  header += "End\n";
  ASSERT_EQ(0, Run(header)) << rec::Dump();
  const auto lines = asst::LinesUnder("BulidEventMap");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(3, lines[0].level);
  EXPECT_EQ("[BulidEventMap:" + std::to_string(lines[0].line) + "] snprintf_s failed\n",
            lines[0].text);
  // Start, eighty names matching nothing, then End.
  EXPECT_EQ(2, h->pstEventMap->iFieldNum);
  EXPECT_EQ(1, h->pstEventMap->aiFieldMap[0]);
  EXPECT_EQ(2, h->pstEventMap->aiFieldMap[1]);
}

TEST_F(AssFormatMaps, EventNameOf255Fails) {
  const std::string header =
      "[V4+ Styles]\nFormat: Name\nStyle: A\n[Events]\nFormat: " + std::string(255, 'z') +
      ",Text\n";
  EXPECT_EQ(-1, Run(header));
  EXPECT_EQ(nullptr, h->pstEventMap);
  const auto lines = asst::LinesUnder("BulidEventMap");
  ASSERT_FALSE(lines.empty()) << rec::Dump();
  // The last line is checked, not the first: the 255 letters, the blank and ",Text" also exceed
  // the work copy, so the message about the cut can come before this one.
  EXPECT_EQ(2, lines.back().level);
  EXPECT_EQ("[BulidEventMap:" + std::to_string(lines.back().line) + "] sscanf_s failed!\n",
            lines.back().text);
}

// Picks the map's allocation by its size. AssInitEvents reports the failure and the handle keeps a
// null map.
TEST_F(AssFormatMaps, EventMapAllocationFailure) {
  asst::FailMallocOfSize(sizeof(AssEventMap));
  EXPECT_EQ(-1, Run(asst::kV4PlusHeader));
  EXPECT_EQ(1, rec::CountText(kFailText, "AssInitEvents")) << rec::Dump();
  EXPECT_EQ(nullptr, h->pstEventMap);
}

}  // namespace
