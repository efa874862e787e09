// SPDX-License-Identifier: BSD-2-Clause
// PGS decoding: one display set per iteration through a long-lived handle,
// one segment per PgsSubDecode call as libavformat's .sup demuxer delivers it.
#include <cstdlib>

#include "bench/bench_common.h"
#include "bench/pgs_input.h"
#include "player/driver_pgs.h"
#include "player/pgs_writer.h"
#include "subdec/host.h"

namespace {

struct Input {
  std::vector<player::Bytes> set;
  size_t outBytes;
};

Input Make(int w, int h, bool full) {
  player::PgsDisplaySetLayout layout;
  const player::IndexImage img = bench::PgsBenchPicture(w, h, full, &layout);
  return Input{player::PgsDisplaySet(img, layout), img.px.size()};
}

// withOutput false passes no output record: the display set is decoded and
// kept as the last subtitle, but not copied out, which isolates the object
// decoding from the delivery copy.
void Decode(benchmark::State &state, const Input &in, bool bound, bool withOutput = true) {
  SubdecHostSetLogLevel(0);
  player::PgsSubDriver driver;
  if (!driver.ok()) {
    state.SkipWithError("PgsSubDecCreate failed");
    return;
  }
  const PgsSubData &out = driver.output();
  int32_t last = 0;
  for (const player::Bytes &s : in.set) last = driver.Decode(s, 0);
  if (last != 2 || out.data.size != in.outBytes) {
    state.SkipWithError("display set does not decode whole");
    return;
  }
  bench::Reporter rep(state);
  int64_t pts = 0;
  for (auto _ : state) {
    for (const player::Bytes &s : in.set) driver.Decode(s, pts, withOutput);
    benchmark::DoNotOptimize(out.data.pixels);
    pts += 90000;
  }
  rep.Finish(double(in.set.size()), double(in.outBytes), bound ? in.outBytes : 0);
}

void BM_Pgs_TwoLines_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, false);
  Decode(state, in, false);
}
void BM_Pgs_TwoLines_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, false);
  Decode(state, in, false);
}
void BM_Pgs_FullScreen_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  Decode(state, in, true);
}
void BM_Pgs_FullScreen_1920x1080_NoOutput(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  Decode(state, in, true, false);
}

// The host calls and heap blocks the decoder must make for the same display
// set, and nothing else: bitmap zeroed with memset_s, one memset_s per
// run-length code, the delivered copy and the copy kept as the last subtitle
// (memcpy_s each), the palette blocks. The decoder cannot go below this
// without changing what the host sees.
void BM_Pgs_FullScreen_1920x1080_HostCallFloor(benchmark::State &state) {
  static const player::IndexImage img = player::MakeBusyImage(1920, 1080, 64);
  static const std::vector<player::Fill> fills = player::CodeFills(img, 16383, 2);
  const uint32_t size = uint32_t(img.px.size());
  uint32_t palette[256] = {};
  uint8_t *last = nullptr;
  uint32_t *lastPal = nullptr;
  bench::Reporter rep(state);
  for (auto _ : state) {
    uint32_t *pal = static_cast<uint32_t *>(malloc(1024));
    memset_s(pal, 1024, 0, 1024);
    memcpy_s(pal, 1024, palette, 1024);
    uint8_t *cur = static_cast<uint8_t *>(malloc(size));
    memset_s(cur, size, 0, size);
    for (const player::Fill &f : fills)
      memset_s(cur + f.offset, size - f.offset, f.colour, f.length);
    uint8_t *out = static_cast<uint8_t *>(malloc(size));
    uint32_t *outPal = static_cast<uint32_t *>(malloc(1024));
    memcpy_s(out, size, cur, size);
    memcpy_s(outPal, 1024, pal, 1024);
    // The reset: the last subtitle is replaced by a copy of this one.
    free(last);
    last = static_cast<uint8_t *>(malloc(size));
    memcpy_s(last, size, cur, size);
    free(cur);
    free(lastPal);
    lastPal = static_cast<uint32_t *>(malloc(1024));
    memcpy_s(lastPal, 1024, pal, 1024);
    free(pal);
    benchmark::DoNotOptimize(out);
    free(out);  // the caller's copy
    free(outPal);
  }
  free(last);
  free(lastPal);
  state.counters["fills"] = double(fills.size());
  rep.Finish(6, double(size), size);
}

}  // namespace

BENCHMARK(BM_Pgs_TwoLines_1920x1080);
BENCHMARK(BM_Pgs_TwoLines_720x576);
BENCHMARK(BM_Pgs_FullScreen_1920x1080);
BENCHMARK(BM_Pgs_FullScreen_1920x1080_NoOutput);
BENCHMARK(BM_Pgs_FullScreen_1920x1080_HostCallFloor);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/1920x1080")->Arg(1920 * 1080);
