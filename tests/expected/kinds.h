// SPDX-License-Identifier: BSD-2-Clause
// Row kinds of the expectation table: one per decoder entry point. A kind
// runs every packet of a track through its entry point's driver (the one the
// command uses, tools/player/driver_*.h) and turns what comes back into rows: one "track" row
// (calls, result codes, events, log) and one "event" row per delivered picture or dialogue (time,
// geometry, hashes of pixels and palette).
//
// A new decoder entry point gets its own kind: write kind_NAME.cc with a
// function of the KindRun shape (see kind_dvb1.cc for a short one) and add
// {"NAME", Family, Run} to kKinds in kinds.cc. Every track of that family then
// gets rows of the new kind; `scripts/update-expected.sh --kind NAME` adds
// them to the table without touching the other kinds' rows.
//
// Rows must read the same on every CPU: integers are printed, multi-byte
// values are hashed in a fixed byte order, and records are read the way the
// command reads them (DVB and DVD palettes as bytes in memory, PGS colours as
// 32-bit values).
#ifndef SUBDEC_TESTS_EXPECTED_KINDS_H
#define SUBDEC_TESTS_EXPECTED_KINDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/track.h"

namespace expected {

// 64-bit FNV-1a, printed as 16 hex digits.
class Hash {
 public:
  void Add(const void *data, size_t size);
  void Text(const std::string &s);  // the bytes and a terminator, so "ab","c" != "a","bc"
  void U32(uint32_t v);             // big-endian
  void U64(uint64_t v);             // big-endian
  std::string Hex() const;

 private:
  uint64_t h_ = 14695981039346656037ull;
};

// The hash of @p size bytes at @p data; "-" for none.
std::string HashOf(const void *data, size_t size);

// The hash of @p height rows of @p width bytes, @p stride bytes apart (a lent
// picture without its padding).
std::string HashOfRows(const uint8_t *data, size_t width, size_t height, size_t stride);

// "123", or "-" for player::kNoTime.
std::string Ms(int64_t ms);

// What a kind makes of one track: rows without the file, stream and kind
// columns, which the caller adds.
struct Rows {
  std::vector<std::string> lines;
  void Add(const std::string &row) { lines.push_back(row); }
};

// Result codes in call order, summarised for the track row: each distinct
// code with its count, and a hash of the whole sequence.
class Results {
 public:
  void Add(int32_t code);
  std::string Summary() const;  // "calls=N rc=0:5,2:3 rcseq=HASH"

 private:
  std::vector<int32_t> codes_;
};

// What every kind counts over a track: the result codes and the events.
struct Tally {
  Results results;
  int events = 0;
};

// Every packet of @p track in order through @p decode (the entry point's
// driver; returns its result), then @p describe(index, packet, result,
// &tally) adds the rows of what the call delivered.
template <class Decode, class Describe>
Tally EveryPacket(const player::Track &track, Decode decode, Describe describe) {
  Tally tally;
  for (size_t i = 0; i < track.packets.size(); ++i) {
    const player::Packet &packet = track.packets[i];
    const int32_t result = decode(packet);
    tally.results.Add(result);
    describe(i, packet, result, &tally);
  }
  return tally;
}

// The track row: "track calls=... events=N [EXTRA ]log=...".
std::string TrackRow(const Tally &tally, const std::string &extra = "");

// The library's log lines since the last ResetLog(): count and hash of level,
// step name, text and code, without source line numbers (which move with
// every edit) and block addresses: "log=COUNT/HASH".
void ResetLog();
std::string LogSummary();

using KindRun = void (*)(const player::Track &track, Rows *rows);

struct Kind {
  const char *name;
  player::Family family;
  KindRun run;
};

extern const Kind kKinds[];
extern const size_t kKindCount;

void RunDvb2(const player::Track &track, Rows *rows);
void RunDvb1(const player::Track &track, Rows *rows);
void RunPgs1(const player::Track &track, Rows *rows);
void RunPgs2(const player::Track &track, Rows *rows);
void RunDvd1(const player::Track &track, Rows *rows);
void RunDvd2(const player::Track &track, Rows *rows);
void RunAss1(const player::Track &track, Rows *rows);

}  // namespace expected

#endif  // SUBDEC_TESTS_EXPECTED_KINDS_H
