// SPDX-License-Identifier: BSD-2-Clause
// Allocation and bounds-checked call sweeps over a player's use of one
// handle: a header and a packet, the same header again with a second packet,
// then a longer header (its copy grows with PlayerReallocS) and a third
// packet, each packet flattened and its list released. Every host allocation
// and every call of each bounds-checked function fails once in turn; the call
// it lands in must end the way that step handles the failure (result code and
// log lines). The sanitizers and valgrind see the
// same runs for leaks and stray accesses.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ass_support.h"

namespace {

using namespace asst;

const char kPacket1[] =
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello {\\i1}there\\Nfriend\n"
    "Dialogue: 1,0:00:01.00,0:00:02.00,Top,Ann,1,2,3,fx,Second line\n";
const char kPacket2[] = "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Again\n";
const char kPacket3[] = "Dialogue: 0,0:00:05.00,0:00:06.00,Top,,0,0,0,,Last one";

std::string LongerHeader() {
  std::string h = kV4PlusHeader;
  // A third style, put before the events so the header only grows.
  const size_t at = h.find("\n[Events]");
  h.insert(at, "Style: Low,Verdana,18,&H9,&HA,&HB,&HC,0,0,0,0,100,100,0,0,1,1,1,2,5,5,5,0\n");
  return h;
}

// Result codes of the seven calls, in order: the handle's creation, then
// parse and flatten for each packet (a flatten after a failed parse is not
// made and reads 99), and the
// callee's call count before each call, so a failing index maps to its call.
struct Outcome {
  std::vector<int32_t> codes;
  std::vector<int> before;
  std::vector<size_t> linesBefore;  // log lines recorded before each call
};

void Mark(Outcome *o, const char *callee) {
  o->before.push_back(callee != nullptr ? rec::CallCount(callee) : rec::AllocCalls());
  o->linesBefore.push_back(rec::Lines().size());
}

Outcome RunScenario(const char *callee) {
  Outcome o;
  Mark(&o, callee);
  Handle h;
  o.codes.push_back(h.get() != nullptr ? 0 : -1);
  if (h.get() == nullptr) return o;
  const std::string headers[3] = {kV4PlusHeader, kV4PlusHeader, LongerHeader()};
  const char *packets[3] = {kPacket1, kPacket2, kPacket3};
  for (int i = 0; i < 3; ++i) {
    AssDialog *list = nullptr;
    Mark(&o, callee);
    o.codes.push_back(Parse(h.get(), headers[i], packets[i], &list));
    Mark(&o, callee);
    if (o.codes.back() != 0) {
      o.codes.push_back(99);
      continue;
    }
    std::string text;
    int32_t len = 0;
    o.codes.push_back(Flatten(list, &text, &len));
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    EXPECT_EQ(list, nullptr);
  }
  Mark(&o, callee);
  return o;
}

const std::vector<int32_t> kClean = {0, 0, 0, 0, 0, 0, 0};

TEST(AssSweep, CleanRun) {
  rec::Reset();
  Outcome o = RunScenario(nullptr);
  EXPECT_EQ(o.codes, kClean) << rec::Dump();
  // One host allocation: growing the header copy. Everything else is malloc.
  EXPECT_EQ(rec::AllocCalls(), 1);
}

TEST(AssSweep, EveryAllocationFailing) {
  for (int n = 1;; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    Outcome o = RunScenario(nullptr);
    if (rec::AllocCalls() < n) {
      EXPECT_EQ(o.codes, kClean) << rec::Dump();
      EXPECT_GT(n, 1);
      break;
    }
    // Only the third parse grows the copy; it fails, the others are untouched.
    EXPECT_EQ(o.codes, (std::vector<int32_t>{0, 0, 0, 0, 0, -1, 99})) << n << "\n" << rec::Dump();
    std::vector<rec::LogLine> lines = LinesUnder("AssParseExtraData");
    ASSERT_EQ(lines.size(), 1u) << rec::Dump();
    EXPECT_EQ(lines[0].level, 4);
    EXPECT_EQ(lines[0].text, "ass check return fail.");
    EXPECT_EQ(rec::CountText("ass check return fail.", "ZQ_SO_SUBTITLE_ASS_StartParse"), 1);
  }
}

// What a failed call of the callee must log under a step and what the call
// it lands in then returns: the steps with their own wording end as their
// table says; every other failure gets the common line and the work goes on.
struct OwnWording {
  const char *callee;
  const char *step;
  const char *format;  // with %s:%d already filled in by the test
  int32_t parseResult;
};

const OwnWording kOwn[] = {
    {"memcpy_s", "ParseDialog", "[%s:%d] memcpy_s failed!", 0},
    {"memcpy_s", "AddCommaBit", "[%s:%d] memcpy_s failed!", 0},
    {"memset_s", "BulidStyleMap", "[%s:%d] memset_s failed!", -1},
    {"memset_s", "ParseStyles", "[%s:%d] memset_s failed!", -1},
    {"memset_s", "BulidEventMap", "[%s:%d] memset_s failed!", -1},
    {"sscanf_s", "BulidStyleMap", "[%s:%d] sscanf_s failed!", -1},
    {"sscanf_s", "ParseStyles", "[%s:%d] sscanf_s failed!", -1},
    {"sscanf_s", "BulidEventMap", "[%s:%d] sscanf_s failed!\n", -1},
};

std::string Fill(const char *format, const std::string &step, int line) {
  std::string s = format;
  s.replace(s.find("%s"), 2, step);
  s.replace(s.find("%d"), 2, std::to_string(line));
  return s;
}

TEST(AssSweep, EveryBoundsCheckedCallFailing) {
  for (const char *callee : {"memcpy_s", "memset_s", "strncpy_s", "snprintf_s", "sscanf_s"}) {
    rec::Reset();
    const Outcome clean = RunScenario(callee);
    ASSERT_EQ(clean.codes, kClean);
    const int calls = rec::CallCount(callee);
    ASSERT_GT(calls, 0) << callee;
    for (int n = 1; n <= calls; ++n) {
      rec::Reset();
      rec::FailCallAt(callee, n);
      const Outcome o = RunScenario(callee);
      const std::string where = std::string(callee) + " call " + std::to_string(n);
      // The call of the scenario the failure landed in.
      size_t k = 0;
      while (k + 1 < o.before.size() && o.before[k + 1] < n) ++k;
      ASSERT_LT(k, o.codes.size()) << where;
      for (size_t j = 0; j < k; ++j) EXPECT_EQ(o.codes[j], 0) << where << " call " << j;

      // The lines of that call: one reports the failed call, in the common
      // or the step's own form.
      const std::vector<rec::LogLine> all = rec::Lines();
      const std::vector<rec::LogLine> lines(all.begin() + static_cast<long>(o.linesBefore[k]),
                                            all.begin() + static_cast<long>(o.linesBefore[k + 1]));
      int reports = 0;
      const OwnWording *own = nullptr;
      std::string commonStep;
      for (const rec::LogLine &l : lines) {
        if (l.text == "[" + l.name + ":" + std::to_string(l.line) + "] " + callee + " failed\n") {
          EXPECT_EQ(l.level, 3) << where;
          commonStep = l.name;
          ++reports;
          continue;
        }
        for (const OwnWording &w : kOwn) {
          if (l.name == w.step && l.text == Fill(w.format, l.name, l.line)) {
            EXPECT_EQ(l.level, 2) << where;
            own = &w;
            ++reports;
          }
        }
      }
      int closing = 0;
      for (const rec::LogLine &l : lines) {
        closing += l.name == "ZQ_SO_SUBTITLE_ASS_StartParse" && l.text == "ass check return fail.";
      }
      const bool parse = k % 2 == 1;
      if (std::string(callee) == "snprintf_s") {
        // A refused copy leaves the work buffer empty, so the scan after it
        // finds nothing: the event map goes and the parse fails.
        ASSERT_EQ(reports, 2) << where << "\n" << rec::Dump();
        EXPECT_EQ(commonStep, "BulidEventMap") << where;
        ASSERT_NE(own, nullptr) << where;
        EXPECT_STREQ(own->step, "BulidEventMap") << where;
        EXPECT_STREQ(own->callee, "sscanf_s") << where;
        EXPECT_TRUE(parse) << where;
        EXPECT_EQ(o.codes[k], -1) << where;
        EXPECT_EQ(closing, 1) << where;
        continue;
      }
      ASSERT_EQ(reports, 1) << where << "\n" << rec::Dump();
      if (own != nullptr) {
        EXPECT_STREQ(own->callee, callee) << where;
        ASSERT_TRUE(parse) << where << ": own wording outside a parse\n" << rec::Dump();
        EXPECT_EQ(o.codes[k], own->parseResult) << where << "\n" << rec::Dump();
        EXPECT_EQ(closing, own->parseResult != 0 ? 1 : 0) << where;
      } else if (commonStep == "AssParseExtraData") {
        // The copy keeps what the buffer held: all zeros for the first
        // header (no styles marker, the parse fails), the previous header in
        // the grown buffer of the third (which still parses).
        EXPECT_TRUE(parse) << where;
        EXPECT_EQ(o.codes[k], k == 1 ? -1 : 0) << where << "\n" << rec::Dump();
        EXPECT_EQ(closing, k == 1 ? 1 : 0) << where;
      } else {
        // The common line: nothing stops, the call succeeds as before.
        EXPECT_EQ(o.codes[k], 0) << where << " under " << commonStep << "\n" << rec::Dump();
        EXPECT_EQ(closing, 0) << where;
      }
    }
  }
}

}  // namespace
