// SPDX-License-Identifier: BSD-2-Clause
#include "ocr_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace conv {

namespace {

// Turns an RGBA subtitle picture into grey images of its text lines, dark on white. PrepareForOcr
// drives the rest: BodyIsLight tells it which way the text contrasts, it flattens the picture to
// grey to suit, and it finds the lines as runs of rows holding ink. Each line is then cropped,
// measured for lean, straightened if it counts as italic, enlarged and given a margin, in that
// order. The helpers take an image and return a new one, so nothing is shared between them but the
// constants here.
constexpr int kInk = 128;  // grey below this is text
// White margin on each side of a line. It is added after scaling, so it stays 12 pixels at any
// scale.
constexpr int kPad = 12;
// MeasureSlant answers in steps of 0.05, so in effect 0.10 still passes as upright and 0.15 is the
// least lean treated as italic.
constexpr double kItalicSlant = 0.12;

// The weights sum to 1000, which keeps the result within 0..255: pure red gives 255 * 299 / 1000 =
// 76. Alpha is not looked at.
int Luma(const uint8_t *p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000; }

// Whether the text is lighter than what surrounds it. Around the text is the
// commonest solid colour at the picture's edges (next to clear pixels or on
// the border): an outline, or a box behind the text. The text is the solid
// pixels far from that colour in luminance.
bool BodyIsLight(const Region &r) {
  // Outside the picture reads as transparent, so a solid pixel on the border passes the edge test
  // below without a case of its own.
  auto alpha = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
    return static_cast<int>(r.rgba[(static_cast<size_t>(y) * r.width + x) * 4 + 3]);
  };
  // Keyed by luminance / 8, so that slight shades of one outline or box add up instead of
  // splitting the vote.
  std::map<int, uint64_t> edge;  // luminance of edge pixels
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint8_t *p = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
      if (p[3] < 128) continue;
      if (alpha(x - 1, y) < 128 || alpha(x + 1, y) < 128 || alpha(x, y - 1) < 128 ||
          alpha(x, y + 1) < 128)
        ++edge[Luma(p) / 8];
    }
  int around = -1;
  uint64_t most = 0;
  // The map runs from dark to light and only a larger count takes the lead, so a tie goes to the
  // darker bin. The middle of the bin stands for it: black edges fall in bin 0 and give 4.
  for (const auto &kv : edge)
    if (kv.second > most) {
      most = kv.second;
      around = kv.first * 8 + 4;
    }
  uint64_t sum = 0, n = 0, all_sum = 0, all_n = 0;
  for (size_t p = 0; p < r.rgba.size(); p += 4) {
    if (r.rgba[p + 3] < 128) continue;
    const int l = Luma(&r.rgba[p]);
    all_sum += static_cast<uint64_t>(l);
    ++all_n;
    // Shades close to the surround are left out of the text's mean. For white text outlined in
    // black, around is 4, the white pixels differ by 251 and their mean of 255 makes the text
    // light.
    if (around >= 0 && std::abs(l - around) > 48) {
      sum += static_cast<uint64_t>(l);
      ++n;
    }
  }
  if (n > 0) return static_cast<int>(sum / n) > around;
  // Nothing stood apart from the surround, as in a picture of one flat colour: the mean of all
  // solid pixels decides. A picture without solid pixels counts as dark text.
  return all_n > 0 && all_sum / all_n > 127;
}

// Copies rows y0 up to but not including y1; both must lie within 0..height, with y0 <= y1.
GreyImage Crop(const GreyImage &g, int y0, int y1) {
  GreyImage out;
  out.width = g.width;
  out.height = y1 - y0;
  out.px.assign(g.px.begin() + static_cast<long>(y0) * g.width,
                g.px.begin() + static_cast<long>(y1) * g.width);
  return out;
}

// Bilinear enlargement; a factor of 1 or less gives back a plain copy. The image must not be
// empty, as the clamps below need a last row and column.
GreyImage Scale(const GreyImage &g, double s) {
  if (s <= 1.0001) return g;
  GreyImage out;
  out.width = std::max(1, static_cast<int>(std::lround(g.width * s)));
  out.height = std::max(1, static_cast<int>(std::lround(g.height * s)));
  out.px.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    // Pixel centres are matched, not corners: at s = 2, output row 1 maps to 0.25 and mixes rows 0
    // and 1 as 3 to 1. Output row 0 would map to -0.25 and is held at 0.
    const double fy = std::max(0.0, (y + 0.5) / s - 0.5);
    const int y0 = std::min(g.height - 1, static_cast<int>(fy));
    const int y1 = std::min(g.height - 1, y0 + 1);
    const double wy = fy - y0;
    for (int x = 0; x < out.width; ++x) {
      const double fx = std::max(0.0, (x + 0.5) / s - 0.5);
      const int x0 = std::min(g.width - 1, static_cast<int>(fx));
      const int x1 = std::min(g.width - 1, x0 + 1);
      const double wx = fx - x0;
      auto at = [&](int xx, int yy) { return g.px[static_cast<size_t>(yy) * g.width + xx]; };
      const double v = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) +
                       (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
      out.px[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(v + 0.5);
    }
  }
  return out;
}

// Each row shifted left by slant * (rows from the bottom), with room kept so
// nothing is cut.
GreyImage Unshear(const GreyImage &g, double slant) {
  const int extra = static_cast<int>(std::ceil(std::fabs(slant) * g.height));
  GreyImage out;
  out.width = g.width + extra;
  out.height = g.height;
  out.px.assign(static_cast<size_t>(out.width) * out.height, 255);
  for (int y = 0; y < g.height; ++y) {
    // The bottom row stays put and the shift grows upwards: at a slant of 0.2 and a height of 41,
    // the top row moves by 8 pixels.
    const double shift = slant * (g.height - 1 - y);
    const int base = slant >= 0 ? 0 : extra;
    for (int x = 0; x < out.width; ++x) {
      const double sx = x - base + shift;
      const int x0 = static_cast<int>(std::floor(sx));
      // Shifts are seldom whole pixels, so two neighbours are blended by the fraction; this keeps
      // the strokes from turning jagged.
      const double w = sx - x0;
      auto at = [&](int xx) {
        return xx < 0 || xx >= g.width ? 255.0 : g.px[static_cast<size_t>(y) * g.width + xx];
      };
      out.px[static_cast<size_t>(y) * out.width + x] =
          static_cast<uint8_t>(at(x0) * (1 - w) + at(x0 + 1) * w + 0.5);
    }
  }
  return out;
}

GreyImage Pad(const GreyImage &g, int pad) {
  GreyImage out;
  out.width = g.width + 2 * pad;
  out.height = g.height + 2 * pad;
  out.px.assign(static_cast<size_t>(out.width) * out.height, 255);
  for (int y = 0; y < g.height; ++y)
    std::copy(g.px.begin() + static_cast<long>(y) * g.width,
              g.px.begin() + (static_cast<long>(y) + 1) * g.width,
              out.px.begin() + (static_cast<long>(y) + pad) * out.width + pad);
  return out;
}

}  // namespace

// Tries each slant in turn, drops the ink into columns along it, and keeps the slant that gathers
// the ink into the fewest, fullest columns.
double MeasureSlant(const GreyImage &g) {
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.px[static_cast<size_t>(y) * g.width + x] < kInk) ink.emplace_back(x, y);
  // Too little ink to tell a lean from chance; it counts as upright.
  if (ink.size() < 20) return 0;
  double best = 0, best_score = -1;
  std::vector<int> columns;
  // Covers -0.20 to 0.50, reaching further to the right, the way italics lean.
  for (int step = -4; step <= 10; ++step) {
    const double slant = step * 0.05;
    const int extra = static_cast<int>(std::ceil(std::fabs(slant) * g.height)) + 2;
    columns.assign(static_cast<size_t>(g.width) + 2 * static_cast<size_t>(extra), 0);
    for (const auto &p : ink) {
      const int x =
          static_cast<int>(std::lround(p.first - slant * (g.height - 1 - p.second))) + extra;
      if (x >= 0 && x < static_cast<int>(columns.size())) ++columns[static_cast<size_t>(x)];
    }
    double score = 0;
    // Squaring rewards concentration: ten pixels in one column score 100, but spread over five
    // columns only 20.
    for (int c : columns) score += static_cast<double>(c) * c;
    // Upright wins a near tie: most text is.
    if (step == 0) score *= 1.03;
    if (score > best_score) {
      best_score = score;
      best = slant;
    }
  }
  return best;
}

PreparedPicture PrepareForOcr(const Region &r, int min_line_height) {
  PreparedPicture out;
  out.light_text = BodyIsLight(r);
  GreyImage g;
  g.width = r.width;
  g.height = r.height;
  g.px.resize(static_cast<size_t>(r.width) * r.height);
  // Over a ground the body stands out from: black under light text (then
  // inverted), white under dark text. An outline of the ground's kind melts
  // into it, which is what the recogniser wants.
  const int ground = out.light_text ? 0 : 255;
  for (size_t p = 0; p < g.px.size(); ++p) {
    const uint8_t *s = &r.rgba[p * 4];
    // Blends by alpha with rounding. For light text a clear pixel becomes 0 and a white one 255;
    // the inversion below then makes them 255 and 0, so black ink on white results in both cases.
    const int v = (Luma(s) * s[3] + ground * (255 - s[3]) + 127) / 255;
    g.px[p] = static_cast<uint8_t>(out.light_text ? 255 - v : v);
  }

  // Lines: runs of rows holding ink. Runs much thinner than the tallest
  // (accents, dots, a stray mark) join the nearest line.
  std::vector<int> ink_rows(static_cast<size_t>(g.height), 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.px[static_cast<size_t>(y) * g.width + x] < kInk) ++ink_rows[static_cast<size_t>(y)];
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < g.height;) {
    if (ink_rows[static_cast<size_t>(y)] == 0) {
      ++y;
      continue;
    }
    int e = y;
    while (e < g.height && ink_rows[static_cast<size_t>(e)] > 0) ++e;
    runs.emplace_back(y, e);
    y = e;
  }
  // No ink: the caller gets no lines and a scale of 1, and the median below is never taken of an
  // empty list.
  if (runs.empty()) return out;
  int tallest = 0;
  for (const auto &run : runs) tallest = std::max(tallest, run.second - run.first);
  bool joined = true;
  // Each join removes one run and shifts the indices, so the scan starts over. It must end: the
  // tallest run never counts as thin, so at least one run remains.
  while (joined && runs.size() > 1) {
    joined = false;
    for (size_t i = 0; i < runs.size(); ++i) {
      // Thin means under 40% of the tallest: beside a run of 40 rows, one of 15 is joined and one
      // of 16 stands alone.
      if ((runs[i].second - runs[i].first) * 10 >= tallest * 4) continue;
      size_t other;
      if (i == 0)
        other = 1;
      else if (i + 1 == runs.size())
        other = i - 1;
      else
        other = runs[i].first - runs[i - 1].second <= runs[i + 1].first - runs[i].second ? i - 1
                                                                                         : i + 1;
      runs[other].first = std::min(runs[other].first, runs[i].first);
      runs[other].second = std::max(runs[other].second, runs[i].second);
      runs.erase(runs.begin() + static_cast<long>(i));
      joined = true;
      break;
    }
  }
  std::vector<int> heights;
  for (const auto &run : runs) heights.push_back(run.second - run.first);
  std::sort(heights.begin(), heights.end());
  // The median, so that one odd line does not set the scale for all; of two lines it is the
  // taller.
  const int typical = std::max(1, heights[heights.size() / 2]);
  // One scale for the whole picture, between 1 and 4. With a minimum of 64, a typical height of 20
  // gives 3.2, one of 10 is held at 4, and one of 80 stays at 1.
  out.scale = std::min(4.0, std::max(1.0, static_cast<double>(min_line_height) / typical));

  for (size_t i = 0; i < runs.size(); ++i) {
    // A little of the gap on either side, never into the next line.
    const int above = i == 0 ? runs[i].first : (runs[i].first - runs[i - 1].second) / 2;
    const int below =
        i + 1 == runs.size() ? g.height - runs[i].second : (runs[i + 1].first - runs[i].second) / 2;
    // Halving the gap rounds down, so neighbouring crops cannot overlap: a gap of 5 rows gives 2
    // to each line.
    const int y0 = runs[i].first - std::min(above, 4), y1 = runs[i].second + std::min(below, 4);
    TextLine line;
    GreyImage crop = Crop(g, y0, y1);
    line.slant = MeasureSlant(crop);
    line.italic = line.slant >= kItalicSlant;
    // Only italic lines are straightened; a lesser or negative slant is still reported in the
    // line, but its pixels keep it. The slant is a ratio, so measuring before scaling is sound and
    // costs less.
    if (line.italic) crop = Unshear(crop, line.slant);
    line.image = Pad(Scale(crop, out.scale), kPad);
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace conv
