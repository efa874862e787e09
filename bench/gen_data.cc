// SPDX-License-Identifier: BSD-2-Clause
// Writes the PGS streams of the peer comparison (.sup), from which
// make-data.sh derives the DVD and DVB streams with ffmpeg's encoders.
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
      {"pgs_full_1920x1080.sup", 1920, 1080, 4, true, 64},
  };
  for (const auto &s : streams) {
    if (!player::WriteFile(dir + "/" + s.name, Stream(s.w, s.h, s.count, s.full, s.colours))) {
      fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
