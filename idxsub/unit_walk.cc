// The chain of control sequences, walked twice: once to learn whether any
// sequence starts the display (and to warn about what is wrong), once to lay
// the colours out in time. Each sequence's next offset must lie further on,
// so a walk ends after at most one step per byte of the unit.
#include "idxsub/unit_walk.h"

#include "host/log.h"

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kStep = "IdxWalkUnit";

// Calls visit(date, code, pos) for each command of the chain in order.
template <typename Visit>
void WalkChain(const IdxBytes &bytes, uint32_t ctrl, bool quiet, Visit &&visit) {
  uint32_t seq = ctrl;
  uint32_t lastDate = 0;
  for (;;) {
    if (uint64_t{seq} + IDX_SEQ_HEADER > bytes.u32Len) {
      if (!quiet) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "control sequence at %u lies outside the unit", seq);
      }
      return;
    }
    // Dates only grow: a sequence dated before the one walked before it
    // takes effect at once.
    uint32_t date = IdxBe16At(bytes, seq);
    if (date < lastDate) date = lastDate;
    lastDate = date;
    const uint32_t next = IdxBe16At(bytes, seq + 2);
    uint32_t pos = seq + IDX_SEQ_HEADER;
    while (pos < bytes.u32Len) {
      const uint32_t code = IdxByteAt(bytes, pos);
      if (code == IDX_CMD_END) break;
      const uint32_t args = IdxCommandArgs(code);
      if (args == IDX_CMD_UNKNOWN) {
        if (!quiet) {
          SUBDEC_LOG(SUBDEC_LOG_WARN, kStep,
                     "unknown command 0x%02x at %u: rest of the sequence skipped", code, pos);
        }
        break;
      }
      if (!IdxArgsFit(bytes, pos, args)) {
        if (!quiet) {
          SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "command 0x%02x at %u runs past the unit", code, pos);
        }
        return;
      }
      visit(date, code, pos);
      pos += 1 + args;
    }
    if (next == seq) return;  // the last sequence names itself
    if (next < seq) {
      if (!quiet) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "control sequence at %u points back to %u", seq, next);
      }
      return;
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
  void SetIndex(uint32_t b1, uint32_t b2) {
    IdxSpreadNibbles(b1, b2, cur_.au8Index);
    Changed();
  }
  void SetContrast(uint32_t b1, uint32_t b2) {
    IdxSpreadNibbles(b1, b2, cur_.au8Contrast);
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

void IdxWalkUnit(const IdxBytes &bytes, uint32_t u32CtrlOffset, IdxUnitTimeline *pstLine) {
  *pstLine = IdxUnitTimeline{};
  pstLine->stStart = kNoCommandColours;
  bool anyStart = false;
  WalkChain(bytes, u32CtrlOffset, false, [&](uint32_t, uint32_t code, uint32_t pos) {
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
        pstLine->stArea = IdxReadArea(bytes, pos);
        break;
      case IDX_CMD_SET_OFFSETS:
        pstLine->bHaveOffsets = true;
        pstLine->stOffsets = IdxReadOffsets(bytes, pos);
        break;
      default:
        break;
    }
  });

  Timeline line(pstLine);
  // A unit that never says start is shown from its time stamp on.
  if (!anyStart) line.Start(0);
  WalkChain(bytes, u32CtrlOffset, true, [&](uint32_t date, uint32_t code, uint32_t pos) {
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
        line.SetIndex(IdxByteAt(bytes, pos + 1), IdxByteAt(bytes, pos + 2));
        break;
      case IDX_CMD_SET_ALPHA:
        line.SetContrast(IdxByteAt(bytes, pos + 1), IdxByteAt(bytes, pos + 2));
        break;
      default:
        break;
    }
  });
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
