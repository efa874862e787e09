// SPDX-License-Identifier: BSD-2-Clause
// The ASS/SSA parser driven as a player drives it: one parse handle per
// track, every packet rebuilt into the "Dialogue:" line the script would hold
// (AssDialogueLine) and parsed with the script header, a delivered list
// flattened to text. The command and the expectation table go through it.
#ifndef SUBDEC_PLAYER_DRIVER_ASS_H
#define SUBDEC_PLAYER_DRIVER_ASS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/bytes.h"
#include "player/track.h"
#include "subdec/ass.h"

namespace player {

class AssDriver {
 public:
  // @p header: the script header (the track's codec private data, @p size
  // bytes, no terminator needed); it must outlive the driver.
  AssDriver(const uint8_t *header, size_t size);
  explicit AssDriver(const Bytes &header) : AssDriver(header.data(), header.size()) {}
  AssDriver(const AssDriver &) = delete;
  AssDriver &operator=(const AssDriver &) = delete;
  ~AssDriver();

  bool ok() const { return hand_ != nullptr; }  // the parse handle was created
  // One demuxed packet: its dialogue line is parsed and, when a list comes
  // back, flattened. Returns the parser's result.
  int32_t Decode(const Packet &packet);
  // A "Dialogue:" line as the script holds it (the benchmarks' scripts),
  // parsed in place: @p line must live until the next call. @p flatten
  // false leaves the list as it is (text_result() stays -1).
  int32_t DecodeLine(const std::string &line, bool flatten = true);

  // Of the last call, valid until the next one:
  const std::string &line() const { return *line_; }    // the line handed to the parser
  int64_t end_ms() const { return end_ms_; }            // pts + duration, or kNoTime
  const AssDialog *dialog() const { return dialog_; }   // the delivered list, or nullptr
  int32_t text_result() const { return text_result_; }  // GetDialogText's result, -1 not run
  // The flattened text when text_result() is 0, else nullptr.
  const char *text() const { return text_result_ == 0 ? text_ : nullptr; }
  int text_length() const { return text_length_; }
  const AssParseHand *hand() const { return hand_; }

 private:
  void Release();
  const uint8_t *header_;
  size_t header_size_;
  AssParseHand *hand_ = nullptr;
  std::string built_;  // the line Decode rebuilt from a packet
  const std::string *line_ = &built_;
  int64_t end_ms_ = kNoTime;
  AssDialog *dialog_ = nullptr;
  int32_t text_result_ = -1;
  char *text_ = nullptr;
  int text_length_ = 0;
};

}  // namespace player

#endif  // SUBDEC_PLAYER_DRIVER_ASS_H
