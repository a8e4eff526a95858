"""Shared pieces of the Python package's tests: the stimloom program to compare with, and synthetic logs.

STIMLOOM_PROGRAM names the stimloom program of the same build; the tests run
it as a user would and compare its files and lines with the package's.
"""

import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "flanker_run1.log"

SCORED_HEADER = ("Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\t"
                 "Stim Type\tPair Index")


def log_text(rows, header="Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration", subject=None,
             scenario="synthetic", line_end="\n"):
    """A log: its head, the column header and `rows`, each a list of cells after the Subject."""
    lines = ["Scenario - " + scenario, "Logfile written - 01/02/2026 09:00:00", ""]
    lines.append(("Subject\t" if subject else "") + header)
    lines.append("")
    for row in rows:
        lines.append(("%s\t" % subject if subject else "") + "\t".join(str(cell) for cell in row))
    return line_end.join(lines) + line_end


def plain_rows(events):
    """Rows of (type, code, seconds[, duration seconds]), numbered as trials, in time order."""
    rows = []
    for trial, event in enumerate(sorted(events, key=lambda e: e[2]), 1):
        row = [trial, event[0], event[1], round(event[2] * 10000), 0, 1]
        if len(event) > 3:
            row.append(round(event[3] * 10000))
        rows.append(row)
    return rows


def pulses(count, tr=2.0, first=10.0, code="99"):
    return [("Pulse", code, first + k * tr) for k in range(count)]


# A heat study: Pictures with a temperature, scored, their responses paired
# by Pair Index (the row of the Response in the event table). Warm at 1 s
# (46, answered after 0.4 s), hot at 3 s (48, 0.6 s), warm at 5 s (no
# temperature, missed), warm at 7 s (47, 0.5 s), all from the pulse at 10 s.
HEAT_HEADER = ("Subject\tTrial\tEvent Type\tCode\tEvent(str)\tTemperature(num)\tTime\tTTime\tUncertainty\tDuration\t"
               "Uncertainty\tReqTime\tReqDur\tStim Type\tPair Index")
HEAT_ROWS = [
    "s1\t1\tPulse\t99\t\t\t100000\t0\t1",
    "s1\t1\tPicture\twarm\tpad\t46\t110000\t0\t1\t20000\t1\t0\t20000\thit\t3",
    "s1\t1\tResponse\t1\t\t\t114000\t4000\t1",
    "s1\t2\tPicture\thot\tpad\t48\t130000\t0\t1\t20000\t1\t0\t20000\thit\t5",
    "s1\t2\tResponse\t1\t\t\t136000\t6000\t1",
    "s1\t3\tPicture\twarm\tpad\t\t150000\t0\t1\t20000\t1\t0\t20000\tmiss\t0",
    "s1\t4\tPicture\twarm\tpad\t47\t170000\t0\t1\t20000\t1\t0\t20000\thit\t8",
    "s1\t4\tResponse\t1\t\t\t175000\t5000\t1",
]


def heat_log():
    return ("Scenario - heat\nLogfile written - 01/02/2026 09:00:00\n\n" + HEAT_HEADER + "\n\n" +
            "\n".join(HEAT_ROWS) + "\n\n\nEvent Type\tCode\tType\tResponse\n")


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("STIMLOOM_PROGRAM")
    if not path or not os.path.exists(path):
        pytest.skip("STIMLOOM_PROGRAM names no stimloom program to compare with")
    return path


def run_program(program, *arguments, cwd=None):
    """stimloom's exit status, standard output and standard error."""
    done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def write(tmp_path):
    def write_file(name, text, mode="w"):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            path.write_bytes(text)
        else:
            with open(path, mode, encoding="utf-8", newline="") as out:
                out.write(text)
        return path
    return write_file
