// SPDX-License-Identifier: BSD-2-Clause
// The data lines of the expectation table, read by both programs: every line
// but the blank ones and the "#" comments, without their newlines.
#ifndef SUBDEC_TESTS_EXPECTED_TABLE_LINES_H
#define SUBDEC_TESTS_EXPECTED_TABLE_LINES_H

#include <string>
#include <utility>
#include <vector>

namespace expected {

inline std::vector<std::string> TableLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace expected

#endif
