#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Remakes the example script from the SubRip file beside it with Debian's
# ffmpeg (5.1), run as a black box: ffmpeg -i dialogue.srt dialogue.ass
set -e
cd "$(dirname "$0")"
ffmpeg -loglevel error -y -i dialogue.srt dialogue.ass
