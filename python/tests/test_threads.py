"""Threads: the GIL is let go while a log is read, and eight threads reading eight logs get the same
frames as one thread reading them in turn."""

import threading
import warnings
from concurrent.futures import ThreadPoolExecutor

import pandas as pd

import stimloom
from conftest import log_text, plain_rows, pulses


def test_eight_threads_read_what_one_reads(tmp_path):
    paths = []
    for run in range(8):
        events = pulses(50, tr=2.0) + [("Picture", "c%d" % ((k * (run + 1)) % 5), 10.3 + k * 0.7 + run * 0.01,
                                        0.25) for k in range(140)]
        path = tmp_path / ("run%d.log" % run)
        path.write_text(log_text(plain_rows(events)), encoding="utf-8")
        paths.append(path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", stimloom.StimloomWarning)
        alone = [stimloom.read_log(path, modulator=None) for path in paths]
        start = threading.Barrier(8)

        def read(path):
            start.wait()
            return stimloom.read_log(path)

        with ThreadPoolExecutor(max_workers=8) as pool:
            together = list(pool.map(read, paths))
    for one, other in zip(alone, together):
        pd.testing.assert_frame_equal(one, other)
    # The runs differ, so a frame handed to the wrong thread would show.
    assert len({tuple(frame["onset"].round(4)) for frame in alone}) == 8


def test_threads_checking_and_reading_at_once_agree(tmp_path):
    path = tmp_path / "run.log"
    events = pulses(60) + [("Picture", "ab"[k % 2], 12.0 + 3.1 * k, 1.0) for k in range(35)]
    path.write_text(log_text(plain_rows(events)), encoding="utf-8")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", stimloom.StimloomWarning)
        expected = stimloom.check(path).lines
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda _: stimloom.check(path).lines, range(4)))
    assert all(lines == expected for lines in results)
