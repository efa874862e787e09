// The chain of control sequences, walked twice: once to learn whether any
// sequence starts the display (and to warn about what is wrong), once to lay
// the colours out in time. Each sequence's next offset must lie past the
// bytes walked so far, so a pass reads every byte of the unit at most once
// however the offsets are forged.
#include "idxsub/decoder_walk.h"

#include "host/log.h"

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kStep = "IdxWalkUnit";

// The colour and contrast change command: a real DVD command this decoder
// does not apply. Skipping it (and the rest of its sequence) is no damage.
constexpr uint32_t kChangeColourContrast = 0x07;

// Calls visit(date, code, pos) for each command of the chain in order;
// false when the chain broke off (see IdxUnitTimeline::bDamaged).
template <typename Visit>
bool WalkChain(ByteReader *unit, uint32_t ctrl, bool quiet, WorkMeter *meter, Visit &&visit) {
  uint32_t seq = ctrl;
  uint32_t lastDate = 0;
  bool sound = true;
  for (;;) {
    if (uint64_t{seq} + IDX_SEQ_HEADER > unit->len) {
      if (!quiet) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "control sequence at %u lies outside the unit", seq);
      }
      return false;
    }
    // Dates only grow: a sequence dated before the one walked before it
    // takes effect at once.
    const IdxSeqHead head = IdxReadSeqHead(unit, seq);
    const uint32_t date = head.u32Date < lastDate ? lastDate : head.u32Date;
    lastDate = date;
    MeterBytes(meter, IDX_SEQ_HEADER);
    uint32_t pos = seq + IDX_SEQ_HEADER;
    bool closed = false;  // by its end command, or by a command skipped with the rest
    while (pos < unit->len) {
      const uint32_t code = ReaderByteAt(unit, pos);
      if (code == IDX_CMD_END) {
        MeterBytes(meter, 1);
        ++pos;
        closed = true;
        break;
      }
      const uint32_t args = IdxCommandArgs(code);
      if (args == IDX_CMD_UNKNOWN) {
        if (!quiet) {
          SUBDEC_LOG(SUBDEC_LOG_WARN, kStep,
                     "unknown command 0x%02x at %u: rest of the sequence skipped", code, pos);
        }
        if (code != kChangeColourContrast) sound = false;
        closed = true;
        break;
      }
      if (!IdxArgsFit(*unit, pos, args)) {
        if (!quiet) {
          SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "command 0x%02x at %u runs past the unit", code, pos);
        }
        return false;
      }
      visit(date, code, pos);
      MeterSegment(meter);
      MeterBytes(meter, 1 + args);
      pos += 1 + args;
    }
    if (!closed) {
      if (!quiet) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "control sequence at %u has no end before the unit's",
                   seq);
      }
      sound = false;
    }
    const uint32_t next = head.u32Next;
    if (next == seq) return sound;  // the last sequence names itself
    // A sequence that starts inside what this pass has walked would have
    // its commands read again: the chain ends here. Every sequence it
    // names has been walked once, so that is no damage.
    if (next < pos) {
      if (!quiet) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "control sequence at %u points back to %u", seq, next);
      }
      return sound;
    }
    seq = next;
  }
}

constexpr IdxColours kNoCommandColours = {{0, 1, 2, 3}, {0, 15, 15, 15}};

// Lays out the colours in time while the second walk goes on.
class Timeline {
 public:
  explicit Timeline(IdxUnitTimeline *line) : line_(line) {}

  void Start(uint32_t date) {
    if (!started_) {
      started_ = shown_ = true;
      line_->u32StartDate = date;
      line_->stStart = cur_;
    } else if (!shown_) {
      // Shown again after a stop: hidden from the stop until now.
      shown_ = true;
      line_->bStopped = false;
      Change(line_->u32StopDate, true);
      Change(date, false);
    }
  }
  void Stop(uint32_t date) {
    if (!shown_) return;
    shown_ = false;
    line_->bStopped = true;
    line_->u32StopDate = date;
  }
  void SetIndex(IdxNibbleArgs args) {
    IdxSpreadNibbles(args.u8First, args.u8Second, cur_.au8Index);
    Changed();
  }
  void SetContrast(IdxNibbleArgs args) {
    IdxSpreadNibbles(args.u8First, args.u8Second, cur_.au8Contrast);
    Changed();
  }
  void SetDate(uint32_t date) { date_ = date; }

 private:
  // Before the start (or while stopped) the colours wait for the next start.
  void Changed() {
    if (shown_) Change(date_, false);
  }
  void Change(uint32_t date, bool hidden) {
    if (line_->u32Changes == 0 && date == line_->u32StartDate && !hidden) {
      line_->stStart = cur_;
      return;
    }
    IdxTimedColours *last =
        line_->u32Changes == 0 ? nullptr : &line_->astChange[line_->u32Changes - 1];
    if (last == nullptr || last->u32Date != date) {
      if (line_->u32Changes == IDXSUB_CHANGES_MAX) {
        if (!dropped_) {
          SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "more than %d colour changes: later ones dropped",
                     IDXSUB_CHANGES_MAX);
        }
        dropped_ = true;
        return;
      }
      last = &line_->astChange[line_->u32Changes++];
      last->u32Date = date;
    }
    last->bHidden = hidden;
    last->stColours = cur_;
  }

  IdxUnitTimeline *line_;
  IdxColours cur_ = kNoCommandColours;
  uint32_t date_ = 0;
  bool started_ = false;
  bool shown_ = false;
  bool dropped_ = false;
};

}  // namespace

void IdxWalkUnit(ByteReader *pstUnit, uint32_t u32CtrlOffset, WorkMeter *pstMeter,
                 IdxUnitTimeline *pstLine) {
  *pstLine = IdxUnitTimeline{};
  pstLine->stStart = kNoCommandColours;
  bool anyStart = false;
  const bool sound = WalkChain(pstUnit, u32CtrlOffset, false, pstMeter,
                               [&](uint32_t, uint32_t code, uint32_t pos) {
                                 switch (code) {
                                   case IDX_CMD_FORCE_DISPLAY:
                                     pstLine->bForced = true;
                                     anyStart = true;
                                     break;
                                   case IDX_CMD_START_DISPLAY:
                                     anyStart = true;
                                     break;
                                   case IDX_CMD_SET_COORDINATES:
                                     pstLine->bHaveArea = true;
                                     pstLine->stArea = IdxReadArea(pstUnit, pos);
                                     break;
                                   case IDX_CMD_SET_OFFSETS:
                                     pstLine->bHaveOffsets = true;
                                     pstLine->stOffsets = IdxReadOffsets(pstUnit, pos);
                                     break;
                                   default:
                                     break;
                                 }
                               });

  pstLine->bDamaged = !sound;
  Timeline line(pstLine);
  // A unit that never says start is shown from its time stamp on.
  if (!anyStart) line.Start(0);
  WalkChain(pstUnit, u32CtrlOffset, true, pstMeter,
            [&](uint32_t date, uint32_t code, uint32_t pos) {
              line.SetDate(date);
              switch (code) {
                case IDX_CMD_FORCE_DISPLAY:
                case IDX_CMD_START_DISPLAY:
                  line.Start(date);
                  break;
                case IDX_CMD_STOP_DISPLAY:
                  line.Stop(date);
                  break;
                case IDX_CMD_SET_PALETTE:
                  line.SetIndex(IdxReadNibbleArgs(pstUnit, pos));
                  break;
                case IDX_CMD_SET_ALPHA:
                  line.SetContrast(IdxReadNibbleArgs(pstUnit, pos));
                  break;
                default:
                  break;
              }
            });
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
