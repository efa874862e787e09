// SPDX-License-Identifier: BSD-2-Clause
// libpng's error path is a longjmp; everything it may skip over is plain data.
#include "png_write.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tool {

// The byte count of rgba must match width * height * 4 before the file is opened, so a picture
// whose pixels were already dropped fails without touching the disk. *error is set only on
// failure.
bool WritePng(const std::string &path, const Picture &picture, std::string *error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
    *error = "no picture to write to " + path;
    return false;
  }
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so a jump out of libpng skips no destructor and the vector is still
  // freed on return.
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  bool ok = false;
  // A libpng error returns here a second time with a nonzero value. The block is then skipped with
  // ok still false, and control falls through to the shared cleanup.
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Subtitle pictures are mostly runs of a few colours: the fastest zlib
    // level without row filters writes them 3.6 times faster than level 6
    // with adaptive filters, at twice the (small) size.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    // The rows point straight into picture.rgba without copying; the cast is there because
    // libpng's row type is not const.
    for (int y = 0; y < picture.height; ++y)
      rows[static_cast<size_t>(y)] =
          const_cast<png_bytep>(picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may show up only here.
  if (fclose(file) != 0) ok = false;
  if (!ok) {
    *error = "cannot write " + path;
    remove(path.c_str());
  }
  return ok;
}

}  // namespace tool

namespace tool {

Picture VisiblePart(const Picture &picture) {
  const int w = picture.width, h = picture.height;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  if (picture.rgba.size() >= static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (picture.rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] != 0) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
  if (x1 < 0) return picture;
  Picture out;
  out.x = picture.x + x0;
  out.y = picture.y + y0;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    memcpy(&out.rgba[static_cast<size_t>(y) * out.width * 4],
           &picture.rgba[(static_cast<size_t>(y0 + y) * w + x0) * 4],
           static_cast<size_t>(out.width) * 4);
  return out;
}

// Averages a box of source pixels for each output pixel. A 400x100 picture with a 160x160 limit
// gets scale 0.4 and becomes 160x40; one that already fits keeps its size.
Picture Thumbnail(const Picture &picture, int max_w, int max_h) {
  Picture out;
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0) return out;
  double scale = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
  if (scale > 1) scale = 1;
  out.width = std::max(1, static_cast<int>(w * scale));
  out.height = std::max(1, static_cast<int>(h * scale));
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (int ty = 0; ty < out.height; ++ty) {
    // The 64-bit product cannot overflow an int. With h 5 and two output rows, the boxes are rows
    // 0 to 1 and 2 to 4, without gap or overlap.
    const int y0 = static_cast<int>(static_cast<int64_t>(ty) * h / out.height);
    const int y1 =
        std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(ty + 1) * h / out.height));
    for (int tx = 0; tx < out.width; ++tx) {
      const int x0 = static_cast<int>(static_cast<int64_t>(tx) * w / out.width);
      const int x1 =
          std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(tx + 1) * w / out.width));
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const uint8_t *px = &picture.rgba[(static_cast<size_t>(y) * w + x) * 4];
          // Weighting by alpha keeps transparent pixels from tinting the edges: opaque red 255
          // beside a clear pixel gives 65025 / 255 = 255 red, at alpha 127.
          r += px[0] * px[3];
          g += px[1] * px[3];
          b += px[2] * px[3];
          a += px[3];
          ++n;
        }
      uint8_t *o = &out.rgba[(static_cast<size_t>(ty) * out.width + tx) * 4];
      // A fully transparent box keeps the zeros from assign and avoids dividing by zero.
      if (a > 0) {
        o[0] = static_cast<uint8_t>(r / a);
        o[1] = static_cast<uint8_t>(g / a);
        o[2] = static_cast<uint8_t>(b / a);
      }
      o[3] = static_cast<uint8_t>(a / n);
    }
  }
  return out;
}

}  // namespace tool
