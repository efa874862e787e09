// SPDX-License-Identifier: BSD-2-Clause
// Small text forms the CLI writes in more than one place: markup-safe text
// for the review page and the BDN XML, and the SubRip time stamp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tool {

// Text safe inside XML/HTML elements and double-quoted attributes.
inline std::string MarkupEscape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "HH:MM:SS,mmm"; a negative time is written as zero.
inline std::string SrtTime(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace tool
