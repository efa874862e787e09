// SPDX-License-Identifier: BSD-2-Clause
// DVB subtitle decoding: one PES data field per DvbsubtDecode call, as a
// player passes it (first sync byte to the 0xFF end marker), at 720x576 and
// 1920x1080 with 2-, 4- and 8-bit regions, one or several per page.
#include <sys/resource.h>

#include <cstdlib>

#include "bench/bench_common.h"
#include "player/driver_dvb.h"
#include "player/dvb_writer.h"
#include "subdec/host.h"

namespace {

struct Input {
  player::Bytes pes;
  size_t outBytes;
};

// `regions` text regions of w x h stacked at the bottom of the display, each
// with its own CLUT id when `ownCluts` (the decoder then merges palettes).
Input Make(int dispW, int dispH, int depth, int regions, int w, int h, bool ownCluts) {
  player::DvbPageLayout page;
  page.displayWidth = dispW;
  page.displayHeight = dispH;
  int colours = 1 << depth;
  int y = dispH - regions * (h + 8) - dispH / 20;
  for (int i = 0; i < regions; ++i) {
    player::DvbRegionLayout r;
    r.x = (dispW - w) / 2;
    r.y = y + i * (h + 8);
    r.depth = depth;
    r.clutId = ownCluts ? 1 + i : 1;
    r.img = player::MakeTextImage(w, h, regions == 1 ? 2 : 1, colours, uint32_t(11 + i));
    page.regions.push_back(std::move(r));
  }
  Input in;
  in.pes = player::DvbPage(page);
  // Stacked regions with the gaps between them.
  in.outBytes = size_t(w) * size_t(regions * (h + 8) - 8);
  return in;
}

void Decode(benchmark::State &state, const Input &in, bool bound) {
  SubdecHostSetLogLevel(0);
  player::DvbDecodeDriver driver;
  const DvbsubtOutput &out = driver.output();
  if (driver.Decode(in.pes.data(), in.pes.size()) != 0 || out.pu8Data == nullptr ||
      size_t(out.u32Width) * out.u32Height != in.outBytes) {
    state.SkipWithError("page does not decode whole");
    return;
  }
  bench::Reporter rep(state);
  for (auto _ : state) {
    driver.Decode(in.pes.data(), in.pes.size());
    benchmark::DoNotOptimize(out.pu8Data);
  }
  rep.Finish(1, double(in.outBytes), bound ? in.outBytes : 0);
}

#define DVB_CASE(name, dw, dh, depth, regions, w, h, own, bound)     \
  void BM_Dvb_##name(benchmark::State &state) {                      \
    static const Input in = Make(dw, dh, depth, regions, w, h, own); \
    Decode(state, in, bound);                                        \
  }                                                                  \
  BENCHMARK(BM_Dvb_##name)

DVB_CASE(720x576_2bit_1region, 720, 576, 2, 1, 640, 96, false, false);
DVB_CASE(720x576_4bit_1region, 720, 576, 4, 1, 640, 96, false, false);
DVB_CASE(720x576_8bit_1region, 720, 576, 8, 1, 640, 96, false, false);
DVB_CASE(720x576_4bit_2regions, 720, 576, 4, 2, 640, 48, false, false);
DVB_CASE(720x576_4bit_2regions_2cluts, 720, 576, 4, 2, 640, 48, true, false);
DVB_CASE(1920x1080_2bit_1region, 1920, 1080, 2, 1, 1600, 200, false, true);
DVB_CASE(1920x1080_4bit_1region, 1920, 1080, 4, 1, 1600, 200, false, true);
DVB_CASE(1920x1080_8bit_1region, 1920, 1080, 8, 1, 1600, 200, false, true);
DVB_CASE(1920x1080_4bit_3regions, 1920, 1080, 4, 3, 1600, 100, false, true);
DVB_CASE(1920x1080_8bit_large, 1920, 1080, 8, 1, 1920, 316, false, true);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/1600x200")->Arg(1600 * 200);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/1920x316")->Arg(1920 * 316);

// The page handle (DvbsubtPageDecode) on one handle, as a player holds it:
// every payload is a mode change, so each one is decoded whole (CLUT,
// region, object). The tiny page is one 34x24 8-bit region with a full
// 256-entry CLUT, the shape of the small broadcast pages where the CLUT
// segment weighs as much as the pixels.
void DecodePage(benchmark::State &state, const Input &in, bool bound) {
  SubdecHostSetLogLevel(0);
  player::DvbPageDriver driver(1, 1);
  const DvbsubtPage &page = driver.page();
  // The writer's payload ends with the 0xFF marker, which the handle takes
  // as the end of the data field.
  if (!player::DvbPageDriver::Output(driver.Decode90k(in.pes.data(), in.pes.size(), 0)) ||
      page.u32RegionNum == 0) {
    state.SkipWithError("page does not decode");
    return;
  }
  bench::Reporter rep(state);
  for (auto _ : state) {
    driver.Decode90k(in.pes.data(), in.pes.size(), 0);
    benchmark::DoNotOptimize(page.pstRegion);
  }
  rep.Finish(1, double(in.outBytes), bound ? in.outBytes : 0);
}

#define DVB_PAGE_CASE(name, dw, dh, depth, w, h, bound)         \
  void BM_DvbPage_##name(benchmark::State &state) {             \
    static const Input in = Make(dw, dh, depth, 1, w, h, true); \
    DecodePage(state, in, bound);                               \
  }                                                             \
  BENCHMARK(BM_DvbPage_##name)

DVB_PAGE_CASE(TinyPage_34x24_8bit_256colours, 720, 576, 8, 34, 24, false);
DVB_PAGE_CASE(720x576_4bit_1region, 720, 576, 4, 640, 96, false);
DVB_PAGE_CASE(1920x1080_4bit_1region, 1920, 1080, 4, 1600, 200, true);
DVB_PAGE_CASE(1920x1080_2bit_1region, 1920, 1080, 2, 1600, 200, true);

// A seek in an HD service: a reset before every payload, two regions of
// 1904x150 (more than the default display's area) on a 1920x1080 display.
// Host allocations ("allocs") and minor page faults ("faults") per payload:
// 0 while the handle keeps its buffers across the reset. A buffer freed and
// taken again is an allocation and a clear of 285 KB each time, and page
// faults wherever the allocator maps blocks that large afresh (glibc keeps
// them on its heap, so "faults" stays 0 there either way).
void BM_DvbPage_HdResetEachPayload_2x1904x150(benchmark::State &state) {
  static const Input in = Make(1920, 1080, 4, 2, 1904, 150, false);
  SubdecHostSetLogLevel(0);
  player::DvbPageDriver driver(1, 1);
  const DvbsubtPage &page = driver.page();
  if (!player::DvbPageDriver::Output(driver.Decode90k(in.pes.data(), in.pes.size(), 0)) ||
      page.u32RegionNum != 2) {
    state.SkipWithError("page does not decode");
    return;
  }
  bench::Reporter rep(state);
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    driver.Reset();
    driver.Decode90k(in.pes.data(), in.pes.size(), 0);
    benchmark::DoNotOptimize(page.pstRegion);
  }
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  state.counters["faults"] = benchmark::Counter(double(after.ru_minflt - before.ru_minflt),
                                                benchmark::Counter::kAvgIterations);
  rep.Finish(1, double(in.outBytes), in.outBytes);
}
BENCHMARK(BM_DvbPage_HdResetEachPayload_2x1904x150);

// What every call pays before its first segment is decoded: the region
// buffer, allocated through the host, cleared again, released.
void BM_Dvb_RegionBufferAllocClear(benchmark::State &state) {
  bench::Reporter rep(state);
  for (auto _ : state) {
    void *p = PlayerMallocZ(614400);
    memset_s(p, 614400, 0, 614400);
    benchmark::DoNotOptimize(p);
    free(p);
  }
  rep.Finish(1, 614400);
}
BENCHMARK(BM_Dvb_RegionBufferAllocClear);

}  // namespace
