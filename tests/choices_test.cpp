// The user's own choices of events: conditions files that match the event
// type as well as the code, runs of which the choices keep nothing, rows that
// win no event, and the event types a summary says were not exported.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "log/presentation_log.h"
#include "run/condition_map.h"
#include "run/log_run.h"
#include "run/protocol_run.h"
#include "run/run_events.h"
#include "tests/program_run.h"
#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

using testing::Outcome;
using testing::readFile;

// The header row of the log's event table: seven tab-separated columns and no Subject column, so
// each event line built by logText must supply cells in this order after its trial number.
constexpr const char* kHeaderLine = "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration";

// A log without a Subject column, one event "type<TAB>code<TAB>time..." a line.
std::string logText(const std::vector<std::string>& events) {
  // The text is a scenario line, a logfile-written line, a blank line, the header and another
  // blank line, then the events; the reader is handed it whole through readPresentationLogText or
  // as a file written in SetUp.
  std::string text =
      std::string("Scenario - choices\nLogfile written - 01/02/2026 09:00:00\n\n") + kHeaderLine + "\n\n";
  // The trial number is incremented before use, so the first event is trial 1 and each later event
  // takes the next whole number.
  int trial = 0;
  for (const std::string& event : events) text += std::to_string(++trial) + "\t" + event + "\n";
  return text;
}

// A Picture and a Response of one code, a second Picture, and rows of types
// not exported by default: two Save Logfile, a Port Input, and a Port Input
// beside the pulse of its Time (the scanner's trigger logged twice).
const std::vector<std::string> kRun1 = {
    "Pulse\t99\t100000\t0\t1",         "Picture\t2\t110000\t0\t1\t5000", "Response\t2\t115000\t0\t1",
    "Pulse\t99\t120000\t0\t1",         "Port Input\t99\t120000\t0\t1",   "Picture\t3\t125000\t0\t1\t5000",
    "Save Logfile\tlog\t130000\t0\t1", "Port Input\t7\t135000\t0\t1",    "Response\t2\t140000\t0\t1",
    "Save Logfile\tlog\t150000\t0\t1",
};
// No code 3.
const std::vector<std::string> kRun2 = {"Pulse\t99\t100000\t0\t1", "Picture\t5\t110000\t0\t1\t5000",
                                        "Response\t2\t112000\t0\t1"};

// ---- The map alone ---------------------------------------------------------

TEST(ConditionsByColumn, AnEventTypeColumnSeparatesAPictureFromAResponseOfOneCode) {
  std::string error;
  // parse takes the table's text, a file name to use in its messages, and an error string it fills
  // on failure. The "P*t Input" cell shows that a wildcard works in the event_type column as in
  // the code column, and the empty cell of row 9 lets that row match any event type.
  const auto map = ConditionMap::parse(
      "code\tcondition\tevent_type\n2\tface\tPicture\n2\tpress\tResponse\n"
      "*\tport\tP*t Input\n9\tany\t\n",
      "c.tsv", error);
  ASSERT_TRUE(map) << error;
  // A header with event_type but no outcome column turns on matching by type only.
  EXPECT_TRUE(map->matchesEventTypes());
  EXPECT_FALSE(map->matchesOutcomes());
  // Each case is a code, an event type and the expected condition, or nullptr where no row may
  // match. "2 / Sound" finds none because the only catch-all row asks for code 9; "4 / Port Input"
  // falls to the "*" row through its type pattern.
  const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
      {"2", "Picture", "face"},    {"2", "Response", "press"}, {"2", "Sound", nullptr},
      {"2", "picture", nullptr},  // types match exactly, as codes do
      {"2", "", nullptr},         // a protocol's interval has no event type
      {"4", "Port Input", "port"}, {"9", "", "any"},           {"9", "Sound", "any"},
  };
  for (const auto& [code, type, condition] : cases) {
    // The middle argument is the outcome, left empty here because this map has no outcome column;
    // a null result means no row matched.
    const std::string* found = map->conditionOf(code, "", type);
    if (condition == nullptr) {
      EXPECT_EQ(found, nullptr) << code << " / " << type;
    } else {
      ASSERT_NE(found, nullptr) << code << " / " << type;
      EXPECT_EQ(*found, condition);
    }
  }
  // A row with an event type is rendered with it in brackets after its code; a row with an empty
  // type cell shows only its code.
  EXPECT_EQ(map->patternsOf("face"), "2 (event type Picture)");
  EXPECT_EQ(map->patternsOf("any"), "9");
}

// The optional columns come in either order, and the cells follow the header.
TEST(ConditionsByColumn, OutcomeAndEventTypeComeInEitherOrder) {
  std::string error;
  // The same two rows with the optional columns swapped. The second row's empty type and "*"
  // outcome make it the fallback for every case the first row does not take.
  const auto typeFirst = ConditionMap::parse(
      "code\tcondition\tevent_type\toutcome\ntarget*\tcorrect\tPicture\thit\ntarget*\twrong\t\t*\n", "a.tsv", error);
  ASSERT_TRUE(typeFirst) << error;
  const auto outcomeFirst = ConditionMap::parse(
      "code\tcondition\toutcome\tevent_type\ntarget*\tcorrect\thit\tPicture\ntarget*\twrong\t*\t\n", "b.tsv", error);
  ASSERT_TRUE(outcomeFirst) << error;
  // Each case is an outcome, an event type and the condition expected. Only "hit" with "Picture"
  // satisfies the first row; "Sound", "miss" and the empty pair all fall to "wrong", so a "*"
  // outcome matches an empty outcome too.
  const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
      {"hit", "Picture", "correct"}, {"hit", "Sound", "wrong"}, {"miss", "Picture", "wrong"}, {"", "", "wrong"}};
  // Pointers to both parsed maps let one loop run the same checks on each column order.
  for (const auto* map : {&*typeFirst, &*outcomeFirst}) {
    EXPECT_TRUE(map->matchesOutcomes() && map->matchesEventTypes());
    for (const auto& [outcome, type, condition] : cases) {
      const std::string* found = map->conditionOf("target left", outcome, type);
      ASSERT_NE(found, nullptr) << outcome << " / " << type;
      EXPECT_EQ(*found, condition) << outcome << " / " << type;
    }
    // The event type is listed before the outcome whatever order the header gives them.
    EXPECT_EQ(map->patternsOf("correct"), "target* (event type Picture, outcome hit)");
    EXPECT_EQ(map->rows()[1].line, 3u);
  }
}

// ---- A run's events under a map ----------------------------------------------

RunEvents timedLog(const std::vector<std::string>& events, const ConditionMap* map) {
  // trialFacts is asked for when reading, and the lines the reader sets aside go to a DiscardLines
  // sink that keeps nothing.
  LogReadOptions read;
  read.trialFacts = true;
  DiscardLines nowhere;
  const PresentationLog log = readPresentationLogText("run1.log", logText(events), read, nowhere);
  RunOptions options;
  // TimeZero::kLog keeps each event at its logged Time rather than moving the zero to the first
  // pulse.
  options.zero = TimeZero::kLog;
  options.conditions = map;
  std::string error;
  auto run = runEventsOfLog(log, options, "run1.log", error);
  // A failed conversion is recorded as a test failure, and an empty RunEvents is returned so the
  // calling test can go on to report its other checks.
  EXPECT_TRUE(run) << error;
  return run ? *run : RunEvents{};
}

// Rows in file order: face, press, house, never (Sound) and the catch-all rest.
TEST(ConditionsByColumn, EachRowCountsTheEventsItWinsAndWhetherItMatchedAny) {
  std::string error;
  const auto map = ConditionMap::parse(
      "code\tcondition\tevent_type\n2\tface\tPicture\n2\tpress\tResponse\n3\thouse\tPicture\n2\tnever\tSound\n"
      "*\trest\t\n",
      "c.tsv", error);
  ASSERT_TRUE(map) << error;
  const RunEvents run = timedLog(kRun1, &*map);
  // Only the conditions that win an event are listed, in row order, so never and rest are absent.
  EXPECT_EQ(run.conditions, (std::vector<std::string>{"face", "press", "house"}));
  std::vector<std::pair<std::string, double>> rows;
  // event.condition indexes run.conditions. Port Input 7 at 135000 does not appear, since Port
  // Input is not among the event types exported by default.
  for (const RunEvent& event : run.events) rows.emplace_back(run.conditions[event.condition], event.time);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, double>>{
                      {"face", 110000}, {"press", 115000}, {"house", 125000}, {"press", 140000}}));
  ASSERT_EQ(run.rowUse.size(), 5u);
  // One pair of wins and matched per row, in file order. Row 1 (press) wins both Responses 2. Row
  // 3 (Sound) matches nothing. Row 4 (*) matches events, but the rows before it take each one, so
  // it wins 0 yet reads matched.
  const std::vector<std::pair<std::size_t, bool>> expected = {{1, true}, {2, true}, {1, true}, {0, false}, {0, true}};
  for (std::size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(run.rowUse[r].wins, expected[r].first) << "row " << r;
    EXPECT_EQ(run.rowUse[r].matched, expected[r].second) << "row " << r;
  }
  // Pulses are not counted, nor the Port Input of a pulse's Time on the line beside it.
  std::vector<std::pair<std::string, std::size_t>> held;
  // typesHeld lists each event type in order of first appearance with its count. Only the Port
  // Input 7 at 135000 counts; the one at 120000 shares the pulse's Time on the line before it.
  for (const TypeCount& type : run.typesHeld) held.emplace_back(type.type, type.events);
  EXPECT_EQ(held, (std::vector<std::pair<std::string, std::size_t>>{
                      {"Pulse", 0}, {"Picture", 2}, {"Response", 2}, {"Port Input", 1}, {"Save Logfile", 2}}));
}

TEST(ConditionsByColumn, AProtocolsIntervalsHaveNoEventTypeToMatch) {
  Protocol protocol;
  // Code 2 holds two intervals and code 3 holds one.
  protocol.conditions = {{"2", 0, {{1000, 1500}, {4000, 4100}}}, {"3", 0, {{2000, 2500}}}};
  std::string error;
  // Row 1 asks for event type Picture, which an interval never has, so both intervals of code 2
  // are left out and leftOutByConditions is 2; the house row, with its empty type cell, wins code
  // 3's one interval.
  const auto map = ConditionMap::parse("code\tcondition\tevent_type\n2\tface\tPicture\n3\thouse\t\n", "c.tsv", error);
  ASSERT_TRUE(map) << error;
  RunOptions options;
  options.conditions = &*map;
  const auto run = runEventsOfProtocol(protocol, options, "run1.prt", error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(run->conditions, std::vector<std::string>{"house"});
  EXPECT_EQ(run->events.size(), 1u);
  EXPECT_EQ(run->leftOutByConditions, 2u);
  ASSERT_EQ(run->rowUse.size(), 2u);
  EXPECT_FALSE(run->rowUse[0].matched);
  EXPECT_EQ(run->rowUse[1].wins, 1u);
}

// ---- The programs --------------------------------------------------------

class Choices : public ::testing::Test {
 protected:
  Outcome host(const std::vector<std::string>& arguments) {
    // Runs the host program in the temporary folder; the Outcome carries its exit status and what
    // it wrote to its output and error streams.
    return testing::runProgram(dir_, STIMLOOM_HOST_PATH, arguments);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }
  void SetUp() override {
    // run1_ and run2_ hold the paths that write returns; those full paths are what the program's
    // messages name.
    run1_ = dir_.write("run1.log", logText(kRun1));
    run2_ = dir_.write("run2.log", logText(kRun2));
  }
  // Each line of `text` that holds `piece`.
  static std::vector<std::string> linesWith(const std::string& text, const std::string& piece) {
    std::vector<std::string> found;
    // A last line without a newline is still examined; text that ends in a newline yields no
    // trailing empty line. When no newline remains, end - at is huge and substr takes the rest.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.find(piece) != std::string::npos) found.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
  }

  testing::TempDir dir_;
  std::string run1_, run2_;
};

// The example of the documentation: a Picture 2 and a Response 2 apart.
TEST_F(Choices, AConditionsFileWithAnEventTypeColumnExportsEachTypeUnderItsOwnCondition) {
  const std::string map = dir_.write("map.tsv",
                                     "code\tcondition\tevent_type\n2\tface\tPicture\n2\tpress\tResponse\n"
                                     "3\thouse\tPicture\n2\tnever\tSound\n*\trest\t\n");
  const Outcome outcome = host({"export", "--zero", "log", "--conditions", map, "--out", path("bids"), run1_});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // onset, trial_type, value, event_type of every row, the onsets being Time / 10000.
  std::vector<std::string> rows;
  // Only the header and the event rows hold a tab.
  for (const std::string& line : linesWith(readFile(path("bids/run1_events.tsv")), "\t")) {
    std::vector<std::string> fields;
    // Splits at each tab. The loop ends once find returns npos, after the last field, which substr
    // takes to the end of the line.
    for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1) {
      tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
    }
    // The columns are onset, duration, trial_type, value and event_type; duration is left out of
    // the compared text.
    ASSERT_EQ(fields.size(), 5u) << line;
    rows.push_back(fields[0] + " " + fields[2] + " " + fields[3] + " " + fields[4]);
  }
  rows.erase(rows.begin());  // the header
  // For example, the Response at 115000 gives the onset 11.5.
  EXPECT_EQ(rows, (std::vector<std::string>{"11 face 2 Picture", "11.5 press 2 Response", "12.5 house 3 Picture",
                                            "14 press 2 Response"}));

  const auto sidecar = nlohmann::json::parse(readFile(path("bids/run1_events.json")));
  // The description names the conditions file by the path given on the command line.
  EXPECT_EQ(sidecar["trial_type"]["Description"], "The condition of the event's code and event type, from " + map);
  // Each level's text is "Presentation codes" followed by what patternsOf gives for that
  // condition.
  EXPECT_EQ(sidecar["trial_type"]["Levels"]["face"], "Presentation codes 2 (event type Picture)");
  EXPECT_EQ(sidecar["trial_type"]["Levels"]["press"], "Presentation codes 2 (event type Response)");

  // The rows that won nothing, each once, naming the file and its line.
  EXPECT_EQ(linesWith(outcome.err, map + ":"),
            (std::vector<std::string>{
                "stimloom-host: warning: " + map +
                    ":5: no event of any input matches the row \"2 (event type Sound)\" (condition never)",
                "stimloom-host: warning: " + map +
                    ":6: the row \"*\" (condition rest) wins no event: the rows before it take every event it "
                    "matches"}));
  // The summary names what the log holds beyond the types exported; the pulses and the trigger's twin are not.
  EXPECT_NE(outcome.out.find("exported " + run1_ + ": 4 events in 3 conditions, "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("; not exported: 1 Port Input, 2 Save Logfile; --event-types chooses -> " +
                             path("bids/run1_events.tsv")),
            std::string::npos)
      << outcome.out;

  // Two inputs: a row is warned of only when it wins no event of either; run 2's Picture 5 falls to "*".
  const Outcome both = host({"export", "--zero", "log", "--conditions", map, "--out", path("both"), run1_, run2_});
  // The catch-all row wins run 2's Picture 5 and so goes unwarned; the Sound row still matches
  // nothing in either run.
  EXPECT_EQ(linesWith(both.err, map + ":"),
            std::vector<std::string>{"stimloom-host: warning: " + map +
                                     ":5: no event of any input matches the row \"2 (event type Sound)\" (condition "
                                     "never)"});
  // Code 5 occurs only in run 2 and code 3 only in run 1; each row wins an event in one input, so
  // neither is warned of, and the file needs no event_type column.
  const std::string onlyRun2 = dir_.write("only2.tsv", "code\tcondition\n5\tfive\n3\tthree\n");
  const Outcome across =
      host({"export", "--zero", "log", "--conditions", onlyRun2, "--out", path("across"), run1_, run2_});
  EXPECT_EQ(linesWith(across.err, onlyRun2 + ":"), std::vector<std::string>{}) << across.err;
}

TEST_F(Choices, ARunOfWhichTheChoicesKeepNoEventIsRefusedAndTheOthersAreWritten) {
  // Run 2 has no code 3, so this map keeps none of its events, while run 1's Picture 3 is kept.
  const std::string houses = dir_.write("houses.tsv", "code\tcondition\n3\thouse\n");
  // The refusal names the types the run holds, what the default event types keep, and the
  // conditions file that matched none of it; it is shared by every command's check below.
  const std::string refusal = run2_ +
                              ": the choices keep none of its events: it holds 1 Picture, 1 Response; the event types "
                              "exported by default (Picture, Sound, Video, Response) keep 2 events (codes 5, 2), and "
                              "no row of " +
                              houses + " matches them";
  const std::vector<std::string> common = {"--zero", "log", "--conditions", houses};
  // Builds the command, an optional --format, the common options, --out for every command but
  // check, then both runs.
  const auto run = [&](const std::string& command, const std::string& format, const std::string& out) {
    std::vector<std::string> arguments = {command};
    if (!format.empty()) arguments.insert(arguments.end(), {"--format", format});
    arguments.insert(arguments.end(), common.begin(), common.end());
    if (command != "check") arguments.insert(arguments.end(), {"--out", path(out)});
    arguments.insert(arguments.end(), {run1_, run2_});
    return host(arguments);
  };

  // BIDS and SPM: the other run is written.
  const Outcome bids = run("export", "bids", "bids");
  // Exit status 1 even though run 1's files are written: one refused run fails the command.
  EXPECT_EQ(bids.status, 1);
  EXPECT_EQ(linesWith(bids.err, "not exported"), std::vector<std::string>{"stimloom-host: not exported: " + refusal});
  EXPECT_TRUE(exists("bids/run1_events.tsv") && exists("bids/run1_events.json"));
  EXPECT_FALSE(exists("bids/run2_events.tsv") || exists("bids/run2_events.json"));
  // The summary on the output stream leaves the refused run out entirely.
  EXPECT_EQ(bids.out.find(run2_), std::string::npos) << bids.out;

  const Outcome spm = run("export", "spm", "spm");
  EXPECT_EQ(spm.status, 1);
  EXPECT_EQ(linesWith(spm.err, "not exported"), std::vector<std::string>{"stimloom-host: not exported: " + refusal});
  EXPECT_TRUE(exists("spm/run1_conditions.mat"));
  EXPECT_FALSE(exists("spm/run2_conditions.mat"));

  // FSL and AFNI: files that span the runs, so none.
  for (const std::string format : {"fsl", "afni"}) {
    SCOPED_TRACE(format);
    const Outcome spanning = run("export", format, format);
    EXPECT_EQ(spanning.status, 1);
    EXPECT_EQ(spanning.out, "");
    EXPECT_EQ(linesWith(spanning.err, "not exported"),
              std::vector<std::string>{"stimloom-host: not exported: " + refusal});
    EXPECT_EQ(linesWith(spanning.err, "was written"),
              std::vector<std::string>{"stimloom-host: no " + std::string(format == "fsl" ? "FSL" : "AFNI") +
                                       " file was written: the files span the runs, and the choices keep no event of "
                                       "1 of the 2 runs (" +
                                       run2_ + ")"});
    EXPECT_FALSE(exists(format));
  }

  // plot draws the other run; check names the run as an error.
  const Outcome plot = run("plot", "", "plots");
  EXPECT_EQ(plot.status, 1);
  EXPECT_EQ(linesWith(plot.err, "not plotted"), std::vector<std::string>{"stimloom-host: not plotted: " + refusal});
  EXPECT_TRUE(exists("plots/run1.svg"));
  EXPECT_FALSE(exists("plots/run2.svg"));

  const Outcome check = run("check", "", "");
  EXPECT_EQ(check.status, 1);
  // check prints the refusal on its output stream as an error of run 2; substr drops the refusal's
  // leading path and ": " so that only the reason follows "error: ".
  EXPECT_EQ(linesWith(check.out, run2_ + ": error: "),
            std::vector<std::string>{run2_ + ": error: " + refusal.substr(run2_.size() + 2)})
      << check.out;
  EXPECT_EQ(linesWith(check.out, run1_ + ": error: "), std::vector<std::string>{}) << check.out;
}

TEST_F(Choices, EventTypesThatMatchNothingAreRefusedNamingWhatTheLogHolds) {
  // Event types are matched exactly: "picture" differs in case and "Respnse" is misspelled, so
  // neither matches.
  const Outcome outcome =
      host({"export", "--zero", "log", "--event-types", "picture,Respnse", "--out", path("out"), run1_});
  EXPECT_EQ(outcome.status, 1);
  // The held types are listed with counts in order of first appearance; the pulses and the Port
  // Input at a pulse's Time are left out.
  EXPECT_EQ(linesWith(outcome.err, "not exported"),
            std::vector<std::string>{"stimloom-host: not exported: " + run1_ +
                                     ": the choices keep none of its events: it holds 2 Picture, 2 Response, 1 Port "
                                     "Input, 2 Save Logfile; --event-types picture,Respnse matches none of them"});
  EXPECT_FALSE(exists("out/run1_events.tsv"));
}

// Nothing to keep is not the choices' doing: the header-only file, as always.
TEST_F(Choices, ALogWithoutEventsStillGivesItsHeaderOnlyFile) {
  const std::string houses = dir_.write("houses.tsv", "code\tcondition\n3\thouse\n");
  // One log holds only pulses and the other only a pulse and a Save Logfile, so no default event
  // type is present in either.
  const std::string pulses = dir_.write("pulses.log", logText({"Pulse\t99\t100000\t0\t1", "Pulse\t99\t120000\t0\t1"}));
  const std::string saves =
      dir_.write("saves.log", logText({"Pulse\t99\t100000\t0\t1", "Save Logfile\tx\t110000\t0\t1"}));
  for (const auto& [input, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {pulses, {"--conditions", houses, "--event-types", "Picture"}}, {saves, {"--conditions", houses}}}) {
    SCOPED_TRACE(input);
    std::vector<std::string> arguments = {"export", "--out", path("out")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(input);
    const Outcome outcome = host(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The output file is named after the input's stem, such as pulses_events.tsv.
    const std::string stem = std::filesystem::path(input).stem().string();
    EXPECT_EQ(readFile(path("out/" + stem + "_events.tsv")), "onset\tduration\ttrial_type\tvalue\tevent_type\n");
  }
  // Without any conditions file, the summary still names the Save Logfile that was not exported.
  const Outcome saved = host({"export", "--out", path("out"), saves});
  EXPECT_NE(saved.out.find("; not exported: 1 Save Logfile; --event-types chooses -> "), std::string::npos)
      << saved.out;
}

// A saved protocol's intervals have no event type, so a row that asks for one matches none.
TEST_F(Choices, AProtocolOfWhichTheConditionsKeepNothingIsRefused) {
  // convert writes run1.prt beside run1.log in the temporary folder, which the export below reads.
  const Outcome converted = host({"convert", run1_});
  ASSERT_EQ(converted.status, 0) << converted.err;
  // Both rows ask for event type Picture, which no interval has, so neither row matches.
  const std::string map = dir_.write("map.tsv", "code\tcondition\tevent_type\n2\tface\tPicture\n3\thouse\tPicture\n");
  const Outcome outcome = host({"export", "--conditions", map, "--out", path("out"), path("run1.prt")});
  EXPECT_EQ(outcome.status, 1);
  // The protocol's conditions are the codes kept, in order: 2 (two Responses and a Picture) and 3.
  EXPECT_EQ(linesWith(outcome.err, "not exported"),
            std::vector<std::string>{"stimloom-host: not exported: " + path("run1.prt") +
                                     ": the choices keep none of its intervals: it holds 4 intervals in 2 conditions "
                                     "(2, 3), and no row of " +
                                     map + " matches them"});
  EXPECT_FALSE(exists("out/run1_events.tsv"));
}

}  // namespace
}  // namespace stimloom
