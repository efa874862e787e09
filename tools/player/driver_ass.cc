// SPDX-License-Identifier: BSD-2-Clause
#include "player/driver_ass.h"

#include <cstdlib>
#include <cstring>

#include "player/ass_packet.h"

namespace player {

AssDriver::AssDriver(const Bytes &header) : header_(header) {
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
  Release();
  end_ms_ = packet.pts_ms != kNoTime && packet.duration_ms != kNoTime
                ? packet.pts_ms + packet.duration_ms
                : kNoTime;
  line_ =
      AssDialogueLine(std::string(packet.data.begin(), packet.data.end()), packet.pts_ms, end_ms_);
  AssInput in;
  memset(&in, 0, sizeof in);
  in.uiType = 2;
  in.uiDataLen = static_cast<uint32_t>(line_.size());
  in.pszData = line_.c_str();  // zero-terminated at uiDataLen
  in.uiExtraDataLen = static_cast<uint32_t>(header_.size());
  in.pExtraData = header_.data();
  const int32_t result = ZQ_SO_SUBTITLE_ASS_StartParse(&in, &dialog_, hand_);
  if (result == 0 && dialog_ != nullptr)
    text_result_ = ZQ_SO_SUBTITLE_ASS_GetDialogText(dialog_, &text_, &text_length_);
  return result;
}

}  // namespace player
