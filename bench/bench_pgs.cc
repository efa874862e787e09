// PGS decoding: one display set per iteration through a long-lived handle,
// one segment per PgsSubDecode call as libavformat's .sup demuxer delivers it.
#include <cstdlib>

#include "bench/bench_common.h"
#include "bench/pgs_writer.h"
#include "subdec/pgs.h"

namespace {

struct Input {
  std::vector<bench::Bytes> set;
  size_t outBytes;
};

Input Make(int w, int h, bool full) {
  bench::PgsDisplaySetSpec spec;
  spec.videoWidth = w;
  spec.videoHeight = h;
  spec.colours = full ? 64 : 4;
  bench::IndexImage img =
      full ? bench::MakeBusyImage(w, h, 64) : bench::MakeTextImage(w * 3 / 5, h / 8, 2, 4);
  spec.x = (w - img.width) / 2;
  spec.y = full ? 0 : h - img.height - h / 20;
  return Input{bench::PgsDisplaySet(img, spec), img.px.size()};
}

// withOutput false passes no output record: the display set is decoded and
// kept as the last subtitle, but not copied out, which isolates the object
// decoding from the delivery copy.
void Decode(benchmark::State &state, const Input &in, bool bound, bool withOutput = true) {
  SubdecHostSetLogLevel(0);
  PGSDecode_Handle *h = nullptr;
  if (PgsSubDecCreate(&h) != 0) {
    state.SkipWithError("PgsSubDecCreate failed");
    return;
  }
  PgsSubData out{};
  int32_t last = 0;
  for (const bench::Bytes &s : in.set)
    last = PgsSubDecode(h, s.data(), uint32_t(s.size()), 0, &out);
  if (last != 2 || out.data.size != in.outBytes) {
    state.SkipWithError("display set does not decode whole");
    PgsSubDecDelete(h);
    return;
  }
  free(out.data.pixels);
  free(out.format.palette);
  out = PgsSubData{};
  bench::Reporter rep(state);
  int64_t pts = 0;
  for (auto _ : state) {
    for (const bench::Bytes &s : in.set)
      PgsSubDecode(h, s.data(), uint32_t(s.size()), pts, withOutput ? &out : nullptr);
    benchmark::DoNotOptimize(out.data.pixels);
    free(out.data.pixels);
    free(out.format.palette);
    out.data.pixels = nullptr;
    out.format.palette = nullptr;
    pts += 90000;
  }
  rep.Finish(double(in.set.size()), double(in.outBytes), bound ? in.outBytes : 0);
  PgsSubDecDelete(h);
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

}  // namespace

BENCHMARK(BM_Pgs_TwoLines_1920x1080);
BENCHMARK(BM_Pgs_TwoLines_720x576);
BENCHMARK(BM_Pgs_FullScreen_1920x1080);
BENCHMARK(BM_Pgs_FullScreen_1920x1080_NoOutput);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/1920x1080")->Arg(1920 * 1080);
