#!/usr/bin/env bash
# The short fixed-time fuzz run of CI: every target, no corpus merge.
# Usage: fuzz/smoke.sh [SECONDS_PER_TARGET]
exec bash "$(dirname "$0")/run-all.sh" "${1:-60}" --no-merge
