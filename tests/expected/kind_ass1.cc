// SPDX-License-Identifier: BSD-2-Clause
// ass1: the command's driver (player::AssDriver): one parse handle per track,
// every packet as the Dialogue line the command rebuilds, a delivered list
// flattened with GetDialogText. An event is a call that returned 0 with a list.
#include <cstring>
#include <string>

#include "player/driver_ass.h"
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
  player::AssDriver driver(track.extradata);
  if (!driver.ok()) {
    rows->Add("track create-failed");
    return;
  }
  const Tally tally = EveryPacket(
      track, [&](const player::Packet &pkt) { return driver.Decode(pkt); },
      [&](size_t i, const player::Packet &pkt, int32_t rc, Tally *t) {
        if (rc == 0 && driver.dialog() != nullptr) {
          const int32_t trc = driver.text_result();
          int records = 0;
          const std::string list = ListHash(driver.dialog(), &records);
          rows->Add("event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
                    " t=" + Ms(pkt.pts_ms) + " end=" + Ms(driver.end_ms()) + " records=" +
                    std::to_string(records) + " list=" + list + " text_rc=" + std::to_string(trc) +
                    " text=" + std::to_string(driver.text_length()) + "/" +
                    (driver.text() != nullptr
                         ? HashOf(driver.text(), static_cast<size_t>(driver.text_length()))
                         : "-"));
        }
      });
  rows->Add(TrackRow(tally, "info=" + ScriptInfoHash(driver.hand())));
}

}  // namespace expected
