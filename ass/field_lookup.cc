// Format names to field numbers. A name is taken as field f when it occurs
// inside the table's name for f, so the SSA and ASS spellings of a field meet
// in one table entry; the first field in table order wins.
#include "ass/parser.h"

namespace subdec {
namespace ass {

int32_t AssLookupField(const char *const *names, int32_t count, const char *name) {
  for (int32_t f = 0; f < count; ++f) {
    const char *tableName = names[f];
    // An empty name is found at the start of any table name.
    if (AssFindNoCase(tableName, tableName + AssKeyLen(tableName) + 1, name) != nullptr) return f;
  }
  return -1;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
