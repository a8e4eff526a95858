"""Every error: files that cannot be opened as OSError, refused contents as stimloom.Error with the
program's own message, warnings as StimloomWarning, and arguments of the wrong kind. None of them
may take the interpreter down."""

import os
import warnings

import numpy as np
import pytest

import stimloom
from conftest import EXAMPLE, heat_log, log_text, plain_rows, pulses, run_program


def test_error_is_a_value_error_and_warning_a_user_warning():
    assert issubclass(stimloom.Error, ValueError)
    assert issubclass(stimloom.StimloomWarning, UserWarning)


@pytest.mark.parametrize("call", ["read_log", "log_facts", "export", "check"])
def test_a_missing_file_and_a_folder_raise_their_os_errors(call, tmp_path):
    function = getattr(stimloom, call)
    with pytest.raises(FileNotFoundError) as missing:
        function(tmp_path / "none.log")
    assert missing.value.filename == str(tmp_path / "none.log")
    with pytest.raises(IsADirectoryError) as folder:
        function(tmp_path)
    assert folder.value.filename == str(tmp_path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root opens a file whatever its permissions")
def test_an_unreadable_file_raises_permission_error(tmp_path, write):
    path = write("closed.log", log_text(plain_rows(pulses(2))))
    path.chmod(0)
    with pytest.raises(PermissionError):
        stimloom.read_log(path)


@pytest.mark.parametrize("bad", [None, 3, b"\0x", ""])
def test_a_path_of_the_wrong_kind_raises_type_or_value_error(bad):
    with pytest.raises((TypeError, ValueError)):
        stimloom.read_log(bad)


# Contents the program refuses: read_log raises with the reason it prints after "not exported: ".
REFUSED = {
    "binary.log": bytes(range(256)) * 8,
    "empty.log": b"",
    "cut before its table.log": EXAMPLE.read_bytes()[:200],
    "text.log": "dear diary,\nnothing happened today\n".encode(),
    "cut.prt": b"stimloom stand-in protocol, version 1\nFileName: cut.prt\nExperimentName: cut\n",
}


@pytest.mark.parametrize("name", list(REFUSED))
def test_a_refused_log_raises_error_with_the_programs_message(name, write, tmp_path, program):
    path = write(name, REFUSED[name])
    status, _, err = run_program(program, "export", "--out", tmp_path, path)
    assert status == 1
    said = [line for line in err.splitlines() if line.startswith("stimloom: not exported: ")]
    assert len(said) == 1, err
    with pytest.raises(stimloom.Error) as refused:
        stimloom.read_log(path)
    assert str(refused.value) == said[0][len("stimloom: not exported: "):]
    assert str(path) in str(refused.value)


@pytest.mark.parametrize("device", ["/dev/zero", "/dev/null"])
def test_a_device_is_refused_before_it_is_read(device):
    with pytest.raises(stimloom.Error, match="^%s: is not a file but a device or a pipe" % device):
        stimloom.read_log(device)


def test_a_pipe_is_refused_without_waiting_for_a_writer(tmp_path):
    pipe = tmp_path / "pipe.log"
    os.mkfifo(pipe)
    with pytest.raises(stimloom.Error, match="^%s: is not a file but a device or a pipe" % pipe):
        stimloom.read_log(pipe)
    checked = stimloom.check(EXAMPLE, bold=pipe)
    assert checked.findings["message"].str.startswith("%s: is not a file but a device or a pipe" % pipe).any()


def test_a_log_cut_inside_a_line_warns_naming_the_line(write):
    path = write("cut.log", EXAMPLE.read_bytes()[:700])
    with pytest.warns(stimloom.StimloomWarning) as said:
        frame = stimloom.read_log(path)
    assert "%s:15: the file ends inside this line; it was left out" % path in [str(w.message) for w in said]
    assert frame.attrs["warnings"][0] == "%s:15: the file ends inside this line; it was left out" % path
    assert len(frame) == 7


def test_a_malformed_conditions_file_names_its_line(write):
    conditions = write("map.tsv", "code\tcondition\nwarm\n")
    with pytest.raises(stimloom.Error, match=r"map\.tsv:2: expected a code and a condition separated by one tab"):
        stimloom.read_log(EXAMPLE, conditions=conditions)


def test_check_refuses_a_malformed_conditions_file_with_the_programs_line(write, program):
    conditions = write("map.tsv", "code\tcondition\nwarm\n")
    status, _, err = run_program(program, "check", "--conditions", conditions, EXAMPLE)
    assert status == 1
    with pytest.raises(stimloom.Error) as refused:
        stimloom.check(EXAMPLE, conditions=conditions)
    assert "stimloom: " + str(refused.value) + "\n" == err
    assert str(refused.value) == "%s:2: expected a code and a condition separated by one tab" % conditions


def test_choices_that_keep_nothing_are_refused(write):
    path = write("heat.log", heat_log())
    with pytest.raises(stimloom.Error, match="the choices keep none of its events"):
        stimloom.read_log(path, event_types=["Sound"])


@pytest.mark.parametrize("options, kind", [
    ({"zero": "middle"}, ValueError),
    ({"duration_rule": 3}, ValueError),
    ({"dummy_volumes": -1}, ValueError),
    ({"dummy_volumes": 1.5}, TypeError),
    ({"event_types": ["Picture", ""]}, ValueError),
    ({"subject_column": "yes"}, TypeError),
    ({"modulator": 5}, TypeError),
])
def test_options_out_of_range_are_refused_before_reading(options, kind):
    with pytest.raises(kind):
        stimloom.read_log(EXAMPLE, **options)


def test_export_names_what_it_could_not_do_and_what_it_wrote(write, tmp_path):
    good = write("good.log", log_text(plain_rows(pulses(2) + [("Picture", "a", 10.5, 1.0)])))
    nopulse = write("nopulse.log", log_text(plain_rows([("Picture", "a", 10.5, 1.0)])))
    with pytest.raises(stimloom.Error) as refused:
        stimloom.export([good, nopulse], "bids", tmp_path / "out")
    assert str(refused.value).startswith("not exported: %s: the log holds no scanner pulse" % nopulse)
    assert refused.value.written == [str(tmp_path / "out" / "good_events.tsv"),
                                     str(tmp_path / "out" / "good_events.json")]


def test_unknown_options_and_formats_are_refused():
    with pytest.raises(TypeError, match="colour"):
        stimloom.export(EXAMPLE, "bids", colour="red")
    with pytest.raises(ValueError, match="format needs"):
        stimloom.export(EXAMPLE, "csv")
    with pytest.raises(ValueError, match="one bold image per input"):
        stimloom.check(EXAMPLE, bold=[EXAMPLE, EXAMPLE])
    for tr in (True, 0, float("nan"), "2"):
        with pytest.raises(ValueError, match="tr needs a number above 0"):
            stimloom.check(EXAMPLE, tr=tr)


def test_a_numpy_number_is_a_tr():
    assert stimloom.check(EXAMPLE, tr=np.float32(2.0)).designs[str(EXAMPLE)]["tr"] == 2.0


def test_warnings_can_be_made_errors():
    with warnings.catch_warnings():
        warnings.simplefilter("error", stimloom.StimloomWarning)
        with pytest.raises(stimloom.StimloomWarning, match="an extra pulse at 0 s"):
            stimloom.read_log(EXAMPLE)
