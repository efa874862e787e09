// SPDX-License-Identifier: BSD-2-Clause
// ASS parsing: a 2,000-event script as a player feeds it, the header with
// every packet (parsed once, then recognised as unchanged), one Dialogue line
// per packet, each list flattened to plain text and released.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ass_script.h"
#include "bench/bench_common.h"
#include "player/driver_ass.h"

namespace {

struct Script {
  std::string header;
  std::vector<std::string> lines;
};

const Script &TheScript() {
  static const Script s{bench::AssHeader(), bench::AssDialogues(2000)};
  return s;
}

// One line through the whole path; returns the flattened length, -1 on failure.
int OneLine(player::AssDriver &driver, const std::string &line, bool flatten) {
  if (driver.DecodeLine(line, flatten) != 0) return -1;
  if (!flatten) return 0;
  benchmark::DoNotOptimize(driver.text());
  return driver.text() != nullptr ? driver.text_length() : -1;
}

const uint8_t *Bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

void Run(benchmark::State &state, bool flatten) {
  SubdecHostSetLogLevel(0);
  const Script &s = TheScript();
  player::AssDriver driver(Bytes(s.header), s.header.size());
  if (!driver.ok()) {
    state.SkipWithError("InitParseHand failed");
    return;
  }
  double textBytes = 0;
  for (const std::string &line : s.lines) {  // also parses the header, once
    int n = OneLine(driver, line, true);
    if (n < 0) {
      state.SkipWithError("a Dialogue line does not parse");
      return;
    }
    textBytes += n;
  }
  bench::Reporter rep(state);
  for (auto _ : state)
    for (const std::string &line : s.lines)
      benchmark::DoNotOptimize(OneLine(driver, line, flatten));
  rep.Finish(double(s.lines.size()), flatten ? textBytes : 0);
}

void BM_Ass_Script2000_ParseAndFlatten(benchmark::State &state) { Run(state, true); }
void BM_Ass_Script2000_ParseOnly(benchmark::State &state) { Run(state, false); }

// The first packet of a stream: a new handle parses the header.
void BM_Ass_HeaderParse(benchmark::State &state) {
  SubdecHostSetLogLevel(0);
  const Script &s = TheScript();
  bench::Reporter rep(state);
  for (auto _ : state) {
    player::AssDriver driver(Bytes(s.header), s.header.size());
    benchmark::DoNotOptimize(OneLine(driver, s.lines[0], false));
  }
  rep.Finish(1, 0);
}

// Hostile shapes whose cost must stay linear in their size: an events
// Format line of many unknown names (parsed as a new header every time),
// a packet of many Dialogue lines, one line holding many markers.
std::string UnknownNamesHeader(size_t bytes) {
  std::string h =
      "[Script Info]\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: A,B\n"
      "[Events]\nFormat: ";
  for (int i = 0; h.size() < bytes; ++i) h += "Unknown" + std::to_string(i % 1000) + ", ";
  return h + "Text\n";
}

void BM_Ass_FormatLineOfUnknownNames(benchmark::State &state) {
  SubdecHostSetLogLevel(0);
  const std::string header = UnknownNamesHeader(size_t(state.range(0)));
  const std::string line = "Dialogue: 0,0:00:01.00,0:00:02.00,A,,0,0,0,,Hi\n";
  bench::Reporter rep(state);
  for (auto _ : state) {
    player::AssDriver driver(Bytes(header), header.size());
    benchmark::DoNotOptimize(OneLine(driver, line, false));
  }
  rep.Finish(1, 0);
  state.SetBytesProcessed(int64_t(header.size()) * int64_t(state.iterations()));
}

void RunPacket(benchmark::State &state, const std::string &packet) {
  SubdecHostSetLogLevel(0);
  const Script &s = TheScript();
  player::AssDriver driver(Bytes(s.header), s.header.size());
  OneLine(driver, packet, false);  // the header, once
  bench::Reporter rep(state);
  for (auto _ : state) benchmark::DoNotOptimize(OneLine(driver, packet, false));
  rep.Finish(1, 0);
  state.SetBytesProcessed(int64_t(packet.size()) * int64_t(state.iterations()));
}

void BM_Ass_PacketOfManyLines(benchmark::State &state) {
  std::string packet;
  for (int64_t i = 0; i < state.range(0); ++i) {
    packet += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,line " + std::to_string(i) + "\n";
  }
  RunPacket(state, packet);
}

void BM_Ass_LineOfManyMarkers(benchmark::State &state) {
  std::string packet = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
  for (int64_t i = 0; i < state.range(0); ++i) packet += "Dialogue:,,,,,,,,,";
  RunPacket(state, packet + "\n");
}

}  // namespace

BENCHMARK(BM_Ass_Script2000_ParseAndFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ass_Script2000_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ass_HeaderParse);
BENCHMARK(BM_Ass_FormatLineOfUnknownNames)
    ->Arg(40 << 10)
    ->Arg(160 << 10)
    ->Arg(640 << 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ass_PacketOfManyLines)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ass_LineOfManyMarkers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
