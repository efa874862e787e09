// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the ASS tests: driving a handle with a header and a packet
// as a player does, building lists by hand, and a malloc that can fail.
#ifndef SUBDEC_TESTS_ASS_SUPPORT_H
#define SUBDEC_TESTS_ASS_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "subdec/ass.h"
#include "tests/support/recording_host.h"

namespace asst {

// A standard v4+ header as a script editor writes it, LF line ends.
extern const char kV4PlusHeader[];
// A v4 (SSA) header with the SSA event name Marked.
extern const char kV4Header[];

// One StartParse with the header in an exact-size heap block (no terminator)
// and the packet in a block of its length plus the host's terminator.
int32_t Parse(AssParseHand *hand, const std::string &header, const std::string &packet,
              AssDialog **list, uint32_t type = 2);

// The same, but the packet block holds exactly its bytes, with no terminator.
int32_t ParseUnterminated(AssParseHand *hand, const std::string &header, const std::string &packet,
                          AssDialog **list);

std::vector<const AssDialog *> Records(const AssDialog *list);

// A list of records with these texts, allocated as the parser does (free()).
AssDialog *MakeList(const std::vector<std::string> &texts);

// Flattens a list; returns the result code and fills text (empty when null).
int32_t Flatten(const AssDialog *list, std::string *text, int32_t *len, bool *gotNull = nullptr);

// A handle that is released at the end of the test.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  AssParseHand *get() const { return hand_; }
  AssParseHand *operator->() const { return hand_; }

 private:
  AssParseHand *hand_ = nullptr;
};

// Lines of the recording host under @p name.
std::vector<rec::LogLine> LinesUnder(const std::string &name);

// Runs @p call with the k-th call of @p callee failing, for k = 1, 2, ...,
// until a line under @p step appears; returns that k (0 when none did within
// the limit). @p call must set everything up itself each time.
int FirstFailureLoggedUnder(const std::string &callee, const std::string &step,
                            const std::function<void()> &call, int limit = 400);

// Makes the Nth library allocation of exactly @p size bytes fail.
void FailMallocOfSize(size_t size, int nth = 1);
void ClearMallocFailure();

}  // namespace asst

#endif
