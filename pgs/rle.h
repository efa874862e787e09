// The PGS run-length decoder, shared by both PGS entry points. It decodes one
// object's gathered run-length data into the caller's buffer of
// width * height palette indices and reports what went wrong, if anything;
// it logs nothing, so each caller says it in its own words.
#ifndef SUBDEC_PGS_RLE_H
#define SUBDEC_PGS_RLE_H

#include <stdint.h>

namespace subdec {
namespace pgs {

// Status bits of PgsRleResult; 0 means the data held exactly `height` lines,
// every one ending at a multiple of the width.
constexpr uint32_t PGS_RLE_OUT_OF_DATA = 1u << 0;  // ended before `height` line ends, or in a code
constexpr uint32_t PGS_RLE_LINE_OVERFLOW = 1u << 1;    // a line end off a multiple of the width
constexpr uint32_t PGS_RLE_TOO_MANY_PIXELS = 1u << 2;  // a run past width * height was dropped
// Only in PgsRleResult::stop: a line end where its line does not end, after
// fewer or more than `width` pixels of that line (also at a multiple of the
// width, which PGS_RLE_LINE_OVERFLOW does not see).
constexpr uint32_t PGS_RLE_LINE_MISPLACED = 1u << 3;

struct PgsRleResult {
  uint32_t pixels;    // bytes written, all of them at the start of the buffer
  uint32_t lines;     // end-of-line codes taken
  uint32_t consumed;  // bytes of data read
  uint32_t status;    // PGS_RLE_* bits
  // Where the pixels stop being trustworthy: the write position at the first
  // misplaced line end (capped at where that line should end) or dropped
  // run, else `pixels`. buffer[0 .. intact) are where they belong.
  uint32_t intact;
  uint32_t stop;  // the PGS_RLE_* bit of that first fault; 0 when there was none
};

// Called at every line end that is off a multiple of the width, before the
// line is counted: @p written is the write position, @p line the line index.
using PgsRleLineHook = void (*)(void *ctx, uint32_t written, uint32_t line, uint32_t width);

// Decodes until `height` end-of-line codes or the data's end. Pixels go one
// after another from buffer[0]: a line end does not move the write position,
// so a short or long line shifts what follows (a caller that wants lines
// kept apart checks PGS_RLE_LINE_OVERFLOW). A run that would end past
// width * height is dropped whole and later, shorter runs still go in; a
// code cut off by the data's end is not used.
//
// Only buffer[0 .. pixels) holds decoded pixels. Bytes from `pixels` up to
// width * height may have been written with scratch values (runs are stored
// in whole words where the buffer has room); a caller that shows them clears
// them first. Nothing at or after width * height is touched. width * height
// must fit in 32 bits. @p hook may be null. With a null @p buffer nothing
// is written and the result (and the hook's calls) are what decoding into a
// buffer would give: a caller can learn an object's outcome now and write
// its pixels later, only if they are still wanted.
PgsRleResult PgsRleDecode(const uint8_t *data, uint32_t len, uint8_t *buffer, uint32_t width,
                          uint32_t height, PgsRleLineHook hook, void *ctx);

// What a caller that keeps its buffer knows of the zero bytes in it, so that
// a long transparent run over bytes already 0 costs no stores (a full-frame
// picture that is mostly transparent then costs its codes, not its bytes).
struct PgsRleZeros {
  // In: every byte of the buffer outside [dirty_from, dirty_to) holds 0.
  uint32_t dirty_from, dirty_to;
  // Out: after the decode, bytes [0, zero_head) hold 0, and so do
  // [zero_tail, pixels) (zero_tail is `pixels` when the decode did not end
  // in transparent runs). Only runs longer than 256 pixels are counted.
  uint32_t zero_head, zero_tail;
};

// PgsRleDecode into a buffer whose zero bytes @p zeros describes (no hook):
// the same result and the same pixels, fewer stores.
PgsRleResult PgsRleDecodeOver(const uint8_t *data, uint32_t len, uint8_t *buffer, uint32_t width,
                              uint32_t height, PgsRleZeros *zeros);

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
