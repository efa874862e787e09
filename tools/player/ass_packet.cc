// SPDX-License-Identifier: BSD-2-Clause
#include "player/ass_packet.h"

#include <cstdio>

#include "player/track.h"

namespace player {

// Rebuilds a script line from a demuxed packet by cutting its text at the first two commas and
// printing both times after the layer. Times are cut to hundredths, not rounded: 3661239 ms gives
// 1:01:01.23.
std::string AssTime(int64_t ms) {
  if (ms < 0) ms = 0;  // kNoTime among them
  int64_t cs = ms / 10;
  char text[32];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
           static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
           static_cast<long long>(cs % 100));
  return text;
}

// Drops the first field and keeps the second as the layer. What follows is not split further, so
// commas in the dialogue survive; trailing line breaks go so the added newline is not doubled.
std::string AssDialogueLine(const std::string &packet, int64_t start_ms, int64_t end_ms) {
  size_t comma = packet.find(',');
  std::string rest = comma == std::string::npos ? packet : packet.substr(comma + 1);
  size_t layer_end = rest.find(',');
  std::string layer = layer_end == std::string::npos ? rest : rest.substr(0, layer_end);
  std::string tail = layer_end == std::string::npos ? "" : rest.substr(layer_end + 1);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  return "Dialogue: " + layer + "," + AssTime(start_ms) + "," + AssTime(end_ms) + "," + tail + "\n";
}

}  // namespace player
