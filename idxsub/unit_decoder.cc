// The disc-picture decoder handle: unit checks, the walk, both fields through
// the shared run-length core, and the colours with their real alpha.
#include <stdlib.h>
#include <string.h>

#include "host/log.h"
#include "idxsub/field_decode.h"
#include "idxsub/unit_walk.h"
#include "subdec/idxsub_decoder.h"

struct IdxsubDecoder {
  uint8_t *pu8Pixels;    // lent to the caller until the next call
  uint32_t u32Capacity;  // bytes at pu8Pixels
};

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

// The lines of a field after the point where its data stopped get code 0.
void ClearRest(uint8_t *pic, uint32_t width, uint32_t field, uint32_t lines,
               const IdxFieldResult &res) {
  for (uint32_t line = res.u32Lines; line < lines; ++line) {
    const uint32_t from = line == res.u32Lines ? res.u32Column : 0;
    memset(pic + (size_t{2} * line + field) * width + from, 0, width - from);
  }
}

// The unit bytes that count: its own size, when that is no more than given.
bool CheckUnit(const IdxsubUnit &unit, IdxBytes *bytes, uint32_t *ctrl) {
  if (unit.u32Len < 4) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "unit of %u bytes is too short", unit.u32Len);
    return false;
  }
  const uint32_t size = (uint32_t{unit.pu8Data[0]} << 8) | unit.pu8Data[1];
  if (size > unit.u32Len || size < 4) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "unit size %u does not fit the %u bytes given", size,
               unit.u32Len);
    return false;
  }
  if (size < unit.u32Len) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%u bytes after the unit ignored", unit.u32Len - size);
  }
  *bytes = {unit.pu8Data, size};
  *ctrl = IdxBe16At(*bytes, 2);
  if (*ctrl < 4 || uint64_t{*ctrl} + IDX_SEQ_HEADER > size) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "control offset %u outside the unit of %u bytes", *ctrl,
               size);
    return false;
  }
  return true;
}

// Where the pixels go: the caller's buffer, or the handle's, grown when the
// picture is larger than any before. Null after a log line when neither fits.
uint8_t *PixelBuffer(IdxsubDecoder *dec, const IdxsubUnit &unit, uint32_t width, uint32_t height) {
  const uint32_t size = width * height;  // at most 4096 * 4096
  if (unit.pu8Buffer != nullptr) {
    if (unit.u32BufferSize >= size) return unit.pu8Buffer;
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "buffer of %u bytes holds no %ux%u picture",
               unit.u32BufferSize, width, height);
    return nullptr;
  }
  if (dec->u32Capacity < size) {
    free(dec->pu8Pixels);  // its contents are not needed: no copy
    dec->u32Capacity = 0;
    dec->pu8Pixels = static_cast<uint8_t *>(PlayerMallocZ(size));
    if (dec->pu8Pixels == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "no memory for a %ux%u picture", width, height);
      return nullptr;
    }
    dec->u32Capacity = size;
  }
  return dec->pu8Pixels;
}

}  // namespace
}  // namespace idxsub
}  // namespace subdec

SUBDEC_API int32_t IdxsubDecoderCreate(IdxsubDecoder **ppstDecoder) {
  if (ppstDecoder == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, subdec::idxsub::kCreateStep, "ptr is null");
    return -1;
  }
  *ppstDecoder = static_cast<IdxsubDecoder *>(PlayerMallocZ(sizeof(IdxsubDecoder)));
  if (*ppstDecoder == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, subdec::idxsub::kCreateStep, "no memory for a decoder");
    return -1;
  }
  return 0;
}

SUBDEC_API int32_t IdxsubDecoderDelete(IdxsubDecoder *pstDecoder) {
  if (pstDecoder != nullptr) {
    free(pstDecoder->pu8Pixels);
    free(pstDecoder);
  }
  return 0;
}

SUBDEC_API int32_t IdxsubDecoderDecode(IdxsubDecoder *pstDecoder, const IdxsubUnit *pstUnit,
                                       IdxsubPicture *pstPicture) {
  using namespace subdec::idxsub;
  if (pstDecoder == nullptr || pstUnit == nullptr || pstPicture == nullptr ||
      pstUnit->pu8Data == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "ptr is null");
    return -1;
  }
  IdxBytes bytes;
  uint32_t ctrl = 0;
  if (!CheckUnit(*pstUnit, &bytes, &ctrl)) return -1;

  IdxUnitTimeline line;
  IdxWalkUnit(bytes, ctrl, &line);
  if (!line.bHaveArea) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "no display area");
    return -1;
  }
  const IdxArea &area = line.stArea;
  if (area.u16X2 < area.u16X1 || area.u16Y2 < area.u16Y1) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "display area %u-%u x %u-%u is empty", area.u16X1,
               area.u16X2, area.u16Y1, area.u16Y2);
    return -1;
  }
  // Both edges belong to the area.
  const uint32_t width = uint32_t{area.u16X2} - area.u16X1 + 1;
  const uint32_t height = uint32_t{area.u16Y2} - area.u16Y1 + 1;
  if (width > IDXSUB_SIDE_MAX || height > IDXSUB_SIDE_MAX) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "display area %ux%u is too large", width, height);
    return -1;
  }
  uint8_t *pic = PixelBuffer(pstDecoder, *pstUnit, width, height);
  if (pic == nullptr) return -1;

  uint32_t starts[2] = {line.stOffsets.u32Top, line.stOffsets.u32Bottom};
  if (!line.bHaveOffsets) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "no field offsets: the picture is left empty");
    starts[0] = starts[1] = bytes.u32Len;  // both fields read as ended
  }
  for (uint32_t field = 0; field < 2; ++field) {
    if (starts[field] >= bytes.u32Len && line.bHaveOffsets) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "field %u offset %u outside the unit", field,
                 starts[field]);
    }
    IdxFieldJob job;
    job.u32Start = starts[field];
    job.u32Field = field;
    job.u32Width = width;
    job.u32Lines = field == 0 ? (height + 1) / 2 : height / 2;
    job.pu8Pic = pic;
    job.uSize = size_t{width} * height;
    job.pszStep = kStep;
    const IdxFieldResult res = IdxDecodeField(bytes, job);
    if (res.eStop == IdxFieldStop::kDone) continue;
    // Damage in one field leaves the other one whole.
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "field %u: %s in line %u", field,
               res.eStop == IdxFieldStop::kBadCode ? "malformed code" : "run past the picture",
               res.u32Lines);
    ClearRest(pic, width, field, job.u32Lines, res);
  }

  const uint32_t *palette =
      pstUnit->pu32Palette != nullptr ? pstUnit->pu32Palette : kDefaultPalette;
  IdxsubPicture &out = *pstPicture;
  out.u64Pts = pstUnit->u64Pts;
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
  for (uint32_t i = 0; i < IDXSUB_CHANGES_MAX; ++i) {
    IdxsubColourChange &change = out.astChange[i];
    if (i >= line.u32Changes) {
      memset(&change, 0, sizeof change);
      continue;
    }
    change.s32AtMs = DateToMs(line.astChange[i].u32Date);
    ToRgba(line.astChange[i].stColours, palette, line.astChange[i].bHidden, change.au8Rgba);
  }
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
