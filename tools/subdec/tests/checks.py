# SPDX-License-Identifier: BSD-2-Clause
"""What the command's end-to-end scripts share: failures are collected, not
raised, so one run reports every broken check."""
import json
import os
import subprocess
import wave

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "events.schema.json")
_validator = []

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


def load_events(folder):
    """events.json of an output folder, checked against events.schema.json
    (python3-jsonschema, scripts/deps.sh installs it); a document that does
    not follow it is a failure."""
    path = os.path.join(folder, "events.json")
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    if not _validator:
        try:
            import jsonschema
        except ImportError:
            fail("events.json", "python3-jsonschema is missing: outputs are not validated")
            _validator.append(None)
        else:
            with open(SCHEMA, encoding="utf-8") as f:
                schema = json.load(f)
            jsonschema.Draft202012Validator.check_schema(schema)
            _validator.append(jsonschema.Draft202012Validator(schema))
    if _validator[0] is not None:
        errors = sorted(_validator[0].iter_errors(doc), key=lambda e: list(e.absolute_path))
        for e in errors[:5]:
            fail(path, "does not follow events.schema.json at %s: %s" %
                 ("/".join(str(p) for p in e.absolute_path) or "top", e.message[:200]))
    return doc
