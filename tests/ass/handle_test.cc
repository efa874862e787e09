// SPDX-License-Identifier: BSD-2-Clause
// The parse handle, the argument checks of StartParse, the header copy and the
// script-information table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "ass/parser.h"
#include "tests/ass/ass_support.h"

namespace {

using asst::Handle;
using asst::kV4PlusHeader;
using asst::Parse;

// A complete event for the usual ten fields. Tests about the header use it so that the packet
// gives no reason to fail.
constexpr const char kLine[] = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n";
constexpr const char kStart[] = "ZQ_SO_SUBTITLE_ASS_StartParse";
constexpr const char kFailText[] = "ass check return fail.";

// Has no handle member, unlike a fixture for one parsed header: several tests here check creation
// and release themselves or need more than one handle.
class AssHandle : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  // Disarms a failure that the test set up but did not reach, so it cannot hit an allocation of
  // the next test.
  void TearDown() override { asst::ClearMallocFailure(); }
};

TEST_F(AssHandle, InitStoresAZeroHandleAndDeinitReleasesIt) {
  AssParseHand *hand = nullptr;
  ASSERT_EQ(0, ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand));
  ASSERT_NE(nullptr, hand);
  EXPECT_EQ(nullptr, hand->ppszScriptInfo);
  EXPECT_EQ(nullptr, hand->pstStyleList);
  EXPECT_EQ(nullptr, hand->pstEventMap);
  EXPECT_EQ(nullptr, hand->pszExtraData);
  EXPECT_EQ(0u, hand->uiExtraDataSize);
  EXPECT_EQ(0, hand->iStyleFieldNum);
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand));
  // Success is silent: neither creating nor releasing a handle writes a log line.
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST_F(AssHandle, NullArgumentsOfInitAndDeinit) {
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_InitParseHand(nullptr));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_DeinitParseHand(nullptr));
  const auto lines = rec::Lines();
  // One line per call, in call order, each under the name of the function that refused the
  // argument.
  ASSERT_EQ(2u, lines.size()) << rec::Dump();
  EXPECT_EQ("ZQ_SO_SUBTITLE_ASS_InitParseHand", lines[0].name);
  EXPECT_EQ("ZQ_SO_SUBTITLE_ASS_DeinitParseHand", lines[1].name);
  for (const auto &l : lines) {
    EXPECT_EQ(4, l.level);
    EXPECT_EQ(kFailText, l.text);
    EXPECT_FALSE(l.dbg);
  }
}

TEST_F(AssHandle, FailedHandleAllocationLeavesThePointer) {
  // An arbitrary address that is compared and not dereferenced. It shows that a failed call leaves
  // the caller's variable alone instead of setting it to null.
  AssParseHand *hand = reinterpret_cast<AssParseHand *>(0x1234);
  // The size is that of AssHandleBlock, not of AssParseHand, because that is the block which
  // InitParseHand allocates.
  asst::FailMallocOfSize(sizeof(subdec::ass::AssHandleBlock));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand));
  EXPECT_EQ(reinterpret_cast<AssParseHand *>(0x1234), hand);
  EXPECT_EQ(1, rec::CountText(kFailText, "ZQ_SO_SUBTITLE_ASS_InitParseHand")) << rec::Dump();
}

TEST_F(AssHandle, FailedFillStillGivesAZeroBlock) {
  // The fill failing is logged; the block must still read as zero, or the
  // handle's pointers would be garbage.
  rec::FailCallAt("memset_s", 1);
  AssParseHand *hand = nullptr;
  // A failed fill is not treated as a failed allocation: the call returns 0 and the message has
  // level 3, not the 4 of the closing lines.
  ASSERT_EQ(0, ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand));
  const auto lines = asst::LinesUnder("AssMallocSet");
  ASSERT_EQ(1u, lines.size()) << rec::Dump();
  EXPECT_EQ(3, lines[0].level);
  EXPECT_EQ("[AssMallocSet:" + std::to_string(lines[0].line) + "] memset_s failed\n",
            lines[0].text);
  EXPECT_EQ(nullptr, hand->pszExtraData);
  EXPECT_EQ(nullptr, hand->pstEventMap);
  // Release goes through the handle's pointers, so this would go wrong if they had not been zero.
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand));
}

TEST_F(AssHandle, AssMallocSetAndAssFreeStruct) {
  // A size of zero is refused with null, so callers see it the same way as a failed allocation.
  EXPECT_EQ(nullptr, subdec::ass::AssMallocSet(0));
  // The null in the middle checks that a gap does not stop the release of the entry behind it.
  char *strings[3] = {static_cast<char *>(subdec::ass::AssMallocSet(4)), nullptr,
                      static_cast<char *>(subdec::ass::AssMallocSet(1))};
  ASSERT_NE(nullptr, strings[0]);
  EXPECT_EQ(0, memcmp(strings[0], "\0\0\0\0", 4));
  subdec::ass::AssFreeStruct(strings, 0);  // nothing happens below a count of 1
  EXPECT_NE(nullptr, strings[0]);
  // A null table is accepted even with a positive count.
  subdec::ass::AssFreeStruct(nullptr, 3);
  subdec::ass::AssFreeStruct(strings, 3);
  // Released entries are set to null, so a second pass over the same table would find nothing to
  // free.
  EXPECT_EQ(nullptr, strings[0]);
  EXPECT_EQ(nullptr, strings[2]);
}

TEST_F(AssHandle, NullArgumentsOfStartParseLogOnlyTheClosingLine) {
  Handle h;
  // A recognisable value, so that both a write of null and a write of a list would show up below.
  AssDialog *list = reinterpret_cast<AssDialog *>(0x99);
  AssInput input = {};
  input.uiType = 2;
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_StartParse(nullptr, &list, h.get()));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_StartParse(&input, nullptr, h.get()));
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_StartParse(&input, &list, nullptr));
  EXPECT_EQ(reinterpret_cast<AssDialog *>(0x99), list);
  const auto lines = rec::Lines();
  // One line for each of the three calls: the arguments are checked before a step starts that
  // could log under its own name.
  ASSERT_EQ(3u, lines.size()) << rec::Dump();
  for (const auto &l : lines) {
    EXPECT_EQ(kStart, l.name);
    EXPECT_EQ(4, l.level);
    EXPECT_EQ(kFailText, l.text);
  }
  // The header copy is the first thing a parse leaves in the handle, so a null here shows that the
  // handle was not touched.
  EXPECT_EQ(nullptr, h->pszExtraData);
}

// Type 3 instead of the 2 that the hand-built inputs in this file use. The step that notices it
// logs first, then StartParse closes with its own line.
TEST_F(AssHandle, WrongTypeFailsWithTwoLines) {
  Handle h;
  AssDialog *list = nullptr;
  EXPECT_EQ(-1, Parse(h.get(), kV4PlusHeader, kLine, &list, 3));
  EXPECT_EQ(nullptr, list);
  const auto lines = rec::Lines();
  ASSERT_EQ(2u, lines.size()) << rec::Dump();
  EXPECT_EQ("AssInputParse", lines[0].name);
  EXPECT_EQ(kFailText, lines[0].text);
  EXPECT_EQ(4, lines[0].level);
  EXPECT_EQ(kStart, lines[1].name);
  EXPECT_EQ(nullptr, h->pszExtraData);  // nothing after the type check ran
}

// The copy kept from an earlier call is no substitute: each call has to bring its header, even
// when the handle already knows it.
TEST_F(AssHandle, MissingHeaderFailsAlsoAfterAnEarlierHeader) {
  Handle h;
  AssDialog *list = nullptr;
  ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);

  // The first round passes a valid pointer with length 0, the second a null pointer with length
  // 10, so each half of the check is tested by itself.
  for (int nullHeader = 0; nullHeader < 2; ++nullHeader) {
    rec::Reset();
    // Must stay in scope until after the call, because input holds a bare pointer into it.
    std::string packet = kLine;
    AssInput input = {};
    input.uiType = 2;
    input.pszData = packet.c_str();
    input.uiDataLen = static_cast<uint32_t>(packet.size());
    input.pExtraData = nullHeader ? nullptr : reinterpret_cast<const uint8_t *>(kV4PlusHeader);
    input.uiExtraDataLen = nullHeader ? 10 : 0;
    AssDialog *out = reinterpret_cast<AssDialog *>(0x55);
    EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_StartParse(&input, &out, h.get()));
    // Failure at this point comes before the output is written, so the caller's variable keeps its
    // old value.
    EXPECT_EQ(reinterpret_cast<AssDialog *>(0x55), out);
    const auto lines = rec::Lines();
    ASSERT_EQ(2u, lines.size()) << rec::Dump();
    EXPECT_EQ("AssParseExtraData", lines[0].name);
    EXPECT_EQ(kFailText, lines[0].text);
    EXPECT_EQ(kStart, lines[1].name);
  }
}

TEST_F(AssHandle, UnchangedHeaderSkipsTheHeaderSteps) {
  Handle h;
  AssDialog *list = nullptr;
  ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  // Makes sure the first parse does log under AssInitScript. Without that, the search for such
  // lines after the second parse would prove nothing.
  EXPECT_GT(rec::CountText("Script info:Title: Sample ", "AssInitScript"), 0);
  // Addresses are remembered, not contents: equal contents would also result from a needless
  // rebuild.
  char **table = h->ppszScriptInfo;
  AssStyle *styles = h->pstStyleList;
  AssEventMap *events = h->pstEventMap;
  const char *title = table[1];

  rec::Reset();
  ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  for (const auto &l : rec::Lines()) {
    EXPECT_NE("AssInitScript", l.name) << rec::Dump();
  }
  EXPECT_EQ(table, h->ppszScriptInfo);
  EXPECT_EQ(title, h->ppszScriptInfo[1]);  // not rebuilt
  EXPECT_EQ(styles, h->pstStyleList);
  EXPECT_EQ(events, h->pstEventMap);
}

TEST_F(AssHandle, ShrinkingHeaderKeepsTheBufferAndClearsItsTail) {
  Handle h;
  AssDialog *list = nullptr;
  const std::string longer = std::string(kV4PlusHeader) + "; trailing comment line\n";
  // Drops the final line feed, which makes the text one character shorter and still a different
  // header.
  const std::string shorter = longer.substr(0, longer.size() - 1);
  ASSERT_EQ(0, Parse(h.get(), longer, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  EXPECT_EQ(longer.size() + 1, h->uiExtraDataSize);

  ASSERT_EQ(0, Parse(h.get(), shorter, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  // The size stays that of the longer text, so uiExtraDataSize tells the capacity of the buffer
  // and not the length of the current header.
  ASSERT_EQ(longer.size() + 1, h->uiExtraDataSize);
  EXPECT_EQ(0, memcmp(h->pszExtraData, shorter.data(), shorter.size()));
  // Covers the last two bytes here: the old line feed and the old terminating zero. If the line
  // feed stayed, the stored text would still read as the longer header.
  for (size_t i = shorter.size(); i < h->uiExtraDataSize; ++i) {
    EXPECT_EQ('\0', h->pszExtraData[i]) << i;
  }
  // The shorter header is a new one: it was parsed again.
  EXPECT_GT(rec::CountText("Script info:Title: Sample ", "AssInitScript"), 1);

  // Growing again reallocates to the new length plus one.
  const std::string grown = longer + "; and more\n";
  ASSERT_EQ(0, Parse(h.get(), grown, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  EXPECT_EQ(grown.size() + 1, h->uiExtraDataSize);
  EXPECT_EQ(grown, std::string(h->pszExtraData));
}

// The first copy is allocated with malloc, a larger one through the host's realloc, so the two
// failures are provoked by different means in this test and the next.
TEST_F(AssHandle, FailedReallocLeavesNoCopyAndTheNextCallStartsOver) {
  Handle h;
  AssDialog *list = nullptr;
  ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  rec::Reset();
  rec::FailAllocAt(1);  // PlayerReallocS is the only host allocation here
  const std::string grown = std::string(kV4PlusHeader) + "; more\n";
  EXPECT_EQ(-1, Parse(h.get(), grown, kLine, &list));
  // The old text is given up too. Pointer and size are reset together, so the next call takes the
  // path of a first header and not that of a change.
  EXPECT_EQ(nullptr, h->pszExtraData);
  EXPECT_EQ(0u, h->uiExtraDataSize);
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseExtraData")) << rec::Dump();
  EXPECT_EQ(1, rec::CountText(kFailText, kStart));

  ASSERT_EQ(0, Parse(h.get(), grown, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  EXPECT_EQ(grown, std::string(h->pszExtraData));
}

TEST_F(AssHandle, FailedFirstCopyAllocation) {
  Handle h;
  AssDialog *list = nullptr;
  // The long run of semicolons gives the header a length of its own, so that the size armed below,
  // with one byte for the terminating zero, picks out the copy.
  const std::string header = std::string(kV4PlusHeader) + std::string(301, ';') + "\n";
  asst::FailMallocOfSize(header.size() + 1);
  EXPECT_EQ(-1, Parse(h.get(), header, kLine, &list));
  EXPECT_EQ(nullptr, h->pszExtraData);
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseExtraData")) << rec::Dump();
}

// Both failures are logged and passed over. The tail clear has no further effect on the result,
// while the lost copy makes a later step fail.
TEST_F(AssHandle, FailedCopyCallsAreLoggedUnderTheirSteps) {
  {
    Handle h;
    AssDialog *list = nullptr;
    ASSERT_EQ(0, Parse(h.get(), std::string(kV4PlusHeader) + "; x\n", kLine, &list));
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    // Next header is shorter: its tail is cleared with memset_s first.
    rec::Reset();
    rec::FailCallAt("memset_s", 1);
    ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    const auto lines = asst::LinesUnder("AssRealloc");
    // Just the message about the call itself: a failed clear does not turn into a failure of the
    // step, and the parse still returns 0.
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ(3, lines[0].level);
    EXPECT_EQ("[AssRealloc:" + std::to_string(lines[0].line) + "] memset_s failed\n",
              lines[0].text);
  }
  {
    Handle h;
    AssDialog *list = nullptr;
    rec::Reset();
    rec::FailCallAt("memcpy_s", 1);  // the header copy: it stays all zero
    EXPECT_EQ(-1, Parse(h.get(), kV4PlusHeader, kLine, &list));
    const auto lines = asst::LinesUnder("AssParseExtraData");
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ("[AssParseExtraData:" + std::to_string(lines[0].line) + "] memcpy_s failed\n",
              lines[0].text);
    // The zero copy reads as an empty header: no script marker is found, which gives "0", and then
    // no styles section, which is what makes the call return -1.
    EXPECT_EQ("0", std::string(h->ppszScriptInfo[0]));  // the steps went on
    EXPECT_EQ(1, rec::CountText(kFailText, "AssInitStyles"));
  }
}

// ---- script information

struct ScriptCase {
  const char *header;
  // Index into ppszScriptInfo. Entry 0 is not a key of the script but tells whether the section
  // marker was found.
  int key;
  const char *value;  // nullptr: the entry stays null
};

// Printed by key: gtest's fallback dumps the raw bytes, padding included,
// which valgrind reports as uninitialised reads.
void PrintTo(const ScriptCase &c, std::ostream *os) { *os << "key " << c.key; }

class AssScriptInfo : public ::testing::TestWithParam<ScriptCase> {};

// Each case gets a new handle, so a null entry means the header did not set it and not that an
// older value was cleared.
TEST_P(AssScriptInfo, Entry) {
  rec::Reset();
  Handle h;
  AssDialog *list = nullptr;
  // The table is filled before the styles are looked at, so a header of only
  // script information will do (the call then fails at the styles).
  Parse(h.get(), GetParam().header, kLine, &list);
  ASSERT_NE(nullptr, h->ppszScriptInfo);
  const char *entry = h->ppszScriptInfo[GetParam().key];
  if (GetParam().value == nullptr) {
    EXPECT_EQ(nullptr, entry);
  } else {
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(std::string(GetParam().value), entry);
  }
}

// A value is what stands between the colon and the line feed, taken as it is: the blank in " 480"
// and the carriage return in " Movie\r" stay, and "Title:" alone gives an empty string, not null.
// Markers and keys match in either case. PlayResY is 11 and PlayResX 12, the reverse of their
// order in the header.
INSTANTIATE_TEST_SUITE_P(
    Keys, AssScriptInfo,
    ::testing::Values(ScriptCase{"[Script Info]\n", 0, "1"}, ScriptCase{"[script info]\n", 0, "1"},
                      ScriptCase{"; no section marker\n", 0, "0"},
                      ScriptCase{"[Script Info]\nTitle: Movie\r\n", 1, " Movie\r"},
                      ScriptCase{"[Script Info]\ntitle:x\n", 1, "x"},
                      ScriptCase{"[Script Info]\nTitle:\n", 1, ""},
                      ScriptCase{"[Script Info]\nPlayResX: 640\nPlayResY: 480\n", 11, " 480"},
                      ScriptCase{"[Script Info]\nPlayResX: 640\nPlayResY: 480\n", 12, " 640"},
                      ScriptCase{"[Script Info]\nScript Type: v4.00+\n", 8, " v4.00+"},
                      ScriptCase{"[Script Info]\nWrapStyle: 0\n", 15, " 0"},
                      ScriptCase{"[Script Info]\nOriginal Script: a\nOriginal Timing: b\n", 5,
                                 " b"},
                      ScriptCase{"[Script Info]\n", 3, nullptr},
                      // On the header's last line with no line feed behind it.
                      ScriptCase{"[Script Info]\nTitle: end", 1, nullptr}));

TEST_F(AssHandle, ScriptInfoLogLinesAndTheLastLineWithoutLineFeed) {
  Handle h;
  AssDialog *list = nullptr;
  Parse(h.get(), "[Script Info]\nPlayResX: 640\nTitle: no end", kLine, &list);
  // The log text has a blank after the value, so the search string must end in one.
  EXPECT_EQ(1, rec::CountText("Script info:PlayResX: 640 ", "AssInitScript")) << rec::Dump();
  for (const auto &l : asst::LinesUnder("AssInitScript")) {
    EXPECT_EQ(4, l.level);
    EXPECT_EQ(std::string::npos, l.text.find("Title")) << l.text;
  }
  EXPECT_EQ(nullptr, h->ppszScriptInfo[1]);
}

// The strings are replaced one by one inside a table that stays in place. A pointer to the table
// remains valid across headers, a pointer to one of its strings does not.
TEST_F(AssHandle, ScriptInfoIsRefilledByEveryHeaderParse) {
  Handle h;
  AssDialog *list = nullptr;
  Parse(h.get(), "[Script Info]\nTitle: one\n", kLine, &list);
  char **table = h->ppszScriptInfo;
  ASSERT_STREQ(" one", table[1]);
  Parse(h.get(), "Title: two\nTimer: 100\n", kLine, &list);
  EXPECT_EQ(table, h->ppszScriptInfo);  // allocated once
  EXPECT_STREQ(" two", h->ppszScriptInfo[1]);
  // Was "1" after the first header. The second has no section marker, yet its keys are still read.
  EXPECT_STREQ("0", h->ppszScriptInfo[0]);
  EXPECT_STREQ(" 100", h->ppszScriptInfo[14]);
}

TEST_F(AssHandle, ScriptInfoAllocationFailures) {
  {
    Handle h;
    AssDialog *list = nullptr;
    // The size of the pointer table itself. Without it there is nowhere to store entries, so the
    // step fails and the call with it.
    asst::FailMallocOfSize(sizeof(char *) * ASS_SCRIPT_INFO_NUM);
    EXPECT_EQ(-1, Parse(h.get(), kV4PlusHeader, kLine, &list));
    EXPECT_EQ(nullptr, h->ppszScriptInfo);
    EXPECT_EQ(1, rec::CountText(kFailText, "AssInitScript")) << rec::Dump();
    EXPECT_EQ(1, rec::CountText(kFailText, kStart));
  }
  {
    rec::Reset();
    Handle h;
    AssDialog *list = nullptr;
    // A value of a size nothing else here allocates: the entries before it stay.
    const std::string header = "[Script Info]\nTitle: t\nTimer:" + std::string(419, 'x') + "\n";
    asst::FailMallocOfSize(420);
    EXPECT_EQ(-1, Parse(h.get(), header, kLine, &list));
    ASSERT_NE(nullptr, h->ppszScriptInfo);
    // A failure part way through does not undo the step: Title was stored before Timer failed, and
    // it stays readable.
    EXPECT_STREQ(" t", h->ppszScriptInfo[1]);
    EXPECT_EQ(nullptr, h->ppszScriptInfo[14]);
    EXPECT_EQ(1, rec::CountText(kFailText, "AssInitScript")) << rec::Dump();
  }
}

TEST_F(AssHandle, FailedMarkerStringCopyIsLoggedAndTheWorkGoesOn) {
  Handle h;
  AssDialog *list = nullptr;
  // Selects the first strncpy_s of the call. The failure is logged ahead of the first "Script
  // info" line, so it is the first entry checked below.
  rec::FailCallAt("strncpy_s", 1);
  ASSERT_EQ(0, Parse(h.get(), kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  const auto lines = asst::LinesUnder("AssInitScript");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("[AssInitScript:" + std::to_string(lines[0].line) + "] strncpy_s failed\n",
            lines[0].text);
  EXPECT_STREQ(" Sample", h->ppszScriptInfo[1]);
}

TEST_F(AssHandle, DeinitReleasesEverythingAlsoPendingRecords) {
  // A plain pointer in place of Handle, since the release is what is being tested and its return
  // value is needed.
  AssParseHand *hand = nullptr;
  ASSERT_EQ(0, ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand));
  AssDialog *list = nullptr;
  ASSERT_EQ(0, Parse(hand, kV4PlusHeader, kLine, &list));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  // A packet without the marker leaves its record pending in the handle.
  EXPECT_EQ(-1, Parse(hand, kV4PlusHeader, "no marker here\n", &list));
  // Confirms that there is a pending record to release. Without it the deinit below would not
  // exercise that path.
  ASSERT_NE(nullptr, hand->pstEventMap->pstDialogList);
  EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand));  // LeakSanitizer checks the rest
}

}  // namespace
