// SPDX-License-Identifier: BSD-2-Clause
#include "player/driver_ass.h"

#include <cstdlib>
#include <cstring>

#include "player/ass_packet.h"

namespace player {

// Turns each packet into a script line, parses it with the stored header and one parse handle kept
// for the driver's lifetime, and holds the resulting list and its flattened text. Decode builds
// the line and passes it to DecodeLine, which does the parsing. DecodeLine begins by releasing the
// previous call's list and text, so pointers taken from them end there.
AssDriver::AssDriver(const uint8_t *header, size_t size) : header_(header), header_size_(size) {
  if (ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand_) != 0) hand_ = nullptr;
}

AssDriver::~AssDriver() {
  Release();
  if (hand_ != nullptr) ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand_);
}

void AssDriver::Release() {
  free(text_);  // also the empty string a failed flattening leaves behind
  text_ = nullptr;
  text_length_ = 0;
  text_result_ = -1;
  if (dialog_ != nullptr) ZQ_SO_SUBTITLE_ASS_FreeDialog(&dialog_);
  dialog_ = nullptr;
}

int32_t AssDriver::Decode(const Packet &packet) {
  const int64_t end = packet.pts_ms != kNoTime && packet.duration_ms != kNoTime
                          ? packet.pts_ms + packet.duration_ms
                          : kNoTime;
  built_ = AssDialogueLine(std::string(packet.data.begin(), packet.data.end()), packet.pts_ms, end);
  const int32_t result = DecodeLine(built_);
  // Set only now because DecodeLine resets end_ms_ to kNoTime; a pts of 1000 with a duration of
  // 500 leaves 1500 here.
  end_ms_ = end;
  return result;
}

int32_t AssDriver::DecodeLine(const std::string &line, bool flatten) {
  Release();
  end_ms_ = kNoTime;
  line_ = &line;
  AssInput in;
  memset(&in, 0, sizeof in);
  in.uiType = 2;
  in.uiDataLen = static_cast<uint32_t>(line.size());
  in.pszData = line.c_str();  // zero-terminated at uiDataLen
  in.uiExtraDataLen = static_cast<uint32_t>(header_size_);
  in.pExtraData = header_;
  const int32_t result = ZQ_SO_SUBTITLE_ASS_StartParse(&in, &dialog_, hand_);
  if (flatten && result == 0 && dialog_ != nullptr)
    text_result_ = ZQ_SO_SUBTITLE_ASS_GetDialogText(dialog_, &text_, &text_length_);
  return result;
}

}  // namespace player
