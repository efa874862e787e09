// SPDX-License-Identifier: BSD-2-Clause
// Times the epoch decoder on the hostile payloads of tests/pgs/epoch_attacks.h
// at SD, HD and 4096 x 4096: the slowest call of each, best of five runs on a
// fresh handle, in milliseconds. The work itself is held to its budget by a
// unit test (PgsEpochBudget); this program only shows what that costs.
//
//   pgs_epoch_attacks
#include <time.h>

#include <cstdio>

#include "subdec/pgs_epoch.h"
#include "tests/pgs/epoch_attacks.h"

namespace {

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The slowest call of one run through @p a on a new handle.
double SlowestCall(const epochtest::Attack &a) {
  epochtest::Decoder d;
  double slowest = 0;
  for (const epochtest::Bytes &p : a.packets) {
    const double t0 = Now();
    d.Feed(p);
    const double t = Now() - t0;
    if (t > slowest) slowest = t;
  }
  return slowest;
}

}  // namespace

int main() {
  const uint32_t sizes[][2] = {{720, 576}, {1920, 1080}, {4096, 4096}};
  std::printf("%-36s %12s %12s %12s\n", "payload (ms, slowest call)", "720x576", "1920x1080",
              "4096x4096");
  std::vector<std::vector<double>> table;
  std::vector<std::string> names;
  for (const auto &s : sizes) {
    const std::vector<epochtest::Attack> attacks = epochtest::Attacks(s[0], s[1]);
    for (size_t i = 0; i < attacks.size(); ++i) {
      double best = 1e30;
      for (int run = 0; run < 5; ++run) {
        const double t = SlowestCall(attacks[i]);
        if (t < best) best = t;
      }
      if (table.size() <= i) {
        table.emplace_back();
        names.push_back(attacks[i].name);
      }
      table[i].push_back(best);
    }
  }
  for (size_t i = 0; i < table.size(); ++i) {
    std::printf("%-36s", names[i].c_str());
    for (double t : table[i]) std::printf(" %12.3f", t);
    std::printf("\n");
  }
  return 0;
}
