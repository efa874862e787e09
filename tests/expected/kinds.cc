// SPDX-License-Identifier: BSD-2-Clause
#include "tests/expected/kinds.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "tests/support/recording_host.h"

namespace expected {

// The entry points the table pins, by family. Add second-generation kinds here.
const Kind kKinds[] = {
    {"dvb1", player::Family::kDvb, RunDvb1},     // DvbsubtDecode
    {"dvb2", player::Family::kDvb, RunDvb2},     // the page-keeping handle
    {"pgs1", player::Family::kPgs, RunPgs1},     // PgsSubDecode
    {"pgs2", player::Family::kPgs, RunPgs2},     // the epoch decoder
    {"dvd1", player::Family::kIdxsub, RunDvd1},  // IdxsubDecode
    {"dvd2", player::Family::kIdxsub, RunDvd2},  // the disc-picture decoder
    {"ass1", player::Family::kAss, RunAss1},     // ZQ_SO_SUBTITLE_ASS_StartParse, GetDialogText
};
const size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

void Hash::Add(const void *data, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
}

void Hash::Text(const std::string &s) {
  Add(s.data(), s.size());
  const uint8_t end = 0;
  Add(&end, 1);
}

void Hash::U32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  Add(b, 4);
}

void Hash::U64(uint64_t v) {
  U32(uint32_t(v >> 32));
  U32(uint32_t(v));
}

std::string Hash::Hex() const {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
  return text;
}

std::string HashOf(const void *data, size_t size) {
  if (data == nullptr) return "-";
  Hash h;
  h.Add(data, size);
  return h.Hex();
}

std::string HashOfRows(const uint8_t *data, size_t width, size_t height, size_t stride) {
  Hash h;
  for (size_t y = 0; y < height; ++y) h.Add(data + y * stride, width);
  return h.Hex();
}

std::string Ms(int64_t ms) { return ms == player::kNoTime ? "-" : std::to_string(ms); }

void Results::Add(int32_t code) { codes_.push_back(code); }

std::string Results::Summary() const {
  std::map<int32_t, size_t> count;
  Hash h;
  for (int32_t c : codes_) {
    ++count[c];
    h.U32(static_cast<uint32_t>(c));
  }
  std::string out = "calls=" + std::to_string(codes_.size()) + " rc=";
  bool first = true;
  for (const auto &kv : count) {
    out += (first ? "" : ",") + std::to_string(kv.first) + ":" + std::to_string(kv.second);
    first = false;
  }
  if (first) out += "-";
  return out + " rcseq=" + h.Hex();
}

std::string TrackRow(const Tally &tally, const std::string &extra) {
  return "track " + tally.results.Summary() + " events=" + std::to_string(tally.events) +
         (extra.empty() ? "" : " " + extra) + " " + LogSummary();
}

void ResetLog() { rec::Reset(); }

namespace {

// Trace lines print block addresses, which differ from run to run, build to
// build (sanitizer heaps) and CPU to CPU. The library writes an address as
// "name = 0x..." (a pointer's low 32 bits, or %p), "(@0x...)", "handle 0x..."
// or "data 0x..."; such a number is hashed as "0x*". Values printed in hex
// (segment types, sync bytes, "result code = 0x...") stay as they are.
bool AddressBefore(const std::string &text, size_t at) {
  static const char *const kLeads[] = {"= ", "@", "handle ", "data "};
  for (const char *lead : kLeads) {
    const size_t n = strlen(lead);
    if (at >= n && text.compare(at - n, n, lead) == 0)
      return !(strcmp(lead, "= ") == 0 && at >= 7 && text.compare(at - 7, 7, "code = ") == 0);
  }
  return false;
}

std::string WithoutAddresses(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0 && AddressBefore(text, i)) {
      size_t j = i + 2;
      while (j < text.size() && isxdigit(static_cast<unsigned char>(text[j]))) ++j;
      out += "0x*";
      i = j;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::string LogSummary() {
  const std::vector<rec::LogLine> lines = rec::Lines();
  Hash h;
  for (const rec::LogLine &l : lines) {
    h.U32(l.dbg ? 1 : 0);
    h.U32(static_cast<uint32_t>(l.level));
    h.Text(l.name);
    h.Text(WithoutAddresses(l.text));
    h.U32(static_cast<uint32_t>(l.code));
  }
  return "log=" + std::to_string(lines.size()) + "/" + h.Hex();
}

}  // namespace expected
