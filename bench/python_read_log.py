#!/usr/bin/python3
"""The Python package's speed row: stimloom.read_log of a generated log, DataFrame included, against
`stimloom export` of the same log and against pandas reading the same file as text.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_read_log.py build/release [EVENTS] [ROUNDS]

It writes the log with `stimloom-loggen EVENTS 7 FILE plain-lf` (default 1,000,000 events) in a scratch
folder, then runs each of the three in turn, ROUNDS times (default 5): the export as a process
(`stimloom export --format bids --out DIR FILE`, its start counted), read_log and
pandas.read_csv(FILE, sep="\\t", skiprows=3, dtype=str) in this process. It prints the medians and the
medians of the pairwise ratios, read_log / export and read_log / pandas; the targets are at most 1.5
and at most 0.25.
"""

import statistics
import subprocess
import sys
import tempfile
import time
import warnings
from pathlib import Path

import pandas as pd

import stimloom


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def main():
    build = Path(sys.argv[1])
    events = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    program = build / "bin" / "stimloom"
    with tempfile.TemporaryDirectory() as scratch:
        log = Path(scratch) / "generated.log"
        subprocess.run([str(build / "bin" / "stimloom-loggen"), str(events), "7", str(log), "plain-lf"], check=True,
                       stdout=subprocess.DEVNULL)
        out = Path(scratch) / "out"
        times = {"export": [], "read_log": [], "pandas": []}
        rows = 0
        for _ in range(rounds):
            times["export"].append(timed(lambda: subprocess.run(
                [str(program), "export", "--format", "bids", "--out", str(out), str(log)], check=True,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
            frame = None

            def read():
                nonlocal frame
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", stimloom.StimloomWarning)
                    frame = stimloom.read_log(log)
            times["read_log"].append(timed(read))
            rows = len(frame)
            del frame
            times["pandas"].append(timed(lambda: pd.read_csv(log, sep="\t", skiprows=3, dtype=str)))
        megabytes = log.stat().st_size / 1e6
    median = {name: statistics.median(values) for name, values in times.items()}
    to_export = statistics.median(r / e for r, e in zip(times["read_log"], times["export"]))
    to_pandas = statistics.median(r / p for r, p in zip(times["read_log"], times["pandas"]))
    print("| events | MB | rows | export s | read_log s | pandas s | read_log/export | read_log/pandas |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    print("| %d | %.1f | %d | %.3f | %.3f | %.3f | %.2f | %.3f |" % (events, megabytes, rows, median["export"],
                                                                   median["read_log"], median["pandas"], to_export,
                                                                   to_pandas))


if __name__ == "__main__":
    main()
