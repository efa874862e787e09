#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The short fixed-time fuzz run of CI: every target, no corpus merge. The
# slow-input check after it fails only above 100 ms per input (it lists every
# input over 10 ms); 256 MiB and the block limit hold as in the long runs.
# Usage: fuzz/smoke.sh [SECONDS_PER_TARGET]
exec bash "$(dirname "$0")/run-all.sh" "${1:-60}" --no-merge --slow-ms 100
