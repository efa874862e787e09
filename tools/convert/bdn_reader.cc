// SPDX-License-Identifier: BSD-2-Clause
#include "bdn_reader.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace conv {

namespace {

// The value of attribute @p name in the element starting at @p from.
std::string Attribute(const std::string &xml, size_t from, const std::string &name) {
  // The closing bracket bounds the search, so an attribute of a later element is not taken for
  // this one's.
  const size_t end = xml.find('>', from);
  const size_t at = xml.find(" " + name + "=\"", from);
  if (at == std::string::npos || at > end) return "";
  // Skips the leading space, the equals sign and the opening quote, three characters besides the
  // name. The space in the pattern keeps a short name such as X from matching the tail of a longer
  // one.
  const size_t start = at + name.size() + 3;
  const size_t stop = xml.find('"', start);
  return stop == std::string::npos ? "" : xml.substr(start, stop - start);
}

// Reads what TimeCode writes: frames are counted at the nominal rate, then turned into
// milliseconds at the exact one, rounded to nearest. At 23.976, 00:00:10:00 is 240 frames, and 240
// * 1000 * 1001 / 24000 gives 10010 ms. A missing attribute arrives as an empty string and fails
// here.
bool FromTimeCode(const std::string &tc, const FrameRate &rate, int64_t *ms) {
  int h = 0, m = 0, s = 0, fr = 0;
  if (sscanf(tc.c_str(), "%d:%d:%d:%d", &h, &m, &s, &fr) != 4 || h < 0 || m < 0 || s < 0 || fr < 0)
    return false;
  const int64_t frames = ((h * 60LL + m) * 60 + s) * rate.nominal + fr;
  *ms = (frames * 1000 * rate.den + rate.num / 2) / rate.num;
  return true;
}

std::string Unescape(std::string s) {
  // The ampersand entity must come last: "&amp;lt;" then ends as "&lt;" and is not unescaped a
  // second time to "<".
  static const char *const kEntities[][2] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto &e : kEntities)
    for (size_t at = s.find(e[0]); at != std::string::npos; at = s.find(e[0], at + 1))
      s.replace(at, strlen(e[0]), e[1]);
  return s;
}

}  // namespace

bool ReadPng(const std::string &path, Region *r) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // Declared before setjmp, so that a jump back from a libpng error skips no destructor.
  std::vector<png_bytep> rows;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    // These transforms bring every PNG kind to 8-bit RGBA: palettes, low bit depths and
    // transparency chunks are expanded, 16-bit samples cut, grey spread to three channels, and
    // opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    r->width = static_cast<int>(png_get_image_width(png, info));
    r->height = static_cast<int>(png_get_image_height(png, info));
    // The limit is checked before the buffer is sized, which holds it to 8192 * 8192 * 4 bytes,
    // 256 MiB.
    if (r->width > 0 && r->height > 0 && r->width <= 8192 && r->height <= 8192) {
      r->rgba.resize(static_cast<size_t>(r->width) * r->height * 4);
      rows.resize(static_cast<size_t>(r->height));
      for (int y = 0; y < r->height; ++y)
        rows[static_cast<size_t>(y)] = &r->rgba[static_cast<size_t>(y) * r->width * 4];
      png_read_image(png, rows.data());
      // Set after the last call that can jump back, so an error at any point leaves it false.
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return ok;
}

bool ReadBdnXml(const std::string &path, BdnInput *bdn, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string xml = ss.str();
  // Elements are found by plain text search, not by an XML parser. The space after the name
  // matters: it keeps "<Event " from matching the Events element.
  const size_t format = xml.find("<Format ");
  if (xml.find("<BDN") == std::string::npos || format == std::string::npos) {
    *error = path + " is not BDN XML (no BDN or Format element)";
    return false;
  }
  const std::string fps = Attribute(xml, format, "FrameRate");
  if (!ParseFrameRate(fps, &bdn->rate)) {
    *error = path + ": frame rate '" + fps + "' is none of 23.976, 24, 25, 29.97, 50, 59.94";
    return false;
  }
  const std::string video = Attribute(xml, format, "VideoFormat");
  static const struct {
    const char *name;
    int w, h;
  } kFormats[] = {{"1080p", 1920, 1080}, {"1080i", 1920, 1080}, {"720p", 1280, 720},
                  {"576i", 720, 576},    {"576p", 720, 576},    {"480i", 720, 480},
                  {"480p", 720, 480},    {"2160p", 3840, 2160}};
  for (const auto &f : kFormats)
    if (video == f.name) {
      bdn->width = f.w;
      bdn->height = f.h;
    }
  // Zero means that no table row matched, so the caller must pass a BdnInput whose width is still
  // 0.
  if (bdn->width == 0) {
    *error = path + ": video format '" + video + "' unknown";
    return false;
  }
  const size_t language = xml.find("<Language ");
  if (language != std::string::npos) bdn->language = Attribute(xml, language, "Code");
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (size_t at = xml.find("<Event "); at != std::string::npos; at = xml.find("<Event ", at + 1)) {
    const size_t graphic = xml.find("<Graphic ", at);
    // Each search runs only if the one before it succeeded, so the single test of name_end covers
    // all three.
    const size_t name_at = graphic == std::string::npos ? graphic : xml.find('>', graphic);
    const size_t name_end =
        name_at == std::string::npos ? name_at : xml.find("</Graphic>", name_at);
    if (name_end == std::string::npos) {
      *error = path + ": an Event without its Graphic";
      return false;
    }
    BdnEvent e;
    if (!FromTimeCode(Attribute(xml, at, "InTC"), bdn->rate, &e.start_ms) ||
        !FromTimeCode(Attribute(xml, at, "OutTC"), bdn->rate, &e.end_ms)) {
      *error = path + ": an Event without InTC and OutTC time codes";
      return false;
    }
    e.forced = Attribute(xml, at, "Forced") == "True";
    // A missing number reads as 0. For X and Y that is a position; a zero Width or Height is
    // refused later by LoadBdnEvent, because ReadPng succeeds only with positive sizes.
    e.x = atoi(Attribute(xml, graphic, "X").c_str());
    e.y = atoi(Attribute(xml, graphic, "Y").c_str());
    e.width = atoi(Attribute(xml, graphic, "Width").c_str());
    e.height = atoi(Attribute(xml, graphic, "Height").c_str());
    e.png = dir + Unescape(xml.substr(name_at + 1, name_end - name_at - 1));
    bdn->events.push_back(std::move(e));
  }
  return true;
}

bool LoadBdnEvent(const BdnEvent &e, Caption *c, std::string *error) {
  Region r;
  if (!ReadPng(e.png, &r)) {
    *error = "cannot read the PNG " + e.png;
    return false;
  }
  // The size is compared before anything is stored, so on failure the caller's caption is
  // untouched.
  if (r.width != e.width || r.height != e.height) {
    *error = e.png + " is " + std::to_string(r.width) + "x" + std::to_string(r.height) +
             ", the XML says " + std::to_string(e.width) + "x" + std::to_string(e.height);
    return false;
  }
  r.x = e.x;
  r.y = e.y;
  *c = Caption();
  c->start_ms = e.start_ms;
  c->end_ms = e.end_ms;
  c->forced = e.forced;
  c->regions.push_back(std::move(r));
  return true;
}

}  // namespace conv
