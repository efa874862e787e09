// SPDX-License-Identifier: BSD-2-Clause
#include "quantise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace conv {

namespace {

// Reduces RGBA pictures to small palettes by counting distinct colours and then either keeping
// them or grouping them. A colour travels as one 32-bit number, red in the top byte and alpha in
// the lowest, which serves as hash key and sort key. QuantisePalette and TrackPalette16 share the
// median cut and sort their keys first, so its input order does not depend on the hash map.
// QuantiseFour instead finds seeds in the picture's layout and refines them in rounds. Its result
// can be tallied in ColourCounts, from which the track palette is made. MeasureError compares
// source and result with the same premultiplied rounding that ShownDistance uses.
uint32_t Key(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Exact inverse of Key, so a colour can go through a map and come back unchanged.
Rgba FromKey(uint32_t k) {
  return Rgba{static_cast<uint8_t>(k >> 24), static_cast<uint8_t>(k >> 16),
              static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)};
}

// A distinct colour and the number of pixels that have it. Channels run 0 to 3 as red, green,
// blue, alpha: channel 0 shifts by 24 and channel 3 by 0, matching the byte order of Key.
struct Weighted {
  uint32_t key;
  uint64_t count;
  int channel(int c) const { return static_cast<int>((key >> (24 - 8 * c)) & 0xFF); }
};

// Median cut: split the box whose widest channel is widest (by the pixel
// count on either side) until there are @p boxes, each one colour's mean.
std::vector<std::vector<Weighted>> MedianCut(std::vector<Weighted> colours, int boxes) {
  std::vector<std::vector<Weighted>> out;
  out.push_back(std::move(colours));
  while (static_cast<int>(out.size()) < boxes) {
    int best = -1, best_channel = 0;
    uint64_t best_score = 0;
    for (size_t b = 0; b < out.size(); ++b) {
      // A box with one colour cannot be divided. Once no box holds two, best stays -1 and the loop
      // ends with fewer boxes than asked for.
      if (out[b].size() < 2) continue;
      uint64_t pixels = 0;
      for (const Weighted &w : out[b]) pixels += w.count;
      for (int c = 0; c < 4; ++c) {
        int lo = 255, hi = 0;
        for (const Weighted &w : out[b]) {
          lo = std::min(lo, w.channel(c));
          hi = std::max(hi, w.channel(c));
        }
        // Range times the square root of the weight, so busy boxes split first
        // without starving rare but distinct colours.
        uint64_t score = static_cast<uint64_t>(hi - lo) * 1024 *
                         static_cast<uint64_t>(
                             1 + static_cast<uint64_t>(std::sqrt(static_cast<double>(pixels))));
        // Strictly greater, so a range of 0 never wins and ties go to the earlier box and channel.
        // For example, range 10 over 10000 pixels scores 10 * 1024 * 101 = 1034240, while range
        // 100 over 100 pixels scores 100 * 1024 * 11 = 1126400 and is split first.
        if (score > best_score) {
          best_score = score;
          best = static_cast<int>(b);
          best_channel = c;
        }
      }
    }
    if (best < 0) break;
    std::vector<Weighted> &box = out[static_cast<size_t>(best)];
    std::sort(box.begin(), box.end(), [&](const Weighted &a, const Weighted &b) {
      return a.channel(best_channel) < b.channel(best_channel);
    });
    uint64_t total = 0, half = 0;
    for (const Weighted &w : box) total += w.count;
    // The cut falls where the lower part first holds half the pixels, and leaves at least one
    // colour on either side. Counts 6, 1, 1 cut after the first colour (12 >= 8); counts 1, 1, 8
    // never reach half inside the loop and cut after the second.
    size_t cut = 1;
    for (size_t i = 0; i + 1 < box.size(); ++i) {
      half += box[i].count;
      cut = i + 1;
      if (half * 2 >= total) break;
    }
    // The upper part is copied out before the box is shortened, and the push comes last: box
    // refers into out, and growing out may move its elements and leave that reference dangling.
    std::vector<Weighted> upper(box.begin() + static_cast<long>(cut), box.end());
    box.resize(cut);
    out.push_back(std::move(upper));
  }
  return out;
}

// Pixel-weighted average per channel, rounded to nearest by adding n / 2 before dividing. An empty
// box gives transparent black instead of a division by zero.
Rgba Mean(const std::vector<Weighted> &box) {
  uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
  for (const Weighted &w : box) {
    for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint64_t>(w.channel(c)) * w.count;
    n += w.count;
  }
  if (n == 0) return Rgba{};
  auto avg = [&](int c) { return static_cast<uint8_t>((sum[c] + n / 2) / n); };
  return Rgba{avg(0), avg(1), avg(2), avg(3)};
}

// Distance of two colours as shown: premultiplied channels and the alpha.
int ShownDistance(Rgba a, Rgba b) {
  // Colour under low alpha counts for little and under alpha 0 for nothing, so transparent white
  // and transparent black are at distance 0. The +127 rounds: 200 at alpha 128 becomes 25727 / 255
  // = 100.
  auto pm = [](uint8_t c, uint8_t alpha) { return (c * alpha + 127) / 255; };
  int dr = pm(a.r, a.a) - pm(b.r, b.a), dg = pm(a.g, a.a) - pm(b.g, b.a),
      db = pm(a.b, a.a) - pm(b.b, b.a), da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da;
}

}  // namespace

// Counts pixels over all regions together, so that one palette serves them all, then writes an
// index plane per region in the order given. Each region must hold width * height * 4 bytes.
// Indices are bytes, so max_colours must not exceed 256: with 256 there is room for 255 colours
// besides the transparent entry, and the last index is 255.
Indexed QuantisePalette(const std::vector<Region> &regions, int max_colours) {
  Indexed out;
  std::unordered_map<uint32_t, uint64_t> counts;
  for (const Region &r : regions)
    for (size_t p = 0; p < r.rgba.size(); p += 4)
      if (r.rgba[p + 3] != 0) ++counts[Key(&r.rgba[p])];
  out.palette.push_back(Rgba{});  // transparent
  std::unordered_map<uint32_t, uint8_t> map;
  const int room = std::max(1, max_colours - 1);
  if (static_cast<int>(counts.size()) <= room) {
    std::vector<uint32_t> keys;
    for (const auto &kv : counts) keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end());  // the same input gives the same palette
    for (uint32_t k : keys) {
      map[k] = static_cast<uint8_t>(out.palette.size());
      out.palette.push_back(FromKey(k));
    }
  } else {
    out.reduced = true;
    std::vector<Weighted> colours;
    for (const auto &kv : counts) colours.push_back({kv.first, kv.second});
    std::sort(colours.begin(), colours.end(),
              [](const Weighted &a, const Weighted &b) { return a.key < b.key; });
    std::vector<std::vector<Weighted>> boxes = MedianCut(std::move(colours), room);
    for (const std::vector<Weighted> &box : boxes) {
      Rgba mean = Mean(box);
      if (mean.a == 0) mean.a = 1;  // a box of faint colours must not vanish
      const uint8_t index = static_cast<uint8_t>(out.palette.size());
      out.palette.push_back(mean);
      for (const Weighted &w : box) map[w.key] = index;
    }
  }
  for (const Region &r : regions) {
    // Starts as all transparent. Pixels with alpha 0 were not counted and have no map entry, so
    // they keep index 0 whatever their RGB bytes are.
    std::vector<uint8_t> idx(static_cast<size_t>(r.width) * r.height, 0);
    for (size_t p = 0; p < idx.size(); ++p)
      if (r.rgba[p * 4 + 3] != 0) idx[p] = map[Key(&r.rgba[p * 4])];
    out.index.push_back(std::move(idx));
  }
  return out;
}

// Picks the background first, since both the exact path and the seeding depend on it. With more
// than four distinct colours it guesses body and outline from where colours lie, then runs k-means
// over the distinct colours.
FourColour QuantiseFour(const Region &region) {
  FourColour out;
  const size_t n = static_cast<size_t>(region.width) * region.height;
  out.codes.assign(n, 0);
  std::unordered_map<uint32_t, uint64_t> counts;
  for (size_t p = 0; p < n; ++p) ++counts[Key(&region.rgba[p * 4])];
  // The background: transparent; failing that the commonest faint colour
  // (alpha under half); for an opaque picture the commonest colour of its
  // border (a box behind the text).
  uint32_t background = 0;
  // Key 0 is transparent black; a single such pixel settles the background. Otherwise a colour
  // with alpha under 128 is looked for, and ties go to the smaller key so that the map's order
  // does not matter.
  if (counts.find(0) == counts.end()) {
    uint64_t best = 0;
    for (const auto &kv : counts)
      if ((kv.first & 0xFF) < 128 &&
          (kv.second > best || (kv.second == best && kv.first < background))) {
        best = kv.second;
        background = kv.first;
      }
    // best is still 0 only when no colour has alpha under 128, so the border decides. A corner
    // pixel is counted once, as the four edge tests are joined by "or".
    if (best == 0) {
      std::unordered_map<uint32_t, uint64_t> border;
      for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x)
          if (y == 0 || x == 0 || y == region.height - 1 || x == region.width - 1)
            ++border[Key(&region.rgba[(static_cast<size_t>(y) * region.width + x) * 4])];
      for (const auto &kv : border)
        if (kv.second > best || (kv.second == best && kv.first < background)) {
          best = kv.second;
          background = kv.first;
        }
    }
  }
  out.colour[0] = FromKey(background);

  if (counts.size() <= 4) {
    // Exact: the other colours in order of luminance, brightest first (the
    // body of subtitle text is usually its brightest colour).
    std::vector<uint32_t> rest;
    for (const auto &kv : counts)
      if (kv.first != background) rest.push_back(kv.first);
    // Luminance times 1000, scaled by alpha so that faint colours rank lower: opaque grey 128
    // gives 128000 * 255 = 32640000 and beats white at alpha 100 with 255000 * 100 = 25500000. The
    // largest value, 65025000, fits an int.
    auto luma = [](uint32_t k) {
      Rgba c = FromKey(k);
      return (c.r * 299 + c.g * 587 + c.b * 114) * c.a;
    };
    std::sort(rest.begin(), rest.end(), [&](uint32_t a, uint32_t b) {
      return luma(a) != luma(b) ? luma(a) > luma(b) : a < b;
    });
    std::unordered_map<uint32_t, uint8_t> code{{background, 0}};
    for (size_t i = 0; i < rest.size(); ++i) {
      out.colour[i + 1] = FromKey(rest[i]);
      code[rest[i]] = static_cast<uint8_t>(i + 1);
    }
    // Slots without a colour of their own repeat the background. No code refers to them, so they
    // add no pixels to a track's counts.
    for (size_t i = rest.size() + 1; i < 4; ++i) out.colour[i] = out.colour[0];
    for (size_t p = 0; p < n; ++p) out.codes[p] = code[Key(&region.rgba[p * 4])];
    return out;
  }

  out.reduced = true;
  const int w = region.width, h = region.height;
  auto at = [&](int x, int y) { return Key(&region.rgba[(static_cast<size_t>(y) * w + x) * 4]); };
  // Positions outside the picture count as background, so text cut off at the border still has an
  // outline there. Near matches count too: against opaque black, opaque grey 27 is at 3 * 729 =
  // 2187, below 2304, and is background; grey 30 is at 2700 and is not.
  auto is_bg = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return true;
    return ShownDistance(FromKey(at(x, y)), out.colour[0]) < 48 * 48;
  };
  // Outline: commonest solid colour next to the background; body: commonest
  // solid colour with no background within two pixels.
  std::unordered_map<uint32_t, uint64_t> edge, inner;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (is_bg(x, y)) continue;
      const uint32_t k = at(x, y);
      // Pixels under half alpha are mostly blends at the rim of the text and would distort both
      // tallies.
      if ((k & 0xFF) < 128) continue;
      bool touches = is_bg(x - 1, y) || is_bg(x + 1, y) || is_bg(x, y - 1) || is_bg(x, y + 1);
      bool near = touches;
      for (int d = -2; d <= 2 && !near; ++d)
        near = is_bg(x + d, y - 2) || is_bg(x + d, y + 2) || is_bg(x - 2, y + d) ||
               is_bg(x + 2, y + d);
      if (touches) ++edge[k];
      if (!near) ++inner[k];
    }
  // An empty tally returns the fallback. Text too thin to have inner pixels thus takes the
  // commonest colour other than the background as its body, and a picture with no edge colour
  // takes the body as its outline, which the seeding below then replaces.
  auto commonest = [](const std::unordered_map<uint32_t, uint64_t> &m, uint32_t fallback) {
    uint32_t best = fallback;
    uint64_t most = 0;
    for (const auto &kv : m)
      if (kv.second > most || (kv.second == most && kv.first < best)) {
        most = kv.second;
        best = kv.first;
      }
    return best;
  };
  uint32_t any_solid = background;
  {
    uint64_t most = 0;
    for (const auto &kv : counts)
      if (kv.first != background && kv.second > most) {
        most = kv.second;
        any_solid = kv.first;
      }
  }
  uint32_t body = commonest(inner, any_solid);
  uint32_t outline = commonest(edge, body);
  Rgba seeds[4] = {out.colour[0], FromKey(body), FromKey(outline), Rgba{}};
  // Two equal seeds would leave the later one without colours, because ties go to the earlier
  // seed. The distance to the background is added in so that the replacement stays clear of that
  // as well.
  if (seeds[2] == seeds[1]) {
    // No distinct outline: the second seed is the colour farthest from the body.
    int far = -1;
    for (const auto &kv : counts) {
      int d =
          ShownDistance(FromKey(kv.first), seeds[1]) + ShownDistance(FromKey(kv.first), seeds[0]);
      if (kv.first != background && d > far) {
        far = d;
        seeds[2] = FromKey(kv.first);
      }
    }
  }
  // The edge colour starts halfway between body and outline.
  seeds[3] = Rgba{static_cast<uint8_t>((seeds[1].r + seeds[2].r) / 2),
                  static_cast<uint8_t>((seeds[1].g + seeds[2].g) / 2),
                  static_cast<uint8_t>((seeds[1].b + seeds[2].b) / 2),
                  static_cast<uint8_t>((seeds[1].a + seeds[2].a) / 2)};

  std::vector<std::pair<uint32_t, uint64_t>> list(counts.begin(), counts.end());
  std::sort(list.begin(), list.end());
  std::unordered_map<uint32_t, uint8_t> code;
  // Works on distinct colours weighted by their pixels, so the cost of a round depends on the
  // number of colours and not on the picture's size. It ends early when no seed moves, at which
  // point codes and colours agree.
  for (int round = 0; round < 8; ++round) {
    uint64_t sum[4][4] = {}, num[4] = {};
    for (const auto &kv : list) {
      const Rgba c = FromKey(kv.first);
      int best = 0, best_d = ShownDistance(c, seeds[0]);
      for (int s = 1; s < 4; ++s) {
        int d = ShownDistance(c, seeds[s]);
        // Strictly less, so a colour equally near two seeds goes to the lower code, the background
        // before the others.
        if (d < best_d) {
          best_d = d;
          best = s;
        }
      }
      code[kv.first] = static_cast<uint8_t>(best);
      sum[best][0] += static_cast<uint64_t>(c.r) * kv.second;
      sum[best][1] += static_cast<uint64_t>(c.g) * kv.second;
      sum[best][2] += static_cast<uint64_t>(c.b) * kv.second;
      sum[best][3] += static_cast<uint64_t>(c.a) * kv.second;
      num[best] += kv.second;
    }
    bool moved = false;
    for (int s = 1; s < 4; ++s) {  // the background stays where it is
      // A seed that attracted no colour keeps its value; there is nothing to divide by.
      if (num[s] == 0) continue;
      Rgba m{static_cast<uint8_t>(sum[s][0] / num[s]), static_cast<uint8_t>(sum[s][1] / num[s]),
             static_cast<uint8_t>(sum[s][2] / num[s]), static_cast<uint8_t>(sum[s][3] / num[s])};
      if (m != seeds[s]) moved = true;
      seeds[s] = m;
    }
    if (!moved) break;
  }
  for (int s = 0; s < 4; ++s) out.colour[s] = seeds[s];
  for (size_t p = 0; p < n; ++p) out.codes[p] = code[Key(&region.rgba[p * 4])];
  return out;
}

// Alpha is replaced by 255, so one RGB at several opacities makes a single entry with the pixels
// added up. Invisible or unused colours are left out, as they would take up palette room.
void ColourCounts::Add(Rgba colour, uint64_t pixels) {
  if (pixels == 0 || colour.a == 0) return;
  const uint8_t k[4] = {colour.r, colour.g, colour.b, 255};
  counts[Key(k)] += pixels;
}

// Counts pixels per code first, so a colour slot that no pixel uses arrives with 0 and is dropped.
// The mask keeps the index within the four slots.
void ColourCounts::Add(const FourColour &f) {
  uint64_t used[4] = {0, 0, 0, 0};
  for (uint8_t c : f.codes) ++used[c & 3];
  for (int c = 0; c < 4; ++c) Add(f.colour[c], used[c]);
}

std::vector<Rgba> TrackPalette16(const std::vector<FourColour> &pictures) {
  ColourCounts colours;
  for (const FourColour &f : pictures) colours.Add(f);
  return TrackPalette16(colours);
}

// Returns 16 entries whatever the input: up to 16 colours are kept in key order, more go through
// the median cut, and missing entries are filled with opaque black.
std::vector<Rgba> TrackPalette16(const ColourCounts &seen) {
  const std::unordered_map<uint32_t, uint64_t> &counts = seen.counts;
  std::vector<Rgba> palette;
  if (counts.size() <= 16) {
    std::vector<uint32_t> keys;
    for (const auto &kv : counts) keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end());
    for (uint32_t k : keys) palette.push_back(FromKey(k));
  } else {
    std::vector<Weighted> colours;
    for (const auto &kv : counts) colours.push_back({kv.first, kv.second});
    std::sort(colours.begin(), colours.end(),
              [](const Weighted &a, const Weighted &b) { return a.key < b.key; });
    for (const std::vector<Weighted> &box : MedianCut(std::move(colours), 16))
      palette.push_back(Mean(box));
  }
  while (palette.size() < 16) palette.push_back(Rgba{0, 0, 0, 255});
  return palette;
}

// Alpha is ignored, and the first of equally near entries wins. An empty palette gives 0, so the
// palette must have entries before the result is used as an index.
int NearestEntry(const std::vector<Rgba> &palette, Rgba colour) {
  int best = 0, best_d = INT32_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    int dr = palette[i].r - colour.r, dg = palette[i].g - colour.g, db = palette[i].b - colour.b;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// A picture without pixels, or a shown list of another length, gives 0 for both figures. The mean
// runs over four channels per pixel: in a picture of two pixels, a single channel off by 8 gives
// mean 8 / 8 = 1 and max 8.
ColourError MeasureError(const Region &source, const std::vector<Rgba> &shown) {
  ColourError e;
  const size_t n = static_cast<size_t>(source.width) * source.height;
  if (n == 0 || shown.size() != n) return e;
  uint64_t total = 0;
  for (size_t p = 0; p < n; ++p) {
    const uint8_t *s = &source.rgba[p * 4];
    const Rgba a{s[0], s[1], s[2], s[3]}, b = shown[p];
    auto pm = [](uint8_t c, uint8_t alpha) { return (c * alpha + 127) / 255; };
    const int d[4] = {std::abs(pm(a.r, a.a) - pm(b.r, b.a)), std::abs(pm(a.g, a.a) - pm(b.g, b.a)),
                      std::abs(pm(a.b, a.a) - pm(b.b, b.a)), std::abs(a.a - b.a)};
    for (int c = 0; c < 4; ++c) {
      total += static_cast<uint64_t>(d[c]);
      e.max = std::max(e.max, d[c]);
    }
  }
  e.mean = static_cast<double>(total) / static_cast<double>(n * 4);
  return e;
}

}  // namespace conv
