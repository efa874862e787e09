// The end of a display set: every composition object becomes a picture that
// points into its object's pixels (cropping is an offset and a stride), so a
// display set costs no copy of pixels.
#include "host/log.h"
#include "pgs/core_format.h"
#include "pgs/epoch.h"

namespace subdec {
namespace pgs {
namespace {

// Shown when a composition names a palette the epoch lacks: nothing visible.
constexpr uint32_t kTransparent[kEpochColours] = {};

bool FindWindow(const PgsEpochDecoder *h, uint32_t id) {
  for (const EpochWindow &w : h->windows) {
    if (w.used && w.id == id) return true;
  }
  return false;
}

// Fills @p pic from composition @p c; false (logged) when nothing of it can
// be shown. @p damaged: its object is shown as far as its data went.
bool MakePicture(PgsEpochDecoder *h, const PgsCompositionFields &c, PgsEpochPicture *pic,
                 bool *damaged) {
  const EpochPresentation &set = h->set;
  EpochObject *o = PgsEpochFindObject(h, c.object_id);
  if (o == nullptr || !o->complete) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochFinishDisplaySet",
                  "display set %u shows object %u, which the epoch does not hold\n", set.number,
                  c.object_id);
    return false;
  }
  // Written here, once, however many pictures show it.
  if (!PgsEpochDecodePixels(h, o)) return false;
  if (!FindWindow(h, c.window_id)) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochFinishDisplaySet",
                  "display set %u shows object %u in window %u, which is not defined\n", set.number,
                  c.object_id, c.window_id);
  }
  uint32_t left = 0, top = 0, w = o->width, rows = o->height;
  if ((c.flags & kCroppedFlag) != 0) {
    // The crop rectangle as far as it lies inside the object.
    left = c.crop_x < o->width ? c.crop_x : o->width;
    top = c.crop_y < o->height ? c.crop_y : o->height;
    w = c.crop_width < o->width - left ? c.crop_width : o->width - left;
    rows = c.crop_height < o->height - top ? c.crop_height : o->height - top;
    if (w != c.crop_width || rows != c.crop_height) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochFinishDisplaySet",
                    "crop %u x %u at %u,%u reaches outside object %u (%u x %u): cut to %u x %u\n",
                    c.crop_width, c.crop_height, c.crop_x, c.crop_y, c.object_id, o->width,
                    o->height, w, rows);
    }
  }
  if (c.x >= set.video_width || c.y >= set.video_height || w == 0 || rows == 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochFinishDisplaySet",
                  "object %u (%u x %u at %u,%u) shows nothing on the %u x %u video\n", c.object_id,
                  w, rows, c.x, c.y, set.video_width, set.video_height);
    return false;
  }
  if (w > set.video_width - c.x || rows > set.video_height - c.y) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochFinishDisplaySet",
                  "object %u (%u x %u at %u,%u) cut to the %u x %u video\n", c.object_id, w, rows,
                  c.x, c.y, set.video_width, set.video_height);
    if (w > set.video_width - c.x) w = set.video_width - c.x;
    if (rows > set.video_height - c.y) rows = set.video_height - c.y;
  }
  pic->x = c.x;
  pic->y = c.y;
  pic->width = w;
  pic->height = rows;
  pic->stride = o->width;
  pic->pixels = o->pixels + static_cast<size_t>(top) * o->width + left;
  pic->object_id = c.object_id;
  pic->window_id = c.window_id;
  pic->forced = (c.flags & kForcedFlag) != 0 ? 1 : 0;
  pic->cropped = (c.flags & kCroppedFlag) != 0 ? 1 : 0;
  pic->new_pixels = o->data_serial > h->shown_serial ? 1 : 0;
  o->lent_call = h->call_serial;
  *damaged = o->damaged;
  return true;
}

}  // namespace

bool PgsEpochFinishDisplaySet(PgsEpochDecoder *h, PgsDisplaySet *out) {
  EpochPresentation &set = h->set;
  if (!set.open) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochFinishDisplaySet",
                  "end segment without a presentation segment: ignored\n");
    return false;
  }
  set.open = false;
  PgsEpochCutGather(h, "its display set ended");
  // Not delivered: nothing is written, and what the caller last saw stays
  // what new_pixels compares with.
  if (out == nullptr) return true;
  out->pts = set.pts;
  out->video_width = set.video_width;
  out->video_height = set.video_height;
  out->composition_number = set.number;
  out->composition_state = set.state;
  out->palette_update = set.palette_update;
  out->palette_id = set.palette_id;
  const PgsFrameRate rate = PgsEpochFrameRate(set.frame_rate);
  out->frame_rate_num = rate.num;
  out->frame_rate_den = rate.den;
  const bool havePalette =
      set.palette_id < PGS_EPOCH_PALETTES && h->palettes[set.palette_id].defined;
  // What the palette was made with; without one, what one would be made with.
  out->matrix =
      havePalette
          ? h->palettes[set.palette_id].matrix
          : static_cast<uint16_t>(PgsEpochResolveMatrix(h->matrix_choice, set.video_height));
  out->range =
      havePalette ? h->palettes[set.palette_id].range : static_cast<uint16_t>(h->range_choice);
  // A copy, since a palette segment later in the same payload may change the
  // epoch's palette before the caller has read this one.
  if (havePalette) {
    for (uint32_t i = 0; i < kEpochColours; ++i) {
      h->lent_palette[i] = h->palettes[set.palette_id].colours[i];
    }
    MeterPixels(&h->meter, kEpochColours);
  }
  out->palette = havePalette ? h->lent_palette : kTransparent;
  if (!havePalette && set.count != 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochFinishDisplaySet",
                  "display set %u uses palette %u, which is not defined: shown transparent\n",
                  set.number, set.palette_id);
  }
  out->picture_count = 0;
  out->damaged = 0;
  for (uint32_t i = 0; i < set.count; ++i) {
    bool damaged = false;
    if (!MakePicture(h, set.objects[i], &out->pictures[out->picture_count], &damaged)) continue;
    if (damaged) out->damaged |= 1u << out->picture_count;
    ++out->picture_count;
  }
  for (uint32_t i = out->picture_count; i < PGS_EPOCH_PICTURES_MAX; ++i) {
    out->pictures[i] = PgsEpochPicture{};
  }
  h->shown_serial = h->data_serial;
  return true;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
