// SPDX-License-Identifier: BSD-2-Clause
// Flattening a dialogue list into plain text, and releasing a list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ass/parser.h"
#include "tests/ass/ass_support.h"

namespace {

using asst::Flatten;
using asst::MakeList;

// Checks how a list of records becomes one plain text, and how a list is released, on lists built
// by hand without the parser. A table runs record texts through Flatten to pin the rules for tags,
// escapes and line breaks; the fixture tests then cover size limits, null arguments, failed
// allocations and a failed copy. Several causes share the result -1, so the tests also look at the
// log lines and at whether the outputs were written.
constexpr const char kFailText[] = "ass check return fail.";
constexpr const char kStep[] = "ZQ_SO_SUBTITLE_ASS_GetDialogText";
constexpr const char kNoText[] = "ERROR: ZQ_SO_SUBTITLE_ASS_GetDialogText failed! ";

struct FlattenCase {
  // Also becomes the last part of the gtest test name, so it must be unique and made of letters
  // and digits.
  const char *name;
  std::vector<std::string> texts;
  int32_t rc;
  std::string text;
};

// Named in failure output; gtest would otherwise dump the record's bytes,
// padding included.
void PrintTo(const FlattenCase &c, std::ostream *os) { *os << c.name; }

class AssFlatten : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(AssFlatten, Text) {
  rec::Reset();
  AssDialog *list = MakeList(GetParam().texts);
  std::string text;
  // No text has a negative length, so -7 still being there proves the call did not write it.
  int32_t len = -7;
  EXPECT_EQ(GetParam().rc, Flatten(list, &text, &len)) << rec::Dump();
  EXPECT_EQ(GetParam().text, text);
  if (GetParam().rc == 0) {
    EXPECT_EQ(static_cast<int32_t>(GetParam().text.size()), len);
  } else {
    EXPECT_EQ(-7, len);  // not written on failure
    EXPECT_EQ(1, rec::CountText(kNoText, kStep)) << rec::Dump();
  }
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

// A tag goes only if its own closer follows, even across line feeds; otherwise the opener stays as
// text, so a{b<i>c gives a{bc. Each run of \N makes one line feed, and tags, \h and carriage
// returns inside it do not end the run, while a raw line feed or other text does. The run is
// tracked per record, so "a\N" and "\Nb" give two line feeds. One final line feed is removed after
// joining: tags plus a line feed succeed with length 0, but tags alone join nothing and fail.
INSTANTIATE_TEST_SUITE_P(
    Table, AssFlatten,
    ::testing::Values(
        FlattenCase{"TwoRecords", {"Hello\n", "World\n"}, 0, "Hello\nWorld"},
        FlattenCase{"Braces", {"{\\b1\\i1}Bold{\\b0} word\n"}, 0, "Bold word"},
        FlattenCase{"UnclosedBrace", {"a{b<i>c\n"}, 0, "a{bc"},
        FlattenCase{"AngleAcrossLines", {"x<i\nmore\n>y\n"}, 0, "xy"},
        FlattenCase{"UnclosedAngle", {"1 < 2\n"}, 0, "1 < 2"},
        FlattenCase{"ClosingBeforeOpening", {"a}b>c\n"}, 0, "a}b>c"},
        FlattenCase{"ManyUnclosedOpeners", {"a<b<c{d{e<f\n"}, 0, "a<b<c{d{e<f"},
        FlattenCase{"EachOpenerFindsItsOwnCloser", {"<a<b>c<d>e{f}g{h}i\n"}, 0, "cegi"},
        FlattenCase{"CloserOfTheOtherKindIsText", {"<x{y>z}w\n"}, 0, "z}w"},
        FlattenCase{"UnclosedAngleThenClosedBrace", {"a<b{c}d<e\n"}, 0, "a<bd<e"},
        FlattenCase{"BreakRunIsOne", {"a\\N\\Nb\n"}, 0, "a\nb"},
        FlattenCase{"BreaksApart", {"a\\Nx\\Nb\n"}, 0, "a\nx\nb"},
        FlattenCase{"BreakRunThroughTagsAndBlanks", {"a\\N{\\i1}\\h\r\\N<u>\\Nb\n"}, 0, "a\n b"},
        FlattenCase{"RawLineFeedEndsTheRun", {"a\\N\n\\Nb\n"}, 0, "a\n\n\nb"},
        FlattenCase{"LoneBackslashEndsTheRun", {"a\\N\\x\\Nb\n"}, 0, "a\n\\x\nb"},
        FlattenCase{"SmallEscapes", {"a\\nb\\hc\n"}, 0, "a b c"},
        FlattenCase{"EscapesAreCaseSensitive", {"a\\Hb\\qc\n"}, 0, "a\\Hb\\qc"},
        FlattenCase{"BackslashAtTheEnd", {"end\\"}, 0, "end\\"},
        FlattenCase{"CarriageReturns", {"a\r\nb\r\n"}, 0, "a\nb"},
        FlattenCase{"OnlyTheLastLineFeedGoes", {"a\n\n"}, 0, "a\n"},
        FlattenCase{"NoLineFeedAtTheEnd", {"plain"}, 0, "plain"},
        FlattenCase{"BreakAtTheEndIsTheRemovedLineFeed", {"a\\N"}, 0, "a"},
        FlattenCase{"EmptyRecordIsSkipped", {"Hello\n", "", "World\n"}, 0, "Hello\nWorld"},
        FlattenCase{"OnlyTagsFails", {"{\\pos(1,2)}<b>"}, -1, ""},
        FlattenCase{"OnlyTagsAndLineFeed", {"{\\pos(1,2)}\n"}, 0, ""},
        FlattenCase{"OnlyEmptyRecordsFail", {"", ""}, -1, ""},
        FlattenCase{"FlagPerRecord", {"a\\N", "\\Nb"}, 0, "a\n\nb"}),
    [](const ::testing::TestParamInfo<FlattenCase> &i) { return std::string(i.param.name); });

class AssDialogText : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  // A size failure that no allocation has met would otherwise stay armed for the next test.
  void TearDown() override { asst::ClearMallocFailure(); }
};

// The result is -1, yet the output now holds an allocated empty string, so a caller has to free it
// on this failure too.
TEST_F(AssDialogText, OnlyTagsStoresAnEmptyStringTheCallerFrees) {
  AssDialog *list = MakeList({"{x}"});
  char *text = nullptr;
  int32_t len = 3;
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, &len));
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);
  free(text);
  const auto lines = asst::LinesUnder(kStep);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(2, lines[0].level);
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

// Each of the two empty records logs one line and adds nothing; the call succeeds because the
// middle one gave text.
TEST_F(AssDialogText, EmptyRecordsLogUnderAssIgnoreTextStyle) {
  AssDialog *list = MakeList({"", "x\n", ""});
  std::string text;
  int32_t len = 0;
  EXPECT_EQ(0, Flatten(list, &text, &len));
  EXPECT_EQ("x", text);
  EXPECT_EQ(2, rec::CountText(kFailText, "AssIgnoreTextStyle")) << rec::Dump();
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

TEST_F(AssDialogText, TheJoinedTextStopsShortOf20480) {
  // A full text area of 20479 characters fits exactly.
  {
    AssDialog *list = MakeList({std::string(20479, 'a')});
    std::string text;
    int32_t len = 0;
    EXPECT_EQ(0, Flatten(list, &text, &len));
    EXPECT_EQ(20479, len);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  }
  // A record that would fill the space left adds nothing; a shorter one after
  // it still gets in.
  {
    // 20480 - 20000 leaves 480 bytes, but 480 characters need 481 with their zero, so the whole
    // record is dropped rather than cut.
    AssDialog *list = MakeList({std::string(20000, 'a'), std::string(480, 'b'), "xyz"});
    std::string text;
    int32_t len = 0;
    EXPECT_EQ(0, Flatten(list, &text, &len));
    EXPECT_EQ(std::string(20000, 'a') + "xyz", text);
    EXPECT_EQ(20003, len);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  }
  {
    // One character fewer fits: 20000 + 479 = 20479, which leaves a single byte for the zero and
    // no space for xyz.
    AssDialog *list = MakeList({std::string(20000, 'a'), std::string(479, 'b'), "xyz"});
    std::string text;
    int32_t len = 0;
    EXPECT_EQ(0, Flatten(list, &text, &len));
    EXPECT_EQ(std::string(20000, 'a') + std::string(479, 'b'), text);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  }
}

TEST_F(AssDialogText, AssIgnoreTextStyleStopsAtTheSpaceLeft) {
  char dest[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  const char text[] = "abcdef";
  // Six characters do not fit in a space of 4, so the result is 0; the buffer's other four bytes
  // act as a guard.
  EXPECT_EQ(0, subdec::ass::AssIgnoreTextStyle(text, sizeof text, dest, 4));
  EXPECT_EQ('#', dest[4]);  // nothing past the space given
  // The result counts characters without the zero: three of them and the zero fill the space of 4
  // exactly.
  EXPECT_EQ(3, subdec::ass::AssIgnoreTextStyle("abc", 4, dest, 4));
  EXPECT_EQ(0, subdec::ass::AssIgnoreTextStyle("abc", 4, nullptr, 4));
  EXPECT_EQ(0, subdec::ass::AssIgnoreTextStyle("abc", 4, dest, 0));
  // Only the null destination and the zero space log this line; running out of space in the first
  // call does not.
  EXPECT_EQ(2, rec::CountText(kFailText, "AssIgnoreTextStyle"));
}

TEST_F(AssDialogText, TextWithoutZeroIsReadOnlyWithinItsArea) {
  // An exact-size block with no terminator: ASan sees any read past it.
  char *text = static_cast<char *>(malloc(5));
  // The unclosed brace makes the step look for a closer up to the end of the block, where a read
  // too far is most likely.
  memcpy(text, "ab{cd", 5);
  char dest[16] = {};
  EXPECT_EQ(5, subdec::ass::AssIgnoreTextStyle(text, 5, dest, 16));
  EXPECT_EQ(std::string("ab{cd"), std::string(dest));
  free(text);

  // A host-made record whose text area holds no zero at all fills the whole
  // space, so it adds nothing.
  AssDialog *list = MakeList({"x"});
  // Overwrites the terminator MakeList left. With no zero, the text length is the whole area, one
  // more than fits beside a terminator.
  memset(list->szText, 'q', sizeof list->szText);
  std::string out;
  int32_t len = 0;
  EXPECT_EQ(-1, Flatten(list, &out, &len));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

TEST_F(AssDialogText, NullArguments) {
  AssDialog *list = MakeList({"x\n"});
  // A marker address that is never dereferenced; finding it unchanged shows that a refused call
  // leaves the output pointer alone.
  char *text = reinterpret_cast<char *>(0x1);
  int32_t len = 5;
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, nullptr, &len));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(nullptr, &text, &len));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, nullptr));
  EXPECT_EQ(reinterpret_cast<char *>(0x1), text);
  EXPECT_EQ(5, len);
  EXPECT_EQ(3, rec::CountText(kFailText, kStep));
  // Null arguments log at level 4, whereas a list that yields no text logs at level 2.
  for (const auto &l : rec::Lines()) EXPECT_EQ(4, l.level);
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

TEST_F(AssDialogText, AllocationFailures) {
  // 777 characters need a result block of 778 bytes with the zero, which lets the second half pick
  // out that allocation by its size.
  AssDialog *list = MakeList({std::string(777, 'w')});
  char *text = reinterpret_cast<char *>(0x1);
  int32_t len = 5;
  // The work buffer is allocated before any output is touched, so this failure leaves the caller's
  // pointer as it was.
  asst::FailMallocOfSize(ASS_DIALOG_TEXT_LEN);
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, &len));
  EXPECT_EQ(reinterpret_cast<char *>(0x1), text);
  EXPECT_EQ(1, rec::CountText("ERROR: malloc pszTempBuff failed! ", kStep)) << rec::Dump();

  rec::Reset();
  asst::FailMallocOfSize(778);
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, &len));
  // Here the output has already been written: the caller's pointer becomes null, while the length
  // keeps its old value.
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(5, len);
  EXPECT_EQ(1, rec::CountText(kNoText, kStep)) << rec::Dump();
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

TEST_F(AssDialogText, FailedResultCopyIsLoggedAndTheCallSucceeds) {
  AssDialog *list = MakeList({"abc\n"});
  // The result copy is the first memcpy_s call of a flatten, as the log line under this step
  // confirms.
  rec::FailCallAt("memcpy_s", 1);
  char *text = nullptr;
  int32_t len = 0;
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, &len));
  // The length comes from the joined text and not from the copy, so it reads 3 although the string
  // is empty.
  EXPECT_EQ(3, len);
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);  // the zero-filled block
  free(text);
  const auto lines = asst::LinesUnder(kStep);
  ASSERT_EQ(1u, lines.size());
  // The line number is taken from the record itself, so the wording is pinned but edits that move
  // the call do not break the test.
  EXPECT_EQ(std::string("[") + kStep + ":" + std::to_string(lines[0].line) + "] memcpy_s failed\n",
            lines[0].text);
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

// The call takes the address of the list pointer so that it can null it. A null address is an
// error and is logged, while the address of an empty list succeeds.
TEST_F(AssDialogText, FreeDialog) {
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_FreeDialog(nullptr));
  EXPECT_EQ(1, rec::CountText(kFailText, "ZQ_SO_SUBTITLE_ASS_FreeDialog"));
  AssDialog *empty = nullptr;
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_FreeDialog(&empty));
  EXPECT_EQ(nullptr, empty);
  AssDialog *list = MakeList({"a", "b", "c"});
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_FreeDialog(&list));  // LeakSanitizer checks all three went
  EXPECT_EQ(nullptr, list);
}

}  // namespace
