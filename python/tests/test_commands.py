"""export and check from Python against the program: the same bytes in the same files, the same findings."""

import os
import warnings

import numpy as np
import pytest

import stimloom
from conftest import EXAMPLE, heat_log, log_text, plain_rows, pulses, run_program


def files_in(folder):
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder))}


@pytest.mark.parametrize("format, options, flags", [
    ("bids", {}, []),
    ("bids", {"duration_rule": 1}, ["--duration-rule", "1"]),
    ("fsl", {}, []),
    ("fsl", {"modulators": ["temperature"], "conditions": "heat.tsv"},
     ["--modulator", "temperature", "--conditions", "heat.tsv"]),
    ("afni", {"prefix": "study"}, ["--prefix", "study"]),
    ("afni", {"modulators": ["response_time"]}, ["--modulator", "response_time"]),
    ("spm", {"zero": "log"}, ["--zero", "log"]),
])
def test_export_writes_the_programs_bytes(format, options, flags, tmp_path, write, program):
    write("heat.log", heat_log())
    write("heat.tsv", "code\tcondition\nwarm\twarm\nhot\thot\n")
    write("example.log", EXAMPLE.read_bytes())
    inputs = [tmp_path / "heat.log", tmp_path / "example.log"]
    if "conditions" in options:
        options = dict(options, conditions=tmp_path / options["conditions"])
        flags = [str(tmp_path / f) if f == "heat.tsv" else f for f in flags]
        inputs = inputs[:1]
    status, _, err = run_program(program, "export", "--format", format, "--out", tmp_path / "by-program", *flags,
                                 *inputs)
    assert status == 0, err
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        written = stimloom.export(inputs, format, tmp_path / "by-python", **options)
    ours, theirs = files_in(tmp_path / "by-python"), files_in(tmp_path / "by-program")
    assert ours.keys() == theirs.keys()
    for name in theirs:
        assert ours[name] == theirs[name], name
    assert sorted(written) == sorted(str(tmp_path / "by-python" / name) for name in ours)
    # Each warning the program printed, and no other, came as a StimloomWarning.
    printed = [line[len("stimloom: warning: "):] for line in err.splitlines() if "warning: " in line]
    assert [str(w.message) for w in said if w.category is stimloom.StimloomWarning] == printed


def test_export_beside_each_input_returns_paths_with_commas_and_arrows(tmp_path, write):
    path = write("a, b -> c/run, 1.log", log_text(plain_rows(pulses(2) + [("Picture", "x", 10.5, 1.0)])))
    written = stimloom.export(path, "fsl")
    folder = tmp_path / "a, b -> c"
    assert written == [str(folder / "run, 1_x.txt"), str(folder / "run, 1_fsl_conditions.tsv")]
    assert all(os.path.exists(p) for p in written)


def study(write):
    # Run 1: two conditions at regular intervals and 40 pulses 2 s apart;
    # run 2 has no pulse at all, and its events lie past run 1's scan.
    first = pulses(40) + [("Picture", "ab"[k % 2], 12.0 + 4.0 * k, 1.0) for k in range(18)]
    second = [("Picture", "a", 5.0, 1.0), ("Picture", "a", 5.5, 1.0)]
    return [write("run1.log", log_text(plain_rows(first))), write("run2.log", log_text(plain_rows(second))),
            write("unread.log", b"\0\0\0")]


def test_check_findings_are_the_programs_lines(tmp_path, write, program):
    runs = study(write)
    status, out, err = run_program(program, "check", "--duration-rule", "2", *runs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", stimloom.StimloomWarning)
        result = stimloom.check(runs, duration_rule=2)
    assert result.lines == out.splitlines()
    assert result.ok == (status == 0)
    findings = ["%s: %s: %s" % tuple(row) for row in result.findings.itertuples(index=False)]
    assert findings == out.splitlines()[len(runs):]
    assert set(result.findings["level"]) <= {"error", "warning", "note"}
    assert "error" in set(result.findings["level"])  # the unreadable run


def test_check_figures_are_frames_by_condition(tmp_path, write):
    runs = study(write)[:1]
    result = stimloom.check(runs, duration_rule=2)
    figures = result.figures[str(runs[0])]
    assert list(figures.index) == ["a", "b"]
    assert list(figures.columns) == ["vif", "efficiency", "aliased"]
    assert (figures["vif"] >= 1).all() and not figures["aliased"].any()
    correlation = result.correlation[str(runs[0])]
    assert correlation.shape == (2, 2)
    np.testing.assert_allclose(np.diag(correlation.to_numpy()), [1.0, 1.0])
    assert correlation.iloc[0, 1] == correlation.iloc[1, 0]
    assert result.designs[str(runs[0])]["tr"] == 2.0


def test_check_report_is_the_programs_page(tmp_path, write, program):
    runs = study(write)[:2]
    report = tmp_path / "report.html"
    run_program(program, "check", "--duration-rule", "2", "--report", report, *runs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", stimloom.StimloomWarning)
        page = stimloom.check(runs, duration_rule=2).report_html()
    assert page.encode() == report.read_bytes()
