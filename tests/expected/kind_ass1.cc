// SPDX-License-Identifier: BSD-2-Clause
// ass1: one parse handle per track; every packet goes to StartParse with the
// script header as the Dialogue line the command rebuilds
// (player::AssDialogueLine), and a delivered list is flattened with
// GetDialogText. An event is a call that returned 0 with a list.
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/ass_packet.h"
#include "subdec/ass.h"
#include "tests/expected/kinds.h"

namespace expected {

namespace {

// Every record of the list: its nine fields and its text, as far as each is
// terminated inside its slot.
std::string ListHash(const AssDialog *dialog, int *records) {
  Hash h;
  *records = 0;
  for (const AssDialog *d = dialog; d != nullptr; d = d->pstNext) {
    ++*records;
    for (int f = 0; f < ASS_DIALOG_FIELD_NUM; ++f)
      h.Text(std::string(d->aszField[f], strnlen(d->aszField[f], ASS_DIALOG_FIELD_LEN)));
    h.Text(std::string(d->szText, strnlen(d->szText, ASS_DIALOG_TEXT_LEN)));
  }
  return h.Hex();
}

std::string ScriptInfoHash(const AssParseHand *hand) {
  if (hand->ppszScriptInfo == nullptr) return "-";
  Hash h;
  for (int k = 0; k < 16; ++k) h.Text(hand->ppszScriptInfo[k] ? hand->ppszScriptInfo[k] : "(null)");
  return h.Hex();
}

}  // namespace

void RunAss1(const player::Track &track, Rows *rows) {
  AssParseHand *hand = nullptr;
  if (ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand) != 0 || hand == nullptr) {
    rows->Add("track create-failed");
    return;
  }
  Results results;
  int events = 0;
  for (size_t i = 0; i < track.packets.size(); ++i) {
    const player::Packet &pkt = track.packets[i];
    const int64_t end = pkt.pts_ms != player::kNoTime && pkt.duration_ms != player::kNoTime
                            ? pkt.pts_ms + pkt.duration_ms
                            : player::kNoTime;
    const std::string line =
        player::AssDialogueLine(std::string(pkt.data.begin(), pkt.data.end()), pkt.pts_ms, end);
    AssInput in;
    memset(&in, 0, sizeof in);
    in.uiType = 2;
    in.uiDataLen = static_cast<uint32_t>(line.size());
    in.pszData = line.c_str();
    in.uiExtraDataLen = static_cast<uint32_t>(track.extradata.size());
    in.pExtraData = track.extradata.data();
    AssDialog *dialog = nullptr;
    const int32_t rc = ZQ_SO_SUBTITLE_ASS_StartParse(&in, &dialog, hand);
    results.Add(rc);
    if (rc == 0 && dialog != nullptr) {
      char *text = nullptr;
      int text_len = 0;
      const int32_t trc = ZQ_SO_SUBTITLE_ASS_GetDialogText(dialog, &text, &text_len);
      int records = 0;
      const std::string list = ListHash(dialog, &records);
      rows->Add("event " + std::to_string(++events) + " pkt=" + std::to_string(i) +
                " t=" + Ms(pkt.pts_ms) + " end=" + Ms(end) + " records=" + std::to_string(records) +
                " list=" + list + " text_rc=" + std::to_string(trc) +
                " text=" + std::to_string(text_len) + "/" +
                (trc == 0 && text != nullptr ? HashOf(text, static_cast<size_t>(text_len)) : "-"));
      free(text);
      ZQ_SO_SUBTITLE_ASS_FreeDialog(&dialog);
    }
  }
  rows->Add("track " + results.Summary() + " events=" + std::to_string(events) +
            " info=" + ScriptInfoHash(hand) + " " + LogSummary());
  ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand);
}

}  // namespace expected
