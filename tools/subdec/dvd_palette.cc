// SPDX-License-Identifier: BSD-2-Clause
#include "dvd_palette.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/ycbcr.h"
#include "player/idx_header.h"

namespace tool {

namespace {

constexpr const char kForms[] =
    "--palette takes an .idx or a DVD VTS IFO file, or 16 colours RRGGBB,RRGGBB,...";

uint32_t Be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool ParseList(const std::string &value, uint32_t rgb[16], std::string *problem) {
  size_t at = 0;
  int n = 0;
  while (at <= value.size()) {
    size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    std::string entry = value.substr(at, end - at);
    while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (!entry.empty() && entry[0] == '#') entry.erase(0, 1);
    bool hex = entry.size() == 6;
    for (char c : entry) hex = hex && isxdigit(static_cast<unsigned char>(c));
    if (!hex) {
      *problem = std::string(kForms) + ": entry " + std::to_string(n + 1) + " (" +
                 value.substr(at, end - at) + ") is not RRGGBB";
      return false;
    }
    if (n < 16) rgb[n] = static_cast<uint32_t>(strtoul(entry.c_str(), nullptr, 16));
    ++n;
    at = end + 1;
  }
  if (n != 16) {
    *problem = std::string(kForms) + ": " + std::to_string(n) + " colours given";
    return false;
  }
  return true;
}

}  // namespace

bool ParseIfoPalette(const uint8_t *data, size_t size, uint32_t rgb[16]) {
  // The VTS IFO names the sector of its program chain table at 0xCC; the
  // table starts with the chain count and, 8 bytes in, one 8-byte entry per
  // chain whose second word is the chain's offset within the table. A
  // chain holds its 16 colours (0, Y, Cr, Cb) at 0xA4: DVD video is
  // limited-range BT.601.
  if (size < 0xD0 || memcmp(data, "DVDVIDEO-VTS", 12) != 0) return false;
  const uint64_t table = static_cast<uint64_t>(Be32(data + 0xCC)) * 2048;
  if (table + 16 > size) return false;
  const uint8_t *t = data + table;
  if ((t[0] << 8 | t[1]) == 0) return false;
  const uint64_t chain = table + Be32(t + 12);
  if (chain + 0xA4 + 64 > size) return false;
  const uint8_t *c = data + chain + 0xA4;
  const subdec::YcbcrCoeffs &bt601 =
      subdec::YcbcrCoeffsFor(SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED);
  for (int i = 0; i < 16; ++i)
    rgb[i] = subdec::YcbcrToRgb(bt601, c[i * 4 + 1], c[i * 4 + 2], c[i * 4 + 3]);
  return true;
}

bool ReadPaletteOption(const std::string &value, uint32_t rgb[16], std::string *problem) {
  if (value.find(',') != std::string::npos) return ParseList(value, rgb, problem);
  if (value.empty()) {
    *problem = kForms;
    return false;
  }
  FILE *f = fopen(value.c_str(), "rb");
  if (f == nullptr) {
    *problem = "--palette " + value + ": " + strerror(errno);
    return false;
  }
  // An IFO is at most a few megabytes and an .idx header far less.
  constexpr size_t kMax = 16u << 20;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t got = 0;
  while (data.size() <= kMax && (got = fread(chunk, 1, sizeof chunk, f)) > 0)
    data.insert(data.end(), chunk, chunk + got);
  fclose(f);
  if (data.size() >= 12 && memcmp(data.data(), "DVDVIDEO-", 9) == 0) {
    if (ParseIfoPalette(data.data(), data.size(), rgb)) return true;
    *problem = "--palette " + value + ": not a VTS IFO with a program chain colour table";
    return false;
  }
  const player::IdxHeader header = player::ParseIdxHeader(std::string(data.begin(), data.end()));
  if (!header.has_palette) {
    *problem = "--palette " + value + ": no \"palette:\" line of 16 colours in it";
    return false;
  }
  memcpy(rgb, header.palette, sizeof header.palette);
  return true;
}

}  // namespace tool
