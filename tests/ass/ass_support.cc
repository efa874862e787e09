// SPDX-License-Identifier: BSD-2-Clause
#include "tests/ass/ass_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "tests/support/plain_alloc_seam.h"

namespace asst {

// Turns plain strings into calls of the parser's C interface and brings the results back as C++
// values. A test passes a header and a packet to Parse, or record texts to MakeList, and gets a
// list it must release with ZQ_SO_SUBTITLE_ASS_FreeDialog; Flatten reads such a list without
// releasing it. Failures are armed on the recording host or the allocation seam before the call,
// and the log is read afterwards.
const char kV4PlusHeader[] =
    "[Script Info]\n"
    "; written for the tests\n"
    "Title: Sample\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 384\n"
    "PlayResY: 288\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,20,&H1,&H2,&H3,&H4,-1,0,0,0,100,100,0,0,1,2,3,2,11,12,13,1\n"
    "Style: Top,Tahoma,24,&H5,&H6,&H7,&H8,0,1,0,0,90,90,0,0,3,4,5,8,21,22,23,0\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// The Style line needs one value for each of the 18 Format columns, in the same order.
const char kV4Header[] =
    "[Script Info]\n"
    "ScriptType: v4.00\n"
    "\n"
    "[V4 Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, "
    "BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, AlphaLevel, Encoding\n"
    "Style: Default,Tahoma,24,16777215,65535,65280,0,-1,0,1,2,3,2,30,31,32,0,1\n"
    "\n"
    "[Events]\n"
    "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

namespace {

int32_t ParseWith(AssParseHand *hand, const std::string &header, const std::string &packet,
                  AssDialog **list, uint32_t type, bool terminate) {
  // Exact-size blocks, so a read past either shows under ASan.
  uint8_t *head = static_cast<uint8_t *>(malloc(header.size() == 0 ? 1 : header.size()));
  memcpy(head, header.data(), header.size());
  const size_t dataSize = packet.size() + (terminate ? 1 : 0);
  // malloc(0) may return null, which would turn an empty packet into a missing one, so at least
  // one byte is asked for.
  char *data = static_cast<char *>(malloc(dataSize == 0 ? 1 : dataSize));
  memcpy(data, packet.data(), packet.size());
  if (terminate) data[packet.size()] = '\0';

  AssInput input = {};
  input.uiType = type;
  // The terminator is not counted: "abc" gives length 3 in a block of 4 bytes, or of 3 without the
  // terminator.
  input.uiDataLen = static_cast<uint32_t>(packet.size());
  input.pszData = data;
  input.uiExtraDataLen = static_cast<uint32_t>(header.size());
  input.pExtraData = head;
  const int32_t rc = ZQ_SO_SUBTITLE_ASS_StartParse(&input, list, hand);
  // Both blocks go as soon as the call returns, so a record or handle still pointing into them
  // would show under ASan.
  free(data);
  free(head);
  return rc;
}

}  // namespace

int32_t Parse(AssParseHand *hand, const std::string &header, const std::string &packet,
              AssDialog **list, uint32_t type) {
  return ParseWith(hand, header, packet, list, type, true);
}

int32_t ParseUnterminated(AssParseHand *hand, const std::string &header, const std::string &packet,
                          AssDialog **list) {
  return ParseWith(hand, header, packet, list, 2, false);
}

std::vector<const AssDialog *> Records(const AssDialog *list) {
  std::vector<const AssDialog *> out;
  for (const AssDialog *d = list; d != nullptr; d = d->pstNext) out.push_back(d);
  return out;
}

AssDialog *MakeList(const std::vector<std::string> &texts) {
  AssDialog *first = nullptr;
  // Points at the pointer to fill next, first the head and then each pstNext, so the first record
  // needs no special case and no texts give a null list.
  AssDialog **link = &first;
  for (const std::string &t : texts) {
    AssDialog *d = static_cast<AssDialog *>(calloc(1, sizeof(AssDialog)));
    // calloc has zeroed the area and at most its size less one is copied, so the text stays
    // terminated; a longer one is cut.
    memcpy(d->szText, t.data(), t.size() < sizeof d->szText ? t.size() : sizeof d->szText - 1);
    *link = d;
    link = &d->pstNext;
  }
  return first;
}

int32_t Flatten(const AssDialog *list, std::string *text, int32_t *len, bool *gotNull) {
  char *out = nullptr;
  const int32_t rc = ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &out, len);
  // An empty text looks the same for null and for a stored empty string; only this flag tells them
  // apart.
  if (gotNull != nullptr) *gotNull = out == nullptr;
  *text = out != nullptr ? std::string(out) : std::string();
  free(out);
  return rc;
}

// A constructor cannot use ASSERT, so a failed init is recorded and the test runs on, possibly
// with a null handle.
Handle::Handle() { EXPECT_EQ(0, ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand_)); }

Handle::~Handle() {
  if (hand_ != nullptr) ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand_);
}

std::vector<rec::LogLine> LinesUnder(const std::string &name) {
  std::vector<rec::LogLine> out;
  for (const rec::LogLine &l : rec::Lines()) {
    if (l.name == name) out.push_back(l);
  }
  return out;
}

int FirstFailureLoggedUnder(const std::string &callee, const std::string &step,
                            const std::function<void()> &call, int limit) {
  for (int k = 1; k <= limit; ++k) {
    // Clears the log, so a line found below belongs to this k; the matching round's log is left
    // for the caller.
    rec::Reset();
    rec::FailCallAt(callee, k);
    call();
    if (!LinesUnder(step).empty()) return k;
  }
  return 0;
}

}  // namespace asst

// ---- the size-keyed failure, on the library's allocation seam.
namespace asst {
void FailMallocOfSize(size_t size, int nth) { seam::FailPlainMallocOfSize(size, nth); }
void ClearMallocFailure() { seam::ResetPlainMalloc(); }
}  // namespace asst
