// SPDX-License-Identifier: BSD-2-Clause
// The epoch PGS decoder: one display set per iteration through a long-lived
// handle, one segment per call as libavformat's .sup reader delivers them.
// Beside the new-object sets, the sets that only re-show or recolour what the
// epoch holds: there the decoder should cost a few hundred nanoseconds
// whatever the picture's size, with no allocation.
#include "bench/bench_common.h"
#include "player/driver_pgs.h"
#include "player/pgs_writer.h"

namespace {

using player::Bytes;

struct Input {
  std::vector<Bytes> set;     // an epoch start with its object
  std::vector<Bytes> reshow;  // a palette-only update of the same object
  size_t outBytes;
};

Input Make(int w, int h, bool full) {
  const player::IndexImage img =
      full ? player::MakeBusyImage(w, h, 64) : player::MakeTextImage(w * 3 / 5, h / 8, 2, 4);
  static player::IndexImage keep;
  keep = img;
  player::PgsComposedObject o;
  o.img = &keep;
  o.id = 1;
  o.x = (w - img.width) / 2;
  o.y = full ? 0 : h - img.height - h / 20;
  player::PgsComposition c;
  c.videoWidth = w;
  c.videoHeight = h;
  c.colours = full ? 64 : 4;
  c.objects = {o};
  Input in{player::PgsComposedSet(c), {}, img.px.size()};
  c.state = 0x00;
  c.paletteUpdate = true;
  c.paletteVersion = 1;
  c.alpha = 128;
  c.composition = 1;
  in.reshow = player::PgsComposedSet(c);
  return in;
}

void Decode(benchmark::State &state, const std::vector<Bytes> &prime,
            const std::vector<Bytes> &timed, size_t outBytes) {
  SubdecHostSetLogLevel(0);
  player::PgsEpochDriver driver;
  if (!driver.ok()) {
    state.SkipWithError("the epoch decoder cannot be created");
    return;
  }
  const PgsDisplaySet &ds = driver.display_set();
  for (const Bytes &s : prime) driver.Decode(s, 0);
  int32_t last = 0;
  for (const Bytes &s : timed) last = driver.Decode(s, 0);
  if (!player::PgsEpochDriver::Output(last) || ds.picture_count != 1 ||
      size_t(ds.pictures[0].width) * ds.pictures[0].height != outBytes) {
    state.SkipWithError("display set does not decode whole");
    return;
  }
  bench::Reporter rep(state);
  for (auto _ : state) {
    for (const Bytes &s : timed) driver.Decode(s, 0);
    benchmark::DoNotOptimize(ds.pictures[0].pixels);
  }
  rep.Finish(double(timed.size()), double(outBytes));
}

void BM_PgsEpoch_TwoLines_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, false);
  Decode(state, {}, in.set, in.outBytes);
}
void BM_PgsEpoch_TwoLines_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, false);
  Decode(state, {}, in.set, in.outBytes);
}
void BM_PgsEpoch_FullScreen_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  Decode(state, {}, in.set, in.outBytes);
}
void BM_PgsEpoch_PaletteUpdate_FullScreen_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  Decode(state, in.set, in.reshow, in.outBytes);
}

}  // namespace

BENCHMARK(BM_PgsEpoch_TwoLines_1920x1080);
BENCHMARK(BM_PgsEpoch_TwoLines_720x576);
BENCHMARK(BM_PgsEpoch_FullScreen_1920x1080);
BENCHMARK(BM_PgsEpoch_PaletteUpdate_FullScreen_1920x1080);
