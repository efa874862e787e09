// SPDX-License-Identifier: BSD-2-Clause
// The public samples (../shared/samples) are not part of the repository, so
// a test that reads them skips when they are absent, except under CI=true:
// CI has them, and a missing one there is a failure.
#ifndef SUBDEC_TESTS_SUPPORT_SAMPLES_H
#define SUBDEC_TESTS_SUPPORT_SAMPLES_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

namespace samples {

inline bool Required() {
  const char *ci = getenv("CI");
  return ci != nullptr && strcmp(ci, "true") == 0;
}

}  // namespace samples

// Ends the test: a failure under CI=true, a skip otherwise. The message is a
// stream expression ("a" << b), so it cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SUBDEC_SAMPLES_MISSING(message)                             \
  do {                                                              \
    if (samples::Required()) {                                      \
      FAIL() << message << " (CI=true: the samples must be there)"; \
    } else {                                                        \
      GTEST_SKIP() << message;                                      \
    }                                                               \
  } while (0)
// NOLINTEND(bugprone-macro-parentheses)

#endif  // SUBDEC_TESTS_SUPPORT_SAMPLES_H
