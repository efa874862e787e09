// SPDX-License-Identifier: BSD-2-Clause
#include "input_check.h"

#include <cstdio>

namespace tool {

namespace {

int Be16(const Bytes &d, size_t at) { return d[at] << 8 | d[at + 1]; }

}  // namespace

std::string ByteSize(int64_t bytes) {
  char text[48];
  if (bytes >= 1000000)
    snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else if (bytes >= 1000)
    snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  else
    snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  return text;
}

std::string ContainerEndProblem(const std::string &path) {
  if (path == "-") return "";
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  unsigned char head[200] = {0};
  const size_t got = fread(head, 1, sizeof head, f);
  long long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  fclose(f);
  if (got < sizeof head || size <= 0) return "";
  // The sync byte at the start of two packets in a row tells the packet size.
  int packet = 0;
  if (head[0] == 0x47 && head[188] == 0x47)
    packet = 188;
  else if (head[4] == 0x47 && head[196] == 0x47)
    packet = 192;
  if (packet == 0 || size % packet == 0) return "";
  const long long tail = size % packet;
  return "input ends inside a TS packet at " + ByteSize(size) + " (" +
         std::to_string(packet - tail) + " of its " + std::to_string(packet) +
         " bytes missing; what it held is lost)";
}

int64_t MissingBytes(Family family, const Bytes &d) {
  const size_t n = d.size();
  if (family == Family::kPgs) {
    // Segments: type, 16-bit length, payload; one or more per packet.
    size_t at = 0;
    while (at + 3 <= n) at += 3 + static_cast<size_t>(Be16(d, at + 1));
    return at > n ? static_cast<int64_t>(at - n) : at < n ? 3 - static_cast<int64_t>(n - at) : 0;
  }
  if (family == Family::kIdxsub) {
    // A sub-picture unit starts with its own size.
    if (n < 2) return 2 - static_cast<int64_t>(n);
    const size_t size = static_cast<size_t>(Be16(d, 0));
    return size > n ? static_cast<int64_t>(size - n) : 0;
  }
  if (family == Family::kDvb) {
    // Data identifier 0x20 and stream id 0x00 (when the demuxer kept them),
    // then segments: sync 0x0F, type, page id, 16-bit length, data.
    size_t at = n >= 2 && d[0] == 0x20 && d[1] == 0x00 ? 2 : 0;
    while (at < n && d[at] == 0x0F) {
      if (at + 6 > n) return static_cast<int64_t>(at + 6 - n);
      at += 6 + static_cast<size_t>(Be16(d, at + 4));
    }
    return at > n ? static_cast<int64_t>(at - n) : 0;
  }
  return 0;
}

}  // namespace tool
