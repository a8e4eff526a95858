#!/usr/bin/python3
"""stimloom-host check run on synthetic studies, as a user runs it.

  check_study_test.py findings|figures|images|report PROGRAM

  findings  every event, scan and design finding, the exit status, and that
            check writes nothing but its report
  figures   correlation, VIF, efficiency and rank against numpy
            (tests/design_reference.py), to a relative 1e-6
  images    BOLD images written by nibabel (.nii, .nii.gz, NIfTI-2, big-endian)
            against the pulses, and images that are refused
  report    the HTML page parsed, referencing nothing outside it, and rendered
            by headless Chromium, whose text must hold every finding

Exits 77 (a skip for CTest) when numpy, nibabel or chromium is missing.
"""

import html.parser
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from user_run import SKIP, expect, failures, run_mode, scored_log_text, write

HERE = os.path.dirname(os.path.abspath(__file__))


def log_text(events):
    """A log without a Subject column. events: ("Pulse"|"Picture", code, seconds[, duration seconds])."""
    lines = ["Scenario - check", "Logfile written - 01/02/2026 09:00:00", "",
             "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration", ""]
    for trial, event in enumerate(sorted(events, key=lambda e: e[2]), 1):
        kind, code, seconds = event[:3]
        line = "%d\t%s\t%s\t%d\t0\t1" % (trial, kind, code, round(seconds * 10000))
        if len(event) > 3:
            line += "\t%d" % round(event[3] * 10000)
        lines.append(line)
    return "\n".join(lines) + "\n"


def pulses(count, tr, first=10.0):
    return [("Pulse", "99", first + k * tr) for k in range(count)]


class Study:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder

    def write(self, name, events):
        return write(os.path.join(self.folder, name), log_text(events))

    def check(self, *arguments):
        run = subprocess.run([self.program, "check", "--duration-rule", "2", *arguments], cwd=self.folder,
                             capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines(), run.stderr


def has(lines, pattern):
    return any(re.search(pattern, line) for line in lines)


def rating(condition):
    """The condition number's rating, from very good to beware."""
    for limit, words in ((20, "very good"), (400, "good"), (8000, "OK"), (160000, "a little big")):
        if condition < limit:
            return words
    return "beware"


def without_condition_number(line):
    """A summary line without its condition number, which the figures compare with numpy."""
    return re.sub(r"; condition number [0-9.]+ \((very good|good|OK|a little big|beware)\)$", "", line)


def summed_up(lines, runs):
    """The findings after the runs' summary lines, which come first, one per run in order."""
    head = [line.split(": ")[0] for line in lines[:len(runs)]]
    expect(head == list(runs), "a summary line per run comes first: %s" % lines)
    for line in lines[:len(runs)]:
        expect(re.search(r": (no scanner pulse|\d+ pulses?)[;,].*; (no TR|TR [\d.]+ s \(from [^)]+\)); "
                         r"(no scan count|\d+ scans \(from [^)]+\)); (no design|\d+ columns?, rank \d+)", line),
               "a summary says the pulses, the TR and the scans and where they came from, and the design: " + line)
    return lines[len(runs):]


# ---- findings -----------------------------------------------------------------

def findings(program, folder):
    study = Study(program, folder)
    # 20 volumes of 2 s from 10 s: time zero at 10 s, the scan ends at 40 s.
    run1 = study.write("run1.log", pulses(20, 2.0) + [
        ("Picture", "cue", 8.5, 1.0),                                            # before zero
        ("Picture", "face", 12.0, 1.0), ("Picture", "face", 12.0, 1.0),          # an exact duplicate
        ("Picture", "face", 20.0, 1.0),
        ("Picture", "house", 14.3, 3.0), ("Picture", "house", 16.0, 1.0),        # an overlap
        ("Picture", "house", 24.7, 1.0),
        ("Picture", "cue", 16.5, 0.5), ("Picture", "cue", 22.5, 0.5), ("Picture", "cue", 30.5, 0.5),  # locked
        ("Picture", "face", 55.0, 1.0),                                          # after the scan
    ])
    run2 = study.write("run2.log", pulses(20, 2.0) + [
        ("Picture", "face", 13.1, 1.0), ("Picture", "cue", 18.5, 0.5), ("Picture", "face", 27.7, 1.0),
    ])
    before = sorted(os.listdir(folder))
    status, lines, err = study.check("run1.log", "run2.log")
    expect(status == 1, "an exact duplicate makes check exit 1, not %d (%s)" % (status, err))
    expect([without_condition_number(line) for line in lines[:2]] == ["run1.log: 20 pulses, median interval 2000 ms; TR 2 s (from the pulses); 20 scans (from "
                         "the pulses); 4 columns, rank 4",
                         "run2.log: 20 pulses, median interval 2000 ms; TR 2 s (from the pulses); 20 scans (from "
                         "the pulses); 3 columns, rank 3"], "the runs summed up: %s" % lines[:2])
    lines = summed_up(lines, ["run1.log", "run2.log"])
    expect(sorted(os.listdir(folder)) == before, "check without --report writes no file")
    for line in lines:
        expect(re.match(r"^run[12]\.log: (error|warning|note): ", line), "a finding names its run: " + line)
    levels = [line.split(": ")[1] for line in lines]
    expect(levels == sorted(levels, key=["error", "warning", "note"].index), "errors come first: %s" % levels)
    expected = [
        r'^run1\.log: error: "face": 1 exact duplicate .* the first at 2 s \(line \d+\)$',
        r'^run1\.log: warning: "house": 1 event begins before an earlier event of the condition ends, the first '
        r'at 6 s',
        r'^run1\.log: warning: 1 event begins before time 0.*: "cue" 1$',
        r'^run1\.log: warning: 1 event begins at or after the end of the last volume, 40 s: "face" 1$',
        r'^run2\.log: note: "house" has no event in this run; it is missing from run2\.log \(1 of 2 runs\)$',
        r'^run1\.log: note: "cue" is locked to the TR: its 5 onsets in run1\.log, run2\.log all come 25% of a TR '
        r'after a volume begins, so',
    ]
    for pattern in expected:
        expect(has(lines, pattern), "a finding matches %s in:\n  %s" % (pattern, "\n  ".join(lines)))
    expect(not has(lines, r'"face" is locked|"house" is locked'), "onsets at several phases are not locked")

    # The same runs without the duplicate: warnings and notes only, exit 0.
    clean = log_text(pulses(20, 2.0) + [("Picture", "face", 12.0, 1.0), ("Picture", "face", 20.0, 1.0),
                                        ("Picture", "house", 14.3, 3.0), ("Picture", "house", 16.0, 1.0)])
    write(run1, clean)
    status, lines, err = study.check("run1.log", "run2.log")
    expect(status == 0, "warnings and notes leave the exit status 0, not %d: %s" % (status, lines))
    expect(has(lines, r"^run1\.log: warning: .*\"house\""), "the overlap is still a warning")

    # Scored trials: "target" got 1 of its 4 expected responses, "probe" both of its 2.
    write(os.path.join(folder, "scored.log"),
          scored_log_text([("target", 12.0, "hit", 12.5), ("target", 16.0, "miss", None),
                           ("target", 20.0, "miss", None), ("target", 24.0, "miss", None),
                           ("probe", 14.0, "hit", 14.8), ("probe", 18.0, "hit", 18.6),
                           ("filler", 26.0, "other", None),
                           # scored as hits, their responses not paired
                           ("cue", 27.0, "hit", None), ("cue", 31.0, "hit", None)]))
    status, lines, err = study.check("--report", "scored.html", "scored.log")
    expect(has(lines, r'^scored\.log: warning: "target": 1 of 4 expected responses came \(25%\), fewer than half$'),
           "too few responses are a warning: %s %s" % (lines, err))
    expect(not has(lines, r'"(probe|filler|cue)": .* expected responses'),
           "conditions that got their responses, or expected none, are not named: %s" % lines)
    with open(os.path.join(folder, "scored.html"), encoding="utf-8") as page:
        rows = re.findall(r"<tr><td>([^<]*)</td><td>([^<]*)</td><td>(\d+)</td><td>(\d+)</td><td>([^<]*)</td>"
                          r"<td>([^<]*)</td>", page.read())
    table = {(row[0], row[1]): row[2:] for row in rows}
    # probe's response times 0.8 s and 0.6 s: median 0.7 s.
    expect(table.get(("probe", "hit")) == ("2", "2", "100%", "0.7"), "probe's hits: %s" % table)
    expect(table.get(("target", "miss")) == ("3", "0", "0%", "–"), "target's misses: %s" % table)
    expect(table.get(("target", "hit")) == ("1", "1", "100%", "0.5"), "target's hit: %s" % table)
    expect(table.get(("cue", "hit")) == ("2", "2", "100%", "–"), "hits without a paired response: %s" % table)

    # No pulse and no TR: the design is not modelled, which is said.
    study.write("nopulse.log", [("Picture", "face", 1.0, 1.0), ("Picture", "face", 5.0, 1.0)])
    status, lines, _ = study.check("nopulse.log")
    expect(has(lines, r"^nopulse\.log: warning: no scanner pulse"), "a log without pulses is said: %s" % lines)
    expect(has(lines, r"^nopulse\.log: note: the design is not modelled: no TR"), "no TR, no design: %s" % lines)
    expect(status == 0, "a log without pulses is no error")
    expect(lines[0] == "nopulse.log: no scanner pulse; no TR; no scan count; no design", "summed up: %s" % lines)

    # A study without findings says so, after its summary.
    study.write("calm.log", pulses(30, 2.0) + [("Picture", "face", 13.0 + 7.3 * k, 1.0) for k in range(7)])
    status, lines, _ = study.check("calm.log")
    expect(status == 0 and [without_condition_number(line) for line in lines] == ["calm.log: 30 pulses, median interval 2000 ms; TR 2 s (from the pulses); 30 "
                                     "scans (from the pulses); 2 columns, rank 2", "no findings"],
           "a run without findings: %s" % lines)

    # Pulses 17.85 s apart: one per block, not per volume, most likely.
    study.write("blocks.log", pulses(12, 17.85) + [("Picture", "face", 20.0 + 30 * k, 12.0) for k in range(6)])
    status, lines, _ = study.check("blocks.log")
    expect(status == 0 and has(lines, r"^blocks\.log: warning: the TR taken from the pulses, their median interval "
                                      r"of 17\.85 s, is outside 0\.3-5 s: the pulses may not come one per volume, so "
                                      r"pass --tr and --bold$"), "a TR of 17.85 s is doubted: %s" % lines)
    status, lines, _ = study.check("--tr", "2", "blocks.log")
    expect(status == 1 and has(lines, r"^blocks\.log: error: the median pulse interval, 17\.85 s, is more than 1% "
                                      r"from the TR of --tr, 2 s$"), "--tr against the pulses: %s" % lines)
    # One pulse per 3 volumes of 1.19 s (3.57 s): a note, and three scans a pulse.
    study.write("third.log", pulses(20, 3.57) + [("Picture", "face", 12.0 + 9.1 * k, 1.0) for k in range(7)])
    status, lines, _ = study.check("--tr", "1.19", "third.log")
    expect(status == 0 and has(lines, r"^third\.log: note: the median pulse interval, 3\.57 s, is 3 TRs of 1\.19 s "
                                      r"\(--tr\), so the pulses count one per 3 volumes$")
           and without_condition_number(lines[0]).endswith("; TR 1.19 s (from --tr); 60 scans (from the pulses, one per 3 volumes); "
                                 "3 columns, rank 3"), "one pulse per 3 volumes: %s" % lines)

    # A file that is no run is an error of its own, the other runs still checked.
    status, lines, _ = study.check("missing.log", "run1.log")
    expect(status == 1 and has(lines, r"^missing\.log: error: .*No such file") and has(lines, r"^run1\.log: warn"),
           "an input that cannot be read is an error: %s" % lines)

    # Command-line mistakes exit 2 before anything is read.
    status, _, err = study.check("--bold", "a.nii", "run1.log", "run2.log")
    expect(status == 2 and "one --bold image per input" in err, "one --bold per input: %s" % err)
    status, _, err = study.check("--tr", "0", "run1.log")
    expect(status == 2 and "--tr" in err, "--tr 0 is refused: %s" % err)


# ---- figures ------------------------------------------------------------------

class Tables(html.parser.HTMLParser):
    """The figures tables and heat maps of a report, per run section."""

    def __init__(self):
        super().__init__()
        self.runs = {}
        self.run = None
        self.rank = {}
        self.row = None

    def handle_starttag(self, tag, attributes):
        a = dict(attributes)
        if tag == "section" and "data-run" in a:
            self.run = a["data-run"]
            self.runs[self.run] = {"vif": {}, "efficiency": {}, "correlation": [], "shown": [], "condition": None}
        elif "data-condition-number" in a:
            self.runs[self.run]["condition"] = float(a["data-condition-number"])
        elif tag == "tr" and "data-condition" in a:
            self.row = a["data-condition"]
        elif tag == "td" and "data-vif" in a:
            self.runs[self.run]["vif"][self.row] = float(a["data-vif"])
        elif tag == "td" and "data-efficiency" in a:
            self.runs[self.run]["efficiency"][self.row] = float(a["data-efficiency"])
        elif tag == "td" and "data-value" in a:
            self.runs[self.run]["correlation"].append(float(a["data-value"]))
            self.shown = True

    def handle_data(self, data):
        if getattr(self, "shown", False):
            self.runs[self.run]["shown"].append(data)
            self.shown = False


def close(a, b):
    if math.isinf(a) or math.isinf(b):
        return a == b
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= 1e-6 * max(abs(a), abs(b)) + 1e-12


def figures(program, folder):
    try:
        import numpy  # noqa: F401
        sys.path.insert(0, HERE)
        import design_reference
    except ImportError:
        print("python3-numpy is missing: bash cmake/ensure-packages.sh checkers installs it")
        return SKIP
    study = Study(program, folder)
    tr, scans, first = 1.5, 160, 10.0
    # Deterministic jittered onsets, some before zero and past the scan's end.
    state = [7]

    def jitter(limit):
        state[0] = (state[0] * 1103515245 + 12345) % 2 ** 31
        return (state[0] % 10000) / 10000 * limit

    runs = {
        # three conditions, one crossing time zero and one running past the end
        "ordinary.log": [("a", 4 * k + jitter(2.5), 0.3 + jitter(1)) for k in range(1, 58)] +
                        [("b", 5 * k + 1.3 + jitter(3), 2.25) for k in range(45)] +
                        [("c", -1.2, 3.0), ("c", 60.1, 0.0), ("c", 120.77, 5.5), ("c", 239.0, 4.0)],
        # b follows a by 0.3 s: highly correlated, above the VIF limit
        "correlated.log": [("a", 12 * k + 3, 4.0) for k in range(19)] + [("b", 12 * k + 3.3, 4.0) for k in range(19)]
                          + [("c", 12 * k + 9.1, 1.0) for k in range(19)],
        # b 1.5 s after a: r of about 0.73 once the drifts are projected out
        "paired.log": [("a", 12 * k + 3, 4.0) for k in range(19)] + [("b", 12 * k + 4.5, 4.0) for k in range(19)]
                      + [("c", 12 * k + 9.1, 1.0) for k in range(19)],
        # b at a's times: perfectly collinear
        "collinear.log": [("a", 9 * k + 2.2, 1.0) for k in range(26)] + [("b", 9 * k + 2.2, 1.0) for k in range(26)]
                         + [("c", 9 * k + 6.0, 0.5) for k in range(26)],
    }
    for name, events in runs.items():
        study.write(name, pulses(scans + 2, tr, first) + [("Picture", code, first + 2 * tr + onset, duration)
                                                          for code, onset, duration in events])
    status, lines, err = study.check("--dummy-volumes", "2", "--high-pass", "100", "--report", "report.html",
                                     *runs)
    expect(status == 1, "the collinear run makes check exit 1: %s %s" % (lines, err))
    parser = Tables()
    with open(os.path.join(folder, "report.html"), encoding="utf-8") as page:
        parser.feed(page.read())
    for name, events in runs.items():
        names, x = design_reference.design(events, tr, scans, 100)
        expected = design_reference.figures(names, x)
        found = parser.runs.get(name)
        if found is None:
            failures.append("the report has no section for " + name)
            continue
        expect(list(found["vif"]) == names, "%s: the conditions %s, numpy %s" % (name, list(found["vif"]), names))
        for c, condition in enumerate(names):
            vif, efficiency = found["vif"].get(condition, math.nan), found["efficiency"].get(condition, math.nan)
            expect(close(vif, expected["vif"][c]), "%s %s: VIF %r, numpy %r" % (name, condition, vif,
                                                                                  expected["vif"][c]))
            expect(close(efficiency, expected["efficiency"][c]),
                   "%s %s: efficiency %r, numpy %r" % (name, condition, efficiency, expected["efficiency"][c]))
        flat = [value for row in expected["correlation"] for value in row]
        expect(len(found["correlation"]) == len(flat), "%s: %d correlations" % (name, len(found["correlation"])))
        for got, want, shown in zip(found["correlation"], flat, found["shown"]):
            expect(close(got, want), "%s: correlation %r, numpy %r" % (name, got, want))
            expect(shown == "%.2f" % want or (shown == "0.00" and abs(want) < 0.005),
                   "%s: the heat map shows %s for %r" % (name, shown, want))
        expect(close(found["condition"], expected["condition"]),
               "%s: condition number %r, numpy %r" % (name, found["condition"], expected["condition"]))
        check_correlations(name, names, expected, lines)
        summary = ("%s: 162 pulses, median interval 1500 ms; TR 1.5 s (from the pulses); 160 scans (from the pulses "
                   "after the dummy volumes); %d columns, rank %d; condition number %s (%s)" %
                   (name, x.shape[1], expected["rank"], four_digits(expected["condition"]),
                    rating(expected["condition"])))
        expect(summary in lines, "%s: the summary %r in %s" % (name, summary, lines))
        rank_line = has(lines, r"^%s: error: the design is rank deficient: rank %d of %d columns" %
                        (re.escape(name), expected["rank"], x.shape[1]))
        expect(rank_line == (expected["rank"] < x.shape[1]), "%s: rank %d of %d, found: %s" %
               (name, expected["rank"], x.shape[1], lines))
    correlated = design_reference.figures(*design_reference.design(runs["correlated.log"], tr, scans, 100))
    for c, condition in enumerate("ab"):
        expect(correlated["vif"][c] > 5, "the correlated conditions have a VIF above 5")
        expect(has(lines, r'^correlated\.log: warning: "%s": VIF %s is above the limit of 5 \(efficiency %s\)$' %
                   (condition, re.escape(four_digits(correlated["vif"][c])),
                    re.escape(four_digits(correlated["efficiency"][c])))),
               "the VIF warning of %s, with 4 significant digits: %s" % (condition, lines))
    expect(has(lines, r'^collinear\.log: error: .*aliased: "a" \(VIF inf, efficiency 0\), "b" \(VIF inf'),
           "the collinear conditions are aliased: %s" % lines)
    expect(has(lines, r'^paired\.log: warning: "a" and "b" are correlated at r = 0\.7'), "r of 0.73 is a warning")
    expect(has(lines, r'^correlated\.log: note: 2 pairs .*"a" and "c" \(r = -0\.59.*"b" and "c" \(r = -0\.5'),
           "r of -0.59 and -0.50 share a note, the stronger first: %s" % lines)
    return conditioned(study, design_reference)


def rating(condition):
    for limit, words in ((20, "very good"), (400, "good"), (8000, "OK"), (160000, "a little big")):
        if condition < limit:
            return words
    return "beware"


def conditioned(study, design_reference):
    """Designs whose condition number is rated "a little big" and "beware": nearly as many cosine drifts as scans
    leave the conditions little but their highest frequencies, which the response all but removes."""
    events = [("a", 7 * k + 3, 2.0) for k in range(16)] + [("b", 7 * k + 6.5, 1.0) for k in range(16)]
    for tr, scans, high_pass, words in ((2.0, 60, 4.2, "a little big"), (1.0, 80, 2.119, "beware")):
        name = "rated-%s.log" % words.replace(" ", "-")
        kept = [event for event in events if event[1] < scans * tr - 4]
        study.write(name, pulses(scans, tr) + [("Picture", code, 10.0 + onset, duration)
                                               for code, onset, duration in kept])
        status, lines, err = study.check("--high-pass", str(high_pass), name)
        names, x = design_reference.design(kept, tr, scans, high_pass)
        expected = design_reference.figures(names, x)
        condition = expected["condition"]
        expect(expected["rank"] == x.shape[1] and rating(condition) == words,
               "%s: numpy rates the full-rank design %s: %r" % (name, words, condition))
        want = ('%s: warning: the design\'s condition number is %s, rated "%s" (%s or more, the columns scaled to unit '
                'length): some regressors are close to a combination of the others' %
                (name, four_digits(condition), words, "160000" if words == "beware" else "8000"))
        expect(status == 0 and want in lines, "%s: %r in %s %s" % (name, want, lines, err))
    return None


def four_digits(value):
    """A figure to 4 significant digits, without exponent or trailing zeros: 260315 -> 260300, -0.45 -> -0.45."""
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    rounded = float("%.4g" % value)
    if rounded == 0:
        return "0"
    text = "%.*f" % (max(0, 3 - math.floor(math.log10(abs(rounded)))), rounded)
    return text.rstrip("0").rstrip(".") if "." in text else text


def check_correlations(name, names, expected, lines):
    """|r| >= 0.7 a warning per pair; 0.4 <= |r| < 0.7 one note listing the pairs, strongest first."""
    strong, moderate = [], []
    for a in range(len(names)):
        for b in range(a + 1, len(names)):
            r = expected["correlation"][a][b]
            if abs(r) >= 1 - 1e-9:
                continue
            pair = '"%s" and "%s"' % (names[a], names[b])
            if abs(r) >= 0.7:
                strong.append('%s: warning: %s are correlated at r = %s (|r| at least 0.7, once the intercept and '
                              'drifts are projected out)' % (name, pair, four_digits(r)))
            elif abs(r) >= 0.4:
                moderate.append((-abs(r), "%s (r = %s)" % (pair, four_digits(r))))
    for line in strong:
        expect(line in lines, "%s: the strong pair's warning %r in %s" % (name, line, lines))
    expect(sum("are correlated at r =" in line and line.startswith(name + ":") for line in lines) == len(strong),
           "%s: one warning for each of the %d strong pairs: %s" % (name, len(strong), lines))
    notes = [line for line in lines if line.startswith(name + ": note: ") and "correlated at |r| from" in line]
    if moderate:
        moderate.sort(key=lambda item: item[0])
        listed = ", ".join(text for _, text in moderate[:10])
        more = ", and %d more" % (len(moderate) - 10) if len(moderate) > 10 else ""
        want = "%s: note: %d pair%s of conditions correlated at |r| from 0.4 to 0.7: %s%s" % (
            name, len(moderate), "" if len(moderate) == 1 else "s", listed, more)
        expect(notes == [want], "%s: the moderate pairs' note %r, found %s" % (name, want, notes))
    else:
        expect(not notes, "%s: no moderate pair, no note: %s" % (name, notes))


# ---- images -------------------------------------------------------------------

def images(program, folder):
    try:
        import nibabel
        import numpy
    except ImportError:
        print("python3-nibabel is missing: bash cmake/ensure-packages.sh checkers installs it")
        return SKIP
    study = Study(program, folder)
    study.write("run1.log", pulses(12, 2.0) + [("Picture", "face", 12.0 + 4 * k, 1.0) for k in range(5)])
    study.write("run2.log", pulses(12, 2.0) + [("Picture", "face", 13.0 + 4 * k, 1.0) for k in range(5)])
    study.write("nopulse.log", [("Picture", "face", 3.0 + 4 * k, 1.0) for k in range(6)])

    def image(name, volumes, tr, unit="sec", kind=nibabel.Nifti1Image, order="<", dims=4):
        shape = (2, 2, 2, volumes)[:dims]
        data = numpy.zeros(shape, dtype=numpy.dtype(order + "i2"))
        header = (nibabel.Nifti1Header if kind is nibabel.Nifti1Image else nibabel.Nifti2Header)(endianness=order)
        made = kind(data, numpy.eye(4), header=header)
        made.header.set_xyzt_units("mm", unit)
        if dims == 4:
            zooms = list(made.header.get_zooms())
            zooms[3] = tr
            made.header.set_zooms(zooms)
        nibabel.save(made, os.path.join(folder, name))
        return name

    good = [image("good.nii", 12, 2.0), image("good.nii.gz", 12, 2000, unit="msec"),
            image("good2.nii", 12, 2.0, kind=nibabel.Nifti2Image),
            image("good2.nii.gz", 12, 2.0, kind=nibabel.Nifti2Image)]
    for name in good:
        status, lines, err = study.check("--bold", name, "--bold", name, "run1.log", "run2.log")
        expect(status == 0 and not has(lines, "error"), "%s matches the pulses: %s %s" % (name, lines, err))
    image("big.nii", 12, 2.0, order=">")
    with open(os.path.join(folder, "big.nii"), "rb") as data:
        expect(data.read(4) == b"\x00\x00\x01\x5c", "nibabel wrote big.nii big-endian")
    status, lines, _ = study.check("--bold", "big.nii", "run1.log")
    expect(status == 0, "a big-endian header is read: %s" % lines)

    image("short.nii.gz", 11, 2.0)
    status, lines, _ = study.check("--bold", "good.nii", "--bold", "short.nii.gz", "run1.log", "run2.log")
    expect(status == 1 and has(lines, r"^run2\.log: error: 12 pulses from time zero on, but short\.nii\.gz holds "
                                      r"11 volumes; no pulse is missing or extra between the first and the last$"),
           "one volume fewer than the pulses is an error: %s" % lines)
    expect(not has(lines, r"^run1\.log: error"), "the other run's image matches: %s" % lines)
    image("slow.nii", 12, 2.1)
    status, lines, _ = study.check("--bold", "slow.nii", "run1.log")
    expect(status == 1 and has(lines, r"^run1\.log: error: the median pulse interval, 2 s, is more than 1% from the "
                                      r"TR of slow\.nii, 2\.1 s$"), "a TR 5%% off is an error: %s" % lines)

    # A Pulse row deleted, and one inserted at a new time: the pulse check names them, and the volume count's
    # error says whether they explain it.
    with open(os.path.join(folder, "run1.log"), encoding="utf-8") as whole:
        rows = whole.read().split("\n")
    deleted = [row for row in rows if not row.endswith("\tPulse\t99\t200000\t0\t1")]
    expect(len(deleted) == len(rows) - 1, "the pulse at 20 s is in run1.log")
    write(os.path.join(folder, "missed.log"), "\n".join(deleted))
    study.write("doubled.log", pulses(12, 2.0) + [("Pulse", "99", 23.3)] +
                [("Picture", "face", 12.0 + 4 * k, 1.0) for k in range(5)])
    for name, said in (("missed.log", r"11 pulses .* holds 12 volumes; the pulses missing \(1\) and extra \(0\) "
                                      r"explain the difference$"),
                       ("missed.log", r"warning: 1 pulse missing between 8 s and 12 s \(4000 ms apart, where the "
                                      r"median interval is 2000 ms\)$"),
                       ("doubled.log", r"13 pulses .* holds 12 volumes; the pulses missing \(0\) and extra \(1\) "
                                       r"explain the difference$"),
                       ("doubled.log", r"warning: an extra pulse at 13\.3 s, 700 ms from the one at 14 s, where the "
                                       r"median interval is 2000 ms$")):
        status, lines, _ = study.check("--bold", "good.nii", name)
        expect(status == 1 and has(lines, "^" + re.escape(name) + ": .*" + said), "%s: %s in %s" % (name, said, lines))
    # Without pulses the last event is compared: it begins at 23 s, after 10 volumes of 2 s.
    image("ten.nii", 10, 2.0)
    status, lines, _ = study.check("--bold", "ten.nii", "nopulse.log")
    expect(status == 1 and has(lines, r"^nopulse\.log: error: the last event begins at 23 s .*after the 10 volumes "
                                      r"of ten\.nii end at 20 s"), "the last event against the image: %s" % lines)

    image("flat.nii", 1, 2.0, dims=3)
    with open(os.path.join(folder, "cut.nii"), "wb") as out, open(os.path.join(folder, "good.nii"), "rb") as whole:
        out.write(whole.read(200))
    with open(os.path.join(folder, "text.nii.gz"), "wb") as out:
        out.write(b"not an image at all, and long enough to be read as a header's bytes" * 10)
    for name, why in (("flat.nii", "3 dimensions"), ("cut.nii", "truncated"), ("text.nii.gz", "not a NIfTI image"),
                      ("absent.nii", "cannot be opened")):
        status, lines, _ = study.check("--bold", name, "run1.log")
        expect(status == 1 and has(lines, r"^run1\.log: error: %s: .*%s" % (re.escape(name), why)),
               "%s is refused, naming it: %s" % (name, lines))
    damaged_images(study, folder, nibabel, numpy)
    return None


def damaged_images(study, folder, nibabel, numpy):
    """Images whose data is cut short, against the size their header promises: vox_offset + voxels x bitpix / 8."""
    import gzip
    import struct
    import zlib
    # Values that do not repeat, so that gzip cannot make the stream tiny.
    data = (numpy.arange(8 * 8 * 8 * 12).reshape((8, 8, 8, 12)) * 7919 % 30011).astype("<i2")
    made = nibabel.Nifti1Image(data, numpy.eye(4))
    made.header.set_xyzt_units("mm", "sec")
    made.header.set_zooms((1, 1, 1, 2.0))
    nibabel.save(made, os.path.join(folder, "whole.nii"))
    with open(os.path.join(folder, "whole.nii"), "rb") as whole:
        raw = whole.read()
    offset = int(struct.unpack("<f", raw[108:112])[0])  # vox_offset, at its place in a NIfTI-1 header
    promised = offset + 8 * 8 * 8 * 12 * 2
    expect(len(raw) == promised, "nibabel wrote %d bytes, %d promised" % (len(raw), promised))
    packed = gzip.compress(raw)
    head = 100
    inflated_head = len(zlib.decompressobj(31).decompress(packed[:head]))
    expect(inflated_head < 348, "the first %d bytes inflate to less than a header: %d" % (head, inflated_head))
    files = {
        "cut1000.nii": raw[:1000],
        "cut.nii.gz": packed[:len(packed) // 2],
        "cut100.nii.gz": packed[:head],
        # Two members whose inflated bytes fall short, each member complete.
        "short-members.nii.gz": gzip.compress(raw[:5000]) + gzip.compress(raw[5000:9000]),
        # Valid: several members, a file padded after its end, and bytes after the image.
        "members.nii.gz": gzip.compress(raw[:5000]) + gzip.compress(raw[5000:8000]) + gzip.compress(raw[8000:]),
        "padded.nii.gz": packed + b"\0" * 1024,
        "longer.nii": raw + b"\0" * 16,
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
    expected = {
        "cut1000.nii": "cut1000.nii: is truncated: its header promises %d bytes (vox_offset %d and %d bytes of voxels), "
                       "the file holds 1000" % (promised, offset, promised - offset),
        "cut.nii.gz": "cut.nii.gz: is truncated: its gzip stream ends early, at %d bytes after inflating, where its "
                      "header promises %d (the file holds %d bytes)" %
                      (len(zlib.decompressobj(31).decompress(packed[:len(packed) // 2])), promised, len(packed) // 2),
        "cut100.nii.gz": "cut100.nii.gz: is truncated: its NIfTI-1 header needs 348 bytes, the file holds 100 bytes, "
                         "%d after inflating" % inflated_head,
        "short-members.nii.gz": "short-members.nii.gz: is truncated: its header promises %d bytes after inflating, it "
                                "inflates to 9000 (the file holds %d bytes)" %
                                (promised, len(files["short-members.nii.gz"])),
    }
    for name in files:
        status, lines, _ = study.check("--bold", name, "run1.log")
        if name in expected:
            expect(status == 1 and has(lines, "^%s$" % re.escape("run1.log: error: " + expected[name])),
                   "%s is refused, naming both sizes: %s" % (name, lines))
        else:
            expect(status == 0 and not has(lines, "error"), "%s is a whole image: %s" % (name, lines))


# ---- report -------------------------------------------------------------------

class Page(html.parser.HTMLParser):
    """A report as a browser's parser sees it: its elements, findings and every address it names."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = set()
        self.addresses = []
        self.findings = []
        self.finding = None
        self.text = []

    def handle_starttag(self, tag, attributes):
        self.tags.add(tag)
        for key, value in attributes:
            if key in ("href", "src", "xlink:href", "action", "srcset", "data") or key.startswith("on"):
                self.addresses.append("%s=%s" % (key, value))
            if value and re.search(r"url\((?!#)|https?:|//", value):
                self.addresses.append("%s=%s" % (key, value))
        if tag == "li" and dict(attributes).get("data-severity"):
            self.finding = []

    def handle_endtag(self, tag):
        if tag == "li" and self.finding is not None:
            self.findings.append("".join(self.finding))
            self.finding = None

    def handle_data(self, data):
        if self.finding is not None:
            self.finding.append(data)
        self.text.append(data)
        if self.lasttag == "style" and re.search(r"url\(|@import|https?:", data):
            self.addresses.append("style: " + data)


def report(program, folder):
    chromium = shutil.which("chromium")
    study = Study(program, folder)
    study.write("run<1>.log", pulses(30, 2.0) + [("Picture", "face & <house>", 12.0 + 4 * k, 1.0) for k in range(6)]
                + [("Picture", "face & <house>", 12.0, 1.0), ("Picture", "cue", 13.0, 0.5)])
    study.write("run2.log", pulses(30, 2.0) + [("Picture", "cue", 13.0 + 5 * k, 0.5) for k in range(8)])
    status, lines, err = study.check("--report", "report.html", "run<1>.log", "run2.log")
    expect(status == 1 and lines, "the study has an error: %s %s" % (lines, err))
    with open(os.path.join(folder, "report.html"), encoding="utf-8") as page:
        text = page.read()
    parsed = Page()
    parsed.feed(text)
    expect(text.startswith("<!DOCTYPE html>"), "an HTML5 document")
    expect(not parsed.addresses, "the report names no address outside it: %s" % parsed.addresses)
    expect("script" not in parsed.tags, "the report holds no script")
    expect(re.search(r"https?:|ftp:|@import|<link|<img", text, re.I) is None, "no outside address in the text")
    expect(parsed.findings == summed_up(lines, ["run<1>.log", "run2.log"]),
           "the report's findings are the printed ones, in order:\n%s\n%s" % (parsed.findings, lines))
    expect({"svg", "table", "style"} <= parsed.tags, "the report draws and tabulates: %s" % parsed.tags)
    expect("@media print" in text, "the report has a print style")
    if chromium is None:
        print("chromium is missing: bash cmake/ensure-packages.sh checkers installs it")
        return SKIP if not failures else None
    profile = tempfile.mkdtemp(dir=folder)
    shown = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                            "--no-first-run", "--disable-background-networking", "--disable-component-update",
                            "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,2000",
                            "--virtual-time-budget=2000", "--dump-dom",
                            "file://" + os.path.join(folder, "report.html")],
                           capture_output=True, text=True, timeout=120)
    expect(shown.returncode == 0, "chromium renders the report: %s" % shown.stderr[-2000:])
    rendered = Page()
    rendered.feed(shown.stdout)
    words = " ".join("".join(rendered.text).split())
    for line in summed_up(lines, ["run<1>.log", "run2.log"]):
        expect(" ".join(line.split()) in words, "the rendered page shows: " + line)
    expect("face & <house>" in words, "names show as they are, markup and all")
    headers = TableHeaders()
    headers.feed(text)
    expect(headers.tables and not headers.empty, "every column of every table has a header: %s" % headers.empty)
    axis_labels_apart(chromium, folder, study)
    return None


class TableHeaders(html.parser.HTMLParser):
    """The header cells of each table's first row, and those without text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.empty = [], []
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attributes):
        if tag == "table":
            self.tables.append(dict(attributes).get("data-table", "?"))
            self.row = 0
        elif tag == "tr" and self.row is not None:
            self.row += 1
        elif tag in ("th", "td") and self.row == 1:
            self.cell = [tag]

    def handle_endtag(self, tag):
        if tag in ("th", "td") and self.cell is not None:
            if self.cell[0] != "th" or not "".join(self.cell[1:]).strip():
                self.empty.append("%s: %r" % (self.tables[-1], self.cell))
            self.cell = None
        elif tag == "table":
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


# Run in a copy of the report (the report itself holds no script): the boxes of every SVG's text as the browser
# lays them out, and each pair that overlaps.
OVERLAP_SCRIPT = """<script>
const found = [];
document.querySelectorAll("svg").forEach((svg, s) => {
  const boxes = Array.from(svg.querySelectorAll("text")).map(t => [t.textContent, t.getBoundingClientRect()]);
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const [a, p] = boxes[i], [b, q] = boxes[j];
      if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
        found.push((svg.dataset.figure || "svg " + s) + ": " + a + " | " + b);
    }
});
const out = document.createElement("pre");
out.id = "overlaps";
out.textContent = "checked " + document.querySelectorAll("svg text").length + "\\n" + found.join("\\n");
document.body.appendChild(out);
</script>"""


def axis_labels_apart(chromium, folder, study):
    """Regressors whose values are all small and of both signs, where labels at the extremes and at 0 would meet."""
    study.write("small.log", pulses(40, 2.0) + [("Picture", "a", 14.0 + 6 * k, 0.1) for k in range(12)]
                + [("Picture", "b", 16.0 + 6 * k, 0.1) for k in range(12)])
    study.write("long.log", pulses(1200, 0.5) + [("Picture", "c", 11.0 + 3.7 * k, 1.0) for k in range(150)])
    status, lines, err = study.check("--high-pass", "20", "--report", "axes.html", "small.log", "long.log")
    expect(status in (0, 1), "check writes the page: %s %s" % (lines, err))
    with open(os.path.join(folder, "axes.html"), encoding="utf-8") as page:
        text = page.read()
    labels = [label for figure in re.findall(r'<svg data-figure="regressors".*?</svg>', text, re.S)
              for label in re.findall(r'<text [^>]*text-anchor="end"[^>]*>([^<]*)</text>', figure)]
    expect(labels and all(re.fullmatch(r"-?\d+(\.\d+)?", label) for label in labels),
           "the value axis is labelled with plain numbers: %s" % labels)
    with open(os.path.join(folder, "axes-measured.html"), "w", encoding="utf-8") as page:
        page.write(text.replace("</body>", OVERLAP_SCRIPT + "</body>"))
    profile = tempfile.mkdtemp(dir=folder)
    shown = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--user-data-dir=" + profile, "--window-size=1280,2000", "--virtual-time-budget=2000",
                            "--dump-dom", "file://" + os.path.join(folder, "axes-measured.html")],
                           capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="overlaps">checked (\d+)\n?(.*?)</pre>', shown.stdout, re.S)
    expect(found is not None and int(found.group(1)) > 20, "chromium measured the labels: %s" % shown.stderr[-2000:])
    if found:
        expect(not found.group(2).strip(), "no two labels overlap:\n" + html.unescape(found.group(2)))


if __name__ == "__main__":
    sys.exit(run_mode(__doc__, {"findings": findings, "figures": figures, "images": images, "report": report},
                      "stimloom-check-"))
