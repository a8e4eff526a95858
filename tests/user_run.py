"""What the scripts that run a program as a user runs it share: failures
gathered rather than raised, so that one run reports them all; files written
with their line ends as given; and a main that runs one mode in a scratch
folder and exits 0, 1 (a failure) or 77 (a skip for CTest)."""

import os
import sys
import tempfile

SKIP = 77
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def write(path, text, newline="\n"):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as out:
        out.write(text)
    return path


def finish(outcome=None):
    """The exit status: 1 when a check failed (each printed), else 77 for a skip, else 0."""
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        return 1
    return SKIP if outcome == SKIP else 0


def run_mode(doc, modes, prefix):
    """`script MODE PROGRAM`: modes[MODE](program, folder) in a scratch folder; the usage (doc) otherwise."""
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        print(doc)
        return 2
    program = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        outcome = modes[sys.argv[1]](program, folder)
    return finish(outcome)
