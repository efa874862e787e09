// SPDX-License-Identifier: BSD-2-Clause
#include "player/pictures.h"

#include <algorithm>

namespace player {
namespace {

uint32_t Next(uint32_t &s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// A 5 x 7 glyph drawn from the seed: a real font would do as well, what
// matters is that strokes are a few pixels wide and leave gaps.
void DrawGlyph(IndexImage &img, int x0, int y0, int scale, uint32_t bits) {
  for (int gy = 0; gy < 7; ++gy) {
    for (int gx = 0; gx < 5; ++gx) {
      // 35 cells, 32 bits: the last three rows reuse the low bits (the shift
      // is taken modulo 32, as x86 did with the plain shift, so the pictures
      // stay the same).
      if (((bits >> ((gy * 5 + gx) & 31)) & 1u) == 0) continue;
      for (int y = 0; y < scale; ++y) {
        for (int x = 0; x < scale; ++x) {
          int px = x0 + gx * scale + x, py = y0 + gy * scale + y;
          if (px >= 0 && py >= 0 && px < img.width && py < img.height)
            img.px[size_t(py) * img.width + px] = 1;
        }
      }
    }
  }
}

// Outline every fill pixel with index 2 (radius r), then shade outline pixels
// that touch the fill with the anti-aliasing indices.
void Outline(IndexImage &img, int r, int colours, uint32_t &seed) {
  std::vector<uint8_t> out = img.px;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.px[size_t(y) * img.width + x] != 0) continue;
      bool nearFill = false, touch = false;
      for (int dy = -r; dy <= r && !nearFill; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
          if (img.px[size_t(ny) * img.width + nx] == 1) {
            nearFill = true;
            touch = (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1);
            break;
          }
        }
      }
      if (!nearFill) continue;
      uint8_t c = 2;
      if (touch && colours > 3) c = uint8_t(3 + Next(seed) % uint32_t(colours - 3));
      out[size_t(y) * img.width + x] = c;
    }
  }
  img.px.swap(out);
}

void DrawTextLines(IndexImage &img, int lines, uint32_t &seed) {
  int scale = std::max(2, img.height / (lines * 10 + 2));
  scale = std::min(scale, std::max(2, img.width / 200));
  int glyphW = 6 * scale, lineH = 9 * scale;
  int top = (img.height - lines * lineH) / 2;
  for (int l = 0; l < lines; ++l) {
    int chars = std::min(42, (img.width * 8 / 10) / glyphW);
    chars -= int(Next(seed) % uint32_t(chars / 4 + 1));
    int x = (img.width - chars * glyphW) / 2;
    for (int c = 0; c < chars; ++c, x += glyphW) {
      if (Next(seed) % 6 == 0) continue;  // a space between words
      DrawGlyph(img, x, top + l * lineH + scale, scale, Next(seed) | 0x421u);
    }
  }
}

}  // namespace

IndexImage MakeTextImage(int width, int height, int lines, int colours, uint32_t seed) {
  IndexImage img;
  img.width = width;
  img.height = height;
  img.px.assign(size_t(width) * height, 0);
  DrawTextLines(img, lines, seed);
  Outline(img, std::max(1, height / (lines * 40 + 10)), colours, seed);
  return img;
}

IndexImage MakeBusyImage(int width, int height, int colours, uint32_t seed) {
  IndexImage img;
  img.width = width;
  img.height = height;
  img.px.assign(size_t(width) * height, 0);
  // Bands that change every few lines, with runs of 4 to 200 pixels.
  for (int y = 0; y < height; ++y) {
    uint32_t rowSeed = seed + uint32_t(y / 6) * 2654435761u;
    int x = 0;
    while (x < width) {
      int run = 4 + int(Next(rowSeed) % 197);
      uint8_t c = uint8_t(Next(rowSeed) % uint32_t(colours));
      for (int i = 0; i < run && x < width; ++i, ++x) img.px[size_t(y) * width + x] = c;
    }
  }
  IndexImage text = MakeTextImage(width, height / 4, 2, std::min(colours, 4), seed);
  int y0 = height - text.height - height / 20;
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t c = text.px[size_t(y) * width + x];
      if (c != 0) img.px[size_t(y0 + y) * width + x] = c;
    }
  return img;
}

size_t CountRuns(const IndexImage &img) {
  size_t runs = 0;
  for (int y = 0; y < img.height; ++y) {
    const uint8_t *row = &img.px[size_t(y) * img.width];
    for (int x = 0; x < img.width; ++x)
      if (x == 0 || row[x] != row[x - 1]) ++runs;
  }
  return runs;
}

std::vector<Fill> CodeFills(const IndexImage &img, uint32_t maxRun, uint32_t singles) {
  std::vector<Fill> fills;
  for (int y = 0; y < img.height; ++y) {
    uint32_t base = uint32_t(y) * uint32_t(img.width);
    const uint8_t *row = &img.px[base];
    for (int x = 0; x < img.width;) {
      int e = x + 1;
      while (e < img.width && row[e] == row[x]) ++e;
      uint32_t len = uint32_t(e - x), at = base + uint32_t(x);
      if (row[x] != 0 && len <= singles) {
        for (uint32_t i = 0; i < len; ++i) fills.push_back({at + i, 1, row[x]});
      } else {
        for (uint32_t done = 0; done < len; done += maxRun)
          fills.push_back({at + done, std::min(maxRun, len - done), row[x]});
      }
      x = e;
    }
  }
  return fills;
}

}  // namespace player
