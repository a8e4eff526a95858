"""stimloom: Presentation logs into events tables, and stimloom's export and check, from Python.

    read_log(path, ...)        one run as a pandas DataFrame: the rows and columns of its BIDS events file
    log_facts(path)            what a log says of itself: subject, task, scenario, when written, pulses, event types
    export(paths, format, ...) writes what `stimloom export` writes; returns the paths written
    check(paths, ...)          the design check of `stimloom check`: findings, figures, the HTML report
    bids_plan(paths, root)     where `stimloom bids` would put each log in a BIDS dataset, as a DataFrame
    bids_apply(plan, root)     writes a plan's rows (edited or not) and checks each written run

A file that cannot be opened raises the matching OSError (FileNotFoundError,
IsADirectoryError, PermissionError); a content stimloom refuses raises
stimloom.Error, a ValueError carrying the program's message, which names the
file and the line. What the programs print as warnings comes through the
warnings module as StimloomWarning. The work is done in compiled code with
the GIL released, so threads reading logs run side by side.
"""

from __future__ import annotations

import errno
import numbers
import os
import stat
import tempfile
import warnings
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from ._core import Error

__version__: str = _core.__version__
__all__ = ["read_log", "log_facts", "export", "check", "bids_plan", "bids_apply", "CheckResult", "Error", "StimloomWarning", "__version__"]

PathLike = Union[str, "os.PathLike[str]"]

_DURATION_RULES = {"logged": "logged", "1": "1", "2": "2", 1: "1", 2: "2"}
_DURATION_RULE_NEEDS = (
    "duration_rule needs 'logged' (the durations the log gives), 1 (until the next event) or 2 (the event's own "
    "Duration)"
)


class StimloomWarning(UserWarning):
    """A warning of stimloom's: a line of a log it could not take, a pulse missing, a modulator it leaves out."""


Error.__doc__ = (
    "A content stimloom refuses: a log it cannot read, a conditions file with a mistake, choices that keep no "
    "event. Its message is the program's own, naming the file and the line."
)
Error.__module__ = __name__


def _path(value: Any, what: str = "path") -> str:
    """A path given as str or os.PathLike, checked to be a file that can be read."""
    if value is None:
        raise TypeError(f"{what} needs a file's path, not None")
    path = os.fspath(value)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if not isinstance(path, str) or path == "":
        raise TypeError(f"{what} needs a file's path, not {value!r}")
    if "\0" in path:
        raise ValueError(f"{what} holds a NUL character: {path!r}")
    info = os.stat(path)  # FileNotFoundError, PermissionError on a folder above it
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(errno.EISDIR, "is a folder, not a log or a protocol", path)
    if stat.S_ISREG(info.st_mode):  # a pipe's opening would wait for a writer; the reader refuses it
        with open(path, "rb"):  # PermissionError
            pass
    return path


def _paths(values: Union[PathLike, Iterable[PathLike]], what: str) -> List[str]:
    if isinstance(values, (str, bytes, os.PathLike)):
        values = [values]
    if values is None:
        raise TypeError(f"{what} needs a file's path or a list of them, not None")
    paths = [_path(value, what) for value in values]
    if not paths:
        raise ValueError(f"{what} needs at least one log or protocol file")
    return paths


_RUN_OPTIONS = {"subject_column", "zero", "dummy_volumes", "pulse_code", "duration_rule", "event_types", "conditions"}


def _options_arguments(options: Dict[str, Any], call: str) -> "_core.RunArguments":
    """The options of read_log given to another function as keywords; any other keyword is refused."""
    unknown = set(options) - _RUN_OPTIONS
    if unknown:
        raise TypeError(f"{call}() got unknown options: {', '.join(sorted(unknown))}")
    return _run_arguments(**options)


def _run_arguments(
    subject_column: Optional[bool] = None,
    zero: str = "first-pulse",
    dummy_volumes: int = 0,
    pulse_code: Optional[str] = None,
    duration_rule: Union[str, int] = "logged",
    event_types: Optional[Sequence[str]] = None,
    conditions: Optional[PathLike] = None,
) -> "_core.RunArguments":
    arguments = _core.RunArguments()
    if subject_column is not None and not isinstance(subject_column, bool):
        raise TypeError("subject_column needs True, False or None (as each log's column header line says)")
    arguments.subject_column = subject_column
    if zero not in ("first-pulse", "log"):
        raise ValueError(f"zero needs 'first-pulse' or 'log', not {zero!r}")
    arguments.zero = zero
    if isinstance(dummy_volumes, bool) or not isinstance(dummy_volumes, (int, np.integer)):
        raise TypeError("dummy_volumes needs a whole number of volumes from 0 to 100000")
    if not 0 <= dummy_volumes <= 100000:
        raise ValueError("dummy_volumes needs a whole number of volumes from 0 to 100000")
    arguments.dummy_volumes = int(dummy_volumes)
    if pulse_code is not None and not isinstance(pulse_code, str):
        raise TypeError("pulse_code needs a code as text, eg '99', or None for the Pulse events")
    arguments.pulse_code = pulse_code
    if isinstance(duration_rule, bool) or duration_rule not in _DURATION_RULES:
        raise ValueError(_DURATION_RULE_NEEDS)
    arguments.duration_rule = _DURATION_RULES[duration_rule]
    if event_types is not None:
        if isinstance(event_types, str):
            event_types = [event_types]
        event_types = list(event_types)
        if not event_types or any(not isinstance(t, str) or t == "" for t in event_types):
            raise ValueError("event_types needs event types as the log writes them, eg ['Picture', 'Response']")
        arguments.event_types = event_types
    if conditions is not None:
        arguments.conditions = _path(conditions, "conditions")
    return arguments


def _warn(lines: Iterable[str]) -> None:
    for line in lines:
        warnings.warn(line, StimloomWarning, stacklevel=3)


def _program_lines(text: str) -> List[str]:
    return [line for line in text.split("\n") if line]


def _warnings_and_failures(text: str) -> "tuple[List[str], List[str]]":
    """The program's standard error split into its warnings and its other lines, "stimloom: " taken off."""
    said, failed = [], []
    for line in _program_lines(text):
        line = line[len("stimloom: ") :] if line.startswith("stimloom: ") else line
        if line.startswith("warning: "):
            said.append(line[len("warning: ") :])
        else:
            failed.append(line)
    return said, failed


def read_log(
    path: PathLike,
    *,
    subject_column: Optional[bool] = None,
    zero: str = "first-pulse",
    dummy_volumes: int = 0,
    pulse_code: Optional[str] = None,
    duration_rule: Union[str, int] = "logged",
    event_types: Optional[Sequence[str]] = None,
    conditions: Optional[PathLike] = None,
    modulator: Optional[str] = None,
) -> pd.DataFrame:
    """Reads one Presentation log (or saved protocol) into the table its BIDS events file holds.

    The rows and columns are those `stimloom export --format bids` writes with
    the same options: onset and duration in seconds from time zero,
    trial_type (the condition), value (the code), event_type, and the columns
    the log carries (response_time, response, outcome, its properties).
    onset, duration, response_time and the "(num)" properties are float64 with
    NaN for n/a; the other columns are categorical, n/a missing.

    Options, as the program's:
      subject_column  True/False: the logs have a Subject column first, or not
                      (default: as the log's column header line says)
      zero            'first-pulse' (default): time 0 is the first scanner pulse
                      after the dummy volumes; 'log': the log's own times
      dummy_volumes   pulses to skip before time 0 (default 0)
      pulse_code      scanner pulses are the events with this Code (default: the Pulse events)
      duration_rule   'logged' (default): the durations the log gives;
                      1: an event lasts until the next one; 2: its own Duration, 0 without one
      event_types     the Event Types that become rows (default: Picture, Sound, Video, Response)
      conditions      a conditions file, code<TAB>condition, as --conditions takes it
      modulator       'response_time' or a numeric property's column: adds a
                      `modulation` column, the values centred on their condition's
                      mean over the events from time zero on, as the FSL export
                      centres them (an event without a value takes the mean);
                      NaN before time zero and in a condition without a modulator

    df.attrs holds the pulse summary ('pulses', 'pulse_count'), the log's layout,
    'zero_seconds' (time zero on the log's clock) and the 'warnings', which are
    also issued as StimloomWarning.

    Raises FileNotFoundError, IsADirectoryError or PermissionError for a file
    that cannot be opened, stimloom.Error for one that cannot be read as a log
    or protocol, or of which the choices keep no event.
    """
    source = _path(path)
    arguments = _run_arguments(subject_column, zero, dummy_volumes, pulse_code, duration_rule, event_types, conditions)
    if modulator is not None and (not isinstance(modulator, str) or modulator == ""):
        raise TypeError("modulator needs a numeric column's name, eg 'response_time'")
    run = _core.read_log(source, arguments, modulator)
    frame = _frame(run["names"], run["columns"])
    frame.attrs.update(
        {
            "source": source,
            "layout": run["layout"],
            "pulses": run["pulses"],
            "pulse_count": run["pulse_count"],
            "zero_seconds": run["zero_seconds"],
            "timed_from_log_zero": run["timed_from_log_zero"],
            "warnings": list(run["warnings"]),
        }
    )
    _warn(run["warnings"])
    return frame


def log_facts(path: PathLike) -> Dict[str, Any]:
    """What a Presentation log says of itself, as `stimloom bids` reads it to place the log.

    subject, subject_from  the subject label (letters and digits) and where it came from: the
                           log's Subject column, else its file name before the first '-'
    task, task_from        the task label: the file name after the first '-', else the scenario
    scenario               the scenario its first line names
    written                when it was written (a datetime), from its "Logfile written" line
    version                Presentation's version, when the log names it
    pulses                 the scanner pulses, distinct times
    event_types            each event type of its table with its rows, pulses not counted, in order

    A value the log does not give is None. Raises as read_log does.
    """
    return _core.log_facts(_path(path))


def _frame(names: List[str], columns: List[Any]) -> pd.DataFrame:
    data: Dict[str, Any] = {}
    for name, column in zip(names, columns):
        if isinstance(column, tuple):
            codes, levels = column
            data[name] = pd.Categorical.from_codes(codes, categories=pd.Index(levels, dtype=object))
        else:
            data[name] = column
    return pd.DataFrame(data, copy=False)


def export(
    paths: Union[PathLike, Iterable[PathLike]],
    format: str = "bids",
    out: Optional[PathLike] = None,
    *,
    modulators: Optional[Sequence[str]] = None,
    prefix: Optional[str] = None,
    **options: Any,
) -> List[str]:
    """Writes what `stimloom export --format FORMAT` writes, and returns the paths written.

    format   'bids' (default): STEM_events.tsv and .json per run; the inputs as the
             runs of one study: 'fsl': STEM_COND.txt per run and condition, 'afni':
             PREFIX_COND.1D per condition, 'spm': STEM_conditions.mat per run
    out      the folder to write into (default: beside each input)
    modulators  fsl, afni, spm: parametric modulators, eg ['response_time']
    prefix   AFNI's file names (default: the first input's name)
    options  those of read_log: subject_column, zero, dummy_volumes, pulse_code,
             duration_rule, event_types, conditions

    The program's summary lines are not printed; its warnings come as
    StimloomWarning. When an input is refused, or a file cannot be written,
    stimloom.Error is raised with the program's lines after the others are
    written; its `written` attribute lists the paths that were.
    """
    inputs = _paths(paths, "paths")
    if format not in ("bids", "fsl", "afni", "spm"):
        raise ValueError(f"format needs 'bids', 'fsl', 'afni' or 'spm', not {format!r}")
    arguments = _options_arguments(options, "export")
    folder = "" if out is None else os.fspath(out)
    if prefix is not None and ("/" in prefix or "\\" in prefix):
        raise ValueError("prefix needs the start of a file name, without a folder (give the folder with out)")
    names = [modulators] if isinstance(modulators, str) else list(modulators or [])
    status, _, complained, written = _core.export(inputs, format, folder, arguments, names, prefix or "")
    cautions, failures = _warnings_and_failures(complained)
    _warn(cautions)
    if status != 0:
        problem = Error("\n".join(failures) if failures else "not exported")
        problem.written = written  # type: ignore[attr-defined]
        raise problem
    return written


@dataclass
class CheckResult:
    """What `stimloom check` finds in a study.

    findings  DataFrame of run, level ('error', 'warning', 'note') and message,
              errors first, as the program prints them
    lines     the lines the program prints: each run's summary, then the findings
    figures   per run (by its input), the design's figures as a DataFrame indexed
              by condition: vif, efficiency, aliased; empty for a run without a design
    correlation  per run, the conditions' correlation matrix as a DataFrame
    designs   per run, the design's facts: tr, scans, where each came from, rank,
              condition number, why it was skipped
    ok        no finding is an error (the program's exit status 0)
    """

    findings: pd.DataFrame
    lines: List[str]
    figures: Dict[str, pd.DataFrame]
    correlation: Dict[str, pd.DataFrame]
    designs: Dict[str, Dict[str, Any]]
    ok: bool
    _core_result: Any = field(repr=False, default=None)

    def report_html(self) -> str:
        """The check as one self-contained HTML page, as `stimloom check --report` writes it."""
        return self._core_result.report_html()


def check(
    paths: Union[PathLike, Iterable[PathLike]],
    *,
    bold: Optional[Union[PathLike, Iterable[PathLike]]] = None,
    tr: Optional[float] = None,
    high_pass: float = 128,
    vif_limit: float = 5,
    **options: Any,
) -> CheckResult:
    """Checks a study's runs before they are analysed, as `stimloom check` does.

    paths      the runs' logs or protocols
    bold       the runs' BOLD images (NIfTI-1 or -2, .nii or .nii.gz), one per input, in order
    tr         the TR in seconds (default: the image header's, else the median pulse interval)
    high_pass  the high-pass cut-off in seconds (default 128)
    vif_limit  warn of a VIF above this (default 5)
    options    those of read_log: subject_column, zero, dummy_volumes, pulse_code,
               duration_rule, event_types, conditions

    A run that cannot be read is an error finding, as in the program; a file
    that does not exist or is a folder raises the matching OSError first.
    """
    inputs = _paths(paths, "paths")
    images = [] if bold is None else _paths(bold, "bold")
    if images and len(images) != len(inputs):
        raise ValueError(
            f"check takes one bold image per input, in the same order: {len(inputs)} inputs, {len(images)} images"
        )
    for name, value in (("tr", tr), ("high_pass", high_pass), ("vif_limit", vif_limit)):
        number = isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))
        if value is not None and not (number and np.isfinite(value) and value > 0):
            raise ValueError(f"{name} needs a number above 0, not {value!r}")
    arguments = _options_arguments(options, "check")
    result = _core.check(inputs, arguments, images, None if tr is None else float(tr), float(high_pass),
                         float(vif_limit))
    cautions, _ = _warnings_and_failures(result.warnings)
    _warn(cautions)
    findings = pd.DataFrame(result.findings, columns=["run", "level", "message"])
    figures: Dict[str, pd.DataFrame] = {}
    correlation: Dict[str, pd.DataFrame] = {}
    designs: Dict[str, Dict[str, Any]] = {}
    for design in result.designs:
        names = design["conditions"]
        built = len(design["vif"]) == len(names) and len(names) > 0
        index = pd.Index(names if built else [], name="condition", dtype=object)
        figures[design["run"]] = pd.DataFrame(
            {
                "vif": np.asarray(design["vif"] if built else [], dtype=float),
                "efficiency": np.asarray(design["efficiency"] if built else [], dtype=float),
                "aliased": np.asarray(design["aliased"] if built else [], dtype=bool),
            },
            index=index,
        )
        matrix = np.asarray(design["correlation"] if built else [], dtype=float).reshape(len(index), len(index))
        correlation[design["run"]] = pd.DataFrame(matrix, index=index, columns=index.rename(None))
        designs[design["run"]] = {
            key: design[key]
            for key in ("tr", "tr_from", "scans", "scans_from", "skipped", "rank", "condition_number",
                        "outside_the_scan")
        }
    return CheckResult(findings, list(result.lines), figures, correlation, designs, not result.has_errors, result)


PLAN_COLUMNS = ["log", "subject", "session", "task", "run", "events", "bold", "evidence", "status"]
_PLAN_PATHS = ("log", "events", "bold")


def _dataset(root: PathLike) -> str:
    if root is None:
        raise TypeError("bids_root needs the dataset's folder, not None")
    folder = os.fspath(root)
    if not os.path.isdir(folder):
        os.stat(folder)  # FileNotFoundError
        raise NotADirectoryError(errno.ENOTDIR, "is not a folder, so it is no BIDS dataset", folder)
    return os.path.abspath(folder)  # as the plan's paths are


def _label(name: str, value: Optional[str]) -> str:
    if value is None:
        return ""
    if not isinstance(value, str) or not value.isascii() or not value.isalnum():
        raise ValueError(f"{name} needs a label of letters and digits only, eg 01, not {value!r}")
    return value


def _bids_failure(status: int, complained: str, lines: List[str], written: List[str]) -> None:
    """Warnings said; a row not placed, a file not written or a check's error raised as Error."""
    cautions, failures = _warnings_and_failures(complained)
    _warn(cautions)
    if status == 0:
        return
    failures += [line for line in lines if line.split(": ", 1)[0] in ("unmatched", "ambiguous", "refused")]
    failures += [line for line in lines if ": error: " in line]
    problem = Error("\n".join(failures) if failures else "bids did not place every log")
    problem.written = written  # type: ignore[attr-defined]
    raise problem


def bids_plan(
    paths: Union[PathLike, Iterable[PathLike]],
    bids_root: PathLike,
    *,
    subject: Optional[str] = None,
    session: Optional[str] = None,
    task: Optional[str] = None,
    overwrite: bool = False,
    **options: Any,
) -> pd.DataFrame:
    """Where `stimloom bids --write-plan` would put each log in the BIDS dataset `bids_root`, as a DataFrame.

    A row per log, in order: log, subject, session, task, run, events (the events file it goes to), bold
    (the run's image), evidence (why) and status: new, replaces (with overwrite), exists, unmatched,
    ambiguous or refused. Paths are absolute; a cell without a value is empty. Nothing is written.
    Edit the rows as you would the TSV, then hand the frame to bids_apply. df.attrs["lines"] holds the
    plan as the program prints it.

    subject, session, task  labels for every log (default: each log's own, see log_facts)
    options                 those of read_log: subject_column, zero, dummy_volumes, pulse_code,
                            duration_rule, event_types, conditions
    """
    inputs = _paths(paths, "paths")
    root = _dataset(bids_root)
    arguments = _options_arguments(options, "bids_plan")
    labels = [_label("subject", subject), _label("session", session), _label("task", task)]
    rows, lines, complained = _core.bids_plan(inputs, root, arguments, *labels, bool(overwrite))
    cautions, failures = _warnings_and_failures(complained)
    _warn(cautions)
    if rows is None:
        raise Error("\n".join(failures) if failures else "no plan was made")
    plan = pd.DataFrame(rows, columns=PLAN_COLUMNS, dtype=object)
    for column in _PLAN_PATHS:
        plan[column] = [os.path.abspath(p) if p else p for p in plan[column]]
    plan.attrs["lines"] = list(lines)
    return plan


def bids_apply(
    plan: Union[pd.DataFrame, PathLike],
    bids_root: PathLike,
    *,
    overwrite: bool = False,
    modulators: Optional[Sequence[str]] = None,
    report: Optional[PathLike] = None,
    **options: Any,
) -> List[str]:
    """Writes the rows of a plan, as `stimloom bids --from-plan` does, and returns the paths written, in order.

    plan      a frame of bids_plan (edited or not), or a plan TSV file as --write-plan writes it.
              Each row is checked again against its log and the dataset as it is written; the
              rows whose status is new (or replaces, with overwrite) are written, each events file
              with its sidecar, then each written run is checked against its BOLD image.
    report    write the check of the written runs as an HTML page (one per study when there are several)
    options   those of read_log, as the plan was made with

    Raises stimloom.Error, after writing the others, when a row is not placed, a file cannot be
    written or a check finds an error; its `written` lists what was written.
    """
    root = _dataset(bids_root)
    arguments = _options_arguments(options, "bids_apply")
    names = [modulators] if isinstance(modulators, str) else list(modulators or [])
    page = "" if report is None else os.fspath(report)
    with tempfile.TemporaryDirectory(prefix="stimloom-plan-") as scratch:
        if isinstance(plan, pd.DataFrame):
            missing = [column for column in PLAN_COLUMNS if column not in plan.columns]
            if missing:
                raise ValueError(f"the plan has no column {', '.join(missing)}; it needs {', '.join(PLAN_COLUMNS)}")
            table = plan[PLAN_COLUMNS].astype(object).where(plan[PLAN_COLUMNS].notna(), "").astype(str)
            for column in _PLAN_PATHS:
                table[column] = [os.path.abspath(p) if p else p for p in table[column]]
            plan_file = os.path.join(scratch, "plan.tsv")
            table.to_csv(plan_file, sep="\t", index=False, lineterminator="\n", quoting=3)
        else:
            plan_file = _path(plan, "plan")
        status, said, complained, written = _core.bids_apply(root, arguments, bool(overwrite), plan_file, names, page)
    _bids_failure(status, complained, _program_lines(said), written)
    return written
