// SPDX-License-Identifier: BSD-2-Clause
#include "ocr_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace conv {

namespace {

constexpr int kInk = 128;  // grey below this is text
constexpr int kPad = 20;
constexpr double kItalicSlant = 0.12;
constexpr double kSmoothFrom = 2.0;  // scale from which lines are smoothed
constexpr int kSmoothPasses = 3;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

double Distance(const Rgb &a, const Rgb &b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

double Luma(const Rgb &c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The colours that play the parts of a caption: its fill (the letters'
// body) and what surrounds the letters (an outline, or a box behind them).
// They are found from where colours lie, not from how bright they are: the
// commonest solid colour at the picture's edges (next to clear pixels or on
// the border) surrounds the text; the commonest solid colour inside, far
// from that one, fills it. Without an outline the edges are the fill
// itself, and the ground becomes black or white, whichever is farther.
struct Roles {
  Rgb fill, around;
  bool outlined = false;
};

Roles FindRoles(const Region &r) {
  constexpr int kSolid = 160;
  auto alpha = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
    return static_cast<int>(r.rgba[(static_cast<size_t>(y) * r.width + x) * 4 + 3]);
  };
  auto key = [](const uint8_t *p) { return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3); };
  struct Sum {
    uint64_t n = 0;
    double r = 0, g = 0, b = 0;
    void Add(const uint8_t *p) {
      ++n;
      r += p[0];
      g += p[1];
      b += p[2];
    }
    Rgb Mean() const {
      const double k = n ? 1.0 / static_cast<double>(n) : 0;
      return Rgb{r * k, g * k, b * k};
    }
  };
  std::map<int, Sum> edge, inside;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint8_t *p = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
      if (p[3] < kSolid) continue;
      const bool at_edge = alpha(x - 1, y) < kSolid || alpha(x + 1, y) < kSolid ||
                           alpha(x, y - 1) < kSolid || alpha(x, y + 1) < kSolid;
      (at_edge ? edge : inside)[key(p)].Add(p);
    }
  Roles roles;
  const Sum *around = nullptr;
  for (const auto &kv : edge)
    if (around == nullptr || kv.second.n > around->n) around = &kv.second;
  if (around == nullptr) {
    roles.fill = Rgb{255, 255, 255};
    return roles;
  }
  roles.around = around->Mean();
  const Sum *fill = nullptr;
  for (const auto &kv : inside)
    if (Distance(kv.second.Mean(), roles.around) > 80 && (fill == nullptr || kv.second.n > fill->n))
      fill = &kv.second;
  // A fill that is only a few specks is anti-aliasing, not letters.
  uint64_t solid = 0;
  for (const auto &kv : inside) solid += kv.second.n;
  if (fill != nullptr && fill->n * 50 >= solid) {
    roles.fill = fill->Mean();
    roles.outlined = true;
  } else {
    roles.fill = roles.around;
    roles.around = Luma(roles.fill) >= 128 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  }
  return roles;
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

// One pass of a [1 2 1] x [1 2 1] blur, edges repeated. Run separably: a
// row pass, then a column pass.
GreyImage Smooth(const GreyImage &g) {
  if (g.width < 1 || g.height < 1) return g;
  const int w = g.width, h = g.height;
  std::vector<uint16_t> rows(g.px.size());
  for (int y = 0; y < h; ++y) {
    const uint8_t *in = &g.px[static_cast<size_t>(y) * w];
    uint16_t *o = &rows[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x)
      o[x] = static_cast<uint16_t>(in[std::max(0, x - 1)] + 2 * in[x] + in[std::min(w - 1, x + 1)]);
  }
  GreyImage out;
  out.width = w;
  out.height = h;
  out.px.resize(g.px.size());
  for (int y = 0; y < h; ++y) {
    const uint16_t *up = &rows[static_cast<size_t>(std::max(0, y - 1)) * w];
    const uint16_t *mid = &rows[static_cast<size_t>(y) * w];
    const uint16_t *down = &rows[static_cast<size_t>(std::min(h - 1, y + 1)) * w];
    uint8_t *o = &out.px[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x)
      o[x] = static_cast<uint8_t>((up[x] + 2 * mid[x] + down[x] + 8) / 16);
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
  const Roles roles = FindRoles(r);
  out.light_text = Luma(roles.fill) > Luma(roles.around);
  GreyImage g;
  g.width = r.width;
  g.height = r.height;
  g.px.resize(static_cast<size_t>(r.width) * r.height);
  // Black where the fill is, white where what surrounds it is (clear pixels
  // count as that too), in between by how far a pixel has gone from the
  // surround towards the fill: any fill colour becomes dark letters on white,
  // and the outline melts into the ground, which is what the recogniser
  // wants.
  const double span = std::max(1.0, Distance(roles.fill, roles.around));
  for (size_t p = 0; p < g.px.size(); ++p) {
    const uint8_t *s = &r.rgba[p * 4];
    const double a = s[3] / 255.0;
    const Rgb c{s[0] * a + roles.around.r * (1 - a), s[1] * a + roles.around.g * (1 - a),
                s[2] * a + roles.around.b * (1 - a)};
    const double t = std::min(1.0, Distance(c, roles.around) / span);
    g.px[p] = static_cast<uint8_t>(std::lround(255 * (1 - t)));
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
  if (runs.empty()) return out;
  int tallest = 0;
  for (const auto &run : runs) tallest = std::max(tallest, run.second - run.first);
  bool joined = true;
  while (joined && runs.size() > 1) {
    joined = false;
    for (size_t i = 0; i < runs.size(); ++i) {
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
  const int typical = std::max(1, heights[heights.size() / 2]);
  out.scale = std::min(4.0, std::max(1.0, static_cast<double>(min_line_height) / typical));

  for (size_t i = 0; i < runs.size(); ++i) {
    // A little of the gap on either side, never into the next line.
    const int above = i == 0 ? runs[i].first : (runs[i].first - runs[i - 1].second) / 2;
    const int below =
        i + 1 == runs.size() ? g.height - runs[i].second : (runs[i + 1].first - runs[i].second) / 2;
    const int y0 = runs[i].first - std::min(above, 4), y1 = runs[i].second + std::min(below, 4);
    TextLine line;
    GreyImage crop = Crop(g, y0, y1);
    line.slant = MeasureSlant(crop);
    line.italic = line.slant >= kItalicSlant;
    if (line.italic) crop = Unshear(crop, line.slant);
    GreyImage scaled = Scale(crop, out.scale);
    // A line enlarged two times or more comes from a small picture (a DVD's,
    // of few colours and hardly any anti-aliasing): its edges are steps, and
    // enlarged they stay jagged, which the recogniser reads as other marks
    // (an 'l' lost beside an 'I'). Three passes (about a Gaussian of 1.2 px)
    // round them; sharp enough lines are left as they are.
    if (out.scale >= kSmoothFrom)
      for (int pass = 0; pass < kSmoothPasses; ++pass) scaled = Smooth(scaled);
    line.image = Pad(scaled, kPad);
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace conv
