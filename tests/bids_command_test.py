#!/usr/bin/python3
"""stimloom bids run on synthetic studies, as a user runs it.

  bids_command_test.py PROGRAM SOURCE-DIR

A dataset of BOLD images written by nibabel, with JSON sidecars that give
AcquisitionTime, and synthetic logs: two subjects, a task with two runs, one in
a session, dummy volumes; a log whose pulses fit no run, three logs that could
each go to either of two runs; a plan written, edited and carried out; an
existing events file with and without --overwrite; and a study without BOLD
images. The BIDS validator (cmake/ensure-node-tools.sh) runs over the results.

Exits 77 (a skip for CTest) when numpy or nibabel is missing.
"""

import csv
import json
import os
import subprocess
import sys
import tempfile

from user_run import SKIP, expect, finish, write

try:
    import nibabel
    import numpy
except ImportError as missing:
    print("skipped: %s" % missing)
    sys.exit(SKIP)

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
TR = 2.0
STATUSES = ("new", "replaces", "exists", "unmatched", "ambiguous", "refused")


def log_text(pulses, written, codes, subject=None, version=None, first=10.0, scenario="study"):
    """A log: `pulses` pulses TR apart from `first` seconds, then a picture of each code 1 s after every
    fourth pulse; with a Subject column when `subject` is given, and a closing block naming `version`."""
    events = [(first + k * TR, "Pulse", "99") for k in range(pulses)]
    for n, code in enumerate(codes):
        events.append((first + (4 * n) * TR + 1.0, "Picture", code))
    events.sort()
    header = "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration"
    lines = ["Scenario - " + scenario, "Logfile written - " + written, "", ("Subject\t" if subject else "") + header, ""]
    for trial, (seconds, kind, code) in enumerate(events, 1):
        row = "%d\t%s\t%s\t%d\t0\t1" % (trial, kind, code, round(seconds * 10000))
        if kind == "Picture":
            row += "\t%d" % round(2.0 * 10000)
        lines.append((subject + "\t" if subject else "") + row)
    text = "\n".join(lines) + "\n\n"
    if version:
        text += '{\n  "app": "Presentation Version %s",\n  "os": "Windows"\n}\n' % version
    return text


def bold(root, subject, task, volumes, acquired, session=None, run=None):
    folder = os.path.join(root, "sub-" + subject, *(["ses-" + session] if session else []), "func")
    os.makedirs(folder, exist_ok=True)
    name = "sub-" + subject + ("_ses-" + session if session else "") + "_task-" + task + ("_run-" + run if run else "")
    rng = numpy.random.default_rng(len(name) + volumes)
    image = nibabel.Nifti1Image(rng.random((4, 4, 3, volumes)).astype("float32"), numpy.eye(4))
    image.header.set_xyzt_units("mm", "sec")
    image.header["pixdim"][4] = TR
    nibabel.save(image, os.path.join(folder, name + "_bold.nii.gz"))
    with open(os.path.join(folder, name + "_bold.json"), "w") as file:
        json.dump({"TaskName": task, "RepetitionTime": TR, "AcquisitionTime": acquired}, file)
    return os.path.join(folder, name + "_events.tsv")


def run(*arguments):
    done = subprocess.run([PROGRAM, "bids", *arguments], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def trial_types(events):
    with open(events, newline="") as file:
        return [row["trial_type"] for row in csv.DictReader(file, delimiter="\t")]


def onsets(events):
    with open(events, newline="") as file:
        return [float(row["onset"]) for row in csv.DictReader(file, delimiter="\t")]


def plan_line(stdout, log):
    """The plan's line of a log: "STATUS: LOG ...", LOG given by its file name."""
    lines = [line for line in stdout.splitlines() if line.split(": ", 1)[0] in STATUSES and
             line.split(": ", 1)[1].split(" ", 1)[0].endswith("/" + log)]
    return lines[0] if lines else ""


def validate(root):
    validator = subprocess.run(["bash", os.path.join(SOURCE, "cmake/ensure-node-tools.sh")], capture_output=True,
                               text=True, check=True).stdout.strip()
    done = subprocess.run([validator, root, "--json"], capture_output=True, text=True)
    report = json.loads(done.stdout)
    for error in report["issues"]["errors"]:
        files = [f["file"]["relativePath"] for f in error.get("files", []) if f.get("file")]
        failures.append("validator error in %s: %s %s %s" % (root, error["key"], error.get("reason", ""), files[:5]))


def study(work):
    root = os.path.join(work, "study")
    logs = os.path.join(work, "logs")
    flanker1 = bold(root, "01", "flanker", 40, "10:00:00.000000", run="1")
    flanker2 = bold(root, "01", "flanker", 40, "10:20:00.000000", run="2")
    nback = [bold(root, "01", "nback", 30, "11:00:00", run=r) for r in ("1", "2")]
    short = bold(root, "01", "short", 20, "12:00:00")
    rest = bold(root, "02", "rest", 30, "09:00:00", session="pre")
    gonogo = [bold(root, "02", "gonogo", v, "09:30:00", session="pre", run=r) for r, v in (("1", 38), ("2", 50))]
    bold(root, "03", "flanker", 40, "08:00:00")

    # Given out of order: the second run's log first. Labels from the file names.
    write(os.path.join(logs, "01-flanker2.log"), log_text(40, "01/02/2026 10:21:00", ["second", "second"]))
    write(os.path.join(logs, "01-flanker1.log"),
          log_text(40, "01/02/2026 10:01:00", ["first"], version="22.0 Build 05.10.20"))
    # The subject from the Subject column, the task from the scenario; in a session the subject alone holds.
    write(os.path.join(logs, "rest_pilot.log"), log_text(30, "01/02/2026 09:01:00", ["calm"], subject="02",
                                                       scenario="REST"))
    write(os.path.join(logs, "02-gonogo.log"), log_text(52, "01/02/2026 09:31:00", ["go"]))
    write(os.path.join(logs, "09-flanker.log"), log_text(40, "01/02/2026 07:00:00", ["x"]))
    for n in (1, 2, 3):
        write(os.path.join(logs, "01-nback%d.log" % n), log_text(30, "01/02/2026 11:0%d:00" % n, ["n%d" % n]))

    status, out, err = run("--bids-root", root, *(os.path.join(logs, name) for name in (
        "01-flanker2.log", "01-flanker1.log", "rest_pilot.log", "02-gonogo.log", "09-flanker.log",
        "01-nback1.log", "01-nback2.log", "01-nback3.log")))
    expect(status == 1, "unmatched and ambiguous logs give exit status 1, got %d: %s" % (status, err))
    expect(trial_types(flanker1) == ["first"], "the first written log goes to run 1: %s" % plan_line(out, "01-flanker1"))
    expect(trial_types(flanker2) == ["second", "second"], "the second written log goes to run 2")
    # Onsets from the first pulse: each picture 1 s after every fourth pulse.
    expect(onsets(flanker2) == [1.0, 9.0], "onsets from the first pulse: %s" % onsets(flanker2))
    expect(trial_types(rest) == ["calm"], "the Subject column and the scenario place a log in the one session")
    expect(plan_line(out, "02-gonogo.log").startswith("unmatched: ") and plan_line(out, "02-gonogo.log").endswith(
        "52 pulses from time zero on; the runs of sub-02 ses-pre task-gonogo have 38 and 50 volumes"),
        "a log whose pulses fit no run is unmatched, naming the volumes: " + plan_line(out, "02-gonogo.log"))
    expect(not any(os.path.exists(path) for path in gonogo), "nothing is written for an unmatched log")
    expect("is not a subject of the dataset" in plan_line(out, "09-flanker.log"), "an unknown subject is unmatched")
    expect(not os.path.exists(os.path.join(root, "sub-09")), "no new subject folder is made")
    for n in (1, 2, 3):
        expect(plan_line(out, "01-nback%d.log" % n).startswith("ambiguous: "), "three logs for two runs are ambiguous")
    expect(not any(os.path.exists(path) for path in nback), "nothing is written for an ambiguous log")

    sidecar = json.load(open(flanker1[:-len("_events.tsv")] + "_events.json"))
    expect(sidecar["StimulusPresentation"] == {"SoftwareName": "Presentation", "SoftwareVersion": "22.0 Build 05.10.20"},
           "the sidecar names the version from the log's closing block: %s" % sidecar["StimulusPresentation"])
    expect("flanker1" not in json.dumps(sidecar) and "Source" not in sidecar["StimloomExport"],
           "a dataset's sidecar does not carry the log's file name")
    second = json.load(open(flanker2[:-len("_events.tsv")] + "_events.json"))
    expect(second["StimulusPresentation"] == {"SoftwareName": "Presentation"}, "no version without a closing block")
    description = json.load(open(os.path.join(root, "dataset_description.json")))
    expect(description["Name"] == "study" and description["BIDSVersion"] == "1.9.0" and
           description["DatasetType"] == "raw" and description["GeneratedBy"][0]["Name"] == "stimloom",
           "dataset_description.json: %s" % description)
    expect("error" not in out.lower().replace("no error", ""), "the written runs' checks find no error: " + out)

    # Dummy volumes: 2 more pulses than volumes, with --dummy-volumes 2, in a dataset with a description already.
    described = open(os.path.join(root, "dataset_description.json")).read().replace("study", "kept")
    write(os.path.join(root, "dataset_description.json"), described)
    write(os.path.join(logs, "01-short.log"), log_text(22, "01/02/2026 12:01:00", ["s"]))
    status, out, err = run("--bids-root", root, "--dummy-volumes", "2", os.path.join(logs, "01-short.log"))
    expect(status == 0, "dummy volumes: exit %d, %s %s" % (status, out, err))
    expect(onsets(short) == [1.0 - 2 * TR], "onsets from the first pulse after the dummies: %s" % onsets(short))
    expect(open(os.path.join(root, "dataset_description.json")).read() == described,
           "an existing dataset_description.json is never changed")

    # The plan of the ambiguous logs, written, edited and carried out.
    plan = os.path.join(work, "plans", "nback.tsv")
    nback_logs = [os.path.join(logs, "01-nback%d.log" % n) for n in (1, 2, 3)]
    status, out, err = run("--bids-root", root, "--write-plan", plan, *nback_logs)
    expect(status == 1 and os.path.exists(plan), "--write-plan writes the plan of ambiguous logs and says so by 1")
    expect(not any(os.path.exists(path) for path in nback), "--write-plan writes no events")
    with open(plan, newline="") as file:
        rows = list(csv.DictReader(file, delimiter="\t"))
    expect([row["log"] for row in rows] == ["../logs/01-nback%d.log" % n for n in (1, 2, 3)],
           "the plan's paths are relative to its folder: %s" % [row["log"] for row in rows])
    # nback3 to run 1, nback1 to run 2, nback2 dropped; and a row whose run is too short for its pulses.
    rel = lambda path: os.path.relpath(path, os.path.dirname(plan))
    rows[2].update(events=rel(nback[0]), bold=rel(nback[0].replace("_events.tsv", "_bold.nii.gz")), status="new")
    rows[0].update(events=rel(nback[1]), bold=rel(nback[1].replace("_events.tsv", "_bold.nii.gz")), status="new")
    too_long = dict(rows[1], events=rel(short.replace("short", "shorter")),
                    bold=rel(short.replace("_events.tsv", "_bold.nii.gz")), status="new")
    with open(plan, "w", newline="") as file:
        writer = csv.DictWriter(file, fieldnames=list(rows[0].keys()), delimiter="\t", lineterminator="\n")
        writer.writeheader()
        writer.writerows([rows[0], rows[2], too_long])
    status, out, err = run("--bids-root", root, "--from-plan", plan)
    expect(status == 1, "a refused row gives exit status 1: %d" % status)
    expect(trial_types(nback[0]) == ["n3"] and trial_types(nback[1]) == ["n1"], "the edited plan is written as edited")
    expect(plan_line(out, "01-nback2.log").startswith("refused: ") and "now fits no run: 30 pulses" in
           plan_line(out, "01-nback2.log"), "a row whose pulses now fit no run is refused: " + out)
    expect(not os.path.exists(short.replace("short", "shorter")), "a refused row writes nothing")
    status, out, err = run("--bids-root", root, "--from-plan", plan, nback_logs[0])
    expect(status == 2 and "--from-plan takes no LOG arguments" in err, "--from-plan with logs: %d %s" % (status, err))
    # One log on two rows that name events files: the later row is refused, and writes nothing.
    twice = os.path.join(work, "plans", "twice.tsv")
    elsewhere = nback[1].replace("run-", "acq-b_run-")
    with open(twice, "w", newline="") as file:
        writer = csv.DictWriter(file, fieldnames=list(rows[0].keys()), delimiter="\t", lineterminator="\n")
        writer.writeheader()
        writer.writerows([rows[2], dict(rows[2], events=rel(elsewhere))])
    status, out, err = run("--bids-root", root, "--overwrite", "--from-plan", twice)
    expect(status == 1 and out.count("refused: ") == 1 and "the same log as row 1 of the plan" in out and
           not os.path.exists(elsewhere), "one log on two rows: %d %s" % (status, out))
    # A plan of nothing but its header writes nothing, and says so.
    write(twice, "\t".join(rows[0].keys()) + "\n")
    status, out, err = run("--bids-root", root, "--from-plan", twice)
    expect(status == 1 and "twice.tsv: holds no row below its header: nothing to write" in err,
           "an empty plan: %d %s %s" % (status, out, err))

    # An existing events file: kept without --overwrite, replaced with it.
    write(flanker1, "onset\tduration\ttrial_type\n0\t1\told\n")
    given = [os.path.join(logs, "01-flanker1.log"), os.path.join(logs, "01-flanker2.log")]
    status, out, err = run("--bids-root", root, *given)
    expect(status == 0 and plan_line(out, "01-flanker1.log").startswith("exists: "),
           "an existing events file is kept, and that is no failure: %d %s" % (status, out))
    expect(trial_types(flanker1) == ["old"], "without --overwrite the existing events file is untouched")
    report = os.path.join(work, "check.html")
    status, out, err = run("--bids-root", root, "--overwrite", "--report", report, *given)
    expect(status == 0 and plan_line(out, "01-flanker1.log").startswith("replaces: "), "--overwrite replaces")
    expect(os.path.exists(report) and "checked 2 runs -> " + report in err, "--report writes the check: " + err)
    expect("\nsub-01_task-flanker: 2 runs\n" in out, "the written runs are checked as one study: " + out)
    expect(trial_types(flanker1) == ["first"], "with --overwrite the events file is written again")
    # check --bids-root reads back what bids wrote: the same study, from the events files.
    done = subprocess.run([PROGRAM, "check", "--bids-root", root, "--subject", "01", "--task", "flanker"],
                          capture_output=True, text=True)
    expect(done.returncode == 0 and "sub-01_task-flanker: 2 runs" in done.stdout and
           flanker1 + ": no scanner pulse; TR 2 s" in done.stdout,
           "check --bids-root on the written dataset: %d %s %s" % (done.returncode, done.stdout, done.stderr))
    validate(root)


def behaviour(work):
    root = os.path.join(work, "behaviour")
    os.makedirs(os.path.join(root, "sub-01"))
    for name, written in (("01-stroop.log", "03/01/2026 10:30:00"), ("01-stroop1.log", "03/01/2026 10:00:00")):
        write(os.path.join(work, "beh-logs", name), log_text(0, written, ["red", "blue"]))
    logs = [os.path.join(work, "beh-logs", name) for name in ("01-stroop.log", "01-stroop1.log")]
    report = os.path.join(work, "behaviour.html")
    status, out, err = run("--bids-root", root, "--no-subject-column", "--report", report, *logs)
    beh = os.path.join(root, "sub-01", "beh")
    expect(status == 0, "a study without BOLD images: %d %s %s" % (status, out, err))
    expect(not os.path.exists(report) and "warning: no report is written: no run written has a BOLD image to be "
           "checked against" in err, "a report asked for without BOLD images is said not written: " + err)
    names = sorted(os.listdir(beh)) if os.path.isdir(beh) else []
    expect(names == ["sub-01_task-stroop_run-%d_events.%s" % (n, ext) for n in (1, 2) for ext in ("json", "tsv")],
           "behavioural events in beh/, numbered as written: %s" % names)
    expect("run-1" in plan_line(out, "01-stroop1.log"), "the earlier log is run 1: " + out)
    write(os.path.join(root, "README"), "Behaviour only.\n")
    validate(root)


with tempfile.TemporaryDirectory() as work:
    study(work)
    behaviour(work)
sys.exit(finish())
