/*
 * Checks each run of a study against its events, scanner pulses and optional BOLD header, and
 * collects findings graded as errors, warnings and notes. checkStudy goes run by run: scansOf
 * settles the TR and the volume count from the options, the image or the pulses, and the check
 * functions compare these with each other and with the events. modelDesign then builds the design
 * matrix and rates its figures into a RunDesign. After the loop, the checks that need all runs at
 * once (conditions missing from some runs, onsets locked to the TR, the response table) use the
 * condition list from conditionCounts and the designs, which stay index-aligned with the runs. The
 * findings are then stably ordered by severity.
 */
#include "design/study_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "util/readable_number.h"

namespace stimloom {
namespace {

// Phases of a condition's onsets within this part of the TR are locked to it.
constexpr double kLockedArc = 0.1;
// How far the median pulse interval may be from the TR, or from a whole
// multiple of it.
constexpr double kTrTolerance = 0.01;
// A TR taken from the pulses outside these seconds is no BOLD sequence's.
constexpr double kShortestTr = 0.3;
constexpr double kLongestTr = 5;
// The design is modelled for no TR below this: the fastest whole-brain
// sequences repeat every 0.1 s or so, and a grid of TR / 16 over a 32 s
// response stays within ten thousand steps.
constexpr double kFastestModelledTr = 0.05;

std::string seconds(double value) { return readableSeconds(value) + " s"; }

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

// Joins with commas; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// A count of 1 picks the singular, and any other count, 0 included, the plural: "0 pulses".
std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

class Findings {
 public:
  // Keeps a reference to the vector it appends to, so it must not outlive the StudyCheck whose
  // findings it fills.
  explicit Findings(std::vector<Finding>& list) : list_(list) {}
  void add(const std::string& run, Severity severity, std::string text) {
    list_.push_back({run, severity, std::move(text)});
  }

 private:
  std::vector<Finding>& list_;
};

// "run1.log: pulse 5 ..." -> "pulse 5 ...", "run1.log:57: a ..." -> "line 57: a ...".
std::string withoutSource(const std::string& line, const std::string& source) {
  // A line that does not start with the source and a colon is returned unchanged. When digits
  // follow that colon and end at another colon, they become "line N". digits of 0 means no number
  // follows, as in "run1.log: pulse 5", where only the leading space is dropped.
  if (!line.starts_with(source + ":")) return line;
  std::string rest = line.substr(source.size() + 1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits != 0 && digits != std::string::npos && rest[digits] == ':') {
    return "line " + rest.substr(0, digits) + ":" + rest.substr(digits + 1);
  }
  return rest.starts_with(" ") ? rest.substr(1) : rest;
}

std::string onsetPlace(const RunEvents& run, const RunEvent& event) {
  std::string text = run.onsetText(event) + " s";
  // A line of 0 or less means the event has no known place in the log, so none is shown.
  if (event.line > 0) text += " (line " + std::to_string(event.line) + ")";
  return text;
}

// Duplicates and overlaps of each condition in one run.
void checkEvents(const CheckRun& input, Findings& findings) {
  // Events are taken in the order run.events holds them. An exact repeat of an earlier (time,
  // duration) pair counts as a duplicate and is skipped, so it never also counts as an overlap. An
  // overlap is an onset before the latest end of the condition's earlier events, so one long event
  // can make several later ones overlap. The first event of each kind is kept as a pointer into
  // run.events for the message.
  const RunEvents& run = input.events;
  struct Seen {
    std::set<std::pair<double, double>> events;  // time, duration in tenths
    std::optional<double> latestEnd;
    std::size_t duplicates = 0;
    std::size_t overlaps = 0;
    const RunEvent* firstDuplicate = nullptr;
    const RunEvent* firstOverlap = nullptr;
  };
  std::vector<Seen> seen(run.conditions.size());
  for (const RunEvent& event : run.events) {
    // Events whose condition index has no name are skipped, here and in each per-run check below.
    if (event.condition >= seen.size()) continue;
    Seen& condition = seen[event.condition];
    const double duration = event.durationTo - event.durationFrom;
    if (!condition.events.insert({event.time, duration}).second) {
      if (condition.duplicates++ == 0) condition.firstDuplicate = &event;
      continue;
    }
    if (condition.latestEnd && event.time < *condition.latestEnd) {
      if (condition.overlaps++ == 0) condition.firstOverlap = &event;
    }
    // On a condition's first event, value_or supplies that event's own end, so latestEnd becomes
    // time + duration.
    condition.latestEnd = std::max(condition.latestEnd.value_or(event.time + duration), event.time + duration);
  }
  for (std::size_t c = 0; c < seen.size(); ++c) {
    const Seen& condition = seen[c];
    if (condition.duplicates > 0) {
      findings.add(input.source, Severity::kError,
                   quotedName(run.conditions[c]) + ": " +
                       counted(condition.duplicates, "exact duplicate", "exact duplicates") +
                       " (the same onset and duration as an earlier event), the first at " +
                       onsetPlace(run, *condition.firstDuplicate));
    }
    if (condition.overlaps > 0) {
      findings.add(input.source, Severity::kWarning,
                   quotedName(run.conditions[c]) + ": " + counted(condition.overlaps, "event begins", "events begin") +
                       " before an earlier event of the condition ends, the first at " +
                       onsetPlace(run, *condition.firstOverlap));
    }
  }
}

// Events outside [0, scanEnd), counted per condition, as one finding each.
void checkOutsideScan(const CheckRun& input, std::optional<double> scanEnd, Findings& findings) {
  // Onsets are compared in seconds through onsetSeconds, not as raw event.time. Without a scan
  // end, only the events before 0 are counted. Each side gets one finding listing every condition
  // with its count, such as "3 events begin before time 0 ...: "a" 2, "b" 1".
  const RunEvents& run = input.events;
  std::vector<std::size_t> before(run.conditions.size(), 0), after(run.conditions.size(), 0);
  for (const RunEvent& event : run.events) {
    if (event.condition >= run.conditions.size()) continue;
    const double onset = run.onsetSeconds(event);
    if (onset < 0) ++before[event.condition];
    if (scanEnd && onset >= *scanEnd) ++after[event.condition];
  }
  const auto say = [&](const std::vector<std::size_t>& counts, const std::string& where) {
    std::size_t total = 0;
    std::vector<std::string> parts;
    for (std::size_t c = 0; c < counts.size(); ++c) {
      if (counts[c] == 0) continue;
      total += counts[c];
      parts.push_back(quotedName(run.conditions[c]) + " " + std::to_string(counts[c]));
    }
    if (total > 0) {
      findings.add(input.source, Severity::kWarning,
                   counted(total, "event begins", "events begin") + " " + where + ": " + joined(parts));
    }
  };
  say(before, "before time 0, which the design leaves out");
  if (scanEnd) say(after, "at or after the end of the last volume, " + seconds(*scanEnd));
}

struct Scans {
  // tr and count stay empty when no source gives them. trFrom and countFrom name that source for
  // messages, and later checks also test trFrom against "the pulses".
  std::optional<double> tr;
  std::string trFrom;
  std::optional<std::int64_t> count;
  std::string countFrom;
  std::int64_t volumesPerPulse = 1;  // k when the scanner sends one pulse per k volumes
};

// The pulses after the dummy volumes, when the log has pulses.
std::optional<std::int64_t> pulsesFromZero(const CheckRun& input, const CheckOptions& options) {
  // The qualified name reaches the stimloom function rather than this wrapper of the same name.
  return stimloom::pulsesFromZero(input.events, options.dummyVolumes);
}

// The median pulse interval in seconds, when there are two pulses or more.
std::optional<double> medianPulseInterval(const RunEvents& run) {
  // The pulse check holds the interval in ten-thousandths of a second, hence the division: 20000
  // gives 2 s.
  if (!run.pulseCheck || !run.pulseCheck->medianInterval) return std::nullopt;
  return *run.pulseCheck->medianInterval / 10000;
}

// k when the median pulse interval is a whole multiple k >= 2 of the TR,
// within 1% of the TR; 1 otherwise. A scanner that sends one pulse per k
// volumes sends them k TRs apart to the millisecond, so the tolerance does not
// grow with k: 17.85 s is not 9 TRs of 2 s.
std::int64_t volumesPerPulse(double median, double tr) {
  // Example: a median of 6.01 s with a TR of 2 s rounds to k = 3, and |6.01 - 6| = 0.01 is within
  // 0.02, so each pulse counts 3 volumes. The cap of 1e6 keeps the cast in range, and any k below
  // 2 means one pulse per volume.
  if (!(tr > 0) || !(median > 0)) return 1;
  const double k = std::round(median / tr);
  if (k < 2 || k > 1e6 || std::fabs(median - k * tr) > kTrTolerance * tr) return 1;
  return static_cast<std::int64_t>(k);
}

// The TR comes from --tr first, then the image header, then the median pulse interval. The volume
// count comes from the image, or else from the pulses after the dummies times the volumes per
// pulse.
Scans scansOf(const CheckRun& input, const CheckOptions& options) {
  Scans scans;
  const RunEvents& run = input.events;
  const std::optional<double> median = medianPulseInterval(run);
  if (options.tr) {
    scans.tr = options.tr;
    scans.trFrom = "--tr";
  } else if (input.bold && input.bold->trSeconds) {
    scans.tr = input.bold->trSeconds;
    scans.trFrom = input.bold->trFrom.empty() ? "the header of " + input.bold->file : input.bold->trFrom;
  } else if (median) {
    scans.tr = median;
    scans.trFrom = "the pulses";
  }
  // A TR taken from the pulses is their median, which would always give k = 1, so k is sought only
  // against a TR from elsewhere.
  if (scans.tr && median && scans.trFrom != "the pulses") scans.volumesPerPulse = volumesPerPulse(*median, *scans.tr);
  if (input.bold) {
    scans.count = input.bold->volumes;
    scans.countFrom = "the header of " + input.bold->file;
  } else if (const auto pulses = pulsesFromZero(input, options); pulses && *pulses > 0) {
    // Example: 80 pulses at one per 3 volumes give a count of 240.
    scans.count = *pulses * scans.volumesPerPulse;
    scans.countFrom = options.dummyVolumes > 0 ? "the pulses after the dummy volumes" : "the pulses";
    if (scans.volumesPerPulse > 1) scans.countFrom += ", one per " + std::to_string(scans.volumesPerPulse) + " volumes";
  }
  return scans;
}

// The median pulse interval against a TR given by `from`: one pulse per
// volume, or one per k volumes (a note), or an error.
void checkPulseTr(const CheckRun& input, double tr, const std::string& from, Findings& findings) {
  // A median within 1% of the TR gives no finding, a whole multiple gives a note, and anything
  // else gives an error. Without a median, nothing is checked.
  const std::optional<double> median = medianPulseInterval(input.events);
  if (!median) return;
  if (const std::int64_t k = volumesPerPulse(*median, tr); k > 1) {
    findings.add(input.source, Severity::kNote,
                 "the median pulse interval, " + seconds(*median) + ", is " + std::to_string(k) + " TRs of " +
                     seconds(tr) + " (" + from + "), so the pulses count one per " + std::to_string(k) + " volumes");
  } else if (std::fabs(*median - tr) > kTrTolerance * tr) {
    findings.add(input.source, Severity::kError,
                 "the median pulse interval, " + seconds(*median) + ", is more than 1% from the TR of " + from + ", " +
                     seconds(tr));
  }
}

// The TR against the pulses: --tr and the header's must match them, and one
// taken from them must be a BOLD sequence's.
void checkTr(const CheckRun& input, const CheckOptions& options, const Scans& scans, Findings& findings) {
  // --tr and a header TR are each compared with the pulses, so one run may get two findings. Only
  // a TR taken from the pulses is held to the 0.3-5 s range.
  if (options.tr) checkPulseTr(input, *options.tr, "--tr", findings);
  if (input.bold && input.bold->trSeconds && !input.events.pulses.empty()) {
    checkPulseTr(input, *input.bold->trSeconds, input.bold->file, findings);
  }
  if (scans.trFrom == "the pulses" && scans.tr && (*scans.tr < kShortestTr || *scans.tr > kLongestTr)) {
    findings.add(input.source, Severity::kWarning,
                 "the TR taken from the pulses, their median interval of " + seconds(*scans.tr) +
                     ", is outside 0.3-5 s: the pulses may not come one per volume, so pass --tr and --bold");
  }
}

// Whether the pulses the pulse check finds missing and extra explain a
// difference between the pulses and the image's volumes.
std::string pulseFaultsSay(const RunEvents& run, std::int64_t pulses, std::int64_t volumesPerPulse,
                           std::int64_t volumes) {
  // The mended count adds the missing pulses, removes the extra ones and multiplies by the volumes
  // per pulse. Example: 238 pulses with 2 missing and none extra, at one per volume, mend to 240,
  // which explains an image of 240 volumes. Without a pulse check the text is empty.
  if (!run.pulseCheck) return "";
  const std::size_t missing = run.pulseCheck->missing();
  const std::size_t extra = run.pulseCheck->extra.size();
  if (missing == 0 && extra == 0) return "; no pulse is missing or extra between the first and the last";
  const std::int64_t mended =
      (pulses + static_cast<std::int64_t>(missing) - static_cast<std::int64_t>(extra)) * volumesPerPulse;
  return "; the pulses missing (" + std::to_string(missing) + ") and extra (" + std::to_string(extra) + ") " +
         (mended == volumes ? "explain the difference" : "do not explain the difference");
}
// The BOLD image against the pulses, or against the last event without them.
void checkImage(const CheckRun& input, const CheckOptions& options, const Scans& scans, Findings& findings) {
  // With pulses, the pulse count times the volumes per pulse must equal the image's volumes, and
  // the function stops there whether or not they match. Only without pulses does it fall back on
  // the last event's onset against volumes × TR: 200 volumes at 2 s end at 400 s.
  if (!input.bold) return;
  const ScanImage& bold = *input.bold;
  const RunEvents& run = input.events;
  if (!bold.trSeconds) {
    findings.add(input.source, Severity::kWarning,
                 bold.file + ": its header gives no TR in a unit of time (time unit: " + bold.timeUnit + ")");
  }
  if (const auto pulses = pulsesFromZero(input, options)) {
    if (*pulses * scans.volumesPerPulse != bold.volumes) {
      const std::string perPulse =
          scans.volumesPerPulse > 1
              ? " (one per " + std::to_string(scans.volumesPerPulse) + " volumes: " +
                    counted(static_cast<std::size_t>(std::max<std::int64_t>(*pulses * scans.volumesPerPulse, 0)),
                            "volume", "volumes") +
                    ")"
              : "";
      // std::max with 0 keeps a negative pulse count from wrapping when it is cast to size_t for
      // the message.
      findings.add(input.source, Severity::kError,
                   counted(static_cast<std::size_t>(std::max<std::int64_t>(*pulses, 0)), "pulse", "pulses") +
                       " from time zero on" + perPulse + ", but " + bold.file + " holds " +
                       counted(static_cast<std::size_t>(bold.volumes), "volume", "volumes") +
                       pulseFaultsSay(run, *pulses, scans.volumesPerPulse, bold.volumes));
    }
    return;
  }
  if (!scans.tr || run.events.empty()) return;
  const RunEvent& last = *std::max_element(run.events.begin(), run.events.end(),
                                           [](const RunEvent& a, const RunEvent& b) { return a.time < b.time; });
  const double scanEnd = static_cast<double>(bold.volumes) * *scans.tr;
  if (run.onsetSeconds(last) >= scanEnd) {
    findings.add(input.source, Severity::kError,
                 "the last event begins at " + onsetPlace(run, last) + ", after the " +
                     counted(static_cast<std::size_t>(bold.volumes), "volume", "volumes") + " of " + bold.file +
                     " end at " + seconds(scanEnd) + " (the run has no pulse to count)");
  }
}

// Pairs of condition regressors whose correlation users are taught to
// question: |r| at least 0.7 one warning each, 0.4 to 0.7 one note a run.
// |r| of 1 is an aliased pair, which the rank error names.
void checkCorrelations(const std::string& source, const RunDesign& design, Findings& findings) {
  // NaN pairs are skipped, and so are pairs with |r| within 1e-9 of 1, which are left to the rank
  // error. Moderate pairs are sorted by |r|, largest first, with ties kept in index order, and at
  // most 10 are named: 13 moderate pairs list 10 and end with ", and 3 more".
  constexpr double kStrong = 0.7, kModerate = 0.4;
  constexpr std::size_t kListed = 10;
  const auto& r = design.figures.correlation;
  const auto& names = design.matrix.conditions;
  struct Pair {
    std::size_t a, b;
    double r;
  };
  std::vector<Pair> moderate;
  const auto pairText = [&](const Pair& pair) {
    return quotedName(names[pair.a]) + " and " + quotedName(names[pair.b]);
  };
  for (std::size_t a = 0; a < r.size(); ++a) {
    // Only pairs with a < b are read, so each pair is considered once.
    for (std::size_t b = a + 1; b < r.size(); ++b) {
      const double value = r[a][b];
      const double size = std::fabs(value);
      if (std::isnan(value) || size >= 1 - 1e-9 || size < kModerate) continue;
      if (size >= kStrong) {
        findings.add(source, Severity::kWarning,
                     pairText({a, b, value}) + " are correlated at r = " + readableSignificant(value) +
                         " (|r| at least 0.7, once the intercept and drifts are projected out)");
      } else {
        moderate.push_back({a, b, value});
      }
    }
  }
  if (moderate.empty()) return;
  std::stable_sort(moderate.begin(), moderate.end(),
                   [](const Pair& x, const Pair& y) { return std::fabs(x.r) > std::fabs(y.r); });
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < std::min(moderate.size(), kListed); ++i) {
    listed.push_back(pairText(moderate[i]) + " (r = " + readableSignificant(moderate[i].r) + ")");
  }
  std::string text =
      counted(moderate.size(), "pair", "pairs") + " of conditions correlated at |r| from 0.4 to 0.7: " + joined(listed);
  if (moderate.size() > kListed) text += ", and " + std::to_string(moderate.size() - kListed) + " more";
  findings.add(source, Severity::kNote, text);
}

// A condition number rated "a little big" or "beware": the estimates of
// nearly collinear columns are unstable. A rank deficient design has the
// rank error instead.
void checkConditionNumber(const std::string& source, const RunDesign& design, Findings& findings) {
  // An infinite or NaN condition number is left alone. The threshold in the message follows the
  // rating: 160000 for "beware" and 8000 for "a little big".
  const double number = design.figures.conditionNumber;
  if (!std::isfinite(number)) return;
  const std::string_view rating = conditionNumberRating(number);
  if (rating != "a little big" && rating != "beware") return;
  findings.add(source, Severity::kWarning,
               "the design's condition number is " + readableSignificant(number) + ", rated \"" + std::string(rating) +
                   "\" (" + (rating == "beware" ? "160000" : "8000") +
                   " or more, the columns scaled to unit length): some regressors are close to a combination of "
                   "the others");
}

// The gates run in a fixed order: no TR, a TR below 0.05 s, a high-pass cut-off not above 2 TR,
// then no volume count. The two middle gates add an error and return at once; the first and last
// only set skipped and end as a note below. Example: a TR of 2 s with a high-pass of 4 s is
// refused, since 4 <= 2·2.
void modelDesign(const CheckRun& input, const CheckOptions& options, RunDesign& design, Findings& findings) {
  const RunEvents& run = input.events;
  if (!design.tr) {
    design.skipped = "no TR: give --tr, a BOLD image with --bold, or a log with pulses";
  } else if (*design.tr < kFastestModelledTr) {
    design.skipped = "the TR of " + readableSignificant(*design.tr) + " s (from " + design.trFrom +
                     ") is below 0.05 s, shorter than any scanner's";
    findings.add(input.source, Severity::kError, "the design is not modelled: " + design.skipped);
    return;
  } else if (options.highPass <= 2 * *design.tr) {
    // The slowest frequency the scans hold is one cycle in two TRs.
    design.skipped = "the high-pass cut-off of " + readableSignificant(options.highPass) +
                     " s is not above twice the TR of " + readableSignificant(*design.tr) + " s (from " +
                     design.trFrom + "): it would remove every frequency the scans hold";
    findings.add(input.source, Severity::kError, "the design is not modelled: " + design.skipped);
    return;
  } else if (!design.scans || *design.scans < 1) {
    design.skipped = "no volume count: give a BOLD image with --bold, or a log with pulses";
  }
  if (!design.skipped.empty()) {
    findings.add(input.source, Severity::kNote, "the design is not modelled: " + design.skipped);
    return;
  }
  std::vector<DesignEvent> events;
  events.reserve(run.events.size());
  for (const RunEvent& event : run.events) {
    events.push_back({event.condition, run.onsetSeconds(event), run.durationSeconds(event)});
  }
  try {
    design.matrix = designMatrix(events, run.conditions, {*design.tr, *design.scans, options.highPass});
  } catch (const std::invalid_argument& refused) {
    design.skipped = refused.what();
    findings.add(input.source, Severity::kNote, "the design is not modelled: " + design.skipped);
    return;
  }
  for (const std::string& name : design.matrix.outsideTheScan) {
    findings.add(input.source, Severity::kNote,
                 quotedName(name) + " has no event inside the scan, so no column in the design");
  }
  // When built() is false, design.figures is never computed. runSummary does not read the figures
  // in that case, because skipped is set.
  if (!design.matrix.built()) {
    design.skipped = std::to_string(design.matrix.conditions.size()) + " conditions have a column, more than the " +
                     std::to_string(kMostConditionColumns) +
                     " the figures are computed for; group the codes into fewer conditions with --conditions, or "
                     "make them one condition that a --modulator varies";
    findings.add(input.source, Severity::kNote, "the design figures are skipped: " + design.skipped);
    return;
  }
  design.figures = designFigures(design.matrix);
  const DesignFigures& figures = design.figures;
  // A rank below the column count is an error. When figures.aliased flags no condition, the
  // message puts the deficiency among the drift and intercept columns.
  if (figures.rank < design.matrix.columns()) {
    std::vector<std::string> aliased;
    for (std::size_t c = 0; c < figures.aliased.size(); ++c) {
      if (figures.aliased[c]) aliased.push_back(quotedName(design.matrix.conditions[c]) + " (VIF inf, efficiency 0)");
    }
    const std::string tooFew =
        design.matrix.columns() > design.matrix.rows
            ? " (more columns than the run's " + counted(design.matrix.rows, "scan", "scans") + ")"
            : "";
    findings.add(input.source, Severity::kError,
                 "the design is rank deficient: rank " + std::to_string(figures.rank) + " of " +
                     counted(design.matrix.columns(), "column", "columns") + tooFew +
                     (aliased.empty() ? std::string("; the drifts and the intercept are aliased")
                                      : "; aliased: " + joined(aliased)));
  }
  for (std::size_t c = 0; c < figures.vif.size(); ++c) {
    // The negated comparison also skips a NaN VIF, and aliased columns are left to the rank error
    // above.
    if (figures.aliased[c] || !(figures.vif[c] > options.vifLimit)) continue;
    findings.add(input.source, Severity::kWarning,
                 quotedName(design.matrix.conditions[c]) + ": VIF " + readableSignificant(figures.vif[c]) +
                     " is above the limit of " + readableSignificant(options.vifLimit) + " (efficiency " +
                     readableSignificant(figures.efficiency[c]) + ")");
  }
  checkCorrelations(input.source, design, findings);
  checkConditionNumber(input.source, design, findings);
}

// Outcomes for which the log expected a response.
bool expectsResponse(std::string_view outcome) {
  // Only these three outcomes count toward the expected responses; a false alarm is not counted as
  // expected.
  return outcome == "hit" || outcome == "incorrect" || outcome == "miss";
}

// A response came: one was paired with the event, or the log scored one
// (a log may score its stimuli without pairing their responses).
bool responded(const RunEvents& run, const RunEvent& event) {
  // Unlike expectsResponse, this counts false_alarm, and a paired response time alone is enough.
  const std::string_view outcome = run.outcomeOf(event);
  return run.responseTime(event) || outcome == "hit" || outcome == "incorrect" || outcome == "false_alarm";
}

// Warns per condition when fewer than half of the expected responses came: 4 of 9 warns since 8 <
// 9, while 5 of 10 does not since 10 >= 10. Comparing 2·came avoids a division.
void checkResponses(const CheckRun& input, Findings& findings) {
  const RunEvents& run = input.events;
  std::vector<std::size_t> expected(run.conditions.size(), 0), came(run.conditions.size(), 0);
  for (const RunEvent& event : run.events) {
    const std::uint32_t c = event.condition;
    if (c >= run.conditions.size() || !expectsResponse(run.outcomeOf(event))) continue;
    ++expected[c];
    if (responded(run, event)) ++came[c];
  }
  for (std::size_t c = 0; c < expected.size(); ++c) {
    if (expected[c] == 0 || 2 * came[c] >= expected[c]) continue;
    findings.add(input.source, Severity::kWarning,
                 quotedName(run.conditions[c]) + ": " + std::to_string(came[c]) + " of " + std::to_string(expected[c]) +
                     " expected responses came (" +
                     readablePercent(100.0 * static_cast<double>(came[c]) / static_cast<double>(expected[c])) +
                     "%), fewer than half");
  }
}

// Rows follow the study-wide condition order of counts, then each condition's outcomes in order of
// first appearance across runs. An event with a response time but no score falls under "none".
// Response times are divided by 10000 into seconds and summarised by linear quartiles. counts must
// come from the same runs, or placeOf.at throws for an unknown condition.
std::vector<ResponseRow> responseTable(const std::vector<CheckRun>& runs, const ConditionCounts& counts) {
  std::unordered_map<std::string, std::size_t> placeOf;
  for (std::size_t c = 0; c < counts.conditions.size(); ++c) placeOf.emplace(counts.conditions[c], c);
  // [condition] -> outcomes in order of first appearance, with their times.
  struct Outcome {
    std::string name;
    std::size_t events = 0;
    std::size_t responses = 0;
    std::vector<double> times;
  };
  std::vector<std::vector<Outcome>> table(counts.conditions.size());
  for (const CheckRun& input : runs) {
    for (const RunEvent& event : input.events.events) {
      // Responses themselves, and events of logs that score nothing, have neither.
      const std::optional<double> responseTime = input.events.responseTime(event);
      const std::string_view scored = input.events.outcomeOf(event);
      if (scored.empty() && !responseTime) continue;
      const std::string outcome = scored.empty() ? "none" : std::string(scored);
      const std::uint32_t condition = event.condition;
      if (condition >= input.events.conditions.size()) continue;
      auto& outcomes = table[placeOf.at(input.events.conditions[condition])];
      auto found = std::find_if(outcomes.begin(), outcomes.end(), [&](const Outcome& o) { return o.name == outcome; });
      if (found == outcomes.end()) found = outcomes.insert(outcomes.end(), Outcome{outcome, 0, 0, {}});
      ++found->events;
      if (responded(input.events, event)) ++found->responses;
      if (responseTime) found->times.push_back(*responseTime / 10000.0);
    }
  }
  std::vector<ResponseRow> rows;
  for (std::size_t c = 0; c < table.size(); ++c) {
    for (Outcome& outcome : table[c]) {
      ResponseRow row{counts.conditions[c], outcome.name, outcome.events, outcome.responses, {}, {}, {}};
      if (!outcome.times.empty()) {
        std::sort(outcome.times.begin(), outcome.times.end());
        // Sorted first, because linearQuantile expects ascending input.
        row.median = linearQuantile(outcome.times, 0.5);
        row.lowerQuartile = linearQuantile(outcome.times, 0.25);
        row.upperQuartile = linearQuantile(outcome.times, 0.75);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Merges conditions by name across runs, in order of first appearance. perRun[c][r] is the number
// of events of condition c in run r, and 0 where the run lacks it, since each new condition gets a
// row sized to all runs.
ConditionCounts conditionCounts(const std::vector<CheckRun>& runs) {
  ConditionCounts counts;
  std::unordered_map<std::string, std::size_t> placeOf;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const RunEvents& run = runs[r].events;
    const std::vector<std::size_t> perCondition = run.eventsPerCondition();
    for (std::size_t c = 0; c < run.conditions.size(); ++c) {
      const auto [found, added] = placeOf.try_emplace(run.conditions[c], counts.conditions.size());
      if (added) {
        counts.conditions.push_back(run.conditions[c]);
        counts.perRun.emplace_back(runs.size(), 0);
      }
      counts.perRun[found->second][r] += perCondition[c];
    }
  }
  return counts;
}

// A condition is reported only when at least one readable run lacks it, and then with one note in
// each such run, all naming the same list. Runs that failed to read are neither reported nor
// listed.
void checkMissing(const std::vector<CheckRun>& runs, const ConditionCounts& counts, Findings& findings) {
  for (std::size_t c = 0; c < counts.conditions.size(); ++c) {
    std::vector<std::string> missing;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (counts.perRun[c][r] == 0 && runs[r].failure.empty()) missing.push_back(runs[r].source);
    }
    if (missing.empty()) continue;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (counts.perRun[c][r] != 0 || !runs[r].failure.empty()) continue;
      findings.add(runs[r].source, Severity::kNote,
                   quotedName(counts.conditions[c]) + " has no event in this run; it is missing from " +
                       joined(missing) + " (" + std::to_string(missing.size()) + " of " +
                       counted(runs.size(), "run", "runs") + ")");
    }
  }
}

// The smallest arc of the circle [0, 1) that holds every phase: its length,
// and where it begins. Sorting makes it O(n log n).
std::pair<double, double> arcOf(std::vector<double> phases) {
  // phases must not be empty. The arc is 1 minus the widest gap between neighbouring phases,
  // counting the gap that wraps from the last phase back round to the first. Example: 0.02, 0.03
  // and 0.95 have gaps 0.01 and 0.92 and a wrap gap of 0.07, so the arc is 0.08 and starts at
  // 0.95.
  std::sort(phases.begin(), phases.end());
  double widestGap = phases.front() + 1 - phases.back();
  double start = phases.front();
  for (std::size_t i = 1; i < phases.size(); ++i) {
    if (phases[i] - phases[i - 1] > widestGap) {
      widestGap = phases[i] - phases[i - 1];
      start = phases[i];
    }
  }
  return {1 - widestGap, start};
}

// A part of a TR as a percentage of it: "1.8% of a TR".
std::string ofATr(double part) { return readablePercent(100 * part) + "% of a TR"; }

// Where an arc of phases lies, by its two ends, from the volume start nearest
// its middle: "between 1.8% of a TR before and 2% after a volume begins".
std::string arcPlace(double arc, double start) {
  // The arc is shifted down by one whole TR when its middle lies at 0.5 or later, so an arc around
  // a volume start reads as before and after. Example: start 0.95 with arc 0.08 runs from 0.95 to
  // 1.03, with its middle at 0.99, so it becomes -0.05 to 0.03: five percent before and three
  // after.
  double from = start, to = start + arc;
  if ((from + to) / 2 >= 0.5) {
    from -= 1;
    to -= 1;
  }
  const std::string fromText = readablePercent(100 * std::fabs(from));
  const std::string toText = readablePercent(100 * std::fabs(to));
  // When both ends print alike and lie on the same side, the arc is named as one point.
  if (fromText == toText && (from < 0) == (to < 0)) {
    return ofATr(std::fabs(from)) + (from < 0 ? " before" : " after") + " a volume begins";
  }
  if (from < 0 && to <= 0) return "between " + fromText + "% and " + toText + "% of a TR before a volume begins";
  if (from >= 0) return "between " + fromText + "% and " + toText + "% of a TR after a volume begins";
  return "between " + ofATr(-from) + " before and " + toText + "% after a volume begins";
}

// Each condition's phases (onset mod TR, as a part of the TR) over the runs
// that have a TR, with the runs they come from: one walk over each run's events.
struct Phases {
  // The two lists grow independently: where holds each run once per condition, and phases holds
  // one entry per event.
  std::vector<double> phases;
  std::vector<std::string> where;
};

// Runs without a TR are skipped, so designs must be index-aligned with runs. The phase is the
// fractional part of onset / TR: 13 s at a TR of 2 s is 6.5 turns, so the phase is 0.5. The floor
// keeps negative onsets in [0, 1), so -0.5 s gives 0.75.
std::vector<Phases> phasesOf(const std::vector<CheckRun>& runs, const std::vector<RunDesign>& designs,
                             const ConditionCounts& counts) {
  std::unordered_map<std::string, std::size_t> placeOf;
  for (std::size_t c = 0; c < counts.conditions.size(); ++c) placeOf.emplace(counts.conditions[c], c);
  std::vector<Phases> all(counts.conditions.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!designs[r].tr) continue;
    const RunEvents& run = runs[r].events;
    std::vector<std::size_t> place(run.conditions.size());
    for (std::size_t c = 0; c < run.conditions.size(); ++c) place[c] = placeOf.at(run.conditions[c]);
    std::vector<bool> named(counts.conditions.size(), false);
    for (const RunEvent& event : run.events) {
      if (event.condition >= place.size()) continue;
      const std::size_t c = place[event.condition];
      const double turns = run.onsetSeconds(event) / *designs[r].tr;
      all[c].phases.push_back(turns - std::floor(turns));
      if (!named[c]) {
        named[c] = true;
        all[c].where.push_back(runs[r].source);
      }
    }
  }
  return all;
}

// A condition needs two onsets or more. When all its phases fit in an arc of 0.1 of a TR or less,
// it gets one note, filed under the first run that holds it.
void checkLocked(const std::vector<CheckRun>& runs, const std::vector<RunDesign>& designs,
                 const ConditionCounts& counts, Findings& findings) {
  const std::vector<Phases> all = phasesOf(runs, designs, counts);
  for (std::size_t c = 0; c < counts.conditions.size(); ++c) {
    const std::vector<double>& phases = all[c].phases;
    const std::vector<std::string>& where = all[c].where;
    if (phases.size() < 2) continue;
    const auto [arc, start] = arcOf(phases);
    if (arc > kLockedArc) continue;
    findings.add(where.front(), Severity::kNote,
                 quotedName(counts.conditions[c]) + " is locked to the TR: its " + std::to_string(phases.size()) +
                     " onsets in " + joined(where) + " all come " + arcPlace(arc, start) +
                     ", so the response is sampled at one phase only");
  }
}

// "run1.log: 240 pulses, median interval 2000 ms; TR 2 s (from the pulses);
// 240 scans (from the pulses); 9 columns, rank 9; condition number 12.4 (very good)"
std::string runSummary(const CheckRun& input, const RunDesign& design) {
  // The pulse interval is divided by 10 to print milliseconds from ten-thousandths of a second.
  // The design part is left off when the design was skipped, so figures are read only when they
  // were computed.
  if (!input.failure.empty()) return input.source + ": not read";
  std::string text = input.source + ": ";
  const RunEvents& run = input.events;
  if (!run.pulseCheck) {
    text += "no scanner pulse";
  } else {
    text += counted(run.pulseCheck->count, "pulse", "pulses");
    if (run.pulseCheck->medianInterval) {
      text += ", median interval " + readableDecimals(*run.pulseCheck->medianInterval / 10, 1) + " ms";
    }
  }
  text += design.tr ? "; TR " + seconds(*design.tr) + " (from " + design.trFrom + ")" : "; no TR";
  text += design.scans
              ? "; " + counted(static_cast<std::size_t>(std::max<std::int64_t>(*design.scans, 0)), "scan", "scans") +
                    " (from " + design.scansFrom + ")"
              : "; no scan count";
  if (!design.skipped.empty()) return text + "; no design";
  return text + "; " + counted(design.matrix.columns(), "column", "columns") + ", rank " +
         std::to_string(design.figures.rank) + "; condition number " +
         readableSignificant(design.figures.conditionNumber) + " (" +
         std::string(conditionNumberRating(design.figures.conditionNumber)) + ")";
}

}  // namespace

// Summaries come first, then every finding in the order checkStudy left them.
std::vector<std::string> checkLines(const StudyCheck& check) {
  std::vector<std::string> lines = check.summaries;
  for (const Finding& finding : check.findings) lines.push_back(findingLine(finding));
  if (check.findings.empty()) lines.emplace_back("no findings");
  return lines;
}

// Any severity other than error and warning prints as a note.
const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    default:
      return "note";
  }
}

std::string findingLine(const Finding& finding) {
  return finding.run + ": " + severityName(finding.severity) + ": " + finding.text;
}

bool StudyCheck::hasErrors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& finding) { return finding.severity == Severity::kError; });
}

// sorted must be ascending, and the result interpolates at position q·(n-1). Example: [1, 2, 4, 8]
// with q 0.25 gives position 0.75, so 1 + (2-1)·0.75 = 1.75. At q 1, above is clamped to the last
// element. Empty input gives NaN.
double linearQuantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return std::nan("");
  const double position = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double part = position - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * part;
}

StudyCheck checkStudy(const std::vector<CheckRun>& runs, const CheckOptions& options) {
  StudyCheck check;
  Findings findings(check.findings);
  check.counts = conditionCounts(runs);
  for (const CheckRun& input : runs) {
    check.runs.push_back(input.source);
    // A failed run still gets a RunDesign and a summary, so check.designs stays index-aligned with
    // runs, which phasesOf relies on. Its failure becomes an error.
    if (!input.failure.empty()) {
      findings.add(input.source, Severity::kError, input.failure);
      RunDesign design;
      design.source = input.source;
      design.skipped = "the run could not be read";
      check.summaries.push_back(runSummary(input, design));
      check.designs.push_back(std::move(design));
      continue;
    }
    if (!input.imageFailure.empty()) findings.add(input.source, Severity::kError, input.imageFailure);
    for (const std::string& line : input.warnings) {
      findings.add(input.source, Severity::kWarning, withoutSource(line, input.source));
    }
    for (const std::string& line : input.notes)
      findings.add(input.source, Severity::kNote, withoutSource(line, input.source));
    if (input.timedFromLogZero) {
      findings.add(input.source, Severity::kWarning,
                   "no scanner pulse: its times are from the log's own zero, not from the first volume");
    }
    const Scans scans = scansOf(input, options);
    RunDesign design;
    design.source = input.source;
    design.tr = scans.tr;
    design.trFrom = scans.trFrom;
    design.scans = scans.count;
    design.scansFrom = scans.countFrom;
    design.volumesPerPulse = scans.volumesPerPulse;
    checkTr(input, options, scans, findings);
    checkImage(input, options, scans, findings);
    checkEvents(input, findings);
    std::optional<double> scanEnd;
    // The scan end is the volume count × TR: 240 scans at 2 s end at 480 s. Without either, only
    // onsets before 0 are checked.
    if (scans.tr && scans.count) scanEnd = static_cast<double>(*scans.count) * *scans.tr;
    checkOutsideScan(input, scanEnd, findings);
    checkResponses(input, findings);
    modelDesign(input, options, design, findings);
    check.summaries.push_back(runSummary(input, design));
    check.designs.push_back(std::move(design));
  }
  checkMissing(runs, check.counts, findings);
  checkLocked(runs, check.designs, check.counts, findings);
  check.responses = responseTable(runs, check.counts);
  // The sort is stable, so findings of one severity keep the order they were added in, run by run.
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
  return check;
}

}  // namespace stimloom
