// SPDX-License-Identifier: BSD-2-Clause
// The hostile payloads of tests/dvb/page_attacks.h through the page handle,
// as a player feeds them: per attack the time of the measured call (best of
// five, release build) and the process's peak resident memory. One attack per
// process when given its index, so the peaks do not mix:
//   dvb_page_attacks            list the attacks with their index
//   dvb_page_attacks N          run attack N
//   dvb_page_attacks all        run every attack, one process each
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "subdec/dvb_page.h"
#include "tests/dvb/page_attacks.h"

namespace {

DvbsubtPageHandle *Create() {
#ifdef DVBSUBT_PAGE_CREATE_RETURNS_HANDLE
  return DvbsubtPageCreate(1, 1);
#else
  DvbsubtPageHandle *h = nullptr;
  return DvbsubtPageCreate(1, 1, &h) == 0 ? h : nullptr;
#endif
}

double RunOnce(const dvbtest::Attack &a) {
  DvbsubtPageHandle *h = Create();
  if (h == nullptr) exit(1);
  DvbsubtPage page;
  for (size_t i = 0; i + 1 < a.payloads.size(); ++i)
    DvbsubtPageDecode(h, a.payloads[i].data(), uint32_t(a.payloads[i].size()), 0, &page);
  const dvbtest::Bytes &last = a.payloads.back();
  const auto t0 = std::chrono::steady_clock::now();
  DvbsubtPageDecode(h, last.data(), uint32_t(last.size()), 0, &page);
  const auto t1 = std::chrono::steady_clock::now();
  DvbsubtPageDelete(h);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const auto attacks = dvbtest::Attacks();
  if (argc < 2) {
    for (size_t i = 0; i < attacks.size(); ++i) printf("%zu\t%s\n", i, attacks[i].name.c_str());
    return 0;
  }
  if (strcmp(argv[1], "all") == 0) {
    for (size_t i = 0; i < attacks.size(); ++i) {
      const std::string cmd = std::string(argv[0]) + " " + std::to_string(i);
      if (system(cmd.c_str()) != 0) return 1;
    }
    return 0;
  }
  const size_t i = strtoul(argv[1], nullptr, 10);
  if (i >= attacks.size()) return 2;
  double best = 1e30;
  for (int k = 0; k < 5; ++k) {
    const double ms = RunOnce(attacks[i]);
    if (ms < best) best = ms;
    if (ms > 2000) break;  // one slow run says enough
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("%-48s %6zu bytes %10.2f ms %8.1f MiB peak\n", attacks[i].name.c_str(),
         attacks[i].payloads.back().size(), best, static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}
