// A run's events as the analysis tools get them: the time zero, the rows
// against values computed by hand, and the BIDS files' own rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "export/bids_events.h"
#include "log/presentation_log.h"
#include "run/condition_map.h"
#include "run/log_run.h"
#include "run/protocol_run.h"
#include "run/run_events.h"
#include "util/decimal.h"

namespace stimloom {
namespace {

// The log's column header. Each event line gives the columns after Trial, and the Duration column
// is left off when an event has none, so a line can be one column shorter than this header.
constexpr const char* kHeader = "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration";

// A log without a Subject column: its header, then one line per event, each
// "type code time [duration]".
PresentationLog logOf(const std::vector<std::string>& events, const std::string& pulseCode = "") {
  std::string text = std::string("Scenario - export\nLogfile written - 01/02/2026 09:00:00\n\n") + kHeader + "\n\n";
  // Trial numbers count from 1, in the order the events are given.
  int trial = 0;
  for (const std::string& event : events) text += std::to_string(++trial) + "\t" + event + "\n";
  LogReadOptions options;
  // The pulse code is set only when one is passed, so an empty argument leaves the reader's
  // default pulse recognition in place.
  if (!pulseCode.empty()) options.pulseCode = pulseCode;
  DiscardLines nowhere;
  // The name "run1.log" is the prefix that every error and warning checked below begins with.
  return readPresentationLogText("run1.log", text, options, nowhere);
}

// An event line's columns after Trial: type, code, Time, TTime, Uncertainty, Duration.
std::string event(const std::string& type, const std::string& code, const std::string& time,
                  const std::string& duration = "") {
  // TTime is always 0 and Uncertainty is always 1. The tab and the Duration are added only for a
  // non-empty duration, so event("Video", "clip", "120105", "") makes a line with no Duration
  // column.
  return type + "\t" + code + "\t" + time + "\t0\t1" + (duration.empty() ? "" : "\t" + duration);
}

// One events-file row as its five raw texts. The test compares them as strings, so "0.8" and
// "0.80" would count as different values.
struct Row {
  std::string onset, duration, trialType, value, eventType;
  // The defaulted comparison, which needs C++20, lets EXPECT_EQ compare whole vectors of rows.
  bool operator==(const Row&) const = default;
};
// Prints a row so a failed EXPECT_EQ shows the rows that differ.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.onset << " " << row.duration << " " << row.trialType << " " << row.value << " " << row.eventType;
}

// The rows as the events file holds them, read back from its text.
std::vector<Row> rowsOf(const std::string& tsv) {
  std::vector<Row> rows;
  // Skips the header line. Every later line is taken to end with '\n', as the file writer produces
  // and expectBidsEventsRules checks.
  std::size_t start = tsv.find('\n') + 1;
  while (start < tsv.size()) {
    const std::size_t end = tsv.find('\n', start);
    std::vector<std::string> fields;
    std::string line = tsv.substr(start, end - start);
    // Splits the line at each tab. When no tab is left, substr with npos takes the rest of the
    // line as the last field.
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    // Pads a short row with empty fields, or cuts extra ones, so a malformed row fails the
    // comparison instead of indexing out of range.
    fields.resize(5);
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    start = end + 1;
  }
  return rows;
}

// Loads a log's events. A failure is recorded with its message but doesn't stop the test: an empty
// RunEvents comes back, so later expectations fail instead of dereferencing an empty result.
RunEvents timed(const PresentationLog& log, RunOptions options = {}) {
  std::string error;
  auto run = runEventsOfLog(log, options, "run1.log", error);
  EXPECT_TRUE(run) << error;
  return run ? *run : RunEvents{};
}

// exactDifferenceText(a, b, shift) is (a - b) / 10^shift written as decimal text. The expected
// texts follow the operands' written decimals, not their binary values. For example, 1000.3 -
// 500.1 = 500.2, shifted by 4, gives "0.05002". Likewise 1e20 - 1 keeps its final digit as
// 9999999999999999.9999, although in doubles 1e20 - 1 equals 1e20.
TEST(ExactDecimals, DifferencesAndQuotientsAreTheDecimalValue) {
  // More worked cases. 21474836470 - (-21474836470) = 42949672940, and /10^4 gives "4294967.294"
  // with the trailing zero dropped. A zero difference prints as "0". A negative shift multiplies,
  // so 7 with shift -2 gives "700". The 1e-300 text has 300 digits after the point, ending in the
  // single 1.
  const std::vector<std::tuple<double, double, int, std::string>> cases = {
      {160445, 152340, 4, "0.8105"},
      {152340, 160445, 4, "-0.8105"},
      {5, 5, 4, "0"},
      {150000, 0, 4, "15"},
      {1000.3, 0, 4, "0.10003"},
      {1000.3, 500.1, 4, "0.05002"},  // in doubles: 0.050019999999999995
      {150389.33333333, 0, 4, "15.038933333333"},
      {0.1, 0.2, 0, "-0.1"},
      {1e-300, 0, 0, "0.000" + std::string(296, '0') + "1"},
      {21474836470, -21474836470, 4, "4294967.294"},
      {1e20, 1, 4, "9999999999999999.9999"},
      {-20, 0, 1, "-2"},
      {7, 0, -2, "700"},
  };
  for (const auto& [a, b, shift, text] : cases) {
    EXPECT_EQ(exactDifferenceText(a, b, shift), text) << a << " - " << b << " / 10^" << shift;
  }
  // A NaN operand gives the text "n/a" instead of a number.
  EXPECT_EQ(exactDifferenceText(std::nan(""), 0, 4), "n/a");
}

// Seconds as numbers are the nearest doubles to the exact texts, read here by
// strtod, whether the times are whole tenths (one division) or not.
TEST(ExactDecimals, OnsetsAndDurationsInSecondsAreTheTextsNearestDoubles) {
  const std::vector<std::tuple<double, double, std::string>> cases = {
      {160445, 152340, "0.8105"},
      {152340, 160445, "-0.8105"},
      {5, 5, "0"},
      {1, 0, "0.0001"},
      {3, 0, "0.0003"},
      {4503599627370495, 0, "450359962737.0495"},  // the largest whole time taken by division
      {4503599627370497, 1, "450359962737.0496"},  // beyond it: read back from the text
      {1000.3, 500.1, "0.05002"},
      {150389.33333333, 0, "15.038933333333"},
      {1e20, 1, "9999999999999999.9999"},
  };
  // The event's duration runs from the run's zero to its own time, so onset and duration are the
  // same difference. Both must equal the double that strtod reads from the exact text.
  for (const auto& [time, zero, text] : cases) {
    RunEvents run;
    run.zero = zero;
    RunEvent event;
    event.time = time;
    event.durationFrom = zero;
    event.durationTo = time;
    // strtod of the expected text is the reference value, so these checks hold only if the seconds
    // equal the nearest double to the exact decimal.
    const double expected = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(run.onsetText(event), text);
    EXPECT_EQ(run.onsetSeconds(event), expected) << text;
    EXPECT_EQ(run.durationSeconds(event), expected) << text;
  }
}

// Time zero: the first scanner pulse after the dummy volumes, never a silent 0.
TEST(TimeZero, IsTheFirstPulseAfterTheDummyVolumes) {
  // Log times are in tenths of a millisecond, so 10000 is one second. The pulses are at 100000,
  // 120000 and 140000.
  const PresentationLog log =
      logOf({event("Pulse", "99", "100000"), event("Picture", "a", "110000"), event("Pulse", "99", "120000"),
             event("Pulse", "99", "140000"), event("Picture", "b", "150000")});
  // With no dummy volumes, zero is the first pulse, 100000.
  EXPECT_EQ(timed(log).zero, 100000);
  RunOptions skipTwo;
  skipTwo.dummyVolumes = 2;
  const RunEvents run = timed(log, skipTwo);
  // Skipping two dummy volumes makes the third pulse, 140000, the zero.
  EXPECT_EQ(run.zero, 140000);
  // run.events starts with Picture a, not a pulse, so pulses aren't among the exported events. Its
  // onset is (110000 - 140000) / 10^4 = -3.
  EXPECT_EQ(run.onsetText(run.events[0]), "-3") << "an event before zero has a negative onset";
  EXPECT_EQ(run.onsetText(run.events[1]), "1");
  RunOptions ownZero;
  ownZero.zero = TimeZero::kLog;
  // TimeZero::kLog ignores the pulses and keeps the log's own clock, with zero at 0.
  EXPECT_EQ(timed(log, ownZero).zero, 0);
}

TEST(TimeZero, ALogWithTooFewPulsesIsRefusedSayingWhatToPass) {
  struct Case {
    std::vector<std::string> events;
    std::int32_t dummyVolumes;
    std::string error;
  };
  // The empty log's expected text is only the start of its message, because the loop below
  // compares prefixes.
  const std::vector<Case> cases = {
      {{event("Picture", "a", "100")},
       0,
       "run1.log: the log holds no scanner pulse, so the first volume cannot be found. Pass --pulse-code CODE when "
       "the scanner's triggers are logged under another event type, or --zero log to keep the log's own times"},
      {{}, 0, "run1.log: the log holds no scanner pulse"},
      {{event("Pulse", "99", "100"), event("Pulse", "99", "200")},
       2,
       "run1.log: the log holds 2 scanner pulse(s), but 3 are needed to skip 2 dummy volume(s). Pass a smaller "
       "--dummy-volumes, or --zero log"},
  };
  // The third case has two pulses but needs three: one to skip for each of the 2 dummy volumes,
  // plus the one that becomes zero.
  std::string error;
  RunOptions byCode;
  byCode.pulseCode = "5";
  // The pulse code 5 is given both to the reader and to the run. The only Pulse carries code 99,
  // so no event qualifies, and the message names the code instead of suggesting --pulse-code.
  EXPECT_FALSE(runEventsOfLog(logOf({event("Pulse", "99", "100")}, "5"), byCode, "run1.log", error));
  EXPECT_EQ(error,
            "run1.log: the log holds no event with the pulse code 5, so the first volume cannot be found. "
            "Pass the code the scanner's triggers are logged with, or --zero log to keep the log's own times");
  for (const Case& c : cases) {
    RunOptions options;
    options.dummyVolumes = c.dummyVolumes;
    EXPECT_FALSE(runEventsOfLog(logOf(c.events), options, "run1.log", error));
    // Only the first c.error.size() characters are compared, so a case can leave out the rest of a
    // longer message.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}

// A Time past 2^31 ms would make zero of it and every onset a number of 60 digits.
TEST(TimeZero, APulseWhoseTimeDoesNotFitIsNotCountedAndIsNamed) {
  // 1.5e69, -21474836490 and 1e300 tenths are outside the 32-bit millisecond range. For example,
  // -21474836490 tenths is -2147483649 ms, one below the smallest int32. Only 100000 and 120000
  // remain as pulses.
  const std::vector<std::string> events = {event("Pulse", "99", "1.5e69"),  event("Pulse", "99", "100000"),
                                           event("Picture", "a", "105000"), event("Pulse", "99", "-21474836490"),
                                           event("Pulse", "99", "120000"),  event("Pulse", "99", "1e300")};
  const RunEvents run = timed(logOf(events));
  EXPECT_EQ(run.pulses, (std::vector<double>{100000, 120000}));
  EXPECT_EQ(run.zero, 100000);
  ASSERT_FALSE(run.warnings.empty());
  EXPECT_EQ(run.warnings.front(),
            "run1.log:6: 3 pulses' Times, the first here, in milliseconds does not fit a 32-bit integer: not counted "
            "as a scanner pulse");
  // 21474836480 tenths is 2147483648 ms, one past the largest int32. This single case uses the
  // singular wording.
  const RunEvents one = timed(logOf({event("Pulse", "99", "100000"), event("Pulse", "99", "21474836480")}));
  EXPECT_EQ(one.warnings, (std::vector<std::string>{"run1.log:7: a pulse's Time in milliseconds does not fit a "
                                                    "32-bit integer: not counted as a scanner pulse"}));
  std::string error;
  EXPECT_FALSE(
      runEventsOfLog(logOf({event("Pulse", "99", "1e300"), event("Picture", "a", "105000")}), {}, "run1.log", error));
  // When no pulse remains, loading fails. The out-of-range warning is appended to the error after
  // "; ", so it explains why no pulse was found.
  EXPECT_TRUE(error.starts_with("run1.log: the log holds no scanner pulse")) << error;
  EXPECT_TRUE(
      error.ends_with("; run1.log:6: a pulse's Time in milliseconds does not fit a 32-bit integer: not "
                      "counted as a scanner pulse"))
      << error;
}

TEST(TimeZero, APulseLoggedTwiceCountsOnceAndAnyEventTypeCanCarryTheCode) {
  // Each pulse is logged twice at the same time, once as Pulse and once as Port Input. Both carry
  // code 99.
  const std::vector<std::string> events = {
      event("Pulse", "99", "100000"), event("Port Input", "99", "100000"), event("Picture", "a", "105000"),
      event("Pulse", "99", "120000"), event("Port Input", "99", "120000"), event("Response", "7", "130000"),
  };
  const RunEvents pulses = timed(logOf(events));
  ASSERT_TRUE(pulses.pulseCheck);
  // With the default recognition there are two pulses.
  EXPECT_EQ(pulses.pulseCheck->count, 2u);
  const RunEvents byCode = timed(logOf(events, "99"));
  ASSERT_TRUE(byCode.pulseCheck);
  // Selecting by code 99 matches all four pulse lines, but those at the same time merge into one.
  // That leaves two pulses 20000 tenths (2 s) apart.
  EXPECT_EQ(byCode.pulseCheck->count, 2u) << "Pulse and Port Input at the same time are one pulse";
  EXPECT_EQ(*byCode.pulseCheck->medianInterval, 20000);
  // The pulse code can select Response events too: the first "t" response, at 50000, becomes zero.
  const RunEvents responses = timed(
      logOf({event("Response", "t", "50000"), event("Picture", "a", "60000"), event("Response", "t", "70000")}, "t"));
  EXPECT_EQ(responses.zero, 50000) << "a trigger logged as Response";
}

TEST(PulseCheck, NamesMissedAndExtraPulsesStrayIntervalsAndEventsAfterTheLastVolume) {
  // Ten pulses every 2 s from 10 s (time zero), edited as a scanner or a log
  // spoils them: times in seconds on the log's clock.
  struct Case {
    const char* what;
    std::vector<double> removed;
    std::vector<double> added;
    std::vector<std::string> expected;
  };
  // Messages give times in seconds after zero (the pulse at 10 s). Removing the pulse at 22 s
  // leaves 20 s and 24 s, reported as 10 s and 14 s, 4000 ms apart: twice the median, so one pulse
  // is missing.
  const Case cases[] = {
      {"a missed trigger",
       {22},
       {},
       {"1 pulse missing between 10 s and 14 s (4000 ms apart, where the median "
        "interval is 2000 ms)"}},
      {"two missed in a row",
       {20, 22},
       {},
       {"2 pulses missing between 8 s and 14 s (6000 ms apart, where the "
        "median interval is 2000 ms)"}},
      {"an extra pulse just after one",
       {},
       {18.4},
       {"an extra pulse at 8.4 s, 400 ms from the one at 8 s, where "
        "the median interval is 2000 ms"}},
      // 1.3 s after the pulse before it and 0.7 s before the next: the later
      // one keeps the rhythm, so the earlier is the extra one.
      {"an extra pulse between two",
       {},
       {17.3},
       {"an extra pulse at 7.3 s, 700 ms from the one at 8 s, where the "
        "median interval is 2000 ms"}},
      {"a late pulse",
       {18},
       {18.5},
       {"pulse 5 at 18500 ms comes 2500 ms after the one before, 25% more than the "
        "median interval of 2000 ms: a missed trigger?",
        "pulse 6 at 20000 ms comes 1500 ms after the one before, 25% less than the "
        "median interval of 2000 ms: a doubled trigger?"}},
      {"one missed, one extra",
       {12},
       {24.25},
       {"1 pulse missing between 0 s and 4 s (4000 ms apart, where the "
        "median interval is 2000 ms)",
        "an extra pulse at 14.25 s, 250 ms from the one at 14 s, where the "
        "median interval is 2000 ms"}},
  };
  for (const Case& c : cases) {
    std::vector<double> times;
    for (int volume = 0; volume < 10; ++volume) {
      // The regular pulses are at 10, 12, …, 28 s on the log's clock. A removed time must equal
      // one of these exactly to be skipped.
      const double time = 10 + 2 * volume;
      if (std::find(c.removed.begin(), c.removed.end(), time) == c.removed.end()) times.push_back(time);
    }
    times.insert(times.end(), c.added.begin(), c.added.end());
    std::sort(times.begin(), times.end());
    std::vector<std::string> events;
    // Seconds become tenths of a millisecond by multiplying by 10000 and rounding, so 18.4 s is
    // written as 184000.
    for (const double time : times) events.push_back(event("Pulse", "99", std::to_string(std::lround(time * 10000))));
    const RunEvents run = timed(logOf(events));
    std::vector<std::string> expected;
    for (const std::string& line : c.expected) expected.push_back("run1.log: " + line);
    EXPECT_EQ(pulseWarnings(run, "run1.log"), expected) << c.what;
    ASSERT_TRUE(run.pulseCheck);
    // The pulses seen, the missed ones added and the extra ones taken away, are the ten volumes.
    EXPECT_EQ(run.pulseCheck->count + run.pulseCheck->missing() - run.pulseCheck->extra.size(), 10u) << c.what;
  }

  std::vector<std::string> events;
  for (int volume = 0; volume < 10; ++volume) {
    // Ten pulses from 100000 to 280000 tenths, 2 s apart. The last volume ends at 28000 ms plus
    // the 2000 ms median, 30000 ms on the log's clock, and the picture at 40000 ms starts after
    // it.
    events.push_back(event("Pulse", "99", std::to_string(100000 + 20000 * volume)));
  }
  events.push_back(event("Picture", "late", "400000"));
  EXPECT_EQ(pulseWarnings(timed(logOf(events)), "run1.log"),
            (std::vector<std::string>{"run1.log: 1 event(s) begin after the last volume ends at 30000 ms (the last "
                                      "pulse and one median interval)"}));
}

// The rows against hand-computed values.
TEST(Rows, FollowTheDurationRulesExactly) {
  // Zero is 100000. The Response is logged after the second pulse but has an earlier time, and the
  // Video has no Duration column.
  const PresentationLog log = logOf({event("Pulse", "99", "100000"), event("Picture", "fix", "100105", "8000"),
                                     event("Sound", "tone", "108105.3"), event("Pulse", "99", "120000"),
                                     event("Response", "1", "112318"), event("Video", "clip", "120105", "")});
  RunOptions untilNextEvent;
  untilNextEvent.durationRule = DurationRule::kUntilNextEvent;
  const std::vector<Row> untilNext = rowsOf(bidsEventsTsv(timed(log, untilNextEvent)));
  // Until-next-event durations skip pulses and use the next event in log order. Fix lasts 108105.3
  // - 100105 = 8000.3, which is 0.80003 s. Tone lasts 112318 - 108105.3 = 4212.7, which is 0.42127
  // s. The Response runs to the Video: 120105 - 112318 = 7787, which is 0.7787 s.
  EXPECT_EQ(untilNext, (std::vector<Row>{
                           {"0.0105", "0.80003", "fix", "fix", "Picture"},
                           {"0.81053", "0.42127", "tone", "tone", "Sound"},
                           {"1.2318", "0.7787", "1", "1", "Response"},
                           {"2.0105", "0", "clip", "clip", "Video"},  // the last: its own Duration, none
                       }));
  RunOptions own;
  own.durationRule = DurationRule::kOwnDuration;
  const std::vector<Row> ownDuration = rowsOf(bidsEventsTsv(timed(log, own)));
  // Under the own-duration rule, fix's logged Duration of 8000 tenths is 0.8 s.
  EXPECT_EQ(ownDuration[0].duration, "0.8");
  EXPECT_EQ(ownDuration[1].duration, "0") << "a missing Duration counts as 0";
}

TEST(Rows, ANegativeDurationBecomesZeroWithTheLineNamedAndRowsAreSortedStably) {
  const PresentationLog log = logOf({event("Pulse", "99", "0"), event("Picture", "b", "20000"),
                                     event("Picture", "a", "10000"), event("Picture", "c", "10000", "-50")});
  RunOptions untilNextEvent;
  untilNextEvent.durationRule = DurationRule::kUntilNextEvent;
  const RunEvents run = timed(log, untilNextEvent);
  // b's next event in log order is a, which comes earlier: 10000 - 20000 = -10000 tenths, or -1 s.
  // c is the last event, so its own -50 tenths, -5 ms, is used. Both are clamped to 0 and reported
  // with their line.
  EXPECT_EQ(run.warnings, (std::vector<std::string>{"run1.log:7: a negative duration (-1 s) becomes 0",
                                                    "run1.log:9: a negative duration (-0.005 s) becomes 0"}));
  const std::vector<Row> rows = rowsOf(bidsEventsTsv(run));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"1", "0", "a", "a", "Picture"},  // the next event starts with it
                      {"1", "0", "c", "c", "Picture"},  // the same onset: the log's order; the last, -5 ms
                      {"2", "0", "b", "b", "Picture"},  // the next event starts 1 s before it
                  }));
  // The own-duration rule uses only logged Durations, so only c's -50 is negative.
  RunOptions own;
  own.durationRule = DurationRule::kOwnDuration;
  EXPECT_EQ(timed(log, own).warnings,
            (std::vector<std::string>{"run1.log:9: a negative duration (-0.005 s) becomes 0"}));
  // With the default options, the same c warning appears, plus one notice that counts the two
  // Pictures without a Duration and names the other rule.
  EXPECT_EQ(timed(log).warnings,
            (std::vector<std::string>{"run1.log:9: a negative duration (-0.005 s) becomes 0",
                                      "run1.log: 2 Picture events have no logged duration: modelled as impulses (0 "
                                      "s); --duration-rule 1 makes each last until the next event"}));
}

TEST(Rows, TheConditionMapMergesRenamesAndLeavesOutWhileDurationsStillCountEveryEvent) {
  std::string error;
  // "congruent*" matches any code that starts with congruent. "?" matches any one-character code.
  // "fix" matches neither and is left out.
  const auto map = ConditionMap::parse("code\tcondition\ncongruent*\tcongruent\n?\tresponse\n", "c.tsv", error);
  ASSERT_TRUE(map) << error;
  RunOptions options;
  options.conditions = &*map;
  options.zero = TimeZero::kLog;
  options.durationRule = DurationRule::kUntilNextEvent;
  const RunEvents run = timed(logOf({event("Picture", "congruent left", "10000"), event("Picture", "fix", "20000"),
                                     event("Response", "2", "25000"), event("Picture", "congruent right", "30000")}),
                              options);
  // Conditions are listed once each, so the two congruent codes give one entry.
  EXPECT_EQ(run.conditions, (std::vector<std::string>{"congruent", "response"}));
  EXPECT_EQ(run.leftOutByConditions, 1u);
  // "congruent left" lasts until fix at 20000 (1 s), even though fix has no row of its own. The
  // response "2" runs from 25000 to 30000, which is 0.5 s. The last event has no Duration, so it
  // gets 0.
  EXPECT_EQ(rowsOf(bidsEventsTsv(run)), (std::vector<Row>{
                                            {"1", "1", "congruent", "congruent left", "Picture"},  // until fix
                                            {"2.5", "0.5", "response", "2", "Response"},
                                            {"3", "0", "congruent", "congruent right", "Picture"},
                                        }));
}

TEST(Rows, CodesThatAreNotUtf8AreReadAsWindows1252) {
  RunOptions options;
  options.zero = TimeZero::kLog;
  // Codes that aren't valid UTF-8 are converted to UTF-8. The lone byte in the third code becomes
  // the same sequence as the second code.
  const RunEvents run = timed(logOf({event("Picture", "caf\xE9", "10000"), event("Picture", "\xE2\x82\xAC", "20000"),
                                     event("Picture", "\x80", "30000")}),
                              options);
  // The euro sign in UTF-8 and in Windows-1252 is one condition.
  EXPECT_EQ(run.conditions, (std::vector<std::string>{"caf\xC3\xA9", "\xE2\x82\xAC"}));
  // run.codes keeps one entry per event, 3 in all, while the conditions above merge the two equal
  // codes.
  EXPECT_EQ(run.codes, (std::vector<std::string>{"caf\xC3\xA9", "\xE2\x82\xAC", "\xE2\x82\xAC"}));
}

TEST(Rows, AProtocolGivesOneRowPerIntervalFromItsOwnZero) {
  Protocol protocol;
  // Intervals are start and end in milliseconds. {1000, 2500} gives onset 1 s and duration 1.5 s,
  // and {5000, 5000} gives duration 0. The "empty" condition has no interval and so no row.
  protocol.conditions = {{"A", 1, {{1000, 2500}, {5000, 5000}}}, {"B", 2, {{3000, 3200}}}, {"empty", 3, {}}};
  std::string error;
  const auto run = runEventsOfProtocol(protocol, {}, "run1.prt", error);
  ASSERT_TRUE(run) << error;
  // Rows are sorted by onset across conditions. A protocol has no code or event type, so value and
  // event_type are "n/a".
  EXPECT_EQ(rowsOf(bidsEventsTsv(*run)), (std::vector<Row>{
                                             {"1", "1.5", "A", "n/a", "n/a"},
                                             {"3", "0.2", "B", "n/a", "n/a"},
                                             {"5", "0", "A", "n/a", "n/a"},
                                         }));
  protocol.timeResolution = TimeResolution::kVolumes;
  // A protocol timed in volumes is refused with a message that names the file.
  EXPECT_FALSE(runEventsOfProtocol(protocol, {}, "run1.prt", error));
  EXPECT_EQ(error, "run1.prt: the protocol is timed in volumes: only a protocol in milliseconds has times to export");
}

// The two loaders of a run, a log and the protocol a conversion makes of it,
// give the same rows under the same rule and the same map: each whole
// millisecond, so the protocol loses nothing.
TEST(Rows, ALogAndTheProtocolMadeOfItGiveTheSameRows) {
  const PresentationLog log = logOf({event("Picture", "A", "10000", "5000"), event("Picture", "B", "30000", "2000"),
                                     event("Response", "2", "35000"), event("Picture", "A", "50000", "10000")});
  // Under kLog zero, 10000 tenths is 1 s, and a Duration of 5000 is 0.5 s. Every time is a whole
  // millisecond, so the millisecond protocol represents it exactly.
  const std::vector<Row> byHand = {
      {"1", "0.5", "A", "A", "Picture"},
      {"3", "0.2", "B", "B", "Picture"},
      {"3.5", "0", "2", "2", "Response"},
      {"5", "1", "A", "A", "Picture"},
  };
  // The protocol's rows lack the log columns, so the expected log rows are turned into protocol
  // rows by setting value and event_type to "n/a".
  const auto withoutLogColumns = [](std::vector<Row> rows) {
    for (Row& row : rows) row.value = row.eventType = "n/a";
    return rows;
  };
  std::string error;
  const auto map = ConditionMap::parse("code\tcondition\nA\tshown\nB\tshown\n", "map.tsv", error);
  ASSERT_TRUE(map) << error;
  // The cast gives the braced list one element type, const ConditionMap*, so it can hold both
  // nullptr and the map's address.
  for (const ConditionMap* conditions : {static_cast<const ConditionMap*>(nullptr), &*map}) {
    RunOptions options;
    options.zero = TimeZero::kLog;
    options.durationRule = DurationRule::kOwnDuration;
    options.conditions = conditions;
    Protocol protocol;
    // The protocol is built from the same log with the own-duration rule. value() throws if
    // building fails, which would end the test with an exception.
    protocol.conditions = buildConditions(log, DurationRule::kOwnDuration).value();
    const RunEvents fromLog = timed(log, options);
    const auto fromProtocol = runEventsOfProtocol(protocol, options, "run1.prt", error);
    ASSERT_TRUE(fromProtocol) << error;
    std::vector<Row> expected = byHand;
    if (conditions != nullptr) {
      // The map names only A and B, so the Response row at index 2 drops out. The other rows all
      // become "shown".
      expected.erase(expected.begin() + 2);  // no row maps the response
      for (Row& row : expected) row.trialType = "shown";
    }
    EXPECT_EQ(rowsOf(bidsEventsTsv(fromLog)), expected);
    EXPECT_EQ(rowsOf(bidsEventsTsv(*fromProtocol)), withoutLogColumns(expected));
    // With the map, exactly one event (the Response) is left out. Without it, none is. The
    // protocol must count and list conditions the same way.
    EXPECT_EQ(fromLog.leftOutByConditions, conditions != nullptr ? 1u : 0u);
    EXPECT_EQ(fromProtocol->leftOutByConditions, fromLog.leftOutByConditions);
    EXPECT_EQ(fromProtocol->conditions, fromLog.conditions);
  }
}

// What the events file must be, by the BIDS schema's rules for events.
void expectBidsEventsRules(const std::string& tsv) {
  // An empty text fails here and returns at once, before tsv.back() would be read.
  ASSERT_FALSE(tsv.empty());
  EXPECT_EQ(tsv.back(), '\n');
  EXPECT_EQ(tsv.find('\r'), std::string::npos) << "LF line ends";
  EXPECT_EQ(tsv.find("\n\n"), std::string::npos) << "no empty lines";
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')), "onset\tduration\ttrial_type\tvalue\tevent_type");
  // Starts far below any onset so the first row always passes the ordering check.
  double previous = -1e300;
  for (std::size_t start = tsv.find('\n') + 1; start < tsv.size();) {
    const std::size_t end = tsv.find('\n', start);
    const std::string line = tsv.substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    const std::string onset = line.substr(0, line.find('\t'));
    // The duration is the text between the first and second tab.
    const std::string duration = line.substr(onset.size() + 1, line.find('\t', onset.size() + 1) - onset.size() - 1);
    for (const std::string& number : {onset, duration}) {
      // Numbers may hold only digits, minus signs and points. That rules out "n/a", exponents and
      // spaces in onset and duration.
      EXPECT_EQ(number.find_first_not_of("-0123456789."), std::string::npos) << number;
      EXPECT_EQ(number.find('e'), std::string::npos);
    }
    // decimalTextValue reads the text back as a number. Durations must not be negative, and onsets
    // must not decrease from row to row.
    EXPECT_GE(decimalTextValue(duration), 0) << line;
    EXPECT_GE(decimalTextValue(onset), previous) << "onsets are sorted";
    previous = decimalTextValue(onset);
    start = end + 1;
  }
}

TEST(BidsFiles, FollowTheSchemasRulesForEvents) {
  // The file must stay valid despite an event before zero, a code with a space, a negative
  // Duration and a Response out of time order.
  const PresentationLog log = logOf({event("Pulse", "99", "100000"), event("Picture", "with space", "90000", "100"),
                                     event("Picture", "b", "110000.5", "-3"), event("Response", "1", "105000")});
  for (const DurationRule rule : {DurationRule::kUntilNextEvent, DurationRule::kOwnDuration}) {
    RunOptions options;
    options.durationRule = rule;
    expectBidsEventsRules(bidsEventsTsv(timed(log, options)));
  }
  // A log with only a pulse gives no rows. The file is then just the header line with its newline.
  const std::string headerOnly = bidsEventsTsv(timed(logOf({event("Pulse", "99", "100")})));
  EXPECT_EQ(headerOnly, "onset\tduration\ttrial_type\tvalue\tevent_type\n") << "valid BIDS: no events";
}

TEST(ConditionMaps, AMalformedFileIsRefusedNamingItsLine) {
  const std::string kHeaderMessage =
      "c.tsv:1: the first line must be the header \"code<TAB>condition\", which the columns \"outcome\" and "
      "\"event_type\" may follow, in either order";
  // The header must be code<TAB>condition exactly. Swapped columns, commas, an unknown or doubled
  // column, an empty column and event_type before condition are all refused with the header
  // message. The row messages follow the order of the extra columns in the header.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", kHeaderMessage},
      {"code,condition\na,b\n", kHeaderMessage},
      {"condition\tcode\na\tb\n", kHeaderMessage},
      {"code\tcondition\tEvent Type\na\tb\tPicture\n", kHeaderMessage},
      {"code\tcondition\tevent_type\tevent_type\na\tb\tc\td\n", kHeaderMessage},
      {"code\tcondition\t\na\tb\t\n", kHeaderMessage},
      {"code\tevent_type\tcondition\na\tPicture\tb\n", kHeaderMessage},
      {"code\tcondition\tevent_type\na\tb\n",
       "c.tsv:2: expected a code, a condition and an event type (which may be empty) separated by tabs"},
      {"code\tcondition\tevent_type\toutcome\na\tb\tPicture\n",
       "c.tsv:2: expected a code, a condition, an event type and an outcome (the last two may be empty) separated by "
       "tabs"},
      {"code\tcondition\toutcome\tevent_type\na\tb\t\t\t\n",
       "c.tsv:2: expected a code, a condition, an outcome and an event type (the last two may be empty) separated by "
       "tabs"},
      {"code\tcondition\tevent_type\n\tb\tPicture\n", "c.tsv:2: the code is empty"},
      {"code\tcondition\toutcome\tevent_type\n",
       "c.tsv: it maps no code: after the header \"code<TAB>condition<TAB>outcome<TAB>event_type\" comes no row"},
      {"code\tcondition\na\tb\nc d\n", "c.tsv:3: expected a code and a condition separated by one tab"},
      {"code\tcondition\na\tb\tc\n", "c.tsv:2: expected a code and a condition separated by one tab"},
      {"code\tcondition\n\tb\n", "c.tsv:2: the code is empty"},
      {"code\tcondition\r\na\t\r\n", "c.tsv:2: the condition is empty"},
      {"code\tcondition\n", "c.tsv: it maps no code: after the header \"code<TAB>condition\" comes no row"},
      {"code\tcondition\toutcome\na\tb\thit\nc\td\n",
       "c.tsv:3: expected a code, a condition and an outcome (which may be empty) separated by tabs"},
      {"code\tcondition\toutcome\na\tb\thit\tmiss\n",
       "c.tsv:2: expected a code, a condition and an outcome (which may be empty) separated by tabs"},
      {"code\tcondition\toutcome\n\tb\thit\n", "c.tsv:2: the code is empty"},
      {"code\tcondition\toutcome\n",
       "c.tsv: it maps no code: after the header \"code<TAB>condition<TAB>outcome\" comes no row"},
  };
  // error is declared inside the loop, so each case starts with an empty message.
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(ConditionMap::parse(text, "c.tsv", error)) << text;
    EXPECT_EQ(error, message);
  }
  std::string error;
  // A byte-order mark, CRLF line ends and blank lines are accepted. The CRLF case above shows that
  // the CR is removed, which leaves an empty condition.
  EXPECT_TRUE(
      ConditionMap::parse("\xEF\xBB\xBF"
                          "code\tcondition\r\n\r\nx\ty\r\n",
                          "c.tsv", error))
      << error;
}

TEST(ConditionMaps, AThirdColumnMatchesTheOutcomeAsWell) {
  std::string error;
  // The rows are: target* with outcome hit, target* with any outcome, and 1 with an empty outcome
  // cell.
  const auto map = ConditionMap::parse(
      "code\tcondition\toutcome\ntarget*\tcorrect\thit\ntarget*\terror\t*\n1\tpress\t\n", "c.tsv", error);
  ASSERT_TRUE(map) << error;
  EXPECT_TRUE(map->matchesOutcomes());
  // "target left" with "hit" matches both target rows, and the expected result is the first row's
  // condition. "*" matches an empty outcome too. An empty outcome cell, as for code 1, matches any
  // outcome.
  const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
      {"target left", "hit", "correct"}, {"target left", "miss", "error"},
      {"target left", "", "error"},      {"1", "", "press"},
      {"1", "other", "press"},           {"cue", "hit", nullptr},
  };
  for (const auto& [code, outcome, condition] : cases) {
    const std::string* found = map->conditionOf(code, outcome);
    if (condition == nullptr) {
      EXPECT_EQ(found, nullptr) << code << " / " << outcome;
    } else {
      ASSERT_NE(found, nullptr) << code << " / " << outcome;
      EXPECT_EQ(*found, condition);
    }
  }
  // patternsOf lists a condition's patterns with their outcome, if the row has one.
  EXPECT_EQ(map->patternsOf("correct"), "target* (outcome hit)");
  const auto twoColumns = ConditionMap::parse("code\tcondition\ntarget*\tcorrect\n", "c.tsv", error);
  ASSERT_TRUE(twoColumns);
  EXPECT_FALSE(twoColumns->matchesOutcomes());
  // A map without an outcome column ignores the outcome passed to conditionOf.
  EXPECT_EQ(*twoColumns->conditionOf("target left", "miss"), "correct");
}

TEST(ConditionMaps, PatternsMatchWholeCodes) {
  // Patterns must match the whole code. "*" matches any run of characters, including none. "?"
  // matches exactly one character, and the two-byte UTF-8 character counts as one. Matching is
  // case-sensitive.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"congruent*", "congruent left", true},
      {"congruent*", "incongruent", false},
      {"*left", "congruent left", true},
      {"?", "1", true},
      {"?", "12", false},
      {"?", "\xC3\xA9", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"", "", true},
      {"*", "", true},
      {"exact", "Exact", false},
  };
  for (const auto& [pattern, code, matches] : cases) {
    EXPECT_EQ(matchesPattern(pattern, code), matches) << pattern << " ~ " << code;
  }
}

}  // namespace
}  // namespace stimloom
