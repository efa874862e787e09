// SPDX-License-Identifier: BSD-2-Clause
// Dialogue lines of a packet into records placed by the event map.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/ass/ass_support.h"

namespace {

using asst::Handle;
using asst::Parse;
using asst::Records;

constexpr const char kFailText[] = "ass check return fail.";

std::vector<std::string> Fields(const AssDialog *d) {
  std::vector<std::string> out;
  for (int i = 0; i < ASS_DIALOG_FIELD_NUM; ++i) out.push_back(d->aszField[i]);
  return out;
}

const std::vector<std::string> kStandard = {"0", "0:00:01.00", "0:00:02.00", "Default", "",
                                            "0", "0",          "0",          ""};

class AssDialogue : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  void TearDown() override {
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    asst::ClearMallocFailure();
  }
  int32_t Run(const std::string &packet, const std::string &header = asst::kV4PlusHeader) {
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    return Parse(h.get(), header, packet, &list);
  }
  Handle h;
  AssDialog *list = nullptr;
};

TEST_F(AssDialogue, OneLine) {
  ASSERT_EQ(0, Run("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\n")) << rec::Dump();
  const auto r = Records(list);
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(kStandard, Fields(r[0]));
  EXPECT_STREQ("Hello\n", r[0]->szText);
  EXPECT_EQ(nullptr, h->pstEventMap->pstDialogList);  // handed over
}

TEST_F(AssDialogue, TwoLinesInOrder) {
  ASSERT_EQ(0, Run("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,First\n"
                   "Dialogue: 1,0:00:03.00,0:00:04.00,Top,Bob,1,2,3,fx,Second\n"));
  const auto r = Records(list);
  ASSERT_EQ(2u, r.size());
  EXPECT_STREQ("First\n", r[0]->szText);
  EXPECT_EQ((std::vector<std::string>{"1", "0:00:03.00", "0:00:04.00", "Top", "Bob", "1", "2", "3",
                                      "fx"}),
            Fields(r[1]));
  EXPECT_STREQ("Second\n", r[1]->szText);
}

TEST_F(AssDialogue, MarkerInAnyCaseBlanksAfterItSkippedBlanksInFieldsKept) {
  ASSERT_EQ(0, Run("dIaLoGuE:    0, 0:00:01.00,0:00:02.00 ,Default,,0,0,0,,  Hi, there, all\r\n"));
  const auto r = Records(list);
  ASSERT_EQ(1u, r.size());
  EXPECT_STREQ("0", r[0]->aszField[0]);
  EXPECT_STREQ(" 0:00:01.00", r[0]->aszField[1]);
  EXPECT_STREQ("0:00:02.00 ", r[0]->aszField[2]);
  EXPECT_STREQ("  Hi, there, all\r\n", r[0]->szText);  // commas after the ninth stay
}

TEST_F(AssDialogue, LastLineWithoutLineFeedRunsToThePacketEnd) {
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h,one\nDialogue: 0,a,b,c,d,e,f,g,h,two"));
  const auto r = Records(list);
  ASSERT_EQ(2u, r.size());
  EXPECT_STREQ("one\n", r[0]->szText);
  EXPECT_STREQ("two", r[1]->szText);
}

TEST_F(AssDialogue, UnterminatedPacketIsReadOnlyWithinItsLength) {
  // The host must terminate the packet; reading stays inside its length all
  // the same (the block below has no byte past it, ASan would see one read).
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  ASSERT_EQ(0, asst::ParseUnterminated(h.get(), asst::kV4PlusHeader,
                                       "Dialogue: 0,a,b,c,d,e,f,g,h,tail", &list));
  ASSERT_EQ(1u, Records(list).size());
  EXPECT_STREQ("tail", list->szText);
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  ASSERT_EQ(0, asst::ParseUnterminated(h.get(), asst::kV4PlusHeader, "Dialogue: 0,a,b", &list));
  EXPECT_EQ(1, rec::CountText(kFailText, "ParseDialog"));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  EXPECT_EQ(-1, asst::ParseUnterminated(h.get(), asst::kV4PlusHeader, "Dialogu", &list));
}

TEST_F(AssDialogue, FewerThanNineCommasEndsTheListWithAnEmptyRecord) {
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h,ok\nDialogue: 0,1,2\n"));
  const auto r = Records(list);
  ASSERT_EQ(2u, r.size());
  EXPECT_STREQ("ok\n", r[0]->szText);
  EXPECT_EQ(std::vector<std::string>(9, ""), Fields(r[1]));
  EXPECT_STREQ("", r[1]->szText);
  const auto lines = asst::LinesUnder("ParseDialog");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(4, lines[0].level);
  EXPECT_EQ(kFailText, lines[0].text);
}

TEST_F(AssDialogue, NinthCommaOnALaterLineGivesNoText) {
  // The first line lends its missing commas from the second; its text would
  // start past its own line feed, so it has none.
  ASSERT_EQ(0, Run("Dialogue: a,b,c\nDialogue: 0,1,2,3,4,5,6,7,8,Text\n"));
  const auto r = Records(list);
  ASSERT_EQ(2u, r.size());
  EXPECT_STREQ("a", r[0]->aszField[0]);
  EXPECT_STREQ("c\nDialogue: 0", r[0]->aszField[2]);
  EXPECT_STREQ("", r[0]->szText);
  EXPECT_STREQ("0", r[1]->aszField[0]);
  EXPECT_STREQ("Text\n", r[1]->szText);
}

TEST_F(AssDialogue, PacketEndingAfterTheMarkerGivesOneEmptyRecord) {
  ASSERT_EQ(0, Run("Dialogue:"));
  const auto r = Records(list);
  ASSERT_EQ(1u, r.size());
  EXPECT_STREQ("", r[0]->szText);
  EXPECT_STREQ("", r[0]->aszField[0]);
}

TEST_F(AssDialogue, MarkerInTheTextStartsAFurtherRecord) {
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h,say DIALOGUE: 1,p,q,r,s,t,u,v,w,x\n"));
  const auto r = Records(list);
  ASSERT_EQ(2u, r.size());
  EXPECT_STREQ("say DIALOGUE: 1,p,q,r,s,t,u,v,w,x\n", r[0]->szText);
  EXPECT_STREQ("1", r[1]->aszField[0]);
  EXPECT_STREQ("w", r[1]->aszField[8]);
  EXPECT_STREQ("x\n", r[1]->szText);
}

// Markers inside texts and lines after them: every record's commas are the
// first nine from its own start, its text ends at the first line feed after
// that start, however many records share the line.
TEST_F(AssDialogue, ManyMarkersShareTheirLinesLineFeed) {
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h,t1 Dialogue: 1,a,b,c,d,e,f,g,h,t2 "
                   "dialogue: 2,a,b,c,d,e,f,g,h,t3\n"
                   "Dialogue: 3,a,b,c,d,e,f,g,h,t4 Dialogue: 4,a,b\nc,d,e,f,g,h,i,j\n"));
  const auto r = Records(list);
  ASSERT_EQ(5u, r.size());
  const char *const texts[] = {"t1 Dialogue: 1,a,b,c,d,e,f,g,h,t2 dialogue: 2,a,b,c,d,e,f,g,h,t3\n",
                               "t2 dialogue: 2,a,b,c,d,e,f,g,h,t3\n", "t3\n",
                               "t4 Dialogue: 4,a,b\n",
                               ""};  // the last one's ninth comma lies past its line feed
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(std::to_string(i), r[i]->aszField[0]) << i;
    EXPECT_STREQ(texts[i], r[i]->szText) << i;
  }
  EXPECT_STREQ("b\nc", r[4]->aszField[2]);
  EXPECT_STREQ("i", r[4]->aszField[8]);
}

// One packet yields at most 256 records; the lines after them are skipped
// with one warning, and the call still hands over what it made.
TEST_F(AssDialogue, RecordsOfOnePacketAreCapped) {
  std::string packet;
  for (int i = 0; i < 300; ++i) packet += "Dialogue: " + std::to_string(i) + ",a,b,c,d,e,f,g,h,t\n";
  ASSERT_EQ(0, Run(packet));
  const auto r = Records(list);
  ASSERT_EQ(256u, r.size());
  EXPECT_STREQ("255", r.back()->aszField[0]);
  const auto lines = asst::LinesUnder("AssParseDialog");
  ASSERT_EQ(1u, lines.size()) << rec::Dump();
  EXPECT_EQ(3, lines[0].level);
  EXPECT_EQ("ass dialog records capped at 256, rest of packet skipped.", lines[0].text);
  // Exactly 256 lines make no warning.
  rec::Reset();
  packet.resize(packet.find("Dialogue: 256,"));
  ASSERT_EQ(0, Run(packet));
  EXPECT_EQ(256u, Records(list).size());
  EXPECT_TRUE(asst::LinesUnder("AssParseDialog").empty()) << rec::Dump();
}

TEST_F(AssDialogue, NoMarkerFailsAndTheRecordIsReused) {
  EXPECT_EQ(-1, Run("Comment: 0,a,b,c,d,e,f,g,h,x\n"));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog")) << rec::Dump();
  EXPECT_EQ(1, rec::CountText(kFailText, "ZQ_SO_SUBTITLE_ASS_StartParse"));
  AssDialog *pending = h->pstEventMap->pstDialogList;
  ASSERT_NE(nullptr, pending);
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h,x\n"));
  EXPECT_EQ(pending, list);
  EXPECT_STREQ("x\n", list->szText);
}

TEST_F(AssDialogue, EmptyOrMissingPacketFails) {
  EXPECT_EQ(-1, Run(""));
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog"));
  rec::Reset();
  const std::string header = asst::kV4PlusHeader;
  AssInput input = {};
  input.uiType = 2;
  input.uiDataLen = 5;
  input.pszData = nullptr;
  input.pExtraData = reinterpret_cast<const uint8_t *>(header.data());
  input.uiExtraDataLen = static_cast<uint32_t>(header.size());
  EXPECT_EQ(-1, ZQ_SO_SUBTITLE_ASS_StartParse(&input, &list, h.get()));
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog"));
}

TEST_F(AssDialogue, OverlongFieldAndText) {
  const std::string field(200, 'f');
  const std::string text(30000, 't');
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c," + field + ",e,f,g,h," + text + "\n"));
  ASSERT_EQ(1u, Records(list).size());
  EXPECT_EQ(std::string(127, 'f'), list->aszField[4]);  // cut to the slot
  EXPECT_STREQ("e", list->aszField[5]);                 // its neighbour intact
  EXPECT_EQ(std::string(20479, 't'), std::string(list->szText));
  EXPECT_EQ('\0', list->szText[ASS_DIALOG_TEXT_LEN - 1]);
  EXPECT_TRUE(asst::LinesUnder("ParseDialog").empty()) << rec::Dump();
}

TEST_F(AssDialogue, TextOf20479BytesIsKeptWhole) {
  const std::string text(20478, 'x');
  ASSERT_EQ(0, Run("Dialogue: 0,a,b,c,d,e,f,g,h," + text + "\n"));
  EXPECT_EQ(text + "\n", std::string(list->szText));
}

TEST_F(AssDialogue, FieldsArePlacedByTheEventMap) {
  // Text among the first nine: that field goes to the text area and the
  // text is copied over its start.
  const std::string header =
      "[V4+ Styles]\nFormat: Name\nStyle: A\n[Events]\n"
      "Format: Start, Text, End, Style, Name, MarginL, MarginR, MarginV, Effect\n";
  ASSERT_EQ(0, Run("Dialogue: s,longfieldvalue,e,st,n,l,r,v,fx,ab\n", header)) << rec::Dump();
  EXPECT_STREQ("s", list->aszField[1]);
  EXPECT_STREQ("e", list->aszField[2]);
  EXPECT_STREQ("fx", list->aszField[8]);
  EXPECT_STREQ("", list->aszField[0]);
  EXPECT_STREQ("ab\ngfieldvalue", list->szText);
}

TEST_F(AssDialogue, FieldsPastAShortMapAllGoToSlotZero) {
  const std::string header = "[V4+ Styles]\nFormat: Name\nStyle: A\n[Events]\nFormat: Start, End\n";
  ASSERT_EQ(0, Run("Dialogue: 1,2,three,4,5,6,7,8,nine,text\n", header)) << rec::Dump();
  EXPECT_STREQ("1", list->aszField[1]);
  EXPECT_STREQ("2", list->aszField[2]);
  // three, 4, ... nine, each over the start of slot 0 without a terminator.
  EXPECT_STREQ("ninee", list->aszField[0]);
  EXPECT_STREQ("text\n", list->szText);
}

TEST_F(AssDialogue, PendingRecordsAfterAFailedAllocation) {
  const std::string three =
      "Dialogue: 0,a,b,c,d,e,f,g,h,one\nDialogue: 0,a,b,c,d,e,f,g,h,two\n"
      "Dialogue: 0,a,b,c,d,e,f,g,h,three\n";
  asst::FailMallocOfSize(sizeof(AssDialog), 3);  // first, second, then the third fails
  EXPECT_EQ(-1, Run(three));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog")) << rec::Dump();
  const auto pending = Records(h->pstEventMap->pstDialogList);
  ASSERT_EQ(2u, pending.size());
  EXPECT_STREQ("two\n", pending[1]->szText);

  // The next call reuses the first, cleared, and drops the others.
  ASSERT_EQ(0, Run("Dialogue:"));
  ASSERT_EQ(1u, Records(list).size());
  EXPECT_EQ(pending[0], list);
  EXPECT_STREQ("", list->szText);
  EXPECT_STREQ("", list->aszField[0]);
}

TEST_F(AssDialogue, FirstRecordAllocationFails) {
  Run("Dialogue: 0,a,b,c,d,e,f,g,h,warm\n");  // header parsed once
  rec::Reset();
  asst::FailMallocOfSize(sizeof(AssDialog));
  EXPECT_EQ(-1, Run("Dialogue: 0,a,b,c,d,e,f,g,h,x\n"));
  EXPECT_EQ(1, rec::CountText(kFailText, "AssParseDialog")) << rec::Dump();
  EXPECT_EQ(nullptr, h->pstEventMap->pstDialogList);
}

TEST_F(AssDialogue, FailedCopiesOfFieldsAndText) {
  const std::string packet = "Dialogue: 0,a,b,c,d,e,f,g,h,text\nDialogue: 0,a,b,c,d,e,f,g,h,t2\n";
  // A field copy failing is logged and the line goes on.
  {
    Run(packet);  // the header is in place: only the packet's copies are left
    rec::Reset();
    rec::FailCallAt("memcpy_s", 2);
    ASSERT_EQ(0, Run(packet));
    const auto lines = asst::LinesUnder("ParseDialog");
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ(3, lines[0].level);
    EXPECT_EQ("[ParseDialog:" + std::to_string(lines[0].line) + "] memcpy_s failed\n",
              lines[0].text);
    ASSERT_EQ(2u, Records(list).size());
    EXPECT_STREQ("", list->aszField[1]);
    EXPECT_STREQ("text\n", list->szText);
  }
  // The text copy failing ends the lines; the call still succeeds.
  {
    rec::Reset();
    rec::FailCallAt("memcpy_s", 10);
    ASSERT_EQ(0, Run(packet));
    const auto lines = asst::LinesUnder("ParseDialog");
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("[ParseDialog:" + std::to_string(lines[0].line) + "] memcpy_s failed!",
              lines[0].text);
    EXPECT_EQ(1u, Records(list).size());
  }
  // A refused clear of the reused first record is logged under the step and
  // done anyway: the line a failed call left in it does not show through.
  {
    rec::Reset();
    asst::FailMallocOfSize(sizeof(AssDialog), 2);  // the call's second record
    ASSERT_EQ(-1, Run("Dialogue: 0,a,b,c,d,e,f,g,h,a longer first text\n"
                      "Dialogue: 0,a,b,c,d,e,f,g,h,t2\n"));
    rec::Reset();
    rec::FailCallAt("memset_s", 1);
    ASSERT_EQ(0, Run("Dialogue: 0,x,y,z,d,e,f,g,h,tx\n"));
    const auto lines = asst::LinesUnder("AssParseDialog");
    ASSERT_EQ(1u, lines.size()) << rec::Dump();
    EXPECT_EQ("[AssParseDialog:" + std::to_string(lines[0].line) + "] memset_s failed\n",
              lines[0].text);
    ASSERT_EQ(1u, Records(list).size());
    EXPECT_STREQ("x", list->aszField[1]);
    EXPECT_STREQ("tx\n", list->szText);
  }
}

TEST_F(AssDialogue, NulInsideThePacketLength) {
  // Searches stop at the zero; the commas are counted over the whole length.
  std::string packet = "Dialogue: 0,a,b,c";
  packet += '\0';
  packet += ",d,e,f,g,h,after\nDialogue: 0,a,b,c,d,e,f,g,h,hidden\n";
  ASSERT_EQ(0, Run(packet));
  const auto r = Records(list);
  ASSERT_EQ(1u, r.size());  // no line feed before the zero: the text runs to the end
  EXPECT_STREQ("c", r[0]->aszField[3]);
  EXPECT_STREQ("after\nDialogue: 0,a,b,c,d,e,f,g,h,hidden\n", r[0]->szText);
}

}  // namespace
