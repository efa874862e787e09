// The epoch decoder's presentation, window and palette segments. The
// presentation opens a display set and says what it shows; windows and
// palettes are kept by id for the whole epoch.
#include "host/log.h"
#include "pgs/colour.h"
#include "pgs/core_format.h"
#include "pgs/epoch.h"

namespace subdec {
namespace pgs {
namespace {

// One byte of id and four 16-bit fields: 1 + 4 * 2 = 9.
constexpr uint32_t kWindowLen = 9;

}  // namespace

// Takes the raw byte stored in the presentation: 0x20 shifts down to 2 and gives 24/1. A code
// without a case, 5 among them, gives 0/0, which is passed on to the caller as it is, so the
// denominator must be tested before dividing.
PgsFrameRate PgsEpochFrameRate(uint32_t code) {
  // The rate sits in the high four bits; the low four are reserved.
  switch (code >> 4) {
    case 0x1:
      return {24000, 1001};
    case 0x2:
      return {24, 1};
    case 0x3:
      return {25, 1};
    case 0x4:
      return {30000, 1001};
    case 0x6:
      return {50, 1};
    case 0x7:
      return {60000, 1001};
    default:
      return {0, 0};
  }
}

void PgsEpochParsePresentation(PgsEpochDecoder *h, ByteReader *r, int64_t pts) {
  EpochPresentation &set = h->set;
  if (set.open) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParsePresentation",
                  "display set %u never got its end segment: not shown\n", set.number);
    // Closed before the checks below, so when this segment is refused no set is open, and the next
    // end segment is ignored instead of showing the old set.
    set.open = false;
  }
  if (ReaderLeft(*r) < kPresentationFixedLen) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
                  "presentation segment of %u bytes, needs %u: ignored\n", ReaderLeft(*r),
                  kPresentationFixedLen);
    return;
  }
  // The reads advance the reader, so their order is the segment's layout; after the count it
  // stands at the first composition object.
  const uint32_t videoWidth = ReadBe16(r);
  const uint32_t videoHeight = ReadBe16(r);
  const uint32_t frameRate = ReadU8(r);
  const uint32_t number = ReadBe16(r);
  const uint32_t state = ReadU8(r);
  const uint32_t update = ReadU8(r);
  const uint32_t paletteId = ReadU8(r);
  const uint32_t count = ReadU8(r);
  if (videoWidth == 0 || videoHeight == 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
                  "presentation %u gives a video of %u x %u: ignored\n", number, videoWidth,
                  videoHeight);
    return;
  }
  // Two high bits only: epoch start wins over acquisition point.
  const uint32_t kind = (state & PGS_EPOCH_STATE_START) != 0         ? PGS_EPOCH_STATE_START
                        : (state & PGS_EPOCH_STATE_ACQUISITION) != 0 ? PGS_EPOCH_STATE_ACQUISITION
                                                                     : PGS_EPOCH_STATE_NORMAL;
  // Comes after both refusals, so a refused epoch start never reaches it, and before the new set
  // is stored.
  if (kind == PGS_EPOCH_STATE_START) PgsEpochForget(h);
  // Kept outside the set as well, because a palette that arrives while no set is open still needs
  // a height to choose its matrix.
  h->video_width = videoWidth;
  h->video_height = videoHeight;

  set.open = true;
  set.pts = pts;
  set.video_width = videoWidth;
  set.video_height = videoHeight;
  set.number = number;
  set.state = kind;
  set.palette_update = (update & kPaletteUpdateFlag) != 0 ? 1 : 0;
  set.palette_id = paletteId;
  set.frame_rate = frameRate;
  // The objects array is reused from set to set; only entries below count belong to this one.
  set.count = 0;
  if (count > PGS_EPOCH_PICTURES_MAX) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
                  "presentation %u composes %u objects, at most %u are shown\n", number, count,
                  static_cast<uint32_t>(PGS_EPOCH_PICTURES_MAX));
  }
  // Bounds the writes into set.objects; objects beyond the limit are left unread.
  const uint32_t wanted = count < PGS_EPOCH_PICTURES_MAX ? count : PGS_EPOCH_PICTURES_MAX;
  while (set.count < wanted) {
    // The count rises only after a whole read, so a cut object is not counted, while those before
    // it stay and the set remains open.
    if (PgsReadComposition(r, &set.objects[set.count]) != PgsCompositionRead::kWhole) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
                    "presentation %u is cut inside composition object %u\n", number, set.count);
      break;
    }
    ++set.count;
  }
}

// Updates windows by id and needs no open set; windows the segment does not name are left alone.
void PgsEpochParseWindows(PgsEpochDecoder *h, ByteReader *r) {
  const uint32_t count = ReadU8(r);
  for (uint32_t i = 0; i < count; ++i) {
    // Tested per window, so whole ones before the cut are kept: 3 announced with 20 bytes
    // following stores two (18 bytes) and stops at the third.
    if (ReaderLeft(*r) < kWindowLen) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseWindows",
                    "window segment announces %u windows, holds %u\n", count, i);
      return;
    }
    const uint32_t id = ReadU8(r);
    EpochWindow w{true, id, 0, 0, 0, 0};
    w.x = ReadBe16(r);
    w.y = ReadBe16(r);
    w.width = ReadBe16(r);
    w.height = ReadBe16(r);
    EpochWindow *slot = nullptr;
    // The whole array is searched for the id before a free slot is considered; otherwise a
    // redefinition could land in an earlier free slot and leave the id stored twice.
    for (EpochWindow &k : h->windows) {
      if (k.used && k.id == id) slot = &k;
    }
    for (EpochWindow &k : h->windows) {
      if (slot == nullptr && !k.used) slot = &k;
    }
    if (slot == nullptr) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseWindows",
                    "window %u refused: an epoch holds at most %u windows\n", id,
                    static_cast<uint32_t>(PGS_EPOCH_WINDOWS_MAX));
      // Goes on rather than returning, since a later window in this segment may redefine an id
      // that already has a slot.
      continue;
    }
    *slot = w;
  }
}

void PgsEpochParsePalette(PgsEpochDecoder *h, ByteReader *r) {
  // Taken before the reads, because the check below compares the length of the whole segment,
  // header included.
  const uint32_t len = ReaderLeft(*r);
  const uint32_t id = ReadU8(r);
  const uint32_t version = ReadU8(r);
  if (len < kPaletteHeaderLen || id >= PGS_EPOCH_PALETTES) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParsePalette",
                  "palette segment (id %u, %u bytes) refused: ids run from 0 to %u\n", id, len,
                  static_cast<uint32_t>(PGS_EPOCH_PALETTES - 1));
    return;
  }
  EpochPalette &pal = h->palettes[id];
  const uint32_t height = h->set.open ? h->set.video_height : h->video_height;
  // Automatic picks by height; BT.601 and BT.709 in limited range, chosen
  // or not, are read from the same tables, anything else is computed.
  const uint32_t matrix = PgsEpochResolveMatrix(h->matrix_choice, height);
  const bool tables = h->range_choice == SUBDEC_RANGE_LIMITED && matrix != SUBDEC_MATRIX_BT2020;
  // Any matrix other than BT.709 binds the BT.601 tables here, BT.2020 too, but then tables is
  // false and t is not read.
  const PgsColourTables &t = matrix == SUBDEC_MATRIX_BT709 ? kPgsTables709 : kPgsTables601;
  const YcbcrCoeffs &c = YcbcrCoeffsFor(matrix, h->range_choice);
  // Entries not named keep their colour within the epoch (a later version
  // may update a few); the epoch's first definition starts from transparent.
  if (!pal.defined) {
    for (uint32_t &colour : pal.colours) colour = 0;
    MeterPixels(&h->meter, kEpochColours);
  }
  // The choice made once per segment, not per entry.
  uint32_t *const colours = pal.colours;
  const uint32_t rest =
      tables
          ? PgsForEachPaletteEntry(r,
                                   [colours, &t](const PgsPaletteEntry &e) {
                                     colours[e.index] = PgsTableToArgb(t, e.y, e.cr, e.cb, e.alpha);
                                   })
          : PgsForEachPaletteEntry(r, [colours, &c](const PgsPaletteEntry &e) {
              // Alpha goes into the top byte, as in 0x80 << 24 = 0x80000000, so the OR relies on
              // YcbcrToRgb leaving that byte zero.
              colours[e.index] = (e.alpha << 24) | YcbcrToRgb(c, e.y, e.cr, e.cb);
            });
  if (rest != 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParsePalette",
                  "palette %u: %u bytes after the last whole entry ignored\n", id, rest);
  }
  // Set even when no entry followed the header: such a first palette counts as defined, with every
  // colour 0.
  pal.defined = true;
  pal.version = version;
  // PgsEpochFinishDisplaySet reports these two for the palette instead of resolving them again, so
  // they must match what the conversion above used.
  pal.matrix = static_cast<uint16_t>(matrix);
  pal.range = static_cast<uint16_t>(h->range_choice);
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
