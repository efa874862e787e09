// The colour clamp table: index 1024 + v gives v limited to 0..255 for v in
// -1024..1279. It is built by the compiler, so every handle on every thread
// sees it complete without any run-time set-up.
#ifndef SUBDEC_PGS_CLAMP_TABLE_H
#define SUBDEC_PGS_CLAMP_TABLE_H

#include <stdint.h>

namespace subdec {
namespace pgs {

constexpr uint32_t PGS_CLAMP_TABLE_SIZE = 2304;
constexpr int32_t PGS_CLAMP_TABLE_ZERO = 1024;  // index of the value 0

struct PgsClampTable {
  uint8_t value[PGS_CLAMP_TABLE_SIZE];
};

constexpr PgsClampTable MakeClampTable() {
  PgsClampTable t{};
  for (uint32_t i = 0; i < PGS_CLAMP_TABLE_SIZE; ++i) {
    t.value[i] = i < 1024 ? 0 : i < 1280 ? static_cast<uint8_t>(i - 1024) : 255;
  }
  return t;
}

inline constexpr PgsClampTable g_pgsClampTable = MakeClampTable();

static_assert(g_pgsClampTable.value[1023] == 0 && g_pgsClampTable.value[1024] == 0 &&
                  g_pgsClampTable.value[1279] == 255 && g_pgsClampTable.value[1280] == 255 &&
                  g_pgsClampTable.value[1100] == 76,
              "clamp table layout");

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
