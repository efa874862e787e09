// SPDX-License-Identifier: BSD-2-Clause
// The hostile payloads of tests/dvb/page_attacks.h through the page handle,
// as a player feeds them: per attack the time of the measured call (best of
// five, release build) and the process's peak resident memory. One attack per
// process when given its index, so the peaks do not mix:
//   dvb_page_attacks            list the attacks with their index
//   dvb_page_attacks N          run attack N
//   dvb_page_attacks all        run every attack, one process each
//   dvb_page_attacks --seeds DIR DUMP...
//                               write fuzz seeds for the dvb_page target into
//                               DIR: the SD attacks and two at the cap, and
//                               each DVB track of the packet dumps (made by
//                               subdec_expected_dump) as whole payloads
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "player/driver_dvb.h"
#include "player/dvb_payload.h"
#include "player/file.h"
#include "player/packet_dump.h"
#include "tests/dvb/page_attacks.h"

namespace {

// The payloads through the page handle's driver, as the command feeds it.
double RunOnce(const dvbtest::Attack &a) {
  player::DvbPageDriver driver(1, 1);
  if (!driver.Open()) exit(1);
  for (size_t i = 0; i + 1 < a.payloads.size(); ++i)
    driver.Decode90k(a.payloads[i].data(), a.payloads[i].size(), 0);
  const dvbtest::Bytes &last = a.payloads.back();
  const auto t0 = std::chrono::steady_clock::now();
  driver.Decode90k(last.data(), last.size(), 0);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// One fuzz input: the page ids, then per payload a control byte (bit 7:
// reset first; low bits: seconds on), its 16-bit length and its bytes.
struct Seed {
  dvbtest::Bytes b;
  explicit Seed(int page) {
    b.push_back(static_cast<uint8_t>(page));
    b.push_back(static_cast<uint8_t>(page));
  }
  bool Add(const uint8_t *p, size_t n, bool reset) {
    if (n > 0xFFFF || b.size() + 3 + n > 0x40000) return false;
    b.push_back(static_cast<uint8_t>((reset ? 0x80 : 0) | 1));
    b.push_back(static_cast<uint8_t>(n >> 8));
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), p, p + n);
    return true;
  }
  void Write(const std::string &dir, const std::string &name) const {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr || fwrite(b.data(), 1, b.size(), f) != b.size()) exit(1);
    fclose(f);
  }
};

int WriteSeeds(int argc, char **argv, const std::vector<dvbtest::Attack> &attacks) {
  const std::string dir = argv[2];
  int n = 0;
  for (const dvbtest::Attack &a : attacks) {
    if (a.name.find(" at SD") == std::string::npos &&
        a.name.find("shrinking") == std::string::npos && a.name != "repeated fills at cap" &&
        a.name != "one object placed 64 x 64 times at cap")
      continue;
    Seed s(1);
    for (const dvbtest::Bytes &p : a.payloads) s.Add(p.data(), p.size(), false);
    s.Write(dir, "attack-" + std::to_string(n++));
  }
  for (int i = 3; i < argc; ++i) {
    player::Bytes dump;
    std::vector<player::Track> tracks;
    if (!player::ReadFile(argv[i], &dump) || !player::DecodeDump(dump, &tracks)) return 1;
    for (const player::Track &t : tracks) {
      if (t.codec != "dvb_subtitle") continue;
      const int page = t.composition_page >= 0 ? t.composition_page : player::DvbTrackPage(t);
      Seed s(page);
      size_t k = 0;
      for (const player::Packet &pkt : t.packets) {
        const size_t start = player::DvbDataFieldStart(pkt.data.data(), pkt.data.size());
        // A reset half way, as after a seek.
        if (!s.Add(pkt.data.data() + start, pkt.data.size() - start, k++ == t.packets.size() / 2))
          break;
      }
      s.Write(dir, "stream-" + std::to_string(n++));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const auto attacks = dvbtest::Attacks();
  if (argc >= 3 && strcmp(argv[1], "--seeds") == 0) return WriteSeeds(argc, argv, attacks);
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
