// Pixel-data sub-blocks: 2-, 4- and 8-bit code strings and the map tables, decoded
// straight into a region's pixel memory. The reader stops at the sub-block's end (a code
// cut off there is dropped) and every write is checked against the region's own memory:
// runs stop at the right edge, lines below the region's last line are dropped.
#include <stddef.h>
#include <string.h>

#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"
#include "host/zero_bytes.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kStep2 = "Pixel2BlockDecode";
constexpr const char *kStep4 = "Pixel4BlockDecode";
constexpr const char *kStep8 = "Pixel8BlockDecode";

// The sub-block cursor with the 2-bit and nibble readers' state.
struct SubtPixelReader {
  const uint8_t *pu8Data;
  uint32_t u32Len;
  uint32_t u32Count;  // bytes consumed
  uint8_t u8Byte;     // byte being read in 2- or 4-bit units
  uint8_t u8Left;     // units of it not yet returned
  bool bCut;          // a read was refused at the end
};

struct SubtPixelWalk {
  SubtPixelCtx *ctx;
  SubtPixelReader rd;
  uint32_t u32Line;     // line counter: region lines from u16StartLine
  uint64_t u64Write;    // write offset in the region's pixel memory
  uint32_t u32Skip;     // pixels still to drop on this object line
  uint64_t u64LineEnd;  // end of the current line: width * (line + 1)
  uint64_t u64Memory;   // the region's pixel memory: width * height
  bool bVisible;        // the current line lies inside the region
  bool bFast;           // visible, nothing to skip, every value written: PutRun's short path
  uint32_t u32Staged;   // bytes of the current string staged, not yet in the region
  uint64_t u64StageAt;  // where they go: the write offset when staging began
  uint8_t au8Map2To4[4];
  uint8_t au8Map2To8[4];
  uint8_t au8Map4To8[16];
  uint8_t au8Stage[4096 + 64];  // short runs go here as whole 8-byte stores
};

uint8_t ReadByte(SubtPixelReader *rd) {
  if (rd->u32Count >= rd->u32Len) {
    rd->bCut = true;
    return 0;
  }
  return rd->pu8Data[rd->u32Count++];
}

uint8_t ReadNextNibble(SubtPixelReader *rd) {
  if (rd->u8Left == 0) {
    rd->u8Byte = ReadByte(rd);
    if (rd->bCut) return 0;
    rd->u8Left = 2;
  }
  --rd->u8Left;
  return static_cast<uint8_t>((rd->u8Byte >> (4 * rd->u8Left)) & 0x0Fu);
}

void DropRest(SubtPixelReader *rd) { rd->u8Left = 0; }

// A code string's reader in locals, so that it stays in registers across the
// fills: the string starts on a byte boundary and its end drops the rest of
// the last byte. One bound check per byte fetched.
struct StringBits {
  const uint8_t *pu8At;
  const uint8_t *pu8End;
  uint32_t u32Byte;
  uint32_t u32Left;  // bits of u32Byte not yet returned
  bool bCut;
};

StringBits BeginString(const SubtPixelReader &rd) {
  return StringBits{rd.pu8Data + rd.u32Count, rd.pu8Data + rd.u32Len, 0, 0, false};
}

void EndString(const StringBits &b, SubtPixelReader *rd) {
  rd->u32Count = static_cast<uint32_t>(b.pu8At - rd->pu8Data);
  rd->u8Left = 0;
  if (b.bCut) rd->bCut = true;
}

inline uint32_t TakeByte(StringBits &b) {
  if (b.pu8At >= b.pu8End) {
    b.bCut = true;
    return 0;
  }
  return *b.pu8At++;
}

// The 2- and 4-bit strings' reader: up to 64 bits ahead in one register,
// refilled once per code (a code is at most 20 bits), eight bytes at a time
// while the sub-block has them. Past the sub-block's end it reads zeros and
// counts the bits taken, so a code cut off there is known by the count.
struct CodeBits {
  const uint8_t *pu8Data;
  uint32_t u32Len;
  uint32_t u32Next;  // next byte to load; may pass u32Len by the zeros read
  uint64_t u64Buf;   // bits not yet taken, most significant first
  uint32_t u32Bits;  // how many
  uint32_t u32Start;
  uint64_t u64Used;  // bits taken since the string began
};

CodeBits BeginCodes(const SubtPixelReader &rd) {
  return CodeBits{rd.pu8Data, rd.u32Len, rd.u32Count, 0, 0, rd.u32Count, 0};
}

inline uint64_t LoadBe64(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void Refill(CodeBits &b) {
  if (b.u32Bits >= 24) return;
  if (b.u32Next < b.u32Len && b.u32Len - b.u32Next >= 8) {
    b.u64Buf |= LoadBe64(b.pu8Data + b.u32Next) >> b.u32Bits;
    const uint32_t bytes = (63 - b.u32Bits) >> 3;
    b.u32Next += bytes;
    b.u32Bits += bytes * 8;
    return;
  }
  while (b.u32Bits <= 56) {
    const uint64_t byte = b.u32Next < b.u32Len ? b.pu8Data[b.u32Next] : 0;
    ++b.u32Next;
    b.u64Buf |= byte << (56 - b.u32Bits);
    b.u32Bits += 8;
  }
}

template <uint32_t kBits>
inline uint32_t Take(CodeBits &b) {
  const uint32_t v = static_cast<uint32_t>(b.u64Buf >> (64 - kBits));
  b.u64Buf <<= kBits;
  b.u32Bits -= kBits;
  b.u64Used += kBits;
  return v;
}

// True when the last code reached past the sub-block's end.
inline bool Cut(const CodeBits &b) {
  return b.u64Used > static_cast<uint64_t>(b.u32Len - b.u32Start) * 8u;
}

// The string's bytes are consumed whole; a cut string consumes the rest.
void EndCodes(const CodeBits &b, SubtPixelReader *rd) {
  const uint64_t bytes = (b.u64Used + 7) / 8;
  const uint64_t room = rd->u32Len - b.u32Start;
  rd->u32Count = b.u32Start + static_cast<uint32_t>(bytes < room ? bytes : room);
  rd->u8Left = 0;
  if (Cut(b)) rd->bCut = true;
}

// The line the walk is on: its end and whether it lies in the region.
void SetLine(SubtPixelWalk *w) {
  const SubtPixelCtx &ctx = *w->ctx;
  const uint32_t line = ctx.u16StartLine + w->u32Line;
  w->bVisible = line < ctx.u16RegionHeight;
  w->u64LineEnd = static_cast<uint64_t>(ctx.u16RegionWidth) * (line + 1u);
  w->bFast = w->bVisible && w->u32Skip == 0 && (ctx.u8Mode & SUBT_PIXEL_NON_MODIFYING) == 0;
}

void SyncWritePointer(SubtPixelWalk *w) {
  // Kept as an address for the record; formed by integer arithmetic because
  // it may lie past the region while writes are being dropped.
  w->ctx->pu8Write = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(w->ctx->pu8RegionBuf) +
                                                 static_cast<uintptr_t>(w->u64Write));
}

// Runs are written here rather than through memset_s: the walk already knows
// the room left in the region's memory, and a fill that would not fit is
// refused with the same log line a failing memset_s gives. Most runs are one
// to four pixels, so short ones are stored byte by byte.
inline void FillRun(SubtPixelWalk *w, uint8_t value, uint32_t run, const char *step, int line) {
  const uint64_t room = w->u64Memory - w->u64Write;
  if (run > room) {
    ReportFailed(step, line, "memset_s");
    return;
  }
  uint8_t *p = w->ctx->pu8RegionBuf + static_cast<size_t>(w->u64Write);
  if (run <= 4) {
    p[0] = value;
    if (run > 1) p[1] = value;
    if (run > 2) p[2] = value;
    if (run > 3) p[3] = value;
  } else {
    memset(p, value, run);
  }
}

// A run that reaches past the line's right edge: cut at the edge.
bool PutClippedRun(SubtPixelWalk *w, uint8_t value, uint32_t run, const char *step, bool twoBit) {
  SubtPixelCtx *ctx = w->ctx;
  const uint32_t width = ctx->u16RegionWidth;
  const uint64_t end = w->u64LineEnd;
  if ((ctx->u8Mode & SUBT_PIXEL_KEEP_PAGE) != 0) {
    // Page handle: what fits is written, and the object's field ends there.
    const uint32_t fits = w->u64Write >= end ? 0u : static_cast<uint32_t>(end - w->u64Write);
    if (fits != 0 && w->bVisible) FillRun(w, value, fits, step, __LINE__);
    ctx->u32Dropped += run - fits;
    w->u64Write += fits;
    return SubtStopField(ctx, SUBT_STOP_REGION);
  }
  SUBDEC_LOG(SUBDEC_LOG_WARN, step, "\nobject width is over range");
  if (twoBit && w->bVisible && width != 0) {
    const uint64_t at = end - width;
    const uint64_t saved = w->u64Write;
    w->u64Write = at;
    FillRun(w, 0, width, step, __LINE__);
    w->u64Write = saved;
  }
  // Also when the write position lies past the edge: nothing fits there.
  if (w->u64Write >= end) return false;
  run = static_cast<uint32_t>(end - w->u64Write);
  if (w->bVisible) FillRun(w, value, run, step, __LINE__);
  w->u64Write += run;
  return true;
}

// Writes run pixels of value on the current object line. Returns false when
// no room is left on the line: the code string then ends.
constexpr uint32_t kStageMax = 4096;

// Staged runs into the region, in one copy. Runs are staged rather than
// stored in place so a short run is one 8-byte store whatever its length:
// the bytes it writes past its end are overwritten by the next run or never
// copied.
inline void FlushStage(SubtPixelWalk *w) {
  if (w->u32Staged == 0) return;
  memcpy(w->ctx->pu8RegionBuf + static_cast<size_t>(w->u64StageAt), w->au8Stage, w->u32Staged);
  w->u32Staged = 0;
}

inline bool PutRun(SubtPixelWalk *w, uint8_t value, uint32_t run, const char *step, bool twoBit) {
  // Short path: the bounds check is the line's end, which lies inside the
  // region's memory on a visible line.
  if (w->bFast && w->u64Write + run <= w->u64LineEnd && w->u32Staged + run <= kStageMax) {
    if (w->u32Staged == 0) w->u64StageAt = w->u64Write;
    uint8_t *p = w->au8Stage + w->u32Staged;
    if (run <= 64) {
      // Whole 8-byte stores, the last one reaching past the run (the stage
      // has room for that); a string call costs more for these lengths.
      const uint64_t pattern = 0x0101010101010101ull * value;
      for (uint32_t i = 0; i < run; i += 8) memcpy(p + i, &pattern, 8);
    } else {
      memset(p, value, run);
    }
    w->u32Staged += run;
    w->u64Write += run;
    return true;
  }
  FlushStage(w);
  if (w->u32Skip != 0) {
    const uint32_t d = run < w->u32Skip ? run : w->u32Skip;
    w->u32Skip -= d;
    run -= d;
    if (w->u32Skip == 0) SetLine(w);
  }
  if (run == 0) return true;
  if (w->u64Write >= w->u64LineEnd || run > w->u64LineEnd - w->u64Write) {
    return PutClippedRun(w, value, run, step, twoBit);
  }
  if (w->bVisible) {
    if (value != 1 || (w->ctx->u8Mode & SUBT_PIXEL_NON_MODIFYING) == 0) {
      FillRun(w, value, run, step, __LINE__);
    }
  } else {
    w->ctx->u32Dropped += run;
  }
  w->u64Write += run;
  return true;
}

// The short path's state in locals, so that it stays in registers across a
// string: where the next staged byte goes and how many pixels the short path
// may still take (the room left on the line and in the stage; 0 when the
// walk is not on PutRun's short path). Taken from the walk and given back
// around every run that leaves the short path.
struct FastRuns {
  uint8_t *pu8At;
  uint32_t u32Room;
};

inline FastRuns BeginFast(SubtPixelWalk *w) {
  uint8_t *at = w->au8Stage + w->u32Staged;
  if (!w->bFast || w->u64Write >= w->u64LineEnd) return FastRuns{at, 0};
  if (w->u32Staged == 0) w->u64StageAt = w->u64Write;
  const uint64_t line = w->u64LineEnd - w->u64Write;
  const uint32_t stage = kStageMax - w->u32Staged;
  return FastRuns{at, line < stage ? static_cast<uint32_t>(line) : stage};
}

// The write offset with the runs staged on the local state.
inline uint64_t WriteAt(const SubtPixelWalk &w, const FastRuns &f) {
  return w.u64Write + static_cast<uint64_t>(f.pu8At - (w.au8Stage + w.u32Staged));
}

inline void EndFast(SubtPixelWalk *w, const FastRuns &f) {
  const uint32_t n = static_cast<uint32_t>(f.pu8At - (w->au8Stage + w->u32Staged));
  w->u32Staged += n;
  w->u64Write += n;
}

// PutRun's short path on the local state; the caller has checked the room.
// Runs up to 64 pixels are whole 8-byte stores, the last one reaching past
// the run (the stage has room for that).
inline void StageRun(FastRuns &f, uint8_t value, uint32_t run) {
  if (run <= 64) {
    const uint64_t pattern = 0x0101010101010101ull * value;
    for (uint32_t i = 0; i < run; i += 8) memcpy(f.pu8At + i, &pattern, 8);
  } else {
    memset(f.pu8At, value, run);
  }
  f.pu8At += run;
  f.u32Room -= run;
}

// A run the short path cannot take: through PutRun with the walk brought up
// to date, and the local state taken again after it.
inline bool SlowRun(SubtPixelWalk *w, FastRuns &f, uint8_t value, uint32_t run, const char *step,
                    bool twoBit) {
  EndFast(w, f);
  const bool more = PutRun(w, value, run, step, twoBit);
  f = BeginFast(w);
  return more;
}

uint8_t From2Bit(const SubtPixelWalk &w, uint8_t v) {
  const uint8_t depth = w.ctx->u8Depth;
  if (depth != 4 && depth != 8) return v;
  if (v > 3) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep2, "[%s:%d] colorEntry[%u] is outrange[%u]", kStep2, __LINE__,
               static_cast<unsigned int>(v), 4u);
    return 0;
  }
  return depth == 4 ? w.au8Map2To4[v] : w.au8Map2To8[v];
}

uint8_t From4Bit(const SubtPixelWalk &w, uint8_t v) {
  switch (w.ctx->u8Depth) {
    case 2:
      return static_cast<uint8_t>(((v & 0x8u) ? 2u : 0u) | ((v & 0x7u) ? 1u : 0u));
    case 8:
      return w.au8Map4To8[v & 0x0Fu];
    default:
      return v;
  }
}

uint8_t From8Bit(const SubtPixelWalk &w, uint8_t v) {
  switch (w.ctx->u8Depth) {
    case 2:
      return static_cast<uint8_t>(((v & 0x80u) ? 2u : 0u) | ((v & 0x70u) ? 1u : 0u));
    case 4:
      return static_cast<uint8_t>(v >> 4);
    default:
      return v;
  }
}

// Every code of the 2- and 4-bit strings, by its first byte: its length in
// bits, and its run and value, each a fixed part plus a field of the bits
// that follow (mask 0: none). Run 0 is the end of the string. One lookup and
// a few shifts in place of a branch per code group.
struct CodeEntry {
  uint8_t bits;
  uint8_t value;
  uint8_t valueShift;  // the value field: (window >> shift) & mask
  uint8_t valueMask;
  uint16_t run;
  uint8_t runShift;  // the run field, the same way
  uint8_t runMask;
};
struct CodeTable {
  CodeEntry e[256];
};

// The shift that brings a field @p width bits wide, @p at bits below the top
// of the 64-bit window, to the bottom (0 for no field).
constexpr uint8_t FieldShift(uint32_t at, uint32_t width) {
  return static_cast<uint8_t>(width == 0 ? 0u : 64u - at - width);
}

constexpr CodeEntry Code(uint32_t bits, uint32_t run, uint32_t runAt, uint32_t runWidth,
                         uint32_t value, uint32_t valueAt, uint32_t valueWidth) {
  return CodeEntry{static_cast<uint8_t>(bits),
                   static_cast<uint8_t>(value),
                   FieldShift(valueAt, valueWidth),
                   static_cast<uint8_t>((1u << valueWidth) - 1u),
                   static_cast<uint16_t>(run),
                   FieldShift(runAt, runWidth),
                   static_cast<uint8_t>((1u << runWidth) - 1u)};
}

constexpr CodeTable MakeTable2() {
  CodeTable t = {};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t g1 = i >> 6, g2 = (i >> 4) & 3u, g3 = (i >> 2) & 3u, g4 = i & 3u;
    CodeEntry &e = t.e[i];
    if (g1 != 0) {
      e = Code(2, 1, 0, 0, g1, 0, 0);
    } else if (g2 >= 2) {
      e = Code(8, 3u + 4u * (g2 & 1u) + g3, 0, 0, g4, 0, 0);
    } else if (g2 == 1) {
      e = Code(4, 1, 0, 0, 0, 0, 0);
    } else if (g3 == 0) {
      e = Code(6, 0, 0, 0, 0, 0, 0);  // end of string
    } else if (g3 == 1) {
      e = Code(6, 2, 0, 0, 0, 0, 0);
    } else if (g3 == 2) {
      e = Code(12, 12, 6, 4, 0, 10, 2);
    } else {
      e = Code(16, 29, 6, 8, 0, 14, 2);
    }
  }
  return t;
}

constexpr CodeTable MakeTable4() {
  CodeTable t = {};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = i >> 4, sw = i & 0x0Fu;
    CodeEntry &e = t.e[i];
    if (c != 0) {
      e = Code(4, 1, 0, 0, c, 0, 0);
    } else if (sw <= 7) {
      e = Code(8, sw == 0 ? 0u : sw + 2u, 0, 0, 0, 0, 0);  // 0: end of string
    } else if (sw <= 11) {
      e = Code(12, (sw & 3u) + 4u, 0, 0, 0, 8, 4);
    } else if (sw <= 13) {
      e = Code(8, sw - 11u, 0, 0, 0, 0, 0);
    } else if (sw == 14) {
      e = Code(16, 9, 8, 4, 0, 12, 4);
    } else {
      e = Code(20, 25, 8, 8, 0, 16, 4);
    }
  }
  return t;
}

constexpr CodeTable kCodes2 = MakeTable2();
constexpr CodeTable kCodes4 = MakeTable4();

inline void Skip(CodeBits &b, uint32_t n) {
  b.u64Buf <<= n;
  b.u32Bits -= n;
  b.u64Used += n;
}

// One code of the window: its run (0: end of string) and value, its bits
// taken. The window holds at least the 16 bits of a 2-bit and the 20 bits of
// a 4-bit code.
inline uint32_t NextCode(const CodeTable &t, CodeBits &b, uint32_t *value) {
  const CodeEntry &e = t.e[b.u64Buf >> 56];
  const uint32_t run = e.run + (static_cast<uint32_t>(b.u64Buf >> e.runShift) & e.runMask);
  *value = e.value | (static_cast<uint32_t>(b.u64Buf >> e.valueShift) & e.valueMask);
  Skip(b, e.bits);
  return run;
}

// The values a string's codes stand for, through the depth and the map
// tables; made again only when a map table comes.
struct ValueMaps {
  uint8_t au8From2[4];
  uint8_t au8From4[16];
};

void MakeMaps(const SubtPixelWalk &w, ValueMaps *m) {
  for (uint8_t v = 0; v < 4; ++v) m->au8From2[v] = From2Bit(w, v);
  for (uint8_t v = 0; v < 16; ++v) m->au8From4[v] = From4Bit(w, v);
}

void Decode2BitString(SubtPixelWalk *w, const ValueMaps &maps) {
  const uint8_t *const out = maps.au8From2;
  CodeBits b = BeginCodes(w->rd);
  FastRuns f = BeginFast(w);
  for (;;) {
    Refill(b);
    // Four single pixels in one byte.
    const uint32_t top = static_cast<uint32_t>(b.u64Buf >> 56);
    if (((top | top >> 1) & 0x55u) == 0x55u && f.u32Room >= 4) {
      f.pu8At[0] = out[top >> 6];
      f.pu8At[1] = out[(top >> 4) & 3u];
      f.pu8At[2] = out[(top >> 2) & 3u];
      f.pu8At[3] = out[top & 3u];
      f.pu8At += 4;
      f.u32Room -= 4;
      Take<8>(b);
      continue;
    }
    uint32_t value = 0;
    uint32_t run = 0;
    const CodeEntry &e = kCodes2.e[top];
    if (e.runMask == 0) {
      // A code of the first byte alone, most of them in a 2-bit string.
      Skip(b, e.bits);
      if (e.run == 0) break;  // end of string (or cut)
      value = e.value;
      run = e.run;
    } else {
      run = NextCode(kCodes2, b, &value);  // 12 to 284 pixels: fields past the first byte
    }
    if (Cut(b)) break;  // code cut off by the end of the sub-block
    if (run <= f.u32Room) {
      StageRun(f, out[value], run);
    } else if (!SlowRun(w, f, out[value], run, kStep2, true)) {
      break;
    }
  }
  EndFast(w, f);
  FlushStage(w);
  EndCodes(b, &w->rd);
}

void Decode4BitString(SubtPixelWalk *w, const ValueMaps &maps) {
  const uint8_t *const out = maps.au8From4;
  CodeBits b = BeginCodes(w->rd);
  FastRuns f = BeginFast(w);
  for (;;) {
    Refill(b);
    // Two single pixels in one byte, the common case at glyph edges. A
    // nibble read past the end is 0, so such a pair is always real data.
    const uint32_t top = static_cast<uint32_t>(b.u64Buf >> 56);
    if ((top & 0xF0u) != 0 && (top & 0x0Fu) != 0 && f.u32Room >= 2) {
      f.pu8At[0] = out[top >> 4];
      f.pu8At[1] = out[top & 0x0Fu];
      f.pu8At += 2;
      f.u32Room -= 2;
      Take<8>(b);
      continue;
    }
    uint32_t value = 0;
    const uint32_t run = NextCode(kCodes4, b, &value);
    if (run == 0) break;  // end of string (or cut)
    if (Cut(b)) break;    // code cut off by the end of the sub-block
    if (run <= f.u32Room) {
      StageRun(f, out[value], run);
    } else if (!SlowRun(w, f, out[value], run, kStep4, false)) {
      break;
    }
  }
  EndFast(w, f);
  FlushStage(w);
  EndCodes(b, &w->rd);
}

void Decode8BitString(SubtPixelWalk *w) {
  const bool keepPage = (w->ctx->u8Mode & SUBT_PIXEL_KEEP_PAGE) != 0;
  const bool same = w->ctx->u8Depth == 8;  // values stored as they come
  StringBits b = BeginString(w->rd);
  FastRuns f = BeginFast(w);
  for (;;) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Literal pixels stored as they come, eight at a time where the data and
    // the short path's room have them, up to the first 0x00: the bytes the
    // word stores past it are staged scratch, overwritten or never copied.
    if (same && f.u32Room >= 8 && b.pu8End - b.pu8At >= 8) {
      uint64_t word;
      memcpy(&word, b.pu8At, 8);
      memcpy(f.pu8At, &word, 8);
      const uint32_t n = NonZeroLead(word);
      b.pu8At += n;
      f.pu8At += n;
      f.u32Room -= n;
      if (n == 8) {
        if (b.pu8At >= b.pu8End) break;
        continue;
      }
      // A 0x00 is next. A run whose whole code is in the word and fits the
      // room is staged here; room left means the line is not full, so the
      // page handle's line-end rule cannot apply. The end codes go below.
      if (n <= 5) {
        const uint32_t b2 = static_cast<uint32_t>(word >> (8 * n + 8)) & 0xFFu;
        const uint32_t run = b2 & 0x7Fu;
        if (run != 0 && run <= f.u32Room) {
          const uint64_t v = b2 < 128 ? 0u : (word >> (8 * n + 16)) & 0xFFu;
          StageRun(f, static_cast<uint8_t>(v), run);
          b.pu8At += b2 < 128 ? 2 : 3;
          if (b.pu8At >= b.pu8End) break;
          continue;
        }
      }
      // Else below, a byte at a time.
    }
#endif
    // One pixel, the commonest code, on the short path.
    if (b.pu8At < b.pu8End && *b.pu8At != 0 && f.u32Room != 0) {
      const uint8_t v = *b.pu8At++;
      *f.pu8At++ = same ? v : From8Bit(*w, v);
      --f.u32Room;
      if (b.pu8At >= b.pu8End) break;
      continue;
    }
    uint32_t value = 0;
    uint32_t run = 0;
    const uint32_t b1 = TakeByte(b);
    if (b1 != 0) {
      value = b1;
      run = 1;
    } else {
      const uint8_t *escape = b.pu8At;
      const uint32_t b2 = TakeByte(b);
      // Page handle: some encoders end an 8-bit string with a lone 0x00
      // right where the line is full; what follows is then the next data
      // type, not a run that could not fit anyway.
      if (b2 != 0 && keepPage && WriteAt(*w, f) >= w->u64LineEnd) {
        b.pu8At = escape;
        break;
      }
      if (b2 == 0) break;  // end of string (or cut)
      if (b2 < 128) {
        run = b2;
      } else {
        value = TakeByte(b);
        if (b2 == 128) break;  // end of string, its three bytes consumed
        run = b2 - 128u;
      }
    }
    if (b.bCut) break;
    const uint8_t v =
        same ? static_cast<uint8_t>(value) : From8Bit(*w, static_cast<uint8_t>(value));
    if (run <= f.u32Room) {
      StageRun(f, v, run);
    } else if (!SlowRun(w, f, v, run, kStep8, false)) {
      break;
    }
    if (b.pu8At >= b.pu8End) break;
  }
  EndFast(w, f);
  FlushStage(w);
  EndString(b, &w->rd);
}

// Where the writes on the current line ended, for a caller that copies the
// decoded object from here (the page handle).
void NoteLineEnd(const SubtPixelWalk &w) {
  const SubtPixelCtx &ctx = *w.ctx;
  const uint32_t line = ctx.u16StartLine + w.u32Line;
  if (ctx.pu16LineEnd == nullptr || line >= ctx.u16RegionHeight) return;
  const uint64_t start = static_cast<uint64_t>(ctx.u16RegionWidth) * line;
  const uint64_t reach = w.u64Write > start ? w.u64Write - start : 0u;
  const uint16_t end =
      static_cast<uint16_t>(reach < ctx.u16RegionWidth ? reach : ctx.u16RegionWidth);
  if (end > ctx.pu16LineEnd[line]) ctx.pu16LineEnd[line] = end;
}

void EndOfLine(SubtPixelWalk *w) {
  NoteLineEnd(*w);
  const SubtPixelCtx &ctx = *w->ctx;
  // The first generation holds the counter by the region's height alone; the
  // page handle lets it run on and drops the lines below the region.
  if ((ctx.u8Mode & SUBT_PIXEL_KEEP_PAGE) != 0 || w->u32Line + 2 <= ctx.u16RegionHeight) {
    w->u32Line += 2;
  }
  w->u64Write =
      static_cast<uint64_t>(ctx.u16RegionWidth) * (ctx.u16StartLine + w->u32Line) + ctx.u16StartX;
  w->u32Skip = ctx.u16ClipX;
  SetLine(w);
}

// Copies n map-table bytes; a table cut off by the end is not applied.
bool ReadTable(SubtPixelReader *rd, uint8_t *table, uint32_t n) {
  if (rd->u32Len - rd->u32Count < n) {
    rd->u32Count = rd->u32Len;
    rd->bCut = true;
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) table[i] = rd->pu8Data[rd->u32Count++];
  return true;
}

void ReadMap2To4(SubtPixelWalk *w) {
  SubtPixelReader *rd = &w->rd;
  if (rd->u32Len - rd->u32Count < 2) {
    rd->u32Count = rd->u32Len;
    rd->bCut = true;
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) w->au8Map2To4[i] = ReadNextNibble(rd);
  DropRest(rd);
}

}  // namespace

void SubtParsePixelBlockDecode(const uint8_t *pu8Data, SubtPixelCtx *pstCtx, uint32_t u32Len) {
  if (pu8Data == nullptr || pstCtx == nullptr || u32Len == 0) return;
  // The stage needs no clearing: only bytes staged are copied out.
  SubtPixelWalk w;
  memset(&w, 0, offsetof(SubtPixelWalk, au8Stage));
  w.ctx = pstCtx;
  w.rd.pu8Data = pu8Data;
  w.rd.u32Len = u32Len;
  w.u64Write = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pstCtx->pu8Write) -
                                     reinterpret_cast<uintptr_t>(pstCtx->pu8RegionBuf));
  w.u32Skip = pstCtx->u16ClipX;
  w.u64Memory = static_cast<uint64_t>(pstCtx->u16RegionWidth) * pstCtx->u16RegionHeight;
  SetLine(&w);
  const uint8_t map2To4[4] = {0x0, 0x7, 0x8, 0xF};
  const uint8_t map2To8[4] = {0x00, 0x77, 0x88, 0xFF};
  for (uint32_t i = 0; i < 4; ++i) {
    w.au8Map2To4[i] = map2To4[i];
    w.au8Map2To8[i] = map2To8[i];
  }
  for (uint32_t i = 0; i < 16; ++i) w.au8Map4To8[i] = static_cast<uint8_t>(i * 0x11u);

  ValueMaps maps;
  MakeMaps(w, &maps);
  const bool keepPage = (pstCtx->u8Mode & SUBT_PIXEL_KEEP_PAGE) != 0;
  while (w.rd.u32Count < u32Len && !w.rd.bCut && pstCtx->u8Stop == 0) {
    const uint32_t at = w.rd.u32Count;
    const uint8_t type = ReadByte(&w.rd);
    // Page handle: a code string that would start below the region's last
    // line draws nothing the region holds; the field ends there.
    if (keepPage && type >= 0x10 && type <= 0x12 &&
        pstCtx->u16StartLine + w.u32Line >= pstCtx->u16RegionHeight) {
      SubtStopField(pstCtx, SUBT_STOP_REGION);
    }
    if (pstCtx->u8Stop != 0) {
      pstCtx->u32StopAt = at;
      break;
    }
    switch (type) {
      case 0x10:
        Decode2BitString(&w, maps);
        break;
      case 0x11:
        Decode4BitString(&w, maps);
        break;
      case 0x12:
        Decode8BitString(&w);
        break;
      case 0x20:
        ReadMap2To4(&w);
        MakeMaps(w, &maps);
        break;
      case 0x21:
        ReadTable(&w.rd, w.au8Map2To8, 4);
        MakeMaps(w, &maps);
        break;
      case 0x22:
        ReadTable(&w.rd, w.au8Map4To8, 16);
        MakeMaps(w, &maps);
        break;
      case 0xF0:
        EndOfLine(&w);
        break;
      default:
        // Unknown data type: the first generation skips the byte; the page
        // handle takes it for damage (often bytes of another packet).
        if (keepPage) {
          SubtStopField(pstCtx, SUBT_STOP_DATA_TYPE);
          pstCtx->u8StopByte = type;
        }
        break;
    }
    if (pstCtx->u8Stop != 0) {
      pstCtx->u32StopAt = at;
    } else if (keepPage && w.rd.bCut) {
      SubtStopField(pstCtx, SUBT_STOP_CUT);
      pstCtx->u32StopAt = at;
    }
  }
  NoteLineEnd(w);
  pstCtx->u32Lines = w.u32Line + 1;
  SyncWritePointer(&w);
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
