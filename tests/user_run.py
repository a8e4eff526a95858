"""What the scripts that run a program as a user runs it share: failures
gathered rather than raised, so that one run reports them all; files written
with their line ends as given; a synthetic scored log; and a main that runs
one mode in a scratch folder and exits 0, 1 (a failure) or 77 (a skip for
CTest)."""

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


def scored_log_text(trials, tr=2.0, volumes=20, first=10.0, picture_duration=0.5, other_duration=0.5,
                    scenario="scored"):
    """A log whose stimuli Presentation scored: trials are (code, seconds, outcome, response seconds or None),
    after `volumes` pulses `tr` apart from `first` seconds. Each stimulus's Pair Index is the row, within the
    event table, of its Response; pulse rows count. Durations in seconds, of the pictures and of the others."""
    rows = [(first + k * tr, "Pulse", "99", "", None) for k in range(volumes)]
    for code, seconds, outcome, response in trials:
        rows.append((seconds, "Picture", code, outcome, response))
        if response is not None:
            rows.append((response, "Response", "1", "", None))
    rows.sort(key=lambda row: (row[0], row[1] == "Picture"))
    row_of = {(row[1], row[0]): index for index, row in enumerate(rows, 1)}
    lines = ["Scenario - " + scenario, "Logfile written - 01/02/2026 09:00:00", "",
             "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\t"
             "Stim Type\tPair Index", ""]
    for trial, (seconds, kind, code, outcome, response) in enumerate(rows, 1):
        pair = row_of[("Response", response)] if response is not None else 0
        scored = "%s\t%d" % (outcome, pair) if kind == "Picture" else ""
        duration = round((picture_duration if kind == "Picture" else other_duration) * 10000)
        lines.append("%d\t%s\t%s\t%d\t0\t1\t%d\t1\t0\t5000\t%s" % (trial, kind, code, round(seconds * 10000),
                                                                     duration, scored))
    return "\n".join(lines) + "\n"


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
