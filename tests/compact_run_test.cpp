// A run holds each text once: the log's outcomes, responses and property
// values are places in its tables, and the run's columns are cells over
// their values. And the inputs of export and plot are told apart by their
// first bytes, a saved protocol's text loaded as a run. Expected values are
// worked out by hand from the texts below.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "export/bids_events.h"
#include "log/presentation_log.h"
#include "protocol/saved_protocol.h"
#include "run/log_run.h"
#include "run/protocol_run.h"
#include "run/run_input.h"

namespace stimloom {
namespace {

constexpr const char* kHeader =
    "Trial\tEvent Type\tCode\tMood(str)\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\tStim "
    "Type\tPair Index";

std::string logOf(const std::vector<std::string>& rows) {
  std::string text = std::string("Scenario - mood\nLogfile written - 01/02/2026 09:00:00\n\n") + kHeader + "\n\n";
  for (const std::string& row : rows) text += row + "\n";
  return text + "\n\nEvent Type\tCode\tType\tResponse\n";
}

// Rows 1 to 6 of the table. Row 2 pairs with the Response of row 3, row 5 with row 6.
const std::vector<std::string> kRows = {
    "1\tPulse\t99\t\t10000\t0\t1",
    "1\tPicture\tface\tglad\t20000\t0\t1\t5000\t1\t0\t5000\thit\t3",
    "1\tResponse\t1\t\t24321\t0\t1",
    "2\tPicture\tface\tglad\t40000\t0\t1\t5000\t1\t0\t5000\tmiss\t0",
    "3\tPicture\thouse\tcaf\xE9\t60000\t0\t1\t5000\t1\t0\t5000\thit\t6",
    "3\tResponse\t1\t \t61000\t0\t1",
};

PresentationLog read(const std::string& text) {
  CollectLines lines;
  LogReadOptions options;
  options.trace = false;
  options.trialFacts = true;
  return readPresentationLogText("mood.log", text, options, lines);
}

TEST(CompactRun, TheLogHoldsEachFactTextOnceTheEmptyTextFirst) {
  const PresentationLog log = read(logOf(kRows));
  // In order of first appearance: hit, glad, 1 (the Response's code), miss, caf\xE9; a blank
  // value is its own text (" "), which the run reads as n/a.
  EXPECT_EQ(std::vector<std::string>(log.Texts.begin(), log.Texts.end()),
            (std::vector<std::string>{"", "hit", "glad", "1", "miss", "caf\xE9", " "}));
  ASSERT_EQ(log.Facts.size(), 5u);  // the Pictures and the Responses
  EXPECT_EQ(log.text(log.Facts[0].outcome), "hit");
  EXPECT_EQ(log.text(log.Facts[2].outcome), "miss");
  EXPECT_EQ(log.Facts[1].outcome, 0u);  // a Response has no outcome of its own
  ASSERT_EQ(log.Responses.size(), 2u);
  EXPECT_EQ(log.Facts[0].response, 1u);
  EXPECT_EQ(log.Facts[2].response, 0u);
  EXPECT_EQ(log.Facts[3].response, 2u);
  EXPECT_EQ(log.Responses[1].time, 61000);
  EXPECT_EQ(log.text(log.Responses[1].code), "1");
  ASSERT_EQ(log.Properties.size(), 1u);
  EXPECT_EQ(log.Properties[0].values, (std::vector<std::uint32_t>{2, 0, 2, 5, 6}));
}

TEST(CompactRun, ColumnsAreCellsOverValuesHeldOnce) {
  const PresentationLog log = read(logOf(kRows));
  RunOptions options;
  options.zero = TimeZero::kLog;
  std::string error;
  const auto run = runEventsOfLog(log, options, "mood.log", error);
  ASSERT_TRUE(run) << error;
  ASSERT_EQ(run->events.size(), 5u);
  EXPECT_EQ(run->outcomes, (std::vector<std::string>{"", "hit", "miss"}));
  EXPECT_EQ(run->outcomeOf(run->events[2]), "miss");
  // 24321 - 20000 and 61000 - 60000 tenths of a millisecond.
  EXPECT_EQ(run->responseTimes, (std::vector<double>{4321, 1000}));
  EXPECT_EQ(run->responseTime(run->events[3]), 1000);
  EXPECT_FALSE(run->responseTime(run->events[1]));

  const EventColumn* mood = run->column("mood");
  ASSERT_NE(mood, nullptr);
  // "glad" twice, held once; Latin-1 decoded; a blank value n/a.
  EXPECT_EQ(mood->texts, (std::vector<std::string>{"", "glad", "caf\u00e9"}));
  EXPECT_EQ(mood->cells, (std::vector<std::uint32_t>{1, 0, 1, 2, 0}));
  EXPECT_EQ(mood->value(3), std::optional<std::string_view>("caf\u00e9"));
  EXPECT_FALSE(mood->value(4));
  EXPECT_FALSE(mood->value(99));  // past the last row: n/a, not a read past the end

  const EventColumn* outcome = run->column("outcome");
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->cells, (std::vector<std::uint32_t>{1, 0, 2, 1, 0}));
  const EventColumn* responseTime = run->column("response_time");
  ASSERT_NE(responseTime, nullptr);
  EXPECT_EQ(responseTime->value(0), std::optional<std::string_view>("0.4321"));
  EXPECT_EQ(responseTime->value(3), std::optional<std::string_view>("0.1"));

  // The events file writes them as before: n/a where a cell is 0.
  const std::string tsv = bidsEventsTsv(*run);
  EXPECT_EQ(tsv,
            "onset\tduration\ttrial_type\tvalue\tevent_type\tresponse_time\tresponse\toutcome\tmood\n"
            "2\t0.5\tface\tface\tPicture\t0.4321\t1\thit\tglad\n"
            "2.4321\t0\t1\t1\tResponse\tn/a\tn/a\tn/a\tn/a\n"
            "4\t0.5\tface\tface\tPicture\tn/a\tn/a\tmiss\tglad\n"
            "6\t0.5\thouse\thouse\tPicture\t0.1\t1\thit\tcaf\u00e9\n"
            "6.1\t0\t1\t1\tResponse\tn/a\tn/a\tn/a\tn/a\n");
}

TEST(CompactRun, AnInputIsToldByItsFirstBytes) {
  const struct {
    std::string start;
    InputKind kind;
  } cases[] = {
      {std::string(kProtocolFormatLine) + "\nFileName: run1.prt\n", InputKind::kSavedProtocol},
      {std::string(kProtocolFormatLine) + "\r\n", InputKind::kSavedProtocol},
      {"Scenario - flanker\nLogfile written - 03/14/2026 10:22:31\n", InputKind::kLog},
      {"", InputKind::kLog},
      {"stimloom stand-in protocol, version", InputKind::kLog},  // cut short: no saved protocol
      {"\xEF\xBB\xBF" + std::string(kProtocolFormatLine), InputKind::kLog},
      {" " + std::string(kProtocolFormatLine), InputKind::kLog},
  };
  for (const auto& c : cases) EXPECT_EQ(inputKindOf(c.start), c.kind) << c.start;
}

std::string savedText(std::int32_t resolution) {
  SavedProtocol saved;
  saved.fileName = "run1.prt";
  saved.experimentName = "run1";
  saved.timeResolution = resolution;
  saved.conditions = {{"face", 1, {300, 100}, {399, 199}}, {"empty", 2, {}, {}}, {"caf\xE9", 3, {50}, {49}}};
  return formatProtocol(saved);
}

TEST(CompactRun, ASavedProtocolsTextIsLoadedAsARun) {
  std::string error;
  const auto loaded = runEventsOfSavedProtocol(savedText(2), RunOptions{}, "run1.prt", error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->conditionsHeld, (std::vector<std::string>{"face", "caf\u00e9"}));
  // Sorted by onset, in tenths of a millisecond; the interval ending before
  // it starts lasts 0, said with the file's name.
  const RunEvents& run = loaded->run;
  ASSERT_EQ(run.events.size(), 3u);
  EXPECT_EQ(run.onsetText(run.events[0]), "0.05");
  EXPECT_EQ(run.durationText(run.events[0]), "0");
  EXPECT_EQ(run.onsetText(run.events[1]), "0.1");
  EXPECT_EQ(run.durationText(run.events[1]), "0.099");
  EXPECT_EQ(run.conditions, (std::vector<std::string>{"face", "caf\u00e9"}));
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_EQ(run.warnings[0], "run1.prt: a negative duration (-0.001 s) becomes 0");
}

TEST(CompactRun, ASavedProtocolThatCannotBeLoadedNamesTheFileAndLine) {
  std::string error;
  EXPECT_FALSE(runEventsOfSavedProtocol(savedText(1), RunOptions{}, "run1.prt", error));
  EXPECT_EQ(error, "run1.prt: the protocol is timed in volumes: only a protocol in milliseconds has times to export");
  std::string broken = savedText(2);
  broken.replace(broken.find("NrOfConditions: 3"), 17, "NrOfConditions: x");
  EXPECT_FALSE(runEventsOfSavedProtocol(broken, RunOptions{}, "run1.prt", error));
  EXPECT_EQ(error.substr(0, error.find(": ", 9)), "run1.prt:11");
  EXPECT_NE(error.find("NrOfConditions is not a 32-bit integer: \"x\""), std::string::npos) << error;
}

}  // namespace
}  // namespace stimloom
