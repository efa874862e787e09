// SPDX-License-Identifier: BSD-2-Clause
// The epoch decoder's records as the player's 32-bit build sees them, and on
// 64-bit targets: field offsets and sizes, no padding inside.
#include <gtest/gtest.h>
#include <stddef.h>

#include "subdec/pgs_epoch.h"

namespace {

constexpr size_t P = sizeof(void *);

static_assert(offsetof(PgsEpochPicture, pixels) == 0, "pixels");
static_assert(offsetof(PgsEpochPicture, x) == P, "x");
static_assert(offsetof(PgsEpochPicture, new_pixels) == P + 9 * 4, "new_pixels");
static_assert(sizeof(PgsEpochPicture) == P + 10 * 4, "PgsEpochPicture without padding");

static_assert(offsetof(PgsDisplaySet, pts) == 0, "pts");
static_assert(offsetof(PgsDisplaySet, palette) == 8, "palette");
static_assert(offsetof(PgsDisplaySet, video_width) == 8 + P, "video_width");
static_assert(offsetof(PgsDisplaySet, matrix) == 8 + P + 7 * 4, "matrix");
static_assert(offsetof(PgsDisplaySet, range) == 8 + P + 7 * 4 + 2, "range");
static_assert(offsetof(PgsDisplaySet, pictures) == 8 + P + 8 * 4, "pictures");
static_assert(offsetof(PgsDisplaySet, damaged) == 8 + P + 8 * 4 + 2 * (P + 10 * 4), "damaged");

TEST(PgsEpochAbi, RecordSizes) {
  // 32-bit ARM: 44-byte pictures, a 144-byte display set (8-byte aligned).
  if (P == 4) {
    EXPECT_EQ(sizeof(PgsEpochPicture), 44u);
    EXPECT_EQ(sizeof(PgsDisplaySet), 144u);
  } else {
    EXPECT_EQ(sizeof(PgsEpochPicture), 48u);
    EXPECT_EQ(sizeof(PgsDisplaySet), 160u);
  }
  EXPECT_EQ(PGS_EPOCH_PIXELS_MAX, 16u * 1024 * 1024);
  EXPECT_EQ(PGS_EPOCH_CODED_MAX, 16u * 1024 * 1024);
}

}  // namespace
