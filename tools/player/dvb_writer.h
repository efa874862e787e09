// SPDX-License-Identifier: BSD-2-Clause
// A DVB subtitle (EN 300 743) encoder for benchmark and test inputs: display
// definition, page, region, CLUT and object segments with 2-, 4- and 8-bit
// pixel code strings.
#ifndef SUBDEC_PLAYER_DVB_WRITER_H
#define SUBDEC_PLAYER_DVB_WRITER_H

#include <cstdint>
#include <vector>

#include "player/bytes.h"
#include "player/pictures.h"

namespace player {

struct DvbRegionLayout {
  int x = 0, y = 0;  // position on the display
  int depth = 4;     // 2, 4 or 8 bits per pixel
  int clutId = 0;    // 0: no CLUT segment, default tables
  IndexImage img;    // the region's single object, at (0, 0), indices < 2^depth
};

struct DvbPageLayout {
  int displayWidth = 720;  // 0: no display definition segment
  int displayHeight = 576;
  int pageState = 2;  // mode change: a fresh page
  int timeout = 5;
  std::vector<DvbRegionLayout> regions;
};

// Pixel data sub-block of one field (every other line from firstLine).
Bytes DvbPixelBlock(const IndexImage &img, int depth, int firstLine);

// The PES data field from the first sync byte to the 0xFF end marker
// (without the data identifier and stream id), as a player passes it.
Bytes DvbPage(const DvbPageLayout &layout);

// A page without regions (what encoders send to clear the screen).
Bytes DvbClearPage(const DvbPageLayout &layout);

}  // namespace player

#endif
