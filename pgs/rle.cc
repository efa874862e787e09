// The one PGS run-length loop. Most bytes of real objects are literal pixels
// (any byte but 0x00 is one pixel of that colour), so spans of them are
// copied as they stand, eight at a time where the data and the buffer allow;
// runs are stored in whole words when the buffer has room, since a film run
// is a few pixels and a call per run would cost more than the run itself.
// What bounds the loop is the chain from one code's start to the next, so
// the fast part keeps it short: a code's flags byte is read on its own and
// the next code's start is one shift and add from it; the rare long codes
// take a branch of their own. A lone literal pixel and the code after it
// are one step and go out in the same stores. Bounds are checked once per
// step.
#include "pgs/rle.h"

#include <string.h>

#include "host/zero_bytes.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Sixteen bytes the compiler stores at once where the target can (and as
// smaller stores where it cannot).
typedef uint8_t Block16 __attribute__((vector_size(16)));

inline Block16 Fill16(uint8_t colour) {
  Block16 v = {};
  v += colour;
  return v;
}

// Longer runs go to memset, whose wider stores win once its call is paid.
constexpr uint32_t kLoopMost = 256;

// The fast part stores every step in at most this many bytes from the write
// position, without a check, and keeps that much room: a run of up to 48
// pixels (or a lone pixel and up to 47) is then one group of stores, no
// branch on its length, which text runs would mispredict. What a step stores
// past its pixels is scratch, never more than this far.
constexpr uint32_t kFastStore = 48;

// run bytes of colour at out, with room >= run bytes up to the buffer's end.
// Whole 16-byte stores, past the run's end where the room allows (those
// bytes are scratch): a run of up to 32 costs two stores and one branch, a
// longer one a loop of them, and memset only near the buffer's end.
inline void WriteRun(uint8_t *out, uint32_t room, uint8_t colour, uint32_t run) {
  if (room >= 32) {
    const Block16 v = Fill16(colour);
    memcpy(out, &v, 16);
    memcpy(out + 16, &v, 16);
    if (run <= 32) return;
    if (run <= kLoopMost && run + 32 <= room) {
      uint8_t *to = out + 32;
      const uint8_t *const stop = out + run;
      do {
        memcpy(to, &v, 16);
        memcpy(to + 16, &v, 16);
        to += 32;
      } while (to < stop);
      return;
    }
    memset(out + 32, colour, run - 32);
  } else {
    memset(out, colour, run);
  }
}

// Where a decode stands: what both paths of the loop update per code.
struct Walk {
  uint8_t *buffer;
  uint32_t picSize;
  uint32_t width;
  uint32_t p;
  uint32_t lines;
  uint32_t status;
  uint32_t intact;  // kNoFault until the first fault
  uint32_t stop;
  PgsRleLineHook hook;
  void *ctx;
  // Bytes outside [dirtyFrom, dirtyTo) hold 0 already (PgsRleZeros).
  uint32_t dirtyFrom, dirtyTo;
  uint32_t zeroHead;           // [0, zeroHead) written by long transparent runs alone
  uint32_t zeroFrom, zeroEnd;  // the last stretch of them
};

constexpr uint32_t kNoFault = 0xFFFFFFFFu;

// Notes the first fault: the pixels before @p at are where they belong.
inline void Fault(Walk *w, uint32_t at, uint32_t kind) {
  if (w->intact != kNoFault) return;
  w->intact = at;
  w->stop = kind;
}

// A transparent run of more than kLoopMost pixels at the write position:
// only the bytes that may not hold 0 are stored. Those are the first
// kFastStore (the write before may have left scratch there, never further)
// and the part inside the dirty range.
inline void ClearRun(Walk *w, uint32_t run) {
  const uint32_t lo = w->p, hi = w->p + run;
  memset(w->buffer + lo, 0, kFastStore);
  const uint32_t from = lo + kFastStore > w->dirtyFrom ? lo + kFastStore : w->dirtyFrom;
  const uint32_t to = hi < w->dirtyTo ? hi : w->dirtyTo;
  if (from < to) memset(w->buffer + from, 0, to - from);
  if (lo == w->zeroHead) w->zeroHead = hi;
  if (lo != w->zeroEnd) w->zeroFrom = lo;
  w->zeroEnd = hi;
}

// One run code: run 0 ends a line (one that does not end on the width is
// reported), any other run is stored, or dropped whole when it would end
// past the buffer.
template <bool kWrite>
inline __attribute__((always_inline)) void ApplyCode(uint32_t run, uint8_t colour, Walk *w) {
  if (run == 0) {
    // lines < height here, so the line's end is within width * height.
    const uint32_t lineEnd = (w->lines + 1) * w->width;
    if (w->p != lineEnd) Fault(w, w->p < lineEnd ? w->p : lineEnd, PGS_RLE_LINE_MISPLACED);
    if (w->width != 0 && w->p % w->width != 0) {
      w->status |= PGS_RLE_LINE_OVERFLOW;
      if (w->hook != nullptr) w->hook(w->ctx, w->p, w->lines, w->width);
    }
    ++w->lines;
    return;
  }
  if (run <= w->picSize - w->p) {
    if (kWrite) {
      if (colour == 0 && run > kLoopMost) {
        ClearRun(w, run);
      } else {
        WriteRun(w->buffer + w->p, w->picSize - w->p, colour, run);
      }
    }
    w->p += run;
  } else {
    w->status |= PGS_RLE_TOO_MANY_PIXELS;
    Fault(w, w->p, PGS_RLE_TOO_MANY_PIXELS);
  }
}

// The code kOff bytes after *atp (after kOff literal pixels): its run and
// colour, and *atp moved past it. The flags byte is read by itself, not
// picked from a wider word, so the next start is a load, a shift and an add
// away; short codes (00 0x, 00 8x cc), nearly all of them, are the likely
// branch.
template <int kOff>
inline __attribute__((always_inline)) void TakeCode(const uint8_t **atp, uint32_t *run,
                                                    uint8_t *colour) {
  const uint8_t *const at = *atp;
  const uint32_t flags = at[kOff + 1];
  const uint32_t coloured = flags >> 7;
  if (__builtin_expect((flags & 0x40u) == 0, 1)) {
    *run = flags & 0x3Fu;
    *colour = static_cast<uint8_t>(at[kOff + 2] & (0u - coloured));
    *atp = at + kOff + 2 + coloured;
  } else {
    *run = ((flags & 0x3Fu) << 8) | at[kOff + 2];
    *colour = static_cast<uint8_t>(at[kOff + 3] & (0u - coloured));
    *atp = at + kOff + 3 + coloured;
  }
}

// kWrite false walks the codes alone: the same result, hook calls included,
// with nothing written.
template <bool kWrite>
PgsRleResult Decode(const uint8_t *data, uint32_t len, uint8_t *buffer, uint32_t width,
                    uint32_t height, PgsRleLineHook hook, void *ctx, PgsRleZeros *known) {
  const uint32_t picSize = width * height;
  const uint8_t *at = data;
  const uint8_t *const end = data + len;
  // Without what the caller knows, every byte may be anything.
  const uint32_t dirtyFrom = known != nullptr ? known->dirty_from : 0;
  const uint32_t dirtyTo = known != nullptr ? known->dirty_to : 0xFFFFFFFFu;
  Walk st{buffer, picSize, width,     0,       0, 0, kNoFault,   0,
          hook,   ctx,     dirtyFrom, dirtyTo, 0, 0, 0xFFFFFFFFu};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // While eight bytes of data and kFastStore of buffer are left, no bound is
  // checked per code: the next eight bytes are there to read and kFastStore
  // to write. The line count is checked only where a line ends.
  if (height != 0 && len >= 8 && picSize >= kFastStore) {
    const uint8_t *const lastWord = end - 8;
    const size_t lastP = picSize - kFastStore;
    size_t p = 0;  // st.p while in here, kept wide for the addressing
    while (at <= lastWord && p <= lastP) {
      uint64_t w;
      memcpy(&w, at, 8);
      uint32_t run;
      uint8_t colour;
      if ((w & 0xFFu) != 0) {
        if ((w & 0xFF00u) != 0) {
          // Literal pixels copied as they stand, up to the first 0x00.
          if (kWrite) memcpy(buffer + p, &w, 8);
          const uint32_t n = NonZeroLead(w);
          at += n;
          p += n;
          continue;
        }
        // A lone literal pixel, the commonest span, and the code after it:
        // the pixel goes out in the run's first word.
        TakeCode<1>(&at, &run, &colour);
        if (__builtin_expect(run - 1 < kFastStore - 1, 1)) {
          if (kWrite) {
            const uint64_t v = colour * kOnes;
            const uint64_t first = (v << 8) | (w & 0xFFu);
            const Block16 v16 = Fill16(colour);
            memcpy(buffer + p, &first, 8);
            memcpy(buffer + p + 8, &v, 8);
            memcpy(buffer + p + 16, &v16, 16);
            memcpy(buffer + p + 32, &v16, 16);
          }
          p += 1 + run;
          continue;
        }
        if (kWrite) buffer[p] = static_cast<uint8_t>(w);
        ++p;
      } else {
        TakeCode<0>(&at, &run, &colour);
        if (__builtin_expect(run - 1 < kFastStore, 1)) {
          if (kWrite) {
            const Block16 v16 = Fill16(colour);
            memcpy(buffer + p, &v16, 16);
            memcpy(buffer + p + 16, &v16, 16);
            memcpy(buffer + p + 32, &v16, 16);
          }
          p += run;
          continue;
        }
      }
      // A run of up to 256 pixels with 32 bytes of room past it: one group of
      // stores and a short loop, no call and no check beyond this one. The
      // full screen's bands are such runs, about four in ten of its codes.
      // Marked unlikely so that line ends and longer runs keep their layout.
      if (__builtin_expect(run - 1 < kLoopMost && run + 32 <= picSize - p, 0)) {
        if (kWrite) {
          const Block16 v16 = Fill16(colour);
          uint8_t *to = buffer + p;
          const uint8_t *const stop = to + run;
          memcpy(to, &v16, 16);
          memcpy(to + 16, &v16, 16);
          memcpy(to + 32, &v16, 16);
          to += 48;
          while (to < stop) {
            memcpy(to, &v16, 16);
            memcpy(to + 16, &v16, 16);
            to += 32;
          }
        }
        p += run;
        continue;
      }
      // A line end or a longer run: checked.
      st.p = static_cast<uint32_t>(p);
      ApplyCode<kWrite>(run, colour, &st);
      p = st.p;
      if (run == 0 && st.lines == height) break;
    }
    st.p = static_cast<uint32_t>(p);
  }
#endif
  while (st.lines < height && at < end) {
    if (*at != 0) {
      // A span of literal pixels, up to the next 0x00. Lone pixels between
      // runs are the most common span of all: taken first, without the word.
      if (end - at >= 2 && at[1] == 0 && st.p < picSize) {
        if (kWrite) buffer[st.p] = *at;
        ++st.p;
        ++at;
        continue;
      }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      while (end - at >= 8 && picSize - st.p >= 8) {
        uint64_t word;
        memcpy(&word, at, 8);
        if (kWrite) memcpy(buffer + st.p, &word, 8);
        const uint32_t n = NonZeroLead(word);
        at += n;
        st.p += n;
        if (n < 8) break;
      }
#endif
      while (at < end && *at != 0) {
        if (st.p < picSize) {
          if (kWrite) buffer[st.p] = *at;
          ++st.p;
        } else {
          st.status |= PGS_RLE_TOO_MANY_PIXELS;  // a one-pixel run past the end
          Fault(&st, st.p, PGS_RLE_TOO_MANY_PIXELS);
        }
        ++at;
      }
      continue;
    }
    // 00 flags [run low] [colour]: bit 6 of flags = long run, bit 7 = coloured.
    const size_t left = static_cast<size_t>(end - at);
    if (left < 2) break;
    const uint32_t flags = at[1];
    const size_t need = 2 + ((flags >> 6) & 1u) + (flags >> 7);
    if (left < need) break;
    const uint32_t isLong = (flags >> 6) & 1u;
    // Fields picked by masks, not branches: short and long, coloured and
    // transparent runs mix at random in busy pictures. at[2 * isLong] is the
    // low run byte of a long code and a byte in the code otherwise.
    const uint32_t run = ((flags & 0x3F) << (8 * isLong)) | (at[2 * isLong] & (0u - isLong));
    const uint8_t colour = static_cast<uint8_t>(at[need - 1] & (0u - (flags >> 7)));
    at += need;
    ApplyCode<kWrite>(run, colour, &st);
  }
  if (st.lines < height) st.status |= PGS_RLE_OUT_OF_DATA;
  const uint32_t intact = st.intact < st.p ? st.intact : st.p;
  if (known != nullptr) {
    known->zero_head = st.zeroHead;
    known->zero_tail = st.zeroEnd == st.p ? st.zeroFrom : st.p;
  }
  return PgsRleResult{st.p, st.lines, static_cast<uint32_t>(at - data), st.status, intact, st.stop};
}

}  // namespace

PgsRleResult PgsRleDecode(const uint8_t *data, uint32_t len, uint8_t *buffer, uint32_t width,
                          uint32_t height, PgsRleLineHook hook, void *ctx) {
  return buffer != nullptr ? Decode<true>(data, len, buffer, width, height, hook, ctx, nullptr)
                           : Decode<false>(data, len, nullptr, width, height, hook, ctx, nullptr);
}

PgsRleResult PgsRleDecodeOver(const uint8_t *data, uint32_t len, uint8_t *buffer, uint32_t width,
                              uint32_t height, PgsRleZeros *zeros) {
  return Decode<true>(data, len, buffer, width, height, nullptr, nullptr, zeros);
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
