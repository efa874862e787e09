// The disc-picture decoder handle (second generation): unit checks, the
// walk, both fields through the shared run-length core, and the colours with
// their real alpha.
#include "idxsub/decoder_handle.h"

#include <stdlib.h>
#include <string.h>

#include "host/byte_reader.h"
#include "host/log.h"
#include "idxsub/decoder_walk.h"
#include "idxsub/field_decode.h"
#include "subdec/result.h"

struct IdxsubDecoder {
  uint8_t *pu8Pixels;         // lent to the caller until the next call
  uint32_t u32Capacity;       // bytes at pu8Pixels
  subdec::WorkMeter stMeter;  // what the last call did
  uint32_t u32CanvasWidth;    // the caller's canvas; 0 x 0: not given, a default is chosen
  uint32_t u32CanvasHeight;
};
// The stated cap counts this block as at most this many bytes.
static_assert(sizeof(IdxsubDecoder) <= IDXSUB_DECODER_MEMORY_MAX - IDXSUB_PIXELS_MAX,
              "the handle block outgrew the cap its header states");

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kCreateStep = "IdxsubDecoderCreate";
constexpr const char *kStep = "IdxsubDecoderDecode";

// Used only when the caller has no palette: black, white and two greys, four
// times over, so that the usual authoring choices (0 black, 1 white, 2 grey)
// come out as drawn.
constexpr uint32_t kDefaultPalette[16] = {
    0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0,
    0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0};

// SPU dates count 1024 ticks of the 90 kHz clock.
int32_t DateToMs(uint32_t date) { return static_cast<int32_t>(uint64_t{date} * 1024 / 90); }

void ToRgba(const IdxColours &colours, const uint32_t *palette, bool hidden, uint8_t out[4][4]) {
  for (uint32_t code = 0; code < 4; ++code) {
    const uint32_t rgb = palette[colours.au8Index[code] & 0x0fu];
    out[code][0] = static_cast<uint8_t>(rgb >> 16);
    out[code][1] = static_cast<uint8_t>(rgb >> 8);
    out[code][2] = static_cast<uint8_t>(rgb);
    out[code][3] = hidden ? 0 : static_cast<uint8_t>(colours.au8Contrast[code] * 17u);
  }
  if (hidden) memset(out, 0, 16);
}

// The lines of a field after the point where its data stopped get code 0;
// returns the pixels cleared.
uint64_t ClearRest(uint8_t *pic, uint32_t width, uint32_t field, uint32_t lines,
                   const IdxFieldResult &res) {
  uint64_t cleared = 0;
  for (uint32_t line = res.u32Lines; line < lines; ++line) {
    const uint32_t from = line == res.u32Lines ? res.u32Column : 0;
    memset(pic + (size_t{2} * line + field) * width + from, 0, width - from);
    cleared += width - from;
  }
  return cleared;
}

// The unit bytes that count: its own size, when that is no more than given.
bool CheckUnit(const IdxsubUnit &unit, ByteReader *bytes, uint32_t *ctrl) {
  if (unit.u32Len < IDX_UNIT_HEADER) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "unit of %u bytes is too short", unit.u32Len);
    return false;
  }
  ByteReader given = MakeReader(unit.pu8Data, unit.u32Len);
  const IdxUnitHeader head = IdxReadUnitHeader(&given);
  const uint32_t size = head.u32Size;
  if (size > unit.u32Len || size < IDX_UNIT_HEADER) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "unit size %u does not fit the %u bytes given", size,
               unit.u32Len);
    return false;
  }
  if (size < unit.u32Len) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%u bytes after the unit ignored", unit.u32Len - size);
  }
  *bytes = MakeReader(unit.pu8Data, size);
  *ctrl = head.u32CtrlOffset;
  if (*ctrl < IDX_UNIT_HEADER || uint64_t{*ctrl} + IDX_SEQ_HEADER > size) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "control offset %u outside the unit of %u bytes", *ctrl,
               size);
    return false;
  }
  return true;
}

// Where the pixels go: the caller's buffer, or the handle's, grown when the
// picture is larger than any before. The old buffer is freed before the new
// one is asked for, so the handle never holds two.
int32_t PixelBuffer(IdxsubDecoder *dec, const IdxsubUnit &unit, uint32_t width, uint32_t height,
                    uint8_t **out) {
  const uint32_t size = width * height;  // at most IDXSUB_PIXELS_MAX
  if (unit.pu8Buffer != nullptr) {
    if (unit.u32BufferSize < size) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "buffer of %u bytes holds no %ux%u picture",
                 unit.u32BufferSize, width, height);
      return SUBDEC_RESULT_BAD_ARGUMENT;
    }
    *out = unit.pu8Buffer;
    return SUBDEC_RESULT_OUTPUT;
  }
  if (dec->u32Capacity < size) {
    free(dec->pu8Pixels);  // its contents are not needed: no copy
    dec->u32Capacity = 0;
    dec->pu8Pixels = static_cast<uint8_t *>(PlayerMallocZ(size));
    if (dec->pu8Pixels == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "no memory for a %ux%u picture", width, height);
      return SUBDEC_RESULT_NO_MEMORY;
    }
    dec->u32Capacity = size;
    MeterPixels(&dec->stMeter, size);  // the host hands the block out zeroed
  }
  *out = dec->pu8Pixels;
  return SUBDEC_RESULT_OUTPUT;
}

// Where a field's own data ends: at the first of the other field's data and
// the control sequences that lies after its start, else at the unit's end.
uint32_t FieldLimit(uint32_t start, uint32_t other, uint32_t ctrl, uint32_t len) {
  uint32_t limit = len;
  if (other > start && other < limit) limit = other;
  if (ctrl > start && ctrl < limit) limit = ctrl;
  return limit;
}

// Both fields into the picture; true when both are sound. A field's data
// ends where the other field's data or the control sequences begin,
// whichever follows its start first (else at the unit's end): codes that
// would run on past it read as code 0, so nothing of what follows is drawn
// as pixels. Damage in one field leaves the other one whole.
bool DecodeFields(IdxsubDecoder *dec, ByteReader *unit, uint32_t ctrl, const IdxUnitTimeline &line,
                  uint32_t width, uint32_t height, uint8_t *pic) {
  const uint32_t len = unit->len;
  uint32_t starts[2] = {line.stOffsets.u32Top, line.stOffsets.u32Bottom};
  bool sound = true;
  if (!line.bHaveOffsets) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "no field offsets: the picture is left empty");
    starts[0] = starts[1] = len;  // both fields read as ended
    sound = false;
  }
  const IdxSpan unitSpan = IdxUnitSpan(*unit);
  for (uint32_t field = 0; field < 2; ++field) {
    if (starts[field] >= len && line.bHaveOffsets) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "field %u offset %u outside the unit", field,
                 starts[field]);
      sound = false;
    }
    IdxFieldJob job;
    job.u32Start = starts[field];
    job.u32Field = field;
    job.u32Width = width;
    job.u32Lines = field == 0 ? (height + 1) / 2 : height / 2;
    job.pu8Pic = pic;
    job.uSize = size_t{width} * height;
    job.pszStep = kStep;
    const uint32_t limit = FieldLimit(starts[field], starts[1 - field], ctrl, len);
    const IdxSpan span = {unitSpan.pu8Data, unitSpan.pu8Data != nullptr ? limit : 0};
    const IdxFieldResult res = IdxDecodeField(span, job);
    // The loop reads no further than the unit's end from the field's start.
    MeterBytes(&dec->stMeter, starts[field] < len ? len - starts[field] : 0);
    MeterPixels(&dec->stMeter, uint64_t{res.u32Lines} * width + res.u32Column);
    if (res.eStop == IdxFieldStop::kDone) {
      if (res.bRanOut && starts[field] < len) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep,
                   "field %u: its data ends at byte %u before its last line", field, limit);
        sound = false;
      }
      continue;
    }
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "field %u: %s in line %u", field,
               res.eStop == IdxFieldStop::kBadCode ? "malformed code" : "run past the picture",
               res.u32Lines);
    MeterPixels(&dec->stMeter, ClearRest(pic, width, field, job.u32Lines, res));
    sound = false;
  }
  return sound;
}

// The display the area's position refers to: the caller's, else the PAL
// display when the area fits in it, else the smallest HD display that holds
// it, else just the area's extent from the origin.
void ChooseCanvas(const IdxsubDecoder &dec, const IdxArea &area, uint16_t *width,
                  uint16_t *height) {
  if (dec.u32CanvasWidth != 0) {
    *width = static_cast<uint16_t>(dec.u32CanvasWidth);
    *height = static_cast<uint16_t>(dec.u32CanvasHeight);
    return;
  }
  static constexpr uint16_t kCanvases[][2] = {{720, 576}, {1280, 720}, {1920, 1080}};
  const uint32_t right = uint32_t{area.u16X2} + 1, bottom = uint32_t{area.u16Y2} + 1;
  for (const auto &canvas : kCanvases) {
    if (right <= canvas[0] && bottom <= canvas[1]) {
      *width = canvas[0];
      *height = canvas[1];
      return;
    }
  }
  const bool wide = right > 1920, tall = bottom > 1080;
  *width = static_cast<uint16_t>(wide ? right : 1920);
  *height = static_cast<uint16_t>(tall ? bottom : 1080);
}

void FillPicture(const IdxsubDecoder &dec, bool damaged, const IdxsubUnit &unit,
                 const IdxUnitTimeline &line, uint32_t width, uint32_t height, uint8_t *pic,
                 IdxsubPicture *pstPicture) {
  const IdxArea &area = line.stArea;
  const uint32_t *palette = unit.pu32Palette != nullptr ? unit.pu32Palette : kDefaultPalette;
  IdxsubPicture &out = *pstPicture;
  out.u64Pts = unit.u64Pts;
  out.s32StartMs = DateToMs(line.u32StartDate);
  out.s32EndMs = line.bStopped ? DateToMs(line.u32StopDate) : -1;
  out.bForced = line.bForced ? 1 : 0;
  out.s32X = area.u16X1;
  out.s32Y = area.u16Y1;
  out.s32Width = static_cast<int32_t>(width);
  out.s32Height = static_cast<int32_t>(height);
  out.pu8Pixels = pic;
  ToRgba(line.stStart, palette, false, out.au8Rgba);
  out.u32ChangeCount = line.u32Changes;
  out.bDamaged = damaged ? 1 : 0;
  ChooseCanvas(dec, area, &out.u16CanvasWidth, &out.u16CanvasHeight);
  for (uint32_t i = 0; i < IDXSUB_CHANGES_MAX; ++i) {
    IdxsubColourChange &change = out.astChange[i];
    if (i >= line.u32Changes) {
      memset(&change, 0, sizeof change);
      continue;
    }
    change.s32AtMs = DateToMs(line.astChange[i].u32Date);
    ToRgba(line.astChange[i].stColours, palette, line.astChange[i].bHidden, change.au8Rgba);
  }
}

}  // namespace

const WorkMeter *IdxsubDecoderMeter(const IdxsubDecoder *pstDecoder) {
  return &pstDecoder->stMeter;
}

}  // namespace idxsub
}  // namespace subdec

SUBDEC_API int32_t IdxsubDecoderCreate(IdxsubDecoder **ppstDecoder) {
  if (ppstDecoder == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, subdec::idxsub::kCreateStep, "ptr is null");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  *ppstDecoder = static_cast<IdxsubDecoder *>(PlayerMallocZ(sizeof(IdxsubDecoder)));
  if (*ppstDecoder == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, subdec::idxsub::kCreateStep, "no memory for a decoder");
    return SUBDEC_RESULT_NO_MEMORY;
  }
  return 0;
}

SUBDEC_API int32_t IdxsubDecoderSetCanvas(IdxsubDecoder *pstDecoder, uint32_t u32Width,
                                          uint32_t u32Height) {
  const bool unknown = u32Width == 0 && u32Height == 0;
  const bool fits = u32Width != 0 && u32Height != 0 && u32Width <= IDXSUB_CANVAS_SIDE_MAX &&
                    u32Height <= IDXSUB_CANVAS_SIDE_MAX;
  if (pstDecoder == nullptr || !(unknown || fits)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "IdxsubDecoderSetCanvas", "refused: handle %s, canvas %ux%u",
               pstDecoder == nullptr ? "NULL" : "given", u32Width, u32Height);
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  pstDecoder->u32CanvasWidth = u32Width;
  pstDecoder->u32CanvasHeight = u32Height;
  return 0;
}

SUBDEC_API int32_t IdxsubDecoderReset(IdxsubDecoder *pstDecoder) {
  if (pstDecoder == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "IdxsubDecoderReset", "ptr is null");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  // After a seek the next pictures may be small: the buffer goes back.
  free(pstDecoder->pu8Pixels);
  pstDecoder->pu8Pixels = nullptr;
  pstDecoder->u32Capacity = 0;
  subdec::MeterStart(&pstDecoder->stMeter);
  return 0;
}

SUBDEC_API void IdxsubDecoderDelete(IdxsubDecoder *pstDecoder) {
  if (pstDecoder != nullptr) {
    free(pstDecoder->pu8Pixels);
    free(pstDecoder);
  }
}

SUBDEC_API int32_t IdxsubDecoderDecode(IdxsubDecoder *pstDecoder, const IdxsubUnit *pstUnit,
                                       IdxsubPicture *pstPicture) {
  using namespace subdec::idxsub;
  if (pstDecoder == nullptr || pstUnit == nullptr || pstPicture == nullptr ||
      (pstUnit->pu8Data == nullptr && pstUnit->u32Len != 0)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "ptr is null");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  subdec::MeterStart(&pstDecoder->stMeter);
  subdec::ByteReader unit = subdec::MakeReader(nullptr, 0);
  uint32_t ctrl = 0;
  if (!CheckUnit(*pstUnit, &unit, &ctrl)) return SUBDEC_RESULT_BAD_DATA;
  subdec::MeterBytes(&pstDecoder->stMeter, IDX_UNIT_HEADER);

  IdxUnitTimeline line;
  IdxWalkUnit(&unit, ctrl, &pstDecoder->stMeter, &line);
  if (!line.bHaveArea) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "no display area");
    return SUBDEC_RESULT_BAD_DATA;
  }
  const IdxArea &area = line.stArea;
  if (area.u16X2 < area.u16X1 || area.u16Y2 < area.u16Y1) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "display area %u-%u x %u-%u is empty", area.u16X1,
               area.u16X2, area.u16Y1, area.u16Y2);
    return SUBDEC_RESULT_BAD_DATA;
  }
  // Both edges belong to the area.
  const uint32_t width = uint32_t{area.u16X2} - area.u16X1 + 1;
  const uint32_t height = uint32_t{area.u16Y2} - area.u16Y1 + 1;
  if (width > IDXSUB_SIDE_MAX || height > IDXSUB_SIDE_MAX ||
      uint64_t{width} * height > IDXSUB_PIXELS_MAX) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "display area %ux%u is too large", width, height);
    return SUBDEC_RESULT_BAD_DATA;
  }
  uint8_t *pic = nullptr;
  const int32_t got = PixelBuffer(pstDecoder, *pstUnit, width, height, &pic);
  if (got != SUBDEC_RESULT_OUTPUT) return got;
  const bool sound = DecodeFields(pstDecoder, &unit, ctrl, line, width, height, pic);
  FillPicture(*pstDecoder, !sound || line.bDamaged, *pstUnit, line, width, height, pic, pstPicture);
  return SUBDEC_RESULT_OUTPUT;
}

// SPDX-License-Identifier: BSD-2-Clause
