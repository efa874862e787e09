// SPDX-License-Identifier: BSD-2-Clause
// Times the disc-picture decoder on the hostile units of
// tests/idxsub/decoder_attacks.h: per unit the first call on a fresh handle
// (the pixel buffer grows) and the best of five calls after it, in
// milliseconds. The work itself is held to its budget by a unit test
// (IdxsubDecoderBudget); this program only shows what that costs.
//
//   idxsub_decoder_attacks
//   idxsub_decoder_attacks --seeds DIR FILE.sub...
//       writes fuzz seeds for the idxsub_decoder target into DIR: each unit
//       of the table alone, all of them through one handle with resets, and
//       the units of each .sub as a stream and with resets and caller buffers
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/file.h"
#include "player/mpeg_walk.h"
#include "subdec/default_host.h"
#include "subdec/idxsub_decoder.h"
#include "tests/idxsub/decoder_attacks.h"

namespace {

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double TimeCall(IdxsubDecoder *dec, const std::vector<uint8_t> &bytes, int32_t *rc) {
  IdxsubUnit unit;
  memset(&unit, 0, sizeof unit);
  unit.pu8Data = bytes.data();
  unit.u32Len = uint32_t(bytes.size());
  IdxsubPicture pic;
  const double start = NowMs();
  *rc = IdxsubDecoderDecode(dec, &unit, &pic);
  return NowMs() - start;
}

int Time() {
  SubdecHostSetLogLevel(0);
  std::printf("%-46s %7s %10s %10s\n", "unit", "bytes", "first ms", "warm ms");
  for (const idxattack::BudgetCase &c : idxattack::Cases()) {
    IdxsubDecoder *dec = nullptr;
    if (IdxsubDecoderCreate(&dec) != 0) return 1;
    int32_t rc = 0;
    const double first = TimeCall(dec, c.unit, &rc);
    double warm = 1e30;
    for (int i = 0; i < 5; ++i) {
      const double ms = TimeCall(dec, c.unit, &rc);
      if (ms < warm) warm = ms;
    }
    IdxsubDecoderDelete(dec);
    if (rc != SUBDEC_RESULT_OUTPUT) return 1;
    std::printf("%-46s %7zu %10.3f %10.3f\n", c.name, c.unit.size(), first, warm);
  }
  return 0;
}

// One unit of a fuzz input: control byte, 16-bit length, the bytes.
void AddUnit(std::vector<uint8_t> *in, uint8_t control, const std::vector<uint8_t> &unit) {
  in->push_back(control);
  in->push_back(uint8_t(unit.size() >> 8));
  in->push_back(uint8_t(unit.size()));
  in->insert(in->end(), unit.begin(), unit.end());
}

bool WriteSeed(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string SeedName(std::string text) {
  for (char &ch : text) {
    if (ch == ' ' || ch == ',' || ch == '.' || ch == '/') ch = '-';
  }
  return text;
}

int Seeds(const std::string &dir, int argc, char **argv) {
  const std::vector<idxattack::BudgetCase> cases = idxattack::Cases();
  std::vector<uint8_t> mixed = {0};  // flags: palette, size words as given
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<uint8_t> one = {0};
    AddUnit(&one, 0, cases[i].unit);
    if (!WriteSeed(dir + "/seed-hostile-" + SeedName(cases[i].name), one)) return 1;
    if (i % 4 == 0) AddUnit(&mixed, uint8_t(i % 8 == 0 ? 1 : 0), cases[i].unit);
  }
  if (!WriteSeed(dir + "/seed-hostile-mixed-with-resets", mixed)) return 1;
  for (int a = 0; a < argc; ++a) {
    player::Bytes ps;
    if (!player::ReadFile(argv[a], &ps)) return 1;
    const std::vector<player::Bytes> units = player::ProgramStreamSpus(ps);
    std::string base = argv[a];
    base = base.substr(base.rfind('/') + 1);
    base = base.substr(0, base.find('.'));
    std::vector<uint8_t> stream = {0};
    std::vector<uint8_t> resets = {2};  // no palette
    for (size_t u = 0; u < units.size() && u < 16; ++u) {
      AddUnit(&stream, 0, units[u]);
      AddUnit(&resets, uint8_t(u & 3), units[u]);
    }
    if (!WriteSeed(dir + "/seed-" + base + "-stream", stream) ||
        !WriteSeed(dir + "/seed-" + base + "-resets", resets)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--seeds") == 0) return Seeds(argv[2], argc - 3, argv + 3);
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--seeds DIR FILE.sub...]\n", argv[0]);
    return 2;
  }
  return Time();
}
