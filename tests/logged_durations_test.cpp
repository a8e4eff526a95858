// How long each event lasts: the durations the log gives, which the analysis
// commands take by default, against rows worked out by hand; the video
// summary the reader learns for them; and the host's rule "until the next
// event", which a conversion and an export share.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "export/bids_events.h"
#include "log/presentation_log.h"
#include "run/log_run.h"
#include "run/run_events.h"
#include "tests/program_run.h"
#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

constexpr const char* kStart =
    "Scenario - durations\nLogfile written - 01/02/2026 09:00:00\n\n"
    "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n";

// An event row after its Trial: type, code, Time, TTime, Uncertainty, and a
// Duration cell, which may be empty; `withDuration` false leaves the cell out,
// as Presentation does on Response rows.
std::string row(const std::string& type, const std::string& code, const std::string& time,
                const std::string& duration = "", bool withDuration = true) {
  return type + "\t" + code + "\t" + time + "\t0\t1" + (withDuration ? "\t" + duration : "");
}
std::string instant(const std::string& type, const std::string& code, const std::string& time) {
  return row(type, code, time, "", false);
}

std::string tableOf(const std::vector<std::string>& rows) {
  std::string text = kStart;
  int trial = 0;
  for (const std::string& each : rows) text += std::to_string(++trial) + "\t" + each + "\n";
  return text;
}

PresentationLog readLog(const std::string& text, LineSink& sink, bool videoSummary = true,
                        std::vector<std::string> types = defaultKeptTypes()) {
  LogReadOptions options;
  options.trace = false;
  options.trialFacts = true;
  options.videoSummary = videoSummary;
  options.keptTypes = std::move(types);
  return readPresentationLogText("run1.log", text, options, sink);
}

RunEvents timed(const PresentationLog& log, RunOptions options = {}) {
  std::string error;
  auto run = runEventsOfLog(log, options, "run1.log", error);
  EXPECT_TRUE(run) << error;
  return run ? *run : RunEvents{};
}

// Each row of the events file as "onset duration value event_type".
std::vector<std::string> rowsOf(const RunEvents& run) {
  std::vector<std::string> rows;
  for (const RunEvent& event : run.events) {
    rows.push_back(run.onsetText(event) + " " + run.durationText(event) + " " + run.codes[*event.code] + " " +
                   run.types[*event.type]);
  }
  return rows;
}

// A stop-signal trial: each picture is answered by a Response before it ends.
TEST(LoggedDurations, StimuliAnsweredByResponsesLastTheirOwnDurationAndResponsesAreInstants) {
  const std::vector<std::string> types = {"Picture", "Response", "Port Input", "Pulse"};
  CollectLines placed;
  const PresentationLog log =
      readLog(tableOf({instant("Pulse", "99", "100000"), row("Picture", "go", "110000", "8176"),
                       instant("Response", "1", "116176"), instant("Port Input", "5", "118000"),
                       row("Picture", "stop", "130000", "8176"), instant("Response", "2", "132000")}),
              placed, true, types);
  RunOptions options;
  options.eventTypes = types;
  const RunEvents run = timed(log, options);
  // Time zero is the pulse at 10 s; 8176 tenths of a millisecond are 0.8176 s.
  EXPECT_EQ(rowsOf(run), (std::vector<std::string>{
                             "0 0 99 Pulse",
                             "1 0.8176 go Picture",
                             "1.6176 0 1 Response",
                             "1.8 0 5 Port Input",
                             "3 0.8176 stop Picture",
                             "3.2 0 2 Response",
                         }));
  EXPECT_EQ(run.warnings, std::vector<std::string>{}) << "instants are no missing durations";
  EXPECT_EQ(placed.lines, std::vector<std::string>{});

  // The host's rule 1 cuts each picture at its Response: 116176 - 110000.
  options.durationRule = DurationRule::kUntilNextEvent;
  EXPECT_EQ(rowsOf(timed(log, options))[1], "1 0.6176 go Picture");
}

// The video summary after the event table and the log's second table, its
// columns in an order of its own.
std::string videoLog(const std::string& summaryColumns, const std::vector<std::string>& summaryRows) {
  std::string text =
      tableOf({instant("Pulse", "99", "10000"), row("Video", "clipA", "20000"), row("Video", "clipB", "60000"),
               row("Video", "clipC", "90000", "25000"), row("Video", "clipD", "120000"),
               instant("Sound", "tone", "150000"), row("Sound", "tone", "160000")});
  text += "\n\nEvent Type\tCode\tType\tResponse\tRT\tRT Uncertainty\tTime\tUncertainty\tDuration\n\n";
  text += "Video\tclipA\tother\t\t\t\t20000\t1\t\n\n";
  text += "video summary\n" + summaryColumns + "\n";
  for (const std::string& each : summaryRows) text += each + "\n";
  return text;
}

const std::string kSummaryColumns =
    "filename\tduration\tstart frame\tend frame\tframes presented\tframes dropped\tstart time\tend time";

TEST(LoggedDurations, AVideoWithoutADurationLastsItsRowOfTheVideoSummary) {
  CollectLines placed;
  const PresentationLog log = readLog(videoLog(kSummaryColumns,
                                               {
                                                   "a.avi\t31700\t1\t190\t190\t0\t20000\t51700",
                                                   "b.avi\t12345.6\t1\t74\t74\t0\t60000\t72345.6",
                                                   "c.avi\t99999\t1\t600\t600\t0\t90000\t189999",
                                                   "x.avi\t5000\t1\t30\t30\t0\t99999\t104999",
                                               }),
                                      placed);
  EXPECT_EQ(placed.lines, std::vector<std::string>{});
  ASSERT_EQ(log.VideoSummary.size(), 4u);
  EXPECT_EQ(log.VideoSummary[1].startTime, 60000);
  EXPECT_EQ(log.VideoSummary[1].duration, 12345.6);
  EXPECT_EQ(log.VideoSummary[1].line, 22) << "the file's own line";

  const RunEvents run = timed(log);
  EXPECT_EQ(rowsOf(run), (std::vector<std::string>{
                             "1 3.17 clipA Video",     // its summary row
                             "5 1.23456 clipB Video",  // exact, as the summary writes it
                             "8 2.5 clipC Video",      // its own Duration wins over the summary's
                             "11 0 clipD Video",       // no summary row starts at its Time
                             "14 0 tone Sound",        // no Duration cell
                             "15 0 tone Sound",        // an empty one
                         }));
  EXPECT_EQ(run.warnings, (std::vector<std::string>{
                              "run1.log: 2 Sound and 1 Video events have no logged duration: modelled as impulses "
                              "(0 s); --duration-rule 1 makes each last until the next event",
                          }));

  // The host's rules as they were: clipA until clipB, or its empty Duration.
  RunOptions untilNext;
  untilNext.durationRule = DurationRule::kUntilNextEvent;
  EXPECT_EQ(rowsOf(timed(log, untilNext))[0], "1 4 clipA Video");
  RunOptions own;
  own.durationRule = DurationRule::kOwnDuration;
  EXPECT_EQ(rowsOf(timed(log, own))[0], "1 0 clipA Video");
  EXPECT_EQ(timed(log, own).warnings, std::vector<std::string>{}) << "the rules the user chose warn of nothing";
}

TEST(LoggedDurations, OneEventWithoutADurationIsNamedInTheSingular) {
  CollectLines placed;
  const RunEvents run = timed(readLog(
      tableOf({instant("Pulse", "99", "0"), row("Picture", "fix", "10000", "5000"), instant("Sound", "beep", "20000")}),
      placed));
  EXPECT_EQ(run.warnings, (std::vector<std::string>{
                              "run1.log: 1 Sound event has no logged duration: modelled as an impulse (0 s); "
                              "--duration-rule 1 makes it last until the next event",
                          }));
}

TEST(VideoSummary, ItsFaultsAreNamedWithTheirLinesAndItEndsAtABlankLine) {
  struct Case {
    std::string columns;
    std::vector<std::string> rows;
    std::vector<std::string> lines;  // what the reader says
    std::size_t videos;
  };
  const std::vector<Case> cases = {
      {"filename\tstart frame\tstart time\tend time",
       {"a.avi\t1\t20000\t51700"},
       {"run1.log:20: the video summary's column header names no \"start time\" or no \"duration\" column: the "
        "videos' lengths are not read from it"},
       0},
      {kSummaryColumns,
       {"a.avi\tn/a\t1\t190\t190\t0\t20000\t51700", "b.avi\t12345.6\t1\t74", "c.avi\t5000\t1\t30\t30\t0\t90000\t9"},
       {"run1.log:21: this video summary row has no number as its start time or its duration: it was left out",
        "run1.log:22: this video summary row has no number as its start time or its duration: it was left out"},
       1},
      {" Start Time \tDURATION", {"20000\t31700", "", "60000\t100"}, {}, 1},  // the table ends at the blank line
      {kSummaryColumns,
       {"a.avi\t21474836480\t1\t190\t190\t0\t20000\t51700", "b.avi\t100\t1\t74\t74\t0\t-1e300\t0"},
       {"run1.log:21: this video summary row's start time or duration in milliseconds does not fit a 32-bit integer: "
        "it was left out",
        "run1.log:22: this video summary row's start time or duration in milliseconds does not fit a 32-bit integer: "
        "it was left out"},
       0},
  };
  for (const Case& c : cases) {
    CollectLines placed;
    const PresentationLog log = readLog(videoLog(c.columns, c.rows), placed);
    EXPECT_EQ(placed.lines, c.lines) << c.columns;
    EXPECT_EQ(log.VideoSummary.size(), c.videos) << c.columns;
  }
}

// The conversion never reads past the event table: its log pane, its events
// and its line count are those of the same log without a video summary.
TEST(VideoSummary, IsReadOnlyWhenAskedForAndChangesNothingElse) {
  const std::string withSummary = videoLog(kSummaryColumns, {"a.avi\t31700\t1\t190\t190\t0\t20000\t51700"});
  const std::string without = withSummary.substr(0, withSummary.find("video summary"));
  std::vector<std::vector<std::string>> panes;
  std::vector<std::int64_t> lines;
  for (const bool hasSummary : {true, false}) {
    for (const bool summary : {false, true}) {
      LogReadOptions options;
      options.videoSummary = summary;
      CollectLines pane;
      const PresentationLog log =
          readPresentationLogText("run1.log", hasSummary ? withSummary : without, options, pane);
      panes.push_back(pane.lines);
      lines.push_back(log.Lines);
      EXPECT_EQ(log.VideoSummary.size(), summary && hasSummary ? 1u : 0u);
      EXPECT_EQ(log.NrOfEvents, 6);
    }
  }
  for (std::size_t i = 1; i < panes.size(); ++i) {
    EXPECT_EQ(panes[i], panes[0]) << i;
    EXPECT_EQ(lines[i], lines[0]) << i;
  }
}

TEST(LoggedDurations, TheSidecarSaysWhichRuleMadeTheDurations) {
  CollectLines placed;
  const RunEvents run =
      timed(readLog(tableOf({instant("Pulse", "99", "0"), row("Picture", "fix", "10000", "5000")}), placed));
  const auto sidecar = [&](DurationRule rule, bool fromProtocol) {
    ExportSettings settings{"run1.log", fromProtocol, {}, {}, ""};
    settings.options.durationRule = rule;
    return nlohmann::json::parse(bidsEventsJson(run, settings));
  };
  const nlohmann::json logged = sidecar(DurationRule::kLogged, false);
  EXPECT_EQ(logged["duration"]["Description"],
            "By --duration-rule logged: the event's own Duration in the Presentation log; for a Video without one, "
            "its duration in the log's video summary; 0 for a Response, Pulse or Port Input, an instant, and for "
            "any other event the log gives no duration, an impulse");
  EXPECT_EQ(logged["StimloomExport"]["DurationRule"], "logged: the durations the log gives");
  EXPECT_EQ(sidecar(DurationRule::kLogged, true)["duration"]["Description"],
            "By --duration-rule logged: the interval's own length in the protocol");
  EXPECT_EQ(sidecar(DurationRule::kUntilNextEvent, false)["StimloomExport"]["DurationRule"], "1: until the next event");
}

// Milliseconds of a decimal text of seconds with at most three decimals.
std::int64_t millisecondsOf(const std::string& seconds) { return std::llround(std::stod(seconds) * 1000); }

// A log timed in whole milliseconds, converted by the plug-in and exported
// under rule 1: each interval of the protocol starts where the export's event
// starts and ends 2 ms before the export's event ends, as the host's
// protocols ask; the last lasts its own Duration in both.
TEST(UntilTheNextEvent, EveryIntervalEndsTwoMillisecondsBeforeTheExportsEvent) {
  testing::TempDir dir;
  const std::string log = dir.write(
      "run1.log", tableOf({instant("Pulse", "99", "100000"), row("Picture", "face", "101230", "8000"),
                           instant("Response", "1", "105670"), row("Picture", "house", "120000", "8000"),
                           instant("Pulse", "99", "120000"), row("Sound", "tone", "130010"),
                           row("Picture", "face", "131000", "8000"), row("Video", "clip", "150000", "35000")}));
  const testing::Outcome convert = testing::runProgram(dir, STIMLOOM_HOST_PATH, {"convert", log});
  ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
  const testing::Outcome exported =
      testing::runProgram(dir, STIMLOOM_HOST_PATH, {"export", "--duration-rule", "1", "--zero", "log", log});
  ASSERT_EQ(exported.status, 0) << exported.err;

  // The protocol's intervals of each condition, in order, read from its text.
  std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> intervals;
  std::istringstream protocol(testing::readFile(dir.file("run1.prt")));
  std::string line, condition;
  while (std::getline(protocol, line)) {
    if (line.starts_with("Condition: ")) {
      condition = line.substr(11);
    } else if (!condition.empty() && !line.empty() && line.find(':') == std::string::npos) {
      std::istringstream bounds(line);
      std::int64_t start = 0, end = 0;
      bounds >> start >> end;
      intervals[condition].emplace_back(start, end);
    }
  }
  std::istringstream events(testing::readFile(dir.file("run1_events.tsv")));
  std::getline(events, line);
  std::map<std::string, std::size_t> used;
  std::vector<std::string> rows;
  while (std::getline(events, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::istringstream fields(rows[r]);
    std::string onset, duration, trialType;
    std::getline(fields, onset, '\t');
    std::getline(fields, duration, '\t');
    std::getline(fields, trialType, '\t');
    const auto& mine = intervals[trialType];
    const std::size_t n = used[trialType]++;
    ASSERT_LT(n, mine.size()) << rows[r];
    const std::int64_t start = millisecondsOf(onset);
    const std::int64_t end = start + millisecondsOf(duration);
    EXPECT_EQ(mine[n].first, start) << rows[r];
    EXPECT_EQ(mine[n].second, r + 1 < rows.size() ? end - 2 : end) << rows[r];
  }
  std::size_t total = 0;
  for (const auto& [name, list] : intervals) total += list.size();
  EXPECT_EQ(total, rows.size());
}

}  // namespace
}  // namespace stimloom
