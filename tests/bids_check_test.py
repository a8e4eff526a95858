#!/usr/bin/python3
"""check --bids-root run on BIDS datasets whose BOLD images nibabel writes, as a user runs it.

  bids_check_test.py figures|handwritten PROGRAM

  figures      the design figures of a dataset's runs equal those of check --bold on the same runs given as
               logs: events files exported by the program, and the same events written here by hand, in a
               session, as a multi-echo run, with the TR from a sidecar at the dataset's root
  handwritten  a dataset whose events files were written by hand as other programs write them: columns in
               another order, no trial_type, n/a onsets and trial types, CRLF, a malformed file, a run
               without events; the filters, and one report per study

Exits 77 (a skip for CTest) when numpy or nibabel is missing.
"""

import html.parser
import json
import os
import random
import re
import shutil
import subprocess
import sys

from user_run import SKIP, expect, run_mode, scored_log_text, write


def bold_image(nibabel, numpy, path, volumes, tr):
    """A BOLD image of noise (the validator refuses images of zeros that compress too well)."""
    data = numpy.random.default_rng(volumes).integers(0, 1000, (2, 2, 2, volumes)).astype(numpy.int16)
    made = nibabel.Nifti1Image(data, numpy.eye(4))
    made.header.set_xyzt_units("mm", "sec")
    zooms = list(made.header.get_zooms())
    zooms[3] = tr
    made.header.set_zooms(zooms)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    nibabel.save(made, path)


def run(program, folder, *arguments):
    done = subprocess.run([program, *arguments], cwd=folder, capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines(), done.stderr.splitlines()


# ---- figures ------------------------------------------------------------------

FIRST_PULSE = 10.0
TR = 2.0
VOLUMES = 60


def scored_trials(seed):
    """Stimuli of two conditions, 1.5 s long, most answered: (code, seconds, outcome, response seconds or None)."""
    chance = random.Random(seed)
    trials = []
    seconds = 12.0 + seed * 0.3
    while seconds < 120:
        answered = chance.random() < 0.8
        response = round(seconds + chance.uniform(0.3, 0.9), 4) if answered else None
        trials.append((chance.choice(["congruent", "incongruent"]), round(seconds, 4),
                       "hit" if answered else "miss", response))
        seconds += chance.uniform(3, 6)
    return trials


def log_text(trials):
    """A log of pulses and scored stimuli; each stimulus's Pair Index is the row of its Response."""
    return scored_log_text(trials, TR, VOLUMES, FIRST_PULSE, picture_duration=1.5, other_duration=0,
                           scenario="flanker")


def seconds_text(tenths):
    """Tenths of a millisecond as exact decimal seconds."""
    whole, part = divmod(tenths, 10000)
    return ("%d.%04d" % (whole, part)).rstrip("0").rstrip(".")


def events_text(trials):
    """The log's events as an events file written by hand: trial_type first, the Responses as a condition too,
    onsets from the first pulse, response_time where a stimulus was answered."""
    zero = round(FIRST_PULSE * 10000)
    rows = []
    for code, seconds, outcome, response in trials:
        onset = round(seconds * 10000) - zero
        answer = seconds_text(round(response * 10000) - round(seconds * 10000)) if response is not None else "n/a"
        rows.append((onset, 0, code, "1.5", answer, outcome))
        if response is not None:
            rows.append((round(response * 10000) - zero, 1, "1", "0", "n/a", "n/a"))
    rows.sort(key=lambda row: (row[0], row[1]))
    lines = ["trial_type\tonset\tduration\tresponse_time\toutcome"]
    lines += ["%s\t%s\t%s\t%s\t%s" % (code, seconds_text(onset), duration, answer, outcome)
              for onset, _, code, duration, answer, outcome in rows]
    return "\r\n".join(lines) + "\r\n"


class Values(html.parser.HTMLParser):
    """The figures a check report holds: every data-value, in order."""

    def __init__(self):
        super().__init__()
        self.values = []

    def handle_starttag(self, tag, attributes):
        for name, value in attributes:
            if name == "data-value":
                self.values.append(value)


def report_values(path):
    parser = Values()
    with open(path, encoding="utf-8") as page:
        parser.feed(page.read())
    return parser.values


def design_part(summary):
    """A run's summary from its design on: the columns, the rank and the condition number."""
    found = re.search(r"; (\d+ columns?, rank \d+; condition number .*)$", summary)
    return found.group(1) if found else "(no design: %s)" % summary


def figures(program, folder):
    try:
        import nibabel
        import numpy
    except ImportError:
        print("python3-nibabel is missing: bash cmake/ensure-packages.sh checkers installs it")
        return SKIP
    logs, images = [], []
    trials = [scored_trials(1), scored_trials(2)]
    for r, run_trials in enumerate(trials, 1):
        logs.append(write(os.path.join(folder, "run%d.log" % r), log_text(run_trials)))
        images.append(os.path.join(folder, "run%d_bold.nii.gz" % r))
        bold_image(nibabel, numpy, images[-1], VOLUMES, TR)

    status, by_logs, _ = run(program, folder, "check", "--bold", images[0], "--bold", images[1], logs[0], logs[1],
                             "--report", "logs.html")
    expect(status == 0, "check --bold on the logs: exit status %d" % status)

    # The events files the program exports from the logs, beside the same images.
    exported = os.path.join(folder, "exported")
    for r in (1, 2):
        status, _, said = run(program, folder, "export", "--bids-root", exported, "--subject", "01", "--task",
                              "flanker", "--run", str(r), logs[r - 1])
        expect(status == 0, "export --bids-root run %d: %s" % (r, said))
        shutil.copy(images[r - 1], os.path.join(exported, "sub-01/func/sub-01_task-flanker_run-%d_bold.nii.gz" % r))
    # The same events written by hand, for a session's two runs, each of two echoes, the TR in a root sidecar.
    by_hand = os.path.join(folder, "byhand")
    write(os.path.join(by_hand, "task-flanker_bold.json"), json.dumps({"RepetitionTime": TR}))
    func = os.path.join(by_hand, "sub-02/ses-1/func")
    for r in (1, 2):
        stem = os.path.join(func, "sub-02_ses-1_task-flanker_run-%d" % r)
        write(stem + "_events.tsv", events_text(trials[r - 1]), newline="")
        for echo in (1, 2):
            shutil.copy(images[r - 1], stem + "_echo-%d_bold.nii.gz" % echo)

    logs_summary = [design_part(line) for line in by_logs[:2]]
    logs_findings = [re.sub(r"^.*run[12]\.log: ", "", line) for line in by_logs[2:]]
    logs_values = report_values(os.path.join(folder, "logs.html"))
    expect(len(logs_values) > 8, "the logs' report holds the design figures: %s" % logs_values)
    for name, root, run_name in (("exported", exported, "sub-01/func/sub-01_task-flanker_run-%d_events.tsv"),
                                 ("by hand", by_hand, "sub-02/ses-1/func/sub-02_ses-1_task-flanker_run-%d_events.tsv")):
        report = os.path.join(folder, name.replace(" ", "") + ".html")
        status, lines, said = run(program, folder, "check", "--bids-root", root, "--report", report)
        expect(status == 0, "%s: check --bids-root: exit status %d, %s" % (name, status, said))
        expect(len(lines) == len(by_logs) + 1, "%s: a study line, then as many lines as the logs' check: %s"
               % (name, lines))
        if len(lines) < 3:
            continue
        study = "sub-01_task-flanker" if name == "exported" else "sub-02_ses-1_task-flanker"
        expect(lines[0] == study + ": 2 runs", "%s: the study comes first: %s" % (name, lines[0]))
        sources = [os.path.join(root, run_name % r) for r in (1, 2)]
        for r in (0, 1):
            expect(lines[1 + r].startswith(sources[r] + ": no scanner pulse; TR 2 s (from "),
                   "%s: the run's summary names its events file: %s" % (name, lines[1 + r]))
        if name == "by hand":
            expect("(from RepetitionTime in task-flanker_bold.json)" in lines[1],
                   "the TR comes from the root's sidecar: " + lines[1])
            expect("60 scans (from the header of %s)" % os.path.join(func, "sub-02_ses-1_task-flanker_run-1_echo-1"
                                                                     "_bold.nii.gz") in lines[1],
                   "the scans come from the first echo's header: " + lines[1])
        expect([design_part(line) for line in lines[1:3]] == logs_summary,
               "%s: the designs equal the logs': %s, %s" % (name, lines[1:3], logs_summary))
        findings = [line.replace(sources[0] + ": ", "", 1).replace(sources[1] + ": ", "", 1) for line in lines[3:]]
        expect(findings == logs_findings, "%s: the findings equal the logs':\n%s\n%s" % (name, findings,
                                                                                         logs_findings))
        expect(report_values(report) == logs_values, "%s: the report's figures equal the logs' to every digit"
               % name)


# ---- handwritten ----------------------------------------------------------------

def handwritten(program, folder):
    try:
        import nibabel
        import numpy
    except ImportError:
        print("python3-nibabel is missing: bash cmake/ensure-packages.sh checkers installs it")
        return SKIP
    ds = os.path.join(folder, "ds")
    write(os.path.join(ds, "dataset_description.json"), json.dumps({"Name": "by hand", "BIDSVersion": "1.9.0"}))
    write(os.path.join(ds, "task-stroop_bold.json"), json.dumps({"RepetitionTime": 2}))
    sub1 = os.path.join(ds, "sub-01/func/sub-01_task-stroop_run-")
    # 20 volumes of 2 s: the scan ends at 40 s. trial_type last, CRLF, an onset and a trial type of n/a, an event
    # before the first volume and one after the last.
    write(sub1 + "1_events.tsv",
          "onset\tduration\tresponse_time\ttrial_type\r\n"
          "-1\t1\tn/a\tred\r\n"
          "2\t1\t0.5\tred\r\n"
          "n/a\t1\tn/a\tgreen\r\n"
          "6\t1\t0.6\tgreen\r\n"
          "9\tn/a\tn/a\tn/a\r\n"
          "12\t1\t0.7\tred\r\n"
          "17\t1\tn/a\tgreen\r\n"
          "23\t1\t0.4\tred\r\n"
          "29\t1\t0.5\tgreen\r\n"
          "45\t1\tn/a\tred\r\n", newline="")
    bold_image(nibabel, numpy, sub1 + "1_bold.nii.gz", 20, 2.0)
    write(sub1 + "2_events.tsv", "onset\tduration\n3\t2\n11\t2\n19\t2\n27\t2\n")
    bold_image(nibabel, numpy, sub1 + "2_bold.nii.gz", 20, 2.0)
    # A run without events, and a malformed events file.
    bold_image(nibabel, numpy, os.path.join(ds, "sub-02/func/sub-02_task-stroop_bold.nii.gz"), 21, 2.0)
    write(os.path.join(ds, "sub-02/func/sub-02_task-rest_events.tsv"), "onset\tduration\n1\t1\n5\n")
    bold_image(nibabel, numpy, os.path.join(ds, "sub-02/func/sub-02_task-rest_bold.nii.gz"), 22, 2.0)

    status, lines, said = run(program, folder, "check", "--bids-root", "ds")
    run1 = "ds/sub-01/func/sub-01_task-stroop_run-1_events.tsv"
    run2 = "ds/sub-01/func/sub-01_task-stroop_run-2_events.tsv"
    rest = "ds/sub-02/func/sub-02_task-rest_events.tsv"
    expect(status == 1, "a malformed events file is an error: exit status %d" % status)
    expect(said == ["%s: not checked: ds/sub-02/func/sub-02_task-stroop_bold.nii.gz has no events file "
                    "(ds/sub-02/func/sub-02_task-stroop_events.tsv)" % os.path.basename(program)],
           "the run without events is named: %s" % said)
    studies = [line for line in lines if not line.startswith("ds/")]
    expect(studies == ["sub-01_task-stroop: 2 runs", "sub-02_task-rest: 1 run"], "a study per task: %s" % studies)
    for wanted in (
            run1 + ": no scanner pulse; TR 2 s (from RepetitionTime in task-stroop_bold.json); 20 scans (from the "
            "header of ds/sub-01/func/sub-01_task-stroop_run-1_bold.nii.gz); ",
            run1 + ": warning: 1 row whose onset is n/a is left out (line 4)",
            run1 + ": warning: 1 row whose trial_type is n/a is left out (line 6)",
            run2 + ": note: has no trial_type column: every row is one condition, events",
            run1 + ": error: the last event begins at 45 s (line 11), after the 20 volumes of "
            "ds/sub-01/func/sub-01_task-stroop_run-1_bold.nii.gz end at 40 s",
            rest + ": not read",
            rest + ": error: line 3: 1 value separated by tabs, where the header names 2 columns"):
        expect(any(line.startswith(wanted) for line in lines), "check says: %s\n%s" % (wanted, "\n".join(lines)))
    expect(any(re.match(re.escape(run1) + r": warning: .*before time 0", line) for line in lines),
           "the event before the first volume is found: %s" % lines)
    expect(any(re.match(re.escape(run1) + r": warning: .*at or after the end of the last volume, 40 s", line)
               for line in lines), "the event after the last volume is found: %s" % lines)

    # The filters, without regard to letter case; one page per study.
    status, lines, said = run(program, folder, "check", "--bids-root", "ds", "--subject", "01", "--task", "STROOP",
                              "--report", "one.html")
    expect(lines[0] == "sub-01_task-stroop: 2 runs" and not any(rest in line for line in lines),
           "--subject and --task choose the runs: %s" % lines)
    expect(status == 1, "the event after the last volume is an error: exit status %d" % status)
    expect(os.path.isfile(os.path.join(folder, "one.html")), "one study's page is the file asked for")
    # Trial types through a conditions file: the run without trial_type keeps nothing, which is an error.
    write(os.path.join(folder, "conditions.tsv"), "code\tcondition\nr*\tcolour\n")
    status, lines, said = run(program, folder, "check", "--bids-root", "ds", "--subject", "01", "--conditions",
                              "conditions.tsv")
    expect(run2 + ": error: no row of conditions.tsv matches the trial type of any of its 4 events (events)" in lines,
           "a run of which the conditions keep nothing is an error: %s" % lines)
    expect(any(line.startswith(run1 + ": no scanner pulse;") and "; 2 columns, rank 2;" in line for line in lines),
           "the red events are one condition, colour, and the green ones are left out: %s" % lines)
    status, lines, said = run(program, folder, "check", "--bids-root", "ds", "--report", "pages.html")
    for study in ("sub-01_task-stroop", "sub-02_task-rest"):
        expect(os.path.isfile(os.path.join(folder, "pages_%s.html" % study)), "a page for " + study)
    expect(not os.path.exists(os.path.join(folder, "pages.html")), "no page under the name asked for")
    status, lines, said = run(program, folder, "check", "--bids-root", "ds", "--subject", "09")
    expect(status == 1 and said == ["%s: nothing to check: ds holds no BOLD run of sub-09" %
                                    os.path.basename(program)], "no run of sub-09: %d %s" % (status, said))
    status, lines, said = run(program, folder, "check", "--bids-root", "missing")
    expect(status == 1 and said == ["%s: missing: does not exist" % os.path.basename(program)],
           "a dataset that is not there: %d %s" % (status, said))


if __name__ == "__main__":
    sys.exit(run_mode(__doc__, {"figures": figures, "handwritten": handwritten}, "stimloom-bids-check-"))
