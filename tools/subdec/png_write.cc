// libpng's error path is a longjmp; everything it may skip over is plain data.
#include "png_write.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace tool {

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
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  bool ok = false;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    for (int y = 0; y < picture.height; ++y)
      rows[static_cast<size_t>(y)] =
          const_cast<png_bytep>(picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0) ok = false;
  if (!ok) {
    *error = "cannot write " + path;
    remove(path.c_str());
  }
  return ok;
}

}  // namespace tool
