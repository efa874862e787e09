// The epoch decoder's presentation, window and palette segments. The
// presentation opens a display set and says what it shows; windows and
// palettes are kept by id for the whole epoch.
#include "host/log.h"
#include "pgs/colour.h"
#include "pgs/cursor.h"
#include "pgs/epoch.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kPresentationFixedLen = 11;
constexpr uint32_t kCompositionObjectLen = 8;
constexpr uint32_t kCropLen = 8;
constexpr uint32_t kCroppedFlag = 0x80;
constexpr uint32_t kPaletteUpdateFlag = 0x80;
constexpr uint32_t kWindowLen = 9;
constexpr uint32_t kPaletteEntryLen = 5;

// Reads one composition object; false when the payload ends inside it.
bool ReadComposition(Cursor *c, EpochComposition *o) {
  if (CursorRemaining(*c) < kCompositionObjectLen) return false;
  o->object_id = CursorReadBe16(c);
  o->window_id = CursorReadByte(c);
  o->flags = CursorReadByte(c);
  o->x = CursorReadBe16(c);
  o->y = CursorReadBe16(c);
  o->crop_x = o->crop_y = o->crop_width = o->crop_height = 0;
  if ((o->flags & kCroppedFlag) == 0) return true;
  if (CursorRemaining(*c) < kCropLen) return false;
  o->crop_x = CursorReadBe16(c);
  o->crop_y = CursorReadBe16(c);
  o->crop_width = CursorReadBe16(c);
  o->crop_height = CursorReadBe16(c);
  return true;
}

}  // namespace

void PgsEpochParsePresentation(PgsEpochDecoder *h, const uint8_t *p, uint32_t len, int64_t pts) {
  EpochPresentation &set = h->set;
  if (set.open) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParsePresentation",
               "display set %u ended without an end segment: dropped\n", set.number);
    set.open = false;
  }
  if (len < kPresentationFixedLen) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
               "presentation segment of %u bytes, needs %u: ignored\n", len, kPresentationFixedLen);
    return;
  }
  Cursor c = MakeCursor(p, len);
  const uint32_t videoWidth = CursorReadBe16(&c);
  const uint32_t videoHeight = CursorReadBe16(&c);
  CursorSkip(&c, 1);  // frame rate
  const uint32_t number = CursorReadBe16(&c);
  const uint32_t state = CursorReadByte(&c);
  const uint32_t update = CursorReadByte(&c);
  const uint32_t paletteId = CursorReadByte(&c);
  const uint32_t count = CursorReadByte(&c);
  if (videoWidth == 0 || videoHeight == 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
               "presentation %u gives a video of %u x %u: ignored\n", number, videoWidth,
               videoHeight);
    return;
  }
  // Two high bits only: epoch start wins over acquisition point.
  const uint32_t kind = (state & PGS_EPOCH_STATE_START) != 0         ? PGS_EPOCH_STATE_START
                        : (state & PGS_EPOCH_STATE_ACQUISITION) != 0 ? PGS_EPOCH_STATE_ACQUISITION
                                                                     : PGS_EPOCH_STATE_NORMAL;
  if (kind == PGS_EPOCH_STATE_START) PgsEpochForget(h);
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
  set.count = 0;
  if (count > PGS_EPOCH_PICTURES_MAX) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
               "presentation %u composes %u objects, at most %u are shown\n", number, count,
               static_cast<uint32_t>(PGS_EPOCH_PICTURES_MAX));
  }
  const uint32_t wanted = count < PGS_EPOCH_PICTURES_MAX ? count : PGS_EPOCH_PICTURES_MAX;
  while (set.count < wanted) {
    if (!ReadComposition(&c, &set.objects[set.count])) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParsePresentation",
                 "presentation %u is cut inside composition object %u\n", number, set.count);
      break;
    }
    ++set.count;
  }
}

void PgsEpochParseWindows(PgsEpochDecoder *h, const uint8_t *p, uint32_t len) {
  Cursor c = MakeCursor(p, len);
  const uint32_t count = CursorReadByte(&c);
  for (uint32_t i = 0; i < count; ++i) {
    if (CursorRemaining(c) < kWindowLen) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseWindows",
                 "window segment announces %u windows, holds %u\n", count, i);
      return;
    }
    const uint32_t id = CursorReadByte(&c);
    EpochWindow w{true, id, 0, 0, 0, 0};
    w.x = CursorReadBe16(&c);
    w.y = CursorReadBe16(&c);
    w.width = CursorReadBe16(&c);
    w.height = CursorReadBe16(&c);
    EpochWindow *slot = nullptr;
    for (EpochWindow &k : h->windows) {
      if (k.used && k.id == id) slot = &k;
    }
    for (EpochWindow &k : h->windows) {
      if (slot == nullptr && !k.used) slot = &k;
    }
    if (slot == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseWindows",
                 "window %u refused: an epoch holds at most %u windows\n", id,
                 static_cast<uint32_t>(PGS_EPOCH_WINDOWS_MAX));
      continue;
    }
    *slot = w;
  }
}

void PgsEpochParsePalette(PgsEpochDecoder *h, const uint8_t *p, uint32_t len) {
  Cursor c = MakeCursor(p, len);
  const uint32_t id = CursorReadByte(&c);
  const uint32_t version = CursorReadByte(&c);
  if (len < 2 || id >= PGS_EPOCH_PALETTES) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParsePalette",
               "palette segment (id %u, %u bytes) refused: ids run from 0 to %u\n", id, len,
               static_cast<uint32_t>(PGS_EPOCH_PALETTES - 1));
    return;
  }
  EpochPalette &pal = h->palettes[id];
  const uint32_t height = h->set.open ? h->set.video_height : h->video_height;
  const PgsColourMatrix &m = PgsMatrixForHeight(height);
  // Entries not named keep their colour within the epoch (a later version
  // may update a few); the epoch's first definition starts from transparent.
  if (!pal.defined) {
    for (uint32_t &colour : pal.colours) colour = 0;
  }
  // Every whole entry at once, through the conversion tables: the bytes are
  // read where they stand instead of one cursor call per field (the log
  // lines below keep their place).
  static_assert(kPaletteEntryLen == kPgsPaletteEntryLen, "entry layout");
  const uint32_t entryBytes = CursorRemaining(c);
  const uint8_t *entries = entryBytes != 0 ? p + c.pos : p;
  CursorSkip(&c, PgsConvertEntries(m, entries, entryBytes, pal.colours));
  // The cursor stands after the last whole entry.
  if (CursorRemaining(c) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParsePalette",
               "palette %u: %u bytes after the last whole entry ignored\n", id, CursorRemaining(c));
  }
  pal.defined = true;
  pal.version = version;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
