// SPDX-License-Identifier: BSD-2-Clause
// The writers and quantisers on pictures made here; .sup output is read back
// with the library's epoch decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "bdn_writer.h"
#include "caption.h"
#ifdef SUBDEC_TOOL_HAVE_OCR
#include "ocr_prepare.h"
#endif
#include "pgs/colour.h"
#include "quantise.h"
#include "subdec/pgs_epoch.h"
#include "sup_writer.h"
#include "vobsub_writer.h"
#include "ycbcr.h"

namespace conv {
namespace {

// A region filled with one colour, its RGBA rows packed without padding. A default Rgba gives a
// clear canvas for the other helpers to draw on.
Region Solid(int x, int y, int w, int h, Rgba c) {
  Region r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0; p < r.rgba.size(); p += 4) {
    r.rgba[p] = c.r;
    r.rgba[p + 1] = c.g;
    r.rgba[p + 2] = c.b;
    r.rgba[p + 3] = c.a;
  }
  return r;
}

// Every pixel a random one of @p colours opaque colours (or clear).
Region Noise(int w, int h, int colours, uint32_t seed) {
  // The seed fixes the picture: mt19937 gives the same numbers with every standard library, and
  // the plain modulo below avoids the distributions, whose results may differ between libraries.
  std::mt19937 rng(seed);
  std::vector<Rgba> table;
  for (int i = 0; i < colours; ++i)
    table.push_back(Rgba{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()), 255});
  // The split test checks that the picture comes back at x = 100.
  Region r = Solid(100, 100, w, h, Rgba{});
  for (size_t p = 0; p < r.rgba.size(); p += 4) {
    const Rgba c = table[rng() % table.size()];
    r.rgba[p] = c.r;
    r.rgba[p + 1] = c.g;
    r.rgba[p + 2] = c.b;
    r.rgba[p + 3] = c.a;
  }
  return r;
}

// A track with a single caption from 1000 to 3000 ms, the times the tests expect of the picture
// and of its clearing set. At 1080 lines it is above the 576 at which WriteSup's default matrix
// changes.
CaptionTrack OneCaption(std::vector<Region> regions, bool forced = false) {
  CaptionTrack t;
  t.width = 1920;
  t.height = 1080;
  t.family = tool::Family::kDvb;
  Caption c;
  c.start_ms = 1000;
  c.end_ms = 3000;
  c.forced = forced;
  c.regions = std::move(regions);
  t.captions.push_back(std::move(c));
  return t;
}

// One display set as the decoder gives it back; a clearing set has 0 objects and no pictures.
struct Shown {
  uint32_t objects = 0;
  std::vector<Region> pictures;  // as RGBA, placed
  std::vector<bool> forced;
  int64_t pts = 0;
};

// The .sup's display sets through PgsEpochDecode, one segment per call.
std::vector<Shown> ReadSup(const std::vector<uint8_t> &file) {
  std::vector<Shown> sets;
  PgsEpochDecoder *handle = nullptr;
  EXPECT_EQ(PgsEpochCreate(&handle), 0);
  for (size_t at = 0; at + 13 <= file.size();) {
    EXPECT_EQ(file[at], 'P');
    const uint32_t pts = static_cast<uint32_t>(file[at + 2] << 24 | file[at + 3] << 16 |
                                               file[at + 4] << 8 | file[at + 5]);
    const size_t len = static_cast<size_t>(file[at + 11] << 8 | file[at + 12]);
    PgsDisplaySet ds;
    if (PgsEpochDecode(handle, &file[at + 10], static_cast<uint32_t>(len + 3), pts / 90, &ds) ==
        SUBDEC_RESULT_OUTPUT) {
      Shown s;
      s.pts = pts / 90;
      s.objects = ds.picture_count;
      for (uint32_t i = 0; i < ds.picture_count; ++i) {
        const PgsEpochPicture &p = ds.pictures[i];
        Region r = Solid(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.width),
                         static_cast<int>(p.height), Rgba{});
        for (uint32_t y = 0; y < p.height; ++y)
          for (uint32_t x = 0; x < p.width; ++x) {
            const uint32_t argb = ds.palette[p.pixels[y * p.stride + x]];
            uint8_t *px = &r.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            px[0] = static_cast<uint8_t>(argb >> 16);
            px[1] = static_cast<uint8_t>(argb >> 8);
            px[2] = static_cast<uint8_t>(argb);
            px[3] = static_cast<uint8_t>(argb >> 24);
          }
        s.pictures.push_back(std::move(r));
        s.forced.push_back(p.forced != 0);
      }
      sets.push_back(std::move(s));
    }
    at += 13 + len;
  }
  PgsEpochDelete(handle);
  return sets;
}

// The largest difference in any channel, alpha included. Pictures of different sizes give 256,
// more than two bytes can differ, so they fail every limit a test may set.
int WorstChannel(const Region &a, const Region &b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.rgba.size() != b.rgba.size()) return 256;
  int worst = 0;
  for (size_t p = 0; p < a.rgba.size(); ++p)
    worst = std::max(worst, std::abs(a.rgba[p] - b.rgba[p]));
  return worst;
}

// 540000 pixels with few neighbours alike need about a byte each, many times the 65535 of one
// segment. The 200 colours fit beside the transparent entry, so nothing is reduced and only the
// trip through YCbCr can change a channel.
TEST(SupWriter, LargeObjectIsSplitAndReadsBackWithinOnePerChannel) {
  const Region noise = Noise(1800, 300, 200, 1);  // far more than one segment of runs
  CaptionTrack track = OneCaption({noise});
  std::vector<uint8_t> file;
  SupStats stats;
  std::string error;
  ASSERT_TRUE(WriteSup(track, &file, &stats, &error)) << error;
  // Counts the object once, however many segments it took.
  EXPECT_EQ(stats.split_objects, 1);
  EXPECT_EQ(stats.reduced, 0);
  const std::vector<Shown> sets = ReadSup(file);
  ASSERT_EQ(sets.size(), 2u);  // the picture, then the clearing set
  ASSERT_EQ(sets[0].objects, 1u);
  EXPECT_EQ(sets[0].pts, 1000);
  EXPECT_EQ(sets[1].objects, 0u);
  EXPECT_EQ(sets[1].pts, 3000);
  EXPECT_EQ(sets[0].pictures[0].x, 100);
  EXPECT_LE(WorstChannel(noise, sets[0].pictures[0]), 1);
}

// The 40000 pixels draw on about 1000 colours, far more than the 255 entries left beside the
// transparent one, so the palette has to be reduced.
TEST(SupWriter, MoreThan256ColoursAreReduced) {
  const Region noise = Noise(400, 100, 1000, 2);
  CaptionTrack track = OneCaption({noise});
  std::vector<uint8_t> file;
  SupStats stats;
  std::string error;
  ASSERT_TRUE(WriteSup(track, &file, &stats, &error)) << error;
  EXPECT_EQ(stats.reduced, 1);
  const std::vector<Shown> sets = ReadSup(file);
  ASSERT_EQ(sets.size(), 2u);
  ASSERT_EQ(sets[0].objects, 1u);
  // 1000 random colours in 255 boxes: close, not exact.
  std::vector<Rgba> shown;
  const Region &back = sets[0].pictures[0];
  for (size_t p = 0; p < back.rgba.size(); p += 4)
    shown.push_back(Rgba{back.rgba[p], back.rgba[p + 1], back.rgba[p + 2], back.rgba[p + 3]});
  // The mean has to be above 0, which shows that colours really were merged, and below 12 of 255,
  // which shows that they went to near neighbours.
  const ColourError e = MeasureError(noise, shown);
  EXPECT_GT(e.mean, 0);
  EXPECT_LT(e.mean, 12);
}

// Each case gives the objects expected in the picture's set and the captions counted as merged.
// That count is 1 even where three regions became two objects, because it counts captions.
TEST(SupWriter, ObjectsWindowsAndForcedFlags) {
  struct Case {
    const char *name;
    std::vector<Region> regions;
    uint32_t objects;
    int merged;
  };
  const Rgba white{255, 255, 255, 255}, yellow{250, 240, 10, 255};
  // In the last case the rows are 100-160, 900-960 and 905-965. The widest gap lies after the
  // first region, so the lower two share an object although they stand apart sideways.
  const std::vector<Case> cases = {
      {"one", {Solid(10, 900, 300, 60, white)}, 1, 0},
      {"two apart", {Solid(10, 100, 300, 60, yellow), Solid(10, 900, 300, 60, white)}, 2, 0},
      {"two overlapping", {Solid(10, 900, 300, 60, white), Solid(200, 920, 300, 60, yellow)}, 1, 1},
      {"three",
       {Solid(10, 100, 300, 60, yellow), Solid(10, 900, 300, 60, white),
        Solid(500, 905, 300, 60, white)},
       2,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Forced is set in every case, so that a caption with two objects shows the flag reaching
    // both.
    CaptionTrack track = OneCaption(c.regions, true);
    std::vector<uint8_t> file;
    SupStats stats;
    std::string error;
    ASSERT_TRUE(WriteSup(track, &file, &stats, &error)) << error;
    EXPECT_EQ(stats.merged, c.merged);
    const std::vector<Shown> sets = ReadSup(file);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].objects, c.objects);
    for (bool f : sets[0].forced) EXPECT_TRUE(f);
    // Every source pixel shows at its place.
    for (const Region &r : c.regions) {
      // Looks for a picture that holds the whole region and compares the region's top-left pixel
      // there. In the overlapping case the yellow corner at 200,920 lies on the white bar, so the
      // later region must also have been drawn on top.
      bool found = false;
      for (const Region &p : sets[0].pictures)
        if (r.x >= p.x && r.y >= p.y && r.x + r.width <= p.x + p.width &&
            r.y + r.height <= p.y + p.height) {
          const uint8_t *px = &p.rgba[(static_cast<size_t>(r.y - p.y) * p.width + (r.x - p.x)) * 4];
          // Colour may be off by one after YCbCr; alpha is stored as it is and has to match
          // exactly.
          EXPECT_LE(std::abs(px[0] - r.rgba[0]), 1);
          EXPECT_LE(std::abs(px[2] - r.rgba[2]), 1);
          EXPECT_EQ(px[3], 255);
          found = true;
        }
      EXPECT_TRUE(found);
    }
  }
}

// 4097 is one past the largest side. The second caption ends at 48001000 ms, which is 4320090000
// ticks of the 90 kHz clock against a limit of 4294967295.
TEST(SupWriter, RefusesWhatTheFormatCannotCarry) {
  std::string error;
  std::vector<uint8_t> file;
  SupStats stats;
  CaptionTrack wide = OneCaption({Solid(0, 0, 4097, 10, Rgba{255, 255, 255, 255})});
  EXPECT_FALSE(WriteSup(wide, &file, &stats, &error));
  EXPECT_NE(error.find("4096"), std::string::npos) << error;
  CaptionTrack late = OneCaption({Solid(0, 0, 10, 10, Rgba{255, 255, 255, 255})});
  late.captions[0].start_ms = 48000000;  // past 2^32 / 90 ms
  late.captions[0].end_ms = 48001000;
  // Cleared so that the next check sees only the message of the second call.
  error.clear();
  EXPECT_FALSE(WriteSup(late, &file, &stats, &error));
  EXPECT_NE(error.find("32-bit clock"), std::string::npos) << error;
}

// What the writer picks is judged by the PGS decoder's own tables: the two
// must agree on every entry.
TEST(YCbCr, ToRgbIsThePgsDecodersConversion) {
  for (Matrix m : {Matrix::kBt601, Matrix::kBt709}) {
    const subdec::pgs::PgsColourTables &t =
        m == Matrix::kBt709 ? subdec::pgs::kPgsTables709 : subdec::pgs::kPgsTables601;
    for (int y = 0; y < 256; ++y)
      for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
          uint8_t rgb[3];
          ToRgb(m,
                YCbCr{static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)},
                rgb);
          const uint32_t want = subdec::pgs::PgsTableToArgb(t, y, cr, cb, 0);
          ASSERT_EQ(static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]), want)
              << y << " " << cb << " " << cr;
        }
  }
}

TEST(YCbCr, FromRgbLandsWithinOneOfTheColour) {
  for (Matrix m : {Matrix::kBt601, Matrix::kBt709}) {
    int worst = 0;
    // Steps of 5 give 52 values per channel and reach both 0 and 255, so the corners of the RGB
    // cube are tested too.
    for (int r = 0; r < 256; r += 5)
      for (int g = 0; g < 256; g += 5)
        for (int b = 0; b < 256; b += 5) {
          const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                  static_cast<uint8_t>(b)};
          uint8_t back[3];
          ToRgb(m, FromRgb(m, rgb), back);
          for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(back[c] - rgb[c]));
        }
    EXPECT_LE(worst, 1) << (m == Matrix::kBt709 ? "709" : "601");
    // A colour that came out of a palette entry finds an entry giving it again.
    for (int y = 16; y <= 235; y += 7)
      for (int cb = 16; cb <= 240; cb += 8) {
        // Only Y and Cb vary, with Cr held at its neutral 128.
        YCbCr e{static_cast<uint8_t>(y), static_cast<uint8_t>(cb), 128};
        uint8_t rgb[3], again[3];
        ToRgb(m, e, rgb);
        // Entries outside the RGB cube lose their colour to clamping.
        if (*std::min_element(rgb, rgb + 3) == 0 || *std::max_element(rgb, rgb + 3) == 255)
          continue;
        // Here the match must be exact, not within one: the colour is known to come from some
        // entry, so FromRgb has to find that entry or another with the same colour. WriteSup
        // relies on this when it writes a PGS source's colours again.
        ToRgb(m, FromRgb(m, rgb), again);
        EXPECT_EQ(0, memcmp(rgb, again, 3));
      }
  }
}

// White text body, a black outline two pixels wide, and grey anti-aliased
// steps between them at several alphas: more than four colours.
Region OutlinedBar() {
  // A bar of 60 by 20 built of rings around a white middle. The two alphas of the border ring
  // bring it to six distinct colours.
  Region r = Solid(40, 500, 60, 20, Rgba{});
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      // Distance to the nearest side: 0 on the border, at most 9 in the middle rows. The white
      // from 5 inwards covers 50 by 10 pixels, the black of rings 1 and 2 makes 288, and the faint
      // border 156.
      const int edge = std::min({x, y, r.width - 1 - x, r.height - 1 - y});
      Rgba c{};
      if (edge >= 5)
        c = Rgba{255, 255, 255, 255};
      else if (edge == 4)
        c = Rgba{180, 180, 180, 255};
      else if (edge == 3)
        c = Rgba{100, 100, 100, 255};
      else if (edge >= 1)
        c = Rgba{0, 0, 0, 255};
      else
        c = Rgba{0, 0, 0, static_cast<uint8_t>(x % 2 ? 120 : 60)};
      uint8_t *px = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = c.a;
    }
  return r;
}

// The picture has six colours, so reduction is certain; the checks then tie each code to its role
// and not just to some close colour.
TEST(QuantiseFour, BodyOutlineAndEdgeFromThePicturesStructure) {
  const FourColour f = QuantiseFour(OutlinedBar());
  EXPECT_TRUE(f.reduced);
  // The border's alphas are 60 and 120, so a background made from them stays below 128.
  EXPECT_LT(f.colour[0].a, 128);  // background: the faint border ring
  EXPECT_GE(f.colour[1].r, 240);  // body: white
  EXPECT_LE(f.colour[2].r, 30);   // outline: black
  EXPECT_GT(f.colour[2].a, 200);
  // The middle of the bar is body, its second ring outline.
  EXPECT_EQ(f.codes[10 * 60 + 30], 1);
  // Row 1, column 30 is one pixel in from the border and so in the black ring.
  EXPECT_EQ(f.codes[1 * 60 + 30], 2);
}

// Which code a colour gets is left open; the test looks each pixel up through its code and asks
// for the exact source colour.
TEST(QuantiseFour, FourColoursOrFewerAreKept) {
  Region r = Solid(0, 0, 4, 1, Rgba{});
  const Rgba c[4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}};
  // Copies a whole colour at once, which relies on Rgba being four bytes in the order r, g, b, a.
  for (int i = 0; i < 4; ++i) memcpy(&r.rgba[i * 4], &c[i], 4);
  const FourColour f = QuantiseFour(r);
  EXPECT_FALSE(f.reduced);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.colour[f.codes[i]] == c[i]) << i;
}

// An event with a 3 by 2 picture (24 bytes of RGBA) or, without one, a clearing event. The shade
// fills alpha as well, so two events show the same picture exactly when their shades are equal.
tool::Event Ev(int64_t start, int64_t end, bool picture, uint8_t shade = 255) {
  tool::Event ev;
  ev.start_ms = start;
  ev.end_ms = end;
  ev.display_width = 720;
  ev.display_height = 576;
  if (picture) {
    tool::Picture p;
    p.x = 10;
    p.y = 20;
    p.width = 3;
    p.height = 2;
    p.rgba.assign(24, shade);
    ev.pictures.push_back(p);
  }
  return ev;
}

TEST(Captions, RepairsOfTheTimeline) {
  tool::Track track;
  track.family = tool::Family::kDvb;
  std::vector<tool::Event> events = {
      Ev(1000, 5000, true, 200),           // overlaps the next one: ends at 2000
      Ev(2000, 3000, true, 100),           // ends at its own end
      Ev(3000, tool::kNoTime, true, 100),  // the same picture again: one caption
      Ev(4000, tool::kNoTime, false),      // clearing
      Ev(6000, 6000, true, 50),            // zero length: left out
      Ev(7000, tool::kNoTime, true, 60),   // the last: 5 s
  };
  std::vector<std::string> notes;
  const CaptionTrack t = MakeCaptions(track, events, CaptionOptions{}, &notes);
  // Six events leave three captions. The second runs from 2000 to 4000: its own end at 3000 is
  // where the same picture starts again with no end, and the clearing event at 4000 closes that.
  ASSERT_EQ(t.captions.size(), 3u);
  EXPECT_EQ(t.captions[0].start_ms, 1000);
  EXPECT_EQ(t.captions[0].end_ms, 2000);
  EXPECT_EQ(t.captions[1].start_ms, 2000);
  EXPECT_EQ(t.captions[1].end_ms, 4000);
  EXPECT_EQ(t.captions[2].start_ms, 7000);
  EXPECT_EQ(t.captions[2].end_ms, 12000);
  EXPECT_EQ(t.width, 720);
  // Only the dropped event is reported; the shortened, joined and open-ended ones leave no note.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("zero-length"), std::string::npos);
}

// A page re-sent after its time-out: the same pixels within the resend gap
// extend the caption; past it, or with other pixels, a new caption starts.
// Captions come out in order while the events still arrive: at most two held.
TEST(Captions, ResentPagesAndGrowingCaptionsAsTheyCome) {
  tool::Track track;
  track.family = tool::Family::kDvb;
  struct Case {
    int64_t gap_ms;
    uint8_t shade_second;
    size_t captions;
  } cases[] = {{0, 100, 1}, {40, 100, 1}, {200, 100, 1}, {201, 100, 2}, {40, 101, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap_ms << " shade " << c.shade_second);
    const std::vector<tool::Event> events = {Ev(1000, 2000, true, 100),
                                             Ev(2000 + c.gap_ms, 3000, true, c.shade_second)};
    const CaptionTrack t = MakeCaptions(track, events, CaptionOptions{}, nullptr);
    ASSERT_EQ(t.captions.size(), c.captions);
    EXPECT_EQ(t.captions.back().end_ms, 3000);
  }

  // A live caption that grows: each stage its own caption, in order, and
  // each handed on as soon as the one after it differs.
  std::vector<Caption> got;
  CaptionCollector collect(&got);
  CaptionTrack info;
  CaptionBuilder builder(track, CaptionOptions{}, &info, &collect);
  for (int stage = 0; stage < 4; ++stage) {
    tool::Event ev = Ev(1000 + 500 * stage, tool::kNoTime, true, 100);
    ev.pictures[0].height = 2 + stage;  // one more line each time
    ev.pictures[0].rgba.assign(static_cast<size_t>(2 + stage) * 3 * 4, 100);
    ASSERT_TRUE(builder.Add(ev));
    EXPECT_EQ(got.size(), static_cast<size_t>(std::max(0, stage - 1)));
  }
  ASSERT_TRUE(builder.Finish());
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start_ms, 1000 + 500 * static_cast<int64_t>(i));
    EXPECT_EQ(got[i].regions[0].height, 2 + static_cast<int>(i));
  }
}

TEST(Sup, VideoSizeIsOneBluRayKnows) {
  const struct {
    int w, h, want_w, want_h;
  } cases[] = {{1920, 1080, 1920, 1080}, {1921, 1081, 1920, 1080}, {720, 576, 720, 576},
               {704, 576, 720, 576},     {1440, 1080, 1440, 1080}, {1280, 720, 1280, 720},
               {720, 480, 720, 480},     {3840, 2160, 3840, 2160}, {128, 96, 720, 480}};
  for (const auto &c : cases) {
    int w = 0, h = 0;
    SupVideoSize(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  // A region at the edge of a 1921x1081 canvas is moved inside 1920x1080.
  CaptionTrack track = OneCaption({Solid(1821, 1001, 100, 80, Rgba{255, 255, 255, 255})});
  track.width = 1921;
  track.height = 1081;
  SupWriter writer(&track);
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(writer.Add(track.captions[0], &file, &error)) << error;
  EXPECT_TRUE(writer.resized());
  // The composition's video size, then the object's place (first PCS).
  ASSERT_GT(file.size(), 32u);
  EXPECT_EQ(file[13] << 8 | file[14], 1920);
  EXPECT_EQ(file[15] << 8 | file[16], 1080);
  EXPECT_EQ(file[13 + 15] << 8 | file[13 + 16], 1820);  // x
  EXPECT_EQ(file[13 + 17] << 8 | file[13 + 18], 1000);  // y
}

TEST(Languages, UnknownStaysUnknown) {
  EXPECT_EQ(IdxLanguage("fre"), "fr");
  EXPECT_EQ(IdxLanguage("ger"), "de");
  EXPECT_EQ(IdxLanguage("EN"), "en");
  EXPECT_EQ(IdxLanguage("und"), "und");
  EXPECT_EQ(IdxLanguage(""), "und");
  EXPECT_EQ(BdnLanguage("fra"), "fra");
  EXPECT_EQ(BdnLanguage(""), "und");
  EXPECT_EQ(BdnLanguage("fr"), "und");
}

TEST(Bdn, FrameRatesByName) {
  const struct {
    const char *text;
    int num, den, nominal;
  } cases[] = {{"23.976", 24000, 1001, 24}, {"24", 24, 1, 24}, {"25", 25, 1, 25},
               {"29.97", 30000, 1001, 30},  {"50", 50, 1, 50}, {"59.94", 60000, 1001, 60}};
  for (const auto &c : cases) {
    FrameRate r;
    ASSERT_TRUE(ParseFrameRate(c.text, &r)) << c.text;
    EXPECT_EQ(r.num, c.num);
    EXPECT_EQ(r.den, c.den);
    EXPECT_EQ(r.nominal, c.nominal);
  }
  FrameRate r;
  for (const char *bad : {"30", "23.98", "", "60", "29,97"})
    EXPECT_FALSE(ParseFrameRate(bad, &r)) << bad;
  // 59.94: one hour of frames (215,784) is an hour and 3.6 s of time codes.
  ASSERT_TRUE(ParseFrameRate("59.94", &r));
  EXPECT_EQ(TimeCode(1001, r), "00:00:01:00");
  EXPECT_EQ(TimeCode(3600 * 1000, r), "00:59:56:24");
}

TEST(Bdn, StreamRateIsTakenWhenBdnNamesIt) {
  const struct {
    uint32_t num, den;
    const char *text;  // nullptr: not a BDN rate
  } cases[] = {{24000, 1001, "23.976"}, {25, 1, "25"},    {50, 1, "50"},   {60000, 1001, "59.94"},
               {48000, 2002, "23.976"}, {30, 1, nullptr}, {0, 0, nullptr}, {25, 0, nullptr}};
  for (const auto &c : cases) {
    FrameRate r;
    EXPECT_EQ(FrameRateOf(c.num, c.den, &r), c.text != nullptr) << c.num << "/" << c.den;
    if (c.text) {
      EXPECT_STREQ(r.text, c.text);
    }
  }
  // The writer takes the stream's 25 on a 1080-line canvas, whose guess is 23.976.
  CaptionTrack track = OneCaption({Solid(10, 10, 40, 20, Rgba{250, 250, 250, 255})});
  track.width = 1920;
  track.height = 1080;
  track.frame_rate_num = 25;
  track.frame_rate_den = 1;
  BdnWriter writer(&track, "t", nullptr);
  BdnFile png;
  std::string error;
  ASSERT_TRUE(writer.Add(track.captions[0], &png, &error)) << error;
  EXPECT_NE(writer.Finish().find("FrameRate=\"25\""), std::string::npos);
  track.frame_rate_num = 0;
  BdnWriter guess(&track, "t", nullptr);
  ASSERT_TRUE(guess.Add(track.captions[0], &png, &error)) << error;
  EXPECT_NE(guess.Finish().find("FrameRate=\"23.976\""), std::string::npos);
}

TEST(Vobsub, StreamedPairIsTheWholeTracksPair) {
  // The colour entries are filled in after the last picture: the bytes are
  // those of a pair written with the whole track known.
  CaptionTrack track = OneCaption({Solid(10, 10, 40, 20, Rgba{250, 250, 250, 255})});
  Caption second = track.captions[0];
  second.start_ms = 9000;
  second.end_ms = 10000;
  second.regions[0] = Solid(10, 10, 30, 20, Rgba{240, 30, 200, 255});
  track.captions.push_back(second);
  std::vector<uint8_t> sub;
  std::string idx;
  VobsubStats stats;
  std::string error;
  ASSERT_TRUE(WriteVobsub(track, &sub, &idx, &stats, &error)) << error;
  EXPECT_NE(idx.find("id: und, index: 0"), std::string::npos);
  // The control sequence's colour bytes point at the palette's entries.
  const std::string palette = idx.substr(idx.find("palette: ") + 9, 16 * 8);
  EXPECT_NE(palette.find("fafafa"), std::string::npos);
  EXPECT_NE(palette.find("f01ec8"), std::string::npos);
  EXPECT_EQ(stats.pictures, 2);
  EXPECT_EQ(stats.palette_worst, 0);
}

TEST(Bdn, TimeCodesCountFramesAtTheNominalRate) {
  EXPECT_EQ(TimeCode(1000, RateFor(576)), "00:00:01:00");
  EXPECT_EQ(TimeCode(1040, RateFor(576)), "00:00:01:01");
  // 23.976: frame 24 is 1001 ms, shown as one time-code second.
  EXPECT_EQ(TimeCode(1001, RateFor(1080)), "00:00:01:00");
  EXPECT_EQ(TimeCode(3600 * 1001, RateFor(1080)), "01:00:00:00");
  EXPECT_EQ(TimeCode(1001, RateFor(480)), "00:00:01:00");
  EXPECT_EQ(TimeCode(967, RateFor(480)), "00:00:00:29");
}

#ifdef SUBDEC_TOOL_HAVE_OCR
// A white bar with hard edges on a clear ground, as a DVD draws it: a small
// one is enlarged so much that its edge must come out rounded (more grey
// pixels across it than the scale: bilinear enlargement alone gives fewer),
// a large one's edge stays as sharp.
TEST(OcrPrepare, SmallPicturesEdgesAreRoundedLargeOnesKept) {
  struct Case {
    int bar_height;
    bool rounded;
  };
  for (const Case c : {Case{24, true}, Case{60, false}}) {
    Region r;
    r.width = 120;
    r.height = c.bar_height + 10;
    r.rgba.assign(static_cast<size_t>(r.width) * r.height * 4, 0);
    for (int y = 5; y < 5 + c.bar_height; ++y)
      for (int x = 20; x < 100; ++x)
        std::memset(&r.rgba[(static_cast<size_t>(y) * r.width + x) * 4], 255, 4);
    const PreparedPicture p = PrepareForOcr(r);
    ASSERT_EQ(p.lines.size(), 1U) << c.bar_height;
    const GreyImage &g = p.lines[0].image;
    // Across the bar's left edge on its middle row: pixels neither ground nor ink.
    const uint8_t *row = &g.px[static_cast<size_t>(g.height / 2) * g.width];
    int ramp = 0;
    for (int x = 0; x < g.width / 2; ++x) ramp += row[x] > 16 && row[x] < 239;
    EXPECT_EQ(row[g.width / 2], 0) << c.bar_height;
    if (c.rounded) {
      EXPECT_GE(p.scale, 2.0);
      EXPECT_GT(ramp, p.scale) << "scale " << p.scale;
    } else {
      EXPECT_LT(p.scale, 2.0);
      EXPECT_LE(ramp, p.scale + 1) << "scale " << p.scale;
    }
  }
}
#endif

}  // namespace
}  // namespace conv
