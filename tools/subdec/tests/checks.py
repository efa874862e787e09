# SPDX-License-Identifier: BSD-2-Clause
"""What the command's end-to-end scripts share: failures are collected, not
raised, so one run reports every broken check."""
import os
import subprocess
import wave

SKIP = 77
FAILURES = []


def fail(where, message):
    FAILURES.append("%s: %s" % (where, message))
    print("FAIL %s: %s" % (where, message))


def check(cond, where, message):
    if not cond:
        fail(where, message)
    return cond


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, errors="replace", **kw)


def tiny_wav(folder):
    """A file libavformat reads that holds no subtitle stream: 0.1 s of mono audio."""
    path = os.path.join(folder, "tone.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\x00\x01" * 800)
    return path


def outcome(status=0):
    """1 when any check failed (after saying how many), else status."""
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return status
