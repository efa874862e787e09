// SPDX-License-Identifier: BSD-2-Clause
// Writes the PGS streams of the peer comparison (.sup), from which
// make-data.sh derives the DVD and DVB streams with ffmpeg's encoders; and
// the PGS classes of their own: busy pictures of growing area (runs of 1 to
// 16 pixels), mostly transparent full-frame pictures and palette-only
// display sets.
// Usage: subdec_bench_gen OUTDIR
#include <cstdio>
#include <string>

#include "player/file.h"
#include "player/pgs_writer.h"

namespace {

// `count` subtitles of two text lines each, then a clearing set, on a
// w x h video; `fullScreen` makes every picture a busy full-frame graphic.
player::Bytes Stream(int w, int h, int count, bool fullScreen, int colours) {
  player::Bytes file;
  for (int i = 0; i < count; ++i) {
    player::PgsDisplaySetLayout layout;
    layout.videoWidth = w;
    layout.videoHeight = h;
    layout.colours = colours;
    layout.composition = uint16_t(2 * i);
    player::IndexImage img =
        fullScreen ? player::MakeBusyImage(w, h, colours, uint32_t(7 + i))
                   : player::MakeTextImage(w * 3 / 5, h / 8, 2, colours, uint32_t(1 + i));
    layout.x = (w - img.width) / 2;
    layout.y = fullScreen ? 0 : h - img.height - h / 20;
    uint32_t pts = uint32_t(90000 * (2 + 3 * i));
    player::AppendSup(file, player::PgsDisplaySet(img, layout), pts);
    layout.composition = uint16_t(2 * i + 1);
    player::AppendSup(file, player::PgsClearSet(layout), pts + 180000);
  }
  return file;
}

// A whole w x h picture of short runs (1 to 16 pixels) of 64 colours, a
// fifth of them transparent: the worst case of a busy graphic per pixel.
player::IndexImage ShortRuns(int w, int h, uint32_t seed) {
  player::IndexImage img;
  img.width = w;
  img.height = h;
  img.px.assign(size_t(w) * size_t(h), 0);
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (size_t at = 0; at < img.px.size();) {
    const size_t run = 1 + next() % 16;
    const uint32_t pick = next() % 80;
    const uint8_t colour = pick < 16 ? 0 : uint8_t(pick - 16);
    for (size_t i = 0; i < run && at < img.px.size(); ++i) img.px[at++] = colour;
  }
  return img;
}

// Display set @p i of a stream of full-frame pictures: @p img at the top left
// of its own size of video, shown, then cleared two seconds later.
void AppendFullFrame(player::Bytes &file, const player::IndexImage &img, int colours, int i) {
  player::PgsDisplaySetLayout layout;
  layout.videoWidth = img.width;
  layout.videoHeight = img.height;
  layout.colours = colours;
  layout.composition = uint16_t(2 * i);
  const uint32_t pts = uint32_t(90000 * (2 + 3 * i));
  player::AppendSup(file, player::PgsDisplaySet(img, layout), pts);
  layout.composition = uint16_t(2 * i + 1);
  player::AppendSup(file, player::PgsClearSet(layout), pts + 180000);
}

player::Bytes Busy(int w, int h, int count) {
  player::Bytes file;
  for (int i = 0; i < count; ++i) AppendFullFrame(file, ShortRuns(w, h, uint32_t(3 + i)), 64, i);
  return file;
}

// Full-frame pictures, transparent but for two text lines near the bottom
// (as discs that always send whole-screen objects): a few runs per line, the
// class a decoder should fill at about the speed of a memset.
player::Bytes Sparse(int w, int h, int count) {
  player::Bytes file;
  for (int i = 0; i < count; ++i) {
    const player::IndexImage text = player::MakeTextImage(w * 3 / 5, h / 8, 2, 4, uint32_t(1 + i));
    player::IndexImage img;
    img.width = w;
    img.height = h;
    img.px.assign(size_t(w) * size_t(h), 0);
    const int left = (w - text.width) / 2, top = h - text.height - h / 20;
    for (int y = 0; y < text.height; ++y) {
      for (int x = 0; x < text.width; ++x) {
        img.px[size_t(top + y) * size_t(w) + size_t(left + x)] =
            text.px[size_t(y) * size_t(text.width) + size_t(x)];
      }
    }
    AppendFullFrame(file, img, 4, i);
  }
  return file;
}

// One small object (a 64-colour text line), then `count` display sets that
// change only the palette (presentation, palette, end): a fade as discs
// make them. The first set's segments are kSetupPackets (peer_compare --from).
player::Bytes PaletteOnly(int count) {
  static const player::IndexImage img = player::MakeTextImage(320, 40, 1, 64);
  player::PgsComposedObject o;
  o.img = &img;
  o.id = 1;
  o.x = 800;
  o.y = 960;
  player::PgsComposition c;
  c.colours = 256;
  c.objects = {o};
  player::Bytes file;
  player::AppendSup(file, player::PgsComposedSet(c), 180000);
  c.state = 0x00;
  c.paletteUpdate = true;
  for (int i = 1; i <= count; ++i) {
    c.composition = uint16_t(i);
    c.paletteVersion = uint8_t(i);
    c.alpha = uint8_t(255 - i % 256);
    player::AppendSup(file, player::PgsComposedSet(c), uint32_t(180000 + 3600 * i));
  }
  return file;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  struct {
    const char *name;
    int w, h, count;
    bool full;
    int colours;
  } const streams[] = {
      {"pgs_text_1920x1080.sup", 1920, 1080, 20, false, 4},
      {"pgs_text_720x576.sup", 720, 576, 20, false, 4},
      {"pgs_text_3840x2160.sup", 3840, 2160, 8, false, 4},
      {"pgs_full_1920x1080.sup", 1920, 1080, 4, true, 64},
      // Film-length text tracks (100 subtitles, 800 segments), anti-aliased
      // with 4 and with 16 colours.
      {"pgs_film4_1920x1080.sup", 1920, 1080, 100, false, 4},
      {"pgs_film16_1920x1080.sup", 1920, 1080, 100, false, 16},
  };
  bool ok = true;
  for (const auto &s : streams)
    ok = ok && player::WriteFile(dir + "/" + s.name, Stream(s.w, s.h, s.count, s.full, s.colours));
  const int busy[][3] = {
      {320, 240, 16}, {720, 576, 8}, {1280, 720, 4}, {1920, 1080, 4}, {3840, 2160, 2}};
  for (const auto &b : busy) {
    const std::string name =
        "pgs_busy_" + std::to_string(b[0]) + "x" + std::to_string(b[1]) + ".sup";
    ok = ok && player::WriteFile(dir + "/" + name, Busy(b[0], b[1], b[2]));
  }
  ok = ok && player::WriteFile(dir + "/pgs_sparse_1920x1080.sup", Sparse(1920, 1080, 4));
  ok = ok && player::WriteFile(dir + "/pgs_sparse_3840x2160.sup", Sparse(3840, 2160, 2));
  ok = ok && player::WriteFile(dir + "/pgs_palette_only.sup", PaletteOnly(200));
  if (!ok) {
    fprintf(stderr, "cannot write the streams in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
