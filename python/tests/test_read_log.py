"""read_log against the BIDS events file the program writes with the same options, read back by pandas."""

import datetime
import math

import numpy as np
import pandas as pd
import pytest

import stimloom
from conftest import (EXAMPLE, SCORED_HEADER, heat_log, log_text, plain_rows, pulses, run_program)

# The options of read_log as the program's command line spells them.
FLAGS = {
    "subject_column": lambda v: ["--subject-column" if v else "--no-subject-column"],
    "zero": lambda v: ["--zero", v],
    "dummy_volumes": lambda v: ["--dummy-volumes", v],
    "pulse_code": lambda v: ["--pulse-code", v],
    "duration_rule": lambda v: ["--duration-rule", v],
    "event_types": lambda v: ["--event-types", ",".join(v)],
    "conditions": lambda v: ["--conditions", v],
}


def exported_frame(program, path, out, options):
    arguments = ["export", "--format", "bids", "--out", out]
    for name, value in options.items():
        arguments += FLAGS[name](value)
    status, _, err = run_program(program, *arguments, path)
    assert status == 0, err
    stem = path.name.rsplit(".", 1)[0]
    # BIDS has one missing value, n/a: pandas' other guesses (NA, null, ...) would be wrong.
    return pd.read_csv(out / (stem + "_events.tsv"), sep="\t", keep_default_na=False, na_values=["n/a"],
                       dtype={"trial_type": str, "value": str, "event_type": str, "outcome": str, "response": str})


def assert_same_table(frame, exported):
    assert list(frame.columns) == list(exported.columns)
    assert len(frame) == len(exported)
    for name in exported.columns:
        ours = frame[name]
        theirs = exported[name]
        if pd.api.types.is_float_dtype(ours.dtype):
            assert ours.dtype == np.float64, name
            np.testing.assert_array_equal(ours.to_numpy(), theirs.astype(float).to_numpy(), err_msg=name)
        else:
            ours_values = [None if pd.isna(v) else v for v in ours.astype(object)]
            theirs_values = [None if pd.isna(v) else str(v) for v in theirs.astype(object)]
            assert ours_values == theirs_values, name


WEIRD_CODES = plain_rows(pulses(3) + [
    ("Picture", "tab\there", 10.5, 1.0),
    ("Picture", "esc\x1b[31m", 11.0, 1.0),
    ("Picture", "NA", 12.0, 1.0),
    ("Picture", "n/a", 13.0, 1.0),
    ("Sound", "", 13.5),
    ("Picture", "\u00e9t\u00e9", 14.0, 0.5),
])

CASES = {
    "example": (None, {}),
    "example until the next event": (None, {"duration_rule": "1"}),
    "example own durations, log zero": (None, {"duration_rule": "2", "zero": "log"}),
    "example with pulses as rows, 2 dummies": (None, {"event_types": ["Picture", "Response", "Pulse"],
                                                      "dummy_volumes": 2}),
    "no subject column": ("plain.log", {}),
    "no subject column, said": ("plain.log", {"subject_column": False}),
    "pulse code": ("coded.log", {"pulse_code": "7"}),
    "scored": ("scored.log", {}),
    "properties and responses": ("heat.log", {"duration_rule": "2"}),
    "conditions file": ("heat.log", {"conditions": "heat.tsv"}),
    "codes that need care": ("weird.log", {"event_types": ["Picture", "Sound"]}),
    "crlf line ends": ("crlf.log", {}),
    "pulses and no event": ("pulses.log", {}),
    "saved protocol": ("run1.prt", {}),
    "saved protocol, conditions file": ("run1.prt", {"conditions": "protocol.tsv"}),
}

PROTOCOL = """stimloom stand-in protocol, version 1
FileName: run1.prt
ExperimentName: run1
TimeResolution: 2
Colour1: 0
Colour2: 1056967608
Colour3: 1056968608
PenThickness1: 2
Colour4: 1056966608
PenThickness2: 2
NrOfConditions: 2

Condition: fixation
Colour: 1057014613
NrOfIntervals: 2
1000 1498
2100 2400

Condition: face 50%25
Colour: 1057064618
NrOfIntervals: 1
1500 2099
"""


@pytest.fixture
def study(tmp_path, write):
    write("plain.log", log_text(plain_rows(pulses(4) + [("Picture", "a", 10.2, 1.5), ("Picture", "b", 12.7),
                                                        ("Response", "1", 13.1)])))
    write("coded.log", log_text(plain_rows(pulses(3, code="7") + [("Picture", "x", 10.1, 1.0)]),
                                subject="s9"))
    scored = [(1, "Pulse", "99", 100000, 0, 1)]
    scored += [(2, "Picture", "go", 110000, 10000, 1, 20000, 1, 0, 20000, "hit", 3),
               (2, "Response", "1", 114321, 14321, 1),
               (3, "Picture", "stop", 130000, 30000, 1, 20000, 1, 0, 20000, "false_alarm", 5),
               (3, "Response", "2", 137777, 37777, 1),
               (4, "Picture", "go", 150000, 50000, 1, 20000, 1, 0, 20000, "miss", 0)]
    write("scored.log", log_text(scored, header=SCORED_HEADER))
    write("heat.log", heat_log())
    write("heat.tsv", "code\tcondition\nwarm\twarm\nhot\thot\n")
    write("weird.log", log_text(WEIRD_CODES))
    write("pulses.log", log_text(plain_rows(pulses(3))))
    write("run1.prt", PROTOCOL)
    write("protocol.tsv", "code\tcondition\nface*\tface\n")
    write("crlf.log", log_text(plain_rows(pulses(2) + [("Picture", "c", 10.0, 0.25)]), line_end="\r\n"))
    (tmp_path / "out").mkdir()
    return tmp_path


@pytest.mark.parametrize("case", list(CASES))
def test_read_log_is_the_bids_export_read_back(case, study, program):
    name, options = CASES[case]
    path = EXAMPLE if name is None else study / name
    if "conditions" in options:
        options = dict(options, conditions=study / options["conditions"])
    exported = exported_frame(program, path, study / "out", options)
    with _any_warnings():
        frame = stimloom.read_log(path, **options)
    assert_same_table(frame, exported)


class _any_warnings:
    """Warnings are allowed here; their texts are tested on their own."""

    def __enter__(self):
        import warnings
        self._catch = warnings.catch_warnings()
        self._catch.__enter__()
        warnings.simplefilter("ignore", stimloom.StimloomWarning)

    def __exit__(self, *info):
        return self._catch.__exit__(*info)


def test_columns_have_their_types_and_attrs_the_pulses(study):
    frame = stimloom.read_log(study / "heat.log", conditions=study / "heat.tsv", duration_rule=2)
    assert list(frame.columns) == ["onset", "duration", "trial_type", "value", "event_type", "response_time",
                                   "response", "outcome", "event", "temperature"]
    for name in ("onset", "duration", "response_time", "temperature"):
        assert frame[name].dtype == np.float64, name
    for name in ("trial_type", "value", "event_type", "response", "outcome", "event"):
        assert frame[name].dtype == "category", name
    # Hand-computed from the log: pictures at 11, 13, 15 and 17 s, the pulse at 10 s.
    assert frame["onset"].tolist() == [1.0, 3.0, 5.0, 7.0]
    assert frame["duration"].tolist() == [2.0, 2.0, 2.0, 2.0]
    assert frame["response_time"].tolist()[:2] == [0.4, 0.6] and math.isnan(frame["response_time"][2])
    assert frame["temperature"].tolist()[:2] == [46.0, 48.0] and math.isnan(frame["temperature"][2])
    assert frame["outcome"].tolist() == ["hit", "hit", "miss", "hit"]
    assert frame.attrs["pulses"] == "1 pulse at 10000 ms"
    assert frame.attrs["pulse_count"] == 1
    assert frame.attrs["zero_seconds"] == 10.0
    assert frame.attrs["layout"] == "a Subject column (its column header, line 4)"


@pytest.mark.parametrize("modulator, expected", [
    # warm: 46, none (takes the mean 46.5), 47; hot alone has no modulator.
    ("temperature", [-0.5, None, 0.0, 0.5]),
    # warm: 0.4, none (takes 0.45), 0.5.
    ("response_time", [-0.05, None, 0.0, 0.05]),
])
def test_modulation_is_centred_on_its_conditions_mean(study, modulator, expected):
    with pytest.warns(stimloom.StimloomWarning) as said:
        frame = stimloom.read_log(study / "heat.log", conditions=study / "heat.tsv", modulator=modulator)
    got = frame["modulation"].tolist()
    assert frame["modulation"].dtype == np.float64
    for value, want in zip(got, expected):
        if want is None:
            assert math.isnan(value)
        else:
            assert value == pytest.approx(want, abs=1e-12)
    texts = [str(w.message) for w in said]
    assert any('condition "hot", modulator %s: its one event has the value' % modulator in t for t in texts), texts


@pytest.mark.filterwarnings("ignore::stimloom.StimloomWarning")
def test_a_numeric_column_holds_what_the_modulators_take_for_numbers(write):
    # Cells the exports do not take for numbers are NaN here too; "+47" is one.
    text = heat_log()
    for old, new in (("\t46\t", "\tinf\t"), ("\t48\t", "\t1e400\t"), ("\t47\t", "\t+47\t")):
        text = text.replace(old, new)
    frame = stimloom.read_log(write("odd.log", text))
    values = frame.loc[frame["event_type"] == "Picture", "temperature"].tolist()
    assert math.isnan(values[0]) and math.isnan(values[1]) and math.isnan(values[2]) and values[3] == 47.0


def test_a_text_column_is_no_modulator(study):
    with pytest.raises(stimloom.Error, match="the modulator event is a text column, not a number"):
        stimloom.read_log(study / "heat.log", modulator="event")


@pytest.mark.filterwarnings("ignore::stimloom.StimloomWarning")
def test_many_events_of_few_codes_come_as_categories_of_few_levels(tmp_path, write):
    events = pulses(2) + [("Picture", "c%d" % (k % 7), 10.0 + k * 0.01, 0.005) for k in range(20000)]
    path = write("many.log", log_text(plain_rows(events)))
    frame = stimloom.read_log(path)
    assert len(frame) == 20000
    assert len(frame["trial_type"].cat.categories) == 7
    assert frame["onset"].iloc[-1] == pytest.approx(199.99)


def test_log_facts_are_what_the_log_says_of_itself(write):
    events = pulses(3) + [("Picture", "a", 10.5, 1.0), ("Picture", "b", 11.0, 1.0), ("Response", "1", 11.3),
                          ("Sound", "s", 12.0)]
    text = log_text(plain_rows(events), scenario="stroop task") + (
        '\n{\n  "app": "Presentation Version 22.0 Build 05.10.20",\n  "x": 1\n}\n')
    path = write("sub07-stroop2.log", text)
    facts = stimloom.log_facts(path)
    assert facts == {
        "subject": "sub07", "subject_from": "its file name",
        "task": "stroop", "task_from": "its file name",
        "scenario": "stroop task",
        "written": datetime.datetime(2026, 1, 2, 9, 0, 0),  # "01/02/2026 09:00:00" is month, day, year
        "version": "22.0 Build 05.10.20",
        "pulses": 3,
        "event_types": {"Picture": 2, "Response": 1, "Sound": 1},
    }


def test_log_facts_take_an_8_bit_scenario_and_no_date_the_calendar_lacks(write):
    text = log_text(plain_rows(pulses(2)), scenario="Caf\u00e9").replace("01/02/2026", "02/30/2026")
    facts = stimloom.log_facts(write("s1-x.log", text.encode("cp1252")))
    assert facts["scenario"] == "Caf\u00e9"
    assert facts["written"] is None


def test_log_facts_of_the_example_name_its_subject_column_and_scenario():
    facts = stimloom.log_facts(EXAMPLE)
    assert (facts["subject"], facts["subject_from"]) == ("sub01", "its Subject column")
    assert (facts["task"], facts["task_from"], facts["scenario"]) == ("flankerfmri", "its scenario", "flanker_fmri")
    assert facts["written"] == datetime.datetime(2026, 3, 14, 10, 22, 31)
    assert facts["version"] is None
    assert facts["pulses"] == 5
    assert sum(facts["event_types"].values()) == 46  # the rows the export writes: every type is exported
