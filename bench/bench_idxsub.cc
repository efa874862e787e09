// SPDX-License-Identifier: BSD-2-Clause
// DVD sub-picture decoding: whole SPUs as a player reads them from .sub,
// full-frame at 720x576 and 1920x1080, and a tight text box.
#include <cstdlib>

#include "bench/bench_common.h"
#include "player/driver_dvd.h"
#include "player/spu_writer.h"
#include "subdec/host.h"

namespace {

// A DVD palette as the .idx writes it (0xRRGGBB).
player::IdxHeader Header() {
  static const uint32_t kColours[16] = {0x000000, 0xFFFFFF, 0x101010, 0x808080, 0xEB0000, 0x00EB00,
                                        0x0000EB, 0xEBEB00, 0x202020, 0x404040, 0x606060, 0xA0A0A0,
                                        0xC0C0C0, 0xD0D0D0, 0xE0E0E0, 0xF0F0F0};
  player::IdxHeader header;
  header.has_palette = true;
  for (int i = 0; i < 16; ++i) header.palette[i] = kColours[i];
  return header;
}

struct Input {
  player::Bytes spu;
  size_t outBytes;
};

Input Make(int frameW, int frameH, bool fullFrame) {
  Input in;
  if (fullFrame) {
    player::IndexImage img = player::MakeTextImage(frameW, frameH / 5, 2, 4);
    player::IndexImage frame;
    frame.width = frameW;
    frame.height = frameH;
    frame.px.assign(size_t(frameW) * frameH, 0);
    int y0 = frameH - img.height - frameH / 20;
    memcpy(&frame.px[size_t(y0) * frameW], img.px.data(), img.px.size());
    in.spu = player::SpuEncode(frame, 0, 0);
    in.outBytes = size_t(frameW) * size_t(frameH - 1);  // the decoder's height is y2 - y1
  } else {
    player::IndexImage img = player::MakeTextImage(frameW * 4 / 5, frameH / 7, 2, 4);
    in.spu = player::SpuEncode(img, frameW / 10, frameH - img.height - 20);
    in.outBytes = size_t(img.width) * size_t(img.height - 1);
  }
  return in;
}

void Decode(benchmark::State &state, const Input &in, bool bound) {
  SubdecHostSetLogLevel(0);
  player::IdxsubDriver driver(Header());
  const IdxSubInfo &out = driver.output();
  if (in.spu.empty() || driver.Decode(in.spu, 0) != 0) {
    state.SkipWithError("sub-picture does not decode");
    return;
  }
  bench::Reporter rep(state);
  for (auto _ : state) {
    driver.Decode(in.spu, 0);
    benchmark::DoNotOptimize(out.pu8PicData);
  }
  rep.Finish(1, double(in.outBytes), bound ? in.outBytes : 0);
}

// The disc-picture decoder on the same units: one handle, lent pixels (the
// buffer is grown once, before the timing), the .idx palette.
void DecodeDisc(benchmark::State &state, const Input &in) {
  SubdecHostSetLogLevel(0);
  player::IdxsubDecoderDriver driver(Header());
  if (in.spu.empty() || !driver.ok() ||
      !player::IdxsubDecoderDriver::Output(driver.Decode(in.spu, 0))) {
    state.SkipWithError("sub-picture does not decode");
    return;
  }
  const IdxsubPicture &pic = driver.picture();
  const double outBytes = double(pic.s32Width) * pic.s32Height;
  bench::Reporter rep(state);
  for (auto _ : state) {
    driver.Decode(in.spu, 0);
    benchmark::DoNotOptimize(pic.pu8Pixels);
  }
  rep.Finish(1, outBytes, size_t(outBytes));
}

void BM_IdxsubDecoder_FullFrame_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, true);
  DecodeDisc(state, in);
}
void BM_IdxsubDecoder_FullFrame_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  DecodeDisc(state, in);
}
void BM_IdxsubDecoder_TextBox_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, false);
  DecodeDisc(state, in);
}

void BM_Idxsub_FullFrame_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, true);
  Decode(state, in, true);
}
void BM_Idxsub_FullFrame_1920x1080(benchmark::State &state) {
  static const Input in = Make(1920, 1080, true);
  Decode(state, in, true);
}
void BM_Idxsub_TextBox_720x576(benchmark::State &state) {
  static const Input in = Make(720, 576, false);
  Decode(state, in, false);
}

// The host calls the decoder must make for the 1920x1080 unit and nothing
// else: the zero-filled picture from PlayerMallocZ and one memset_s per
// run-length code (runs of at most 255, a line's last run one code).
void BM_Idxsub_FullFrame_1920x1080_HostCallFloor(benchmark::State &state) {
  player::IndexImage frame;
  frame.width = 1920;
  frame.height = 1080;
  frame.px.assign(size_t(1920) * 1080, 0);
  player::IndexImage img = player::MakeTextImage(1920, 1080 / 5, 2, 4);
  memcpy(&frame.px[size_t(1080 - img.height - 54) * 1920], img.px.data(), img.px.size());
  std::vector<player::Fill> fills;
  for (const player::Fill &f : player::CodeFills(frame, 255, 0)) {
    // One code covers the rest of a line.
    uint32_t lineEnd = (f.offset / 1920 + 1) * 1920;
    if (!fills.empty() && fills.back().colour == f.colour &&
        fills.back().offset + fills.back().length == f.offset && f.offset + f.length == lineEnd &&
        fills.back().offset / 1920 == f.offset / 1920 && fills.back().length == 255)
      continue;
    fills.push_back(f);
  }
  const uint32_t size = 1920 * 1079;
  bench::Reporter rep(state);
  for (auto _ : state) {
    uint8_t *pic = static_cast<uint8_t *>(PlayerMallocZ(size));
    for (const player::Fill &f : fills)
      if (f.offset + f.length <= size)
        memset_s(pic + f.offset, size - f.offset, f.colour, f.length);
    benchmark::DoNotOptimize(pic);
    free(pic);
  }
  state.counters["fills"] = double(fills.size());
  rep.Finish(1, double(size), size);
}

}  // namespace

BENCHMARK(BM_Idxsub_FullFrame_720x576);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/720x575")->Arg(720 * 575);
BENCHMARK(BM_Idxsub_FullFrame_1920x1080);
BENCHMARK(BM_Idxsub_FullFrame_1920x1080_HostCallFloor);
BENCHMARK(bench::MemsetBound)->Name("BM_MemsetBound/1920x1079")->Arg(1920 * 1079);
BENCHMARK(BM_Idxsub_TextBox_720x576);
BENCHMARK(BM_IdxsubDecoder_FullFrame_720x576);
BENCHMARK(BM_IdxsubDecoder_FullFrame_1920x1080);
BENCHMARK(BM_IdxsubDecoder_TextBox_720x576);
