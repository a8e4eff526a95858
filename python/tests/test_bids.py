"""bids_plan and bids_apply against stimloom bids --write-plan and --from-plan, on datasets without BOLD
runs (the logs' events go to each subject's beh folder)."""

import os

import pandas as pd
import pytest

import stimloom
from conftest import log_text, plain_rows, pulses, run_program
from test_read_log import PROTOCOL


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = open(path, "rb").read()
    return found


@pytest.fixture
def logs(tmp_path, write):
    first = write("logs/sub07-stroop1.log", log_text(plain_rows(pulses(3) + [("Picture", "a", 10.5, 1.0)])))
    second = write("logs/sub08-stroop1.log", log_text(plain_rows(pulses(4) + [("Picture", "b", 11.0, 0.5),
                                                                             ("Response", "1", 11.4)])))
    protocol = write("logs/run1.prt", PROTOCOL)
    for side in ("by-python", "by-program"):
        (tmp_path / side / "ds").mkdir(parents=True)
    return [first, second, protocol]


def program_plan(program, tmp_path, logs, *flags):
    plan_file = tmp_path / "by-program" / "plan.tsv"
    run_program(program, "bids", "--bids-root", tmp_path / "by-program" / "ds", "--write-plan", plan_file, *flags,
                *logs)
    plan = pd.read_csv(plan_file, sep="\t", dtype=str, keep_default_na=False, quoting=3)
    for column in ("log", "events", "bold"):
        plan[column] = [os.path.normpath(os.path.join(plan_file.parent, p)) if p else p for p in plan[column]]
    return plan_file, plan


def test_the_plan_is_the_programs(tmp_path, logs, program):
    _, expected = program_plan(program, tmp_path, logs, "--task", "colours")
    plan = stimloom.bids_plan(logs, tmp_path / "by-python" / "ds", task="colours")
    assert list(plan.columns) == stimloom.PLAN_COLUMNS
    assert plan["status"].tolist() == ["new", "new", "refused"]
    assert plan["task"].tolist()[:2] == ["colours", "colours"]
    # The same rows, but for the dataset each was planned in.
    ours = plan.replace(str(tmp_path / "by-python"), str(tmp_path / "by-program"), regex=False)
    ours["events"] = [p.replace(str(tmp_path / "by-python"), str(tmp_path / "by-program")) for p in plan["events"]]
    pd.testing.assert_frame_equal(ours, expected)
    assert not os.listdir(tmp_path / "by-python" / "ds")  # planning writes nothing


def test_applying_the_plan_writes_the_programs_files(tmp_path, logs, program):
    plan_file, _ = program_plan(program, tmp_path, logs[:2])
    status, _, err = run_program(program, "bids", "--bids-root", tmp_path / "by-program" / "ds", "--from-plan",
                                 plan_file)
    assert status == 0, err
    plan = stimloom.bids_plan(logs[:2], tmp_path / "by-python" / "ds")
    written = stimloom.bids_apply(plan, tmp_path / "by-python" / "ds")
    ours, theirs = files_under(tmp_path / "by-python" / "ds"), files_under(tmp_path / "by-program" / "ds")
    assert ours.keys() == theirs.keys()
    for name in theirs:
        assert ours[name] == theirs[name], name
    assert sorted(os.path.normpath(p) for p in written) == sorted(
        os.path.normpath(str(tmp_path / "by-python" / "ds" / name)) for name in ours)


def test_an_edited_plan_is_written_as_edited_and_a_refused_row_raises(tmp_path, logs):
    root = tmp_path / "by-python" / "ds"
    plan = stimloom.bids_plan(logs, root)
    plan.loc[0, "events"] = str(root / "sub-07" / "beh" / "sub-07_task-stroop_events.tsv")
    plan.loc[0, "subject"] = "07"
    with pytest.raises(stimloom.Error) as refused:
        stimloom.bids_apply(plan, root)
    assert "refused: " in str(refused.value) and "a saved protocol, not a log" in str(refused.value)
    assert str(root / "sub-07" / "beh" / "sub-07_task-stroop_events.tsv") in refused.value.written
    assert (root / "sub-07" / "beh" / "sub-07_task-stroop_events.json").exists()


def test_a_dataset_given_relative_is_written_and_returned_as_absolute_paths(tmp_path, logs, monkeypatch):
    monkeypatch.chdir(tmp_path / "by-python")
    with pytest.warns(stimloom.StimloomWarning, match="no report is written: no run written has a BOLD image"):
        written = stimloom.bids_apply(stimloom.bids_plan(logs[:1], "ds"), "ds", report="report.html")
    assert written == [str(tmp_path / "by-python" / "ds" / name) for name in (
        "sub-sub07/beh/sub-sub07_task-stroop_events.tsv", "sub-sub07/beh/sub-sub07_task-stroop_events.json",
        "dataset_description.json")]
    assert not (tmp_path / "by-python" / "report.html").exists()


def test_bids_refuses_what_is_no_dataset_or_no_label(tmp_path, logs):
    with pytest.raises(FileNotFoundError):
        stimloom.bids_plan(logs[:1], tmp_path / "nowhere")
    with pytest.raises(NotADirectoryError):
        stimloom.bids_plan(logs[:1], logs[0])
    with pytest.raises(ValueError, match="subject needs a label of letters and digits only"):
        stimloom.bids_plan(logs[:1], tmp_path / "by-python" / "ds", subject="07_a")
    with pytest.raises(ValueError, match="the plan has no column status"):
        without_status = pd.DataFrame({column: [] for column in stimloom.PLAN_COLUMNS[:-1]})
        stimloom.bids_apply(without_status, tmp_path / "by-python" / "ds")
