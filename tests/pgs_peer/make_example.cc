// SPDX-License-Identifier: BSD-2-Clause
// Writes examples/pgs/two-objects.sup with the player glue's PGS writer: a
// forced, cropped sign at the top and two lines of dialogue at the bottom in
// one epoch: both shown, both faded by a palette-only update, the dialogue
// alone, then a clear. The bytes are deterministic; a test compares them
// with the checked-in file.
#include <cstdio>

#include "player/pgs_writer.h"
#include "player/pictures.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.sup\n", argv[0]);
    return 2;
  }
  using namespace player;
  const IndexImage sign = MakeTextImage(900, 120, 1, 4, 3);
  const IndexImage dialogue = MakeTextImage(1200, 160, 2, 4, 5);
  PgsComposedObject top;
  top.img = &sign;
  top.id = 1;
  top.window = 0;
  top.x = 560;
  top.y = 60;
  top.forced = true;
  top.crop = true;
  top.cropX = 50;
  top.cropY = 10;
  top.cropWidth = 800;
  top.cropHeight = 100;
  PgsComposedObject bottom;
  bottom.img = &dialogue;
  bottom.id = 2;
  bottom.window = 1;
  bottom.x = 360;
  bottom.y = 860;

  Bytes file;
  PgsComposition both;
  both.composition = 0;
  both.objects = {top, bottom};
  AppendSup(file, PgsComposedSet(both), 90000);

  PgsComposition fade = both;
  fade.composition = 1;
  fade.state = 0x00;
  fade.paletteUpdate = true;
  fade.paletteVersion = 1;
  fade.alpha = 128;
  AppendSup(file, PgsComposedSet(fade), 3 * 90000);

  PgsComposition alone;
  alone.composition = 2;
  alone.state = 0x00;
  alone.paletteVersion = 2;
  bottom.send = false;
  alone.objects = {bottom};
  AppendSup(file, PgsComposedSet(alone), 4 * 90000);

  PgsComposition clear;
  clear.composition = 3;
  clear.state = 0x00;
  clear.colours = 0;
  AppendSup(file, PgsComposedSet(clear), 6 * 90000);

  FILE *f = fopen(argv[1], "wb");
  if (f == nullptr || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
