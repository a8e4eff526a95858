// A BIDS dataset read as runs: an events file written by any program as a
// run, file names' entities, the sidecars a BOLD image inherits, scans
// tables, and a whole dataset laid out in a folder. The command over it,
// check --bids-root, is run on images nibabel writes in tests/bids_check_test.py.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/bids_dataset.h"
#include "console/bids_sidecar.h"
#include "console/command_line.h"
#include "console/run_inputs.h"
#include "run/bids_events_run.h"
#include "run/condition_map.h"
#include "standin_fixture.h"

namespace {

using console::BidsEntities;
using stimloom::BidsEventsRun;
using stimloom::RunOptions;
using stimloom::testing::TempDir;

// Reads events text as though it came from a file named ev.tsv, so every expected message below
// begins with that name; options default to none, and error is only meaningful when the result is
// empty.
std::optional<BidsEventsRun> loaded(const std::string& text, std::string& error, const RunOptions& options = {}) {
  return stimloom::runEventsOfBidsEvents(text, options, "ev.tsv", error);
}

// ---- What a log file says of itself -------------------------------------------------

// The head and the closing block of a log far longer than the blocks read.
TEST(LogFactsOfFile, ReadsTheHeadAndTheClosingBlockOfALongLog) {
  const TempDir dir;
  // The log is a header block followed by 20000 tab-separated rows, several hundred kilobytes in
  // all.
  std::string text =
      "Scenario - Flanker\nLogfile written - 03/30/2019 15:57:14\n\nSubject\tTrial\tEvent Type\tCode\tTime\n\n";
  for (int row = 0; row < 20000; ++row)
    text += "s07\t" + std::to_string(row) + "\tPicture\tcue\t" + std::to_string(row * 100) + "\n";
  // The closing block is a JSON object after the rows. The expected version keeps only the part of
  // the "app" value that follows the program's name and the word Version.
  const std::string closing = "\n{\n  \"app\": \"Presentation Version 22.0 Build 05.10.20\"\n}\n";
  // Two logs are read: the whole one, and one cut to its first 70000 bytes with the closing block
  // appended, which may split a row. Both must give the same facts.
  for (const std::string& whole : {text + closing, text.substr(0, 70000) + "\n" + closing}) {
    const stimloom::LogFacts facts = console::logFactsOfFile(dir.write("P1-flanker.log", whole));
    EXPECT_EQ(facts.subject, "s07");
    EXPECT_EQ(facts.task, "flanker");
    ASSERT_TRUE(facts.written);
    // The head's date, 03/30/2019, is read month first and written back as 2019-03-30, with the
    // time unchanged.
    EXPECT_EQ(facts.written->text(), "2019-03-30 15:57:14");
    // Printing the size tells which of the two logs failed.
    EXPECT_EQ(facts.softwareVersion, "22.0 Build 05.10.20") << whole.size();
  }
}

// ---- The events file ---------------------------------------------------------------

TEST(BidsEvents, ReadsColumnsByNameInAnyOrderWithExactOnsetsSortedByOnset) {
  // CRLF, a byte-order mark, trial_type first, an extra column, and rows out of order.
  const std::string text =
      "\xEF\xBB\xBFtrial_type\tonset\tstim_file\tduration\r\n"
      "face\t12.3456\tf.png\t0.5\r\n"
      "house\t2.5\th.png\tn/a\r\n"
      "face\t-1.25\tf.png\t1\r\n";
  std::string error;
  const auto events = loaded(text, error);
  ASSERT_TRUE(events) << error;
  const auto& run = events->run;
  // All three data rows are kept: an n/a duration does not drop its row.
  ASSERT_EQ(run.events.size(), 3u);
  // A run read from an events file has a zero of 0 and no pulses, since its onsets are already
  // timed from the first volume.
  EXPECT_EQ(run.zero, 0);
  EXPECT_TRUE(run.pulses.empty());
  // Each distinct trial_type appears once in conditions, and each event holds an index into that
  // list.
  EXPECT_EQ(run.conditions, (std::vector<std::string>{"face", "house"}));
  const struct {
    const char* onset;
    const char* duration;
    const char* condition;
    std::int64_t line;
  } expected[] = {{"-1.25", "1", "face", 4}, {"2.5", "0", "house", 3}, {"12.3456", "0.5", "face", 2}};
  for (std::size_t e = 0; e < 3; ++e) {
    EXPECT_EQ(run.onsetText(run.events[e]), expected[e].onset);
    EXPECT_EQ(run.durationText(run.events[e]), expected[e].duration);
    EXPECT_EQ(run.conditions[run.events[e].condition], expected[e].condition);
    EXPECT_EQ(run.events[e].line, expected[e].line);
  }
  EXPECT_EQ(run.events[2].time, 123456);  // tenths of a millisecond, exactly
  // The byte-order mark, the CRLF endings and the extra stim_file column raise no warning.
  EXPECT_TRUE(run.warnings.empty());
  EXPECT_TRUE(events->notes.empty());
}

TEST(BidsEvents, TakesResponseTimesAndOutcomesWhereTheRowsHaveThem) {
  const std::string text =
      "onset\tduration\ttrial_type\tresponse_time\toutcome\n"
      "1\t0.5\tgo\t0.4521\thit\n"
      "4\t0.5\tgo\tn/a\tmiss\n"
      "7\t0.5\tstop\tn/a\tn/a\n"
      "9\t0.5\tgo\t0.5\thit\n";
  std::string error;
  const auto events = loaded(text, error);
  ASSERT_TRUE(events) << error;
  const auto& run = events->run;
  ASSERT_EQ(run.events.size(), 4u);
  // A response_time of 0.4521 s is held as 4521 tenths of a millisecond, the same unit as the
  // onsets; n/a gives no value.
  ASSERT_TRUE(run.responseTime(run.events[0]));
  EXPECT_EQ(*run.responseTime(run.events[0]), 4521);
  EXPECT_FALSE(run.responseTime(run.events[1]));
  EXPECT_EQ(run.outcomeOf(run.events[0]), "hit");
  EXPECT_EQ(run.outcomeOf(run.events[1]), "miss");
  // An n/a outcome reads as the empty text rather than as a missing value.
  EXPECT_EQ(run.outcomeOf(run.events[2]), "");
  // A column's value in each row, in order.
  const auto valuesOf = [&run](const char* name) {
    std::vector<std::optional<std::string>> values;
    for (std::size_t row = 0; row < run.events.size(); ++row) {
      // column(name) gives null for a column the file lacks, so this lambda is only called after
      // the ASSERT_NE checks below.
      const auto value = run.column(name)->value(row);
      values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
    }
    return values;
  };
  ASSERT_NE(run.column("response_time"), nullptr);
  EXPECT_EQ(valuesOf("response_time"),
            (std::vector<std::optional<std::string>>{"0.4521", std::nullopt, std::nullopt, "0.5"}));
  ASSERT_NE(run.column("outcome"), nullptr);
  EXPECT_EQ(valuesOf("outcome"), (std::vector<std::optional<std::string>>{"hit", "miss", std::nullopt, "hit"}));
  // A text column holds each of its texts once, the empty one for n/a first.
  EXPECT_EQ(run.column("outcome")->texts, (std::vector<std::string>{"", "hit", "miss"}));
}

// Found by fuzzing: a duration of 1e-103 s was written back with 104 digits.
TEST(BidsEvents, TimesFinerThanATenthOfANanosecondAreRoundedToIt) {
  // tiny is 0. followed by 102 zeros and a 5, that is 5e-103 s, far below a tenth of a nanosecond.
  const std::string tiny = "0." + std::string(102, '0') + "5";
  const std::string text =
      "onset\tduration\ttrial_type\tresponse_time\n"
      "1.00000000004\t" +
      tiny + "\tgo\t" + tiny +
      "\n"
      "2.12345678901234\t0.99999999996\tgo\t0.00000000015\n";
  std::string error;
  const auto events = loaded(text, error);
  ASSERT_TRUE(events) << error;
  const auto& run = events->run;
  ASSERT_EQ(run.events.size(), 2u);
  // Times are rounded to ten decimal places and trailing zeros are dropped, so 1.00000000004
  // becomes 1.0000000000 and is written "1".
  EXPECT_EQ(run.onsetText(run.events[0]), "1");
  EXPECT_EQ(run.durationText(run.events[0]), "0");
  // 2.12345678901234 rounds to 2.1234567890, whose last zero is dropped. 0.99999999996 rounds up
  // to 1.0000000000 and reads "1".
  EXPECT_EQ(run.onsetText(run.events[1]), "2.123456789");
  EXPECT_EQ(run.durationText(run.events[1]), "1");
  const stimloom::EventColumn* responses = run.column("response_time");
  ASSERT_NE(responses, nullptr);
  // 5e-103 rounds to 0, and 0.00000000015 rounds half up at the tenth decimal to 0.0000000002.
  EXPECT_EQ(responses->value(0), "0");
  EXPECT_EQ(responses->value(1), "0.0000000002");
}

TEST(BidsEvents, WithoutTrialTypeEveryRowIsOneConditionWithANote) {
  std::string error;
  // The rows are out of onset order, and both are kept under the single condition named events.
  const auto events = loaded("onset\tduration\n3\t1\n1\t1\n", error);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ(events->run.conditions, (std::vector<std::string>{"events"}));
  EXPECT_EQ(events->run.events.size(), 2u);
  // Notes are kept apart from warnings: a missing trial_type says how the file was read and leaves
  // out no row.
  EXPECT_EQ(events->notes,
            (std::vector<std::string>{"ev.tsv: has no trial_type column: every row is one condition, events"}));
}

TEST(BidsEvents, LeavesOutRowsWithoutOnsetOrTrialTypeAndSaysWhichLines) {
  const std::string text =
      "onset\tduration\ttrial_type\n"
      "n/a\t1\ta\n"
      "1\t1\tn/a\n"
      "2\t1\ta\n"
      "n/a\tn/a\tb\n"
      "\n"
      "3\t-0.5\tb\n";
  std::string error;
  const auto events = loaded(text, error);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ(events->run.events.size(), 2u);
  EXPECT_EQ(events->run.warnings, (std::vector<std::string>{
                                      "ev.tsv:7: a negative duration (-0.5 s) becomes 0",
                                      "ev.tsv: 2 rows whose onset is n/a are left out (lines 2 and 5)",
                                      "ev.tsv: 1 row whose trial_type is n/a is left out (line 3)",
                                  }));
}

TEST(BidsEvents, AFileOfNothingButItsHeaderIsReadWithAWarning) {
  // A header with no line ending and a header followed by an empty CRLF line both count as a
  // header-only file.
  for (const char* text : {"onset\tduration\ttrial_type", "onset\tduration\ttrial_type\r\n\r\n"}) {
    std::string error;
    const auto events = loaded(text, error);
    ASSERT_TRUE(events) << error;
    EXPECT_TRUE(events->run.events.empty());
    EXPECT_EQ(events->run.warnings, (std::vector<std::string>{"ev.tsv: holds no event: its header is its only line"}));
  }
}

TEST(BidsEvents, NamesOnlyTheFirstFewLinesOfManyLeftOut) {
  std::string text = "onset\tduration\n";
  for (int row = 0; row < 7; ++row) text += "n/a\t1\n";
  std::string error;
  const auto events = loaded(text, error);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ(events->run.warnings,
            (std::vector<std::string>{"ev.tsv: 7 rows whose onset is n/a are left out (lines 2, 3, 4, 5, 6, ...)"}));
}

TEST(BidsEvents, TheConditionsFileMapsTrialTypes) {
  std::string error;
  // The map has one row. By the counts below, its code face* takes face_up and face_down but not
  // house.
  const auto map = stimloom::ConditionMap::parse("code\tcondition\nface*\tface\n", "conditions.tsv", error);
  ASSERT_TRUE(map) << error;
  RunOptions options;
  // options borrows the map only through a pointer, so map must outlive the load.
  options.conditions = &*map;
  const auto events =
      loaded("onset\tduration\ttrial_type\n1\t1\tface_up\n2\t1\tface_down\n3\t1\thouse\n", error, options);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ(events->run.conditions, (std::vector<std::string>{"face"}));
  EXPECT_EQ(events->run.events.size(), 2u);
  // house matches no row of the map, so its row is left out and counted here.
  EXPECT_EQ(events->run.leftOutByConditions, 1u);
  // codes keeps every trial type seen, in file order, including the unmapped house.
  EXPECT_EQ(events->run.codes, (std::vector<std::string>{"face_up", "face_down", "house"}));
  ASSERT_EQ(events->run.rowUse.size(), 1u);
  // rowUse has one entry per row of the map; wins counts the events that row mapped, here face_up
  // and face_down.
  EXPECT_EQ(events->run.rowUse[0].wins, 2u);
}

TEST(BidsEvents, RefusesAMalformedFileNamingTheLine) {
  // Each case pairs a file with the one error it must produce. The header is checked before any
  // row. Column names match exactly and by case, so Onset fails. Only tabs separate values, so a
  // comma-separated header is one unknown column.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "ev.tsv: is empty: an events file begins with a header that names its columns"},
      {"onset\ttrial_type\n1\ta\n",
       "ev.tsv:1: the header has no duration column: an events file's first line names its columns, separated by "
       "tabs, onset and duration among them"},
      {"Onset\tduration\n",
       "ev.tsv:1: the header has no onset column: an events file's first line names its columns, separated by tabs, "
       "onset and duration among them"},
      {"onset,duration\n1,2\n",
       "ev.tsv:1: the header has no onset column: an events file's first line names its columns, separated by tabs, "
       "onset and duration among them"},
      {"onset\tduration\tonset\n", "ev.tsv:1: the header names the column \"onset\" twice"},
      {"onset\tduration\n1\t2\n3\n", "ev.tsv:3: 1 value separated by tabs, where the header names 2 columns"},
      {"onset\tduration\n1\t2\t3\n", "ev.tsv:2: 3 values separated by tabs, where the header names 2 columns"},
      {"onset\tduration\n1 s\t2\n", "ev.tsv:2: the onset \"1 s\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1\t\n", "ev.tsv:2: the duration \"\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1\tNaN\n",
       "ev.tsv:2: the duration \"NaN\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1e400\t1\n",
       "ev.tsv:2: the onset \"1e400\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1e300\t1\n",
       "ev.tsv:2: the onset \"1e300\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n2147484\t1\n",
       "ev.tsv:2: the onset \"2147484\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1\t-2147484\n",
       "ev.tsv:2: the duration \"-2147484\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\n1\x1b[2J\t2\n",
       "ev.tsv:2: the onset \"1\u241B[2J\" is not a number of seconds within 24 days (nor n/a)"},
      {"onset\tduration\tresponse_time\n1\t1\tfast\n",
       "ev.tsv:2: the response_time \"fast\" is not a number of seconds within 24 days (nor n/a)"},
  };
  // Among the bounds cases, 1e400 overflows a double, while 1e300 does not but is far past the
  // bound. 2147484 s is the first whole second above 2^31 - 1 milliseconds (2147483.647 s, about
  // 24.86 days); it is refused as an onset and, negated, as a duration. The escape byte is echoed
  // as the control picture U+241B, not as the raw byte.
  for (const auto& c : cases) {
    // error starts out non-empty, so each case shows that a failure overwrites it rather than
    // appending to it.
    std::string error = "an earlier error";
    EXPECT_FALSE(loaded(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// ---- Names, sidecars and scans tables --------------------------------------------------

TEST(BidsNames, SplitsANameIntoEntitiesSuffixAndExtension) {
  // Entities keep the file's order. The suffix is the part after the last underscore, and .nii.gz
  // is kept whole as the extension.
  const auto name = console::parseBidsName("sub-01_ses-2_task-flanker_run-1_echo-2_bold.nii.gz");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->entities,
            (BidsEntities{{"sub", "01"}, {"ses", "2"}, {"task", "flanker"}, {"run", "1"}, {"echo", "2"}}));
  EXPECT_EQ(name->suffix, "bold");
  EXPECT_EQ(name->extension, ".nii.gz");
  // joinedEntities rebuilds the name's stem, without suffix or extension, in the same order.
  EXPECT_EQ(console::joinedEntities(name->entities), "sub-01_ses-2_task-flanker_run-1_echo-2");
  // A sidecar at the dataset root may lack sub, so no single entity is required.
  const auto rootSidecar = console::parseBidsName("task-flanker_bold.json");
  ASSERT_TRUE(rootSidecar);
  EXPECT_EQ(rootSidecar->entities, (BidsEntities{{"task", "flanker"}}));
  // These are refused: no entity at all, an empty suffix, a key without a hyphen, a value that
  // holds a hyphen, an empty part between underscores, a repeated key, an empty value, and a name
  // with no KEY-VALUE parts.
  for (const char* bad : {"bold.nii", "sub-01_task-x_bold_.nii", "sub_01_bold.nii", "sub-01_task-x-y_bold.nii",
                          "sub-01__bold.nii", "sub-01_sub-02_bold.nii", "sub-_bold.nii", "dataset_description.json"}) {
    EXPECT_FALSE(console::parseBidsName(bad)) << bad;
  }
}

TEST(BidsSidecars, TheNearestThenTheMostSpecificComesFirstAndOthersDoNotApply) {
  // The second member of each candidate is its folder depth, as the comments below show: 0 for the
  // root, 1 for the subject folder, 2 for the func folder.
  const BidsEntities image = {{"sub", "01"}, {"task", "x"}, {"run", "1"}, {"echo", "1"}};
  const std::vector<console::SidecarCandidate> candidates = {
      {{{"task", "x"}}, 0},                                              // 0: the root's, for every run of task x
      {{{"task", "y"}}, 0},                                              // 1: another task
      {{{"sub", "01"}, {"task", "x"}}, 1},                               // 2: the subject's
      {{{"sub", "01"}, {"task", "x"}, {"run", "1"}, {"echo", "1"}}, 2},  // 3: the image's own
      {{{"sub", "01"}, {"task", "x"}}, 2},                               // 4: the func folder's, less specific than 3
      {{{"sub", "01"}, {"task", "x"}, {"run", "2"}}, 2},                 // 5: another run
      {{{"task", "x"}, {"acq", "fast"}}, 0},                             // 6: an entity the image lacks
  };
  // A candidate applies only when every one of its entities matches the image, which drops 1, 5
  // and 6. The deeper folder comes first, and at equal depth the candidate with more entities: 3
  // (four entities) before 4 (two), then 2 at depth 1, then 0 at the root.
  EXPECT_EQ(console::inheritedSidecars(candidates, image), (std::vector<std::size_t>{3, 4, 2, 0}));
}

TEST(BidsSidecars, ReadsRepetitionTimeAndAcquisitionTimeAndSaysWhatCannotBeUsed) {
  std::string error;
  // A well-formed sidecar fills both fields and reports no problem.
  auto sidecar = console::parseBoldSidecar(R"({"RepetitionTime": 0.85, "AcquisitionTime": "09:14:05.250000"})",
                                           "a_bold.json", error);
  ASSERT_TRUE(sidecar) << error;
  EXPECT_EQ(sidecar->repetitionTime, 0.85);
  EXPECT_EQ(sidecar->acquisitionTime, "09:14:05.250000");
  EXPECT_TRUE(sidecar->problems.empty());

  // Absent keys leave the fields empty and add no problem.
  sidecar = console::parseBoldSidecar(R"({"TaskName": "x"})", "a_bold.json", error);
  ASSERT_TRUE(sidecar) << error;
  EXPECT_FALSE(sidecar->repetitionTime);
  EXPECT_FALSE(sidecar->acquisitionTime);

  // Wrong types are problems, not errors: the sidecar is still returned, a quoted "2" is not taken
  // as a number, and each problem names the file.
  sidecar = console::parseBoldSidecar(R"({"RepetitionTime": "2", "AcquisitionTime": 9})", "a_bold.json", error);
  ASSERT_TRUE(sidecar) << error;
  EXPECT_FALSE(sidecar->repetitionTime);
  EXPECT_EQ(sidecar->problems, (std::vector<std::string>{
                                   "a_bold.json: RepetitionTime is not a number of seconds above 0",
                                   "a_bold.json: AcquisitionTime is not a text, eg \"09:14:05.250000\"",
                               }));
  // A TR of zero and a negative TR are each refused with exactly one problem.
  for (const char* zero : {R"({"RepetitionTime": 0})", R"({"RepetitionTime": -2})"}) {
    sidecar = console::parseBoldSidecar(zero, "a_bold.json", error);
    ASSERT_TRUE(sidecar);
    EXPECT_FALSE(sidecar->repetitionTime) << zero;
    EXPECT_EQ(sidecar->problems.size(), 1u) << zero;
  }

  // Only unparseable JSON or a value that is not an object fails the whole read. Byte positions
  // count from 1, so the closing brace after the trailing comma is reported at byte 22, and an
  // empty text fails at byte 1.
  EXPECT_FALSE(console::parseBoldSidecar(R"({"RepetitionTime": 2,})", "a_bold.json", error));
  EXPECT_EQ(error, "a_bold.json: is not valid JSON (at byte 22)");
  EXPECT_FALSE(console::parseBoldSidecar("[2]", "a_bold.json", error));
  EXPECT_EQ(error, "a_bold.json: is not a JSON object: a sidecar holds {\"Key\": value, ...}");
  EXPECT_FALSE(console::parseBoldSidecar("", "a_bold.json", error));
  EXPECT_EQ(error, "a_bold.json: is not valid JSON (at byte 1)");
}

TEST(BidsScans, ReadsAcquisitionTimesByFileNameAndRefusesAMalformedTable) {
  std::string error;
  // The CRLF endings are read, the extra operator column is ignored, and the row whose acq_time is
  // n/a is left out of the result.
  const auto times = console::parseScansTable(
      "filename\toperator\tacq_time\r\nfunc/a_bold.nii.gz\tjo\t2026-01-02T09:00:00\r\nfunc/b_bold.nii.gz\tjo\tn/a\r\n"
      "func/c_bold.nii.gz\tjo\t2026-01-02T09:30:00\r\n",
      "sub-01_scans.tsv", error);
  ASSERT_TRUE(times) << error;
  using Times = std::vector<std::pair<std::string, std::string>>;
  // Each result pairs the filename value with its acq_time, in table order.
  EXPECT_EQ(*times,
            (Times{{"func/a_bold.nii.gz", "2026-01-02T09:00:00"}, {"func/c_bold.nii.gz", "2026-01-02T09:30:00"}}));

  EXPECT_FALSE(console::parseScansTable("filename\tsession\n", "s.tsv", error));
  EXPECT_EQ(error, "s.tsv:1: the header has no acq_time column");
  EXPECT_FALSE(console::parseScansTable("acq_time\n", "s.tsv", error));
  EXPECT_EQ(error, "s.tsv:1: the header has no filename column");
  EXPECT_FALSE(console::parseScansTable("filename\tacq_time\nfunc/a.nii\n", "s.tsv", error));
  EXPECT_EQ(error, "s.tsv:2: 1 values separated by tabs, where the header names 2 columns");
}

// ---- A dataset in a folder ---------------------------------------------------------------

// A NIfTI-1 image of nothing but its header: `volumes` volumes of 2 x 2 x 2
// voxels, `tr` seconds apart.
std::string niftiHeader(std::int16_t volumes, float tr) {
  // The bytes follow the NIfTI-1 layout: the header size at offset 0, dim at 40, and pixdim at 76,
  // so pixdim[4], the time step, sits at 92. xyzt_units is at 123 and the magic at 344.
  std::string bytes(348, '\0');
  const auto put = [&bytes](std::size_t offset, auto value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  };
  put(0, std::int32_t{348});
  // dim[0] = 4 says there are four dimensions: 2 x 2 x 2 voxels, with volumes along time.
  const std::int16_t dims[] = {4, 2, 2, 2, volumes};
  for (std::size_t d = 0; d < 5; ++d) put(40 + 2 * d, dims[d]);
  put(76 + 16, tr);
  bytes[123] = 8 | 2;  // seconds, millimetres
  // The magic n+1 marks a single-file image. No voxel data follows the header.
  std::memcpy(bytes.data() + 344, "n+1\0", 4);
  return bytes;
}

// The fixture lays files out under the ds subfolder of one temporary folder, and that subfolder is
// the dataset root each test reads.
class BidsDatasetTest : public ::testing::Test {
 protected:
  // Writes under dir_/ds, creating any missing folders. It writes in binary so the header bytes
  // are kept exactly, and returns the full path.
  std::string write(const std::string& relative, const std::string& content) {
    const std::filesystem::path path = dir_.path() / "ds" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // root() names the dataset folder even before anything is written; at() builds expected paths
  // joined with '/'.
  std::string root() const { return dir_.file("ds"); }
  std::string at(const std::string& relative) const { return root() + "/" + relative; }

  TempDir dir_;
};

TEST_F(BidsDatasetTest, ReadsEachRunWithTheSidecarsItInheritsAndItsAcquisitionTime) {
  write("dataset_description.json", R"({"Name": "x", "BIDSVersion": "1.9.0"})");
  write("task-flanker_bold.json", R"({"RepetitionTime": 2, "TaskName": "flanker"})");
  // The runs are written in the order 2, 10, 1. They are read back as 1, 2, 10, that is by number,
  // not by text.
  write("sub-01/func/sub-01_task-flanker_run-2_bold.nii", niftiHeader(30, 2));
  write("sub-01/func/sub-01_task-flanker_run-10_bold.nii", niftiHeader(31, 2));
  write("sub-01/func/sub-01_task-flanker_run-1_bold.nii", niftiHeader(32, 1.5f));
  // The run's own sidecar: its TR overrides the root's, and it has the time.
  write("sub-01/func/sub-01_task-flanker_run-1_bold.json",
        R"({"RepetitionTime": 1.5, "AcquisitionTime": "09:14:05.250000"})");
  // The scans table gives run 2 its acquisition time. Run 1's time comes from its own sidecar, and
  // run 10 gets none.
  write("sub-01/sub-01_scans.tsv",
        "filename\tacq_time\nfunc/sub-01_task-flanker_run-2_bold.nii\t2026-01-02T09:30:00\n");
  // A multi-echo run in a session, its echoes in the file order 10, 2, 1.
  write("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-10_bold.nii", niftiHeader(20, 2));
  write("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-2_bold.nii", niftiHeader(20, 2));
  write("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-1_bold.nii", niftiHeader(20, 2));
  write("sub-02/ses-pre/sub-02_ses-pre_scans.tsv",
        "filename\tacq_time\nfunc/sub-02_ses-pre_task-flanker_echo-1_bold.nii\t2026-01-03T10:00:00\n");
  // No sidecar gives this task's TR: the header's is taken.
  write("sub-02/ses-pre/func/sub-02_ses-pre_task-rest_bold.nii", niftiHeader(40, 0.8f));
  // An anatomical image under sub-03 is not a run, yet sub-03 is still listed as a subject.
  write("sub-03/anat/sub-03_T1w.nii", niftiHeader(1, 0));

  std::string error;
  const auto dataset = console::readBidsDataset(root(), error);
  ASSERT_TRUE(dataset) << error;
  EXPECT_EQ(dataset->root, root());
  EXPECT_EQ(dataset->subjects, (std::vector<std::string>{"01", "02", "03"}));
  // The streamed message is only evaluated when the check fails, that is when warnings is
  // non-empty, so front() never touches an empty vector.
  EXPECT_TRUE(dataset->warnings.empty()) << dataset->warnings.front();
  // There are three runs of sub-01, one multi-echo run and the rest run of sub-02: the three
  // echoes count as one run.
  ASSERT_EQ(dataset->runs.size(), 5u);

  const auto& run1 = dataset->runs[0];
  EXPECT_EQ(run1.image, at("sub-01/func/sub-01_task-flanker_run-1_bold.nii"));
  // The events path is formed from the image name with _bold.nii replaced by _events.tsv; the file
  // is named even though it was never written.
  EXPECT_EQ(run1.eventsFile, at("sub-01/func/sub-01_task-flanker_run-1_events.tsv"));
  EXPECT_EQ(run1.subject, "01");
  EXPECT_EQ(run1.session, "");
  EXPECT_EQ(run1.task, "flanker");
  EXPECT_EQ(run1.run, "1");
  EXPECT_EQ(run1.volumes, 32);
  // The run's own sidecar, deeper than the root's, supplies the 1.5 s TR. It agrees with the
  // header, so there is no warning.
  EXPECT_EQ(run1.tr, 1.5);
  EXPECT_EQ(run1.trFrom, "RepetitionTime in sub-01/func/sub-01_task-flanker_run-1_bold.json");
  EXPECT_EQ(run1.acquisitionTime, "09:14:05.250000");
  EXPECT_EQ(run1.acquisitionFrom, "AcquisitionTime in sub-01/func/sub-01_task-flanker_run-1_bold.json");
  EXPECT_EQ(run1.error, "");

  const auto& run2 = dataset->runs[1];
  EXPECT_EQ(run2.run, "2");
  EXPECT_EQ(run2.volumes, 30);
  EXPECT_EQ(run2.tr, 2);
  // trFrom names the sidecar relative to the dataset root.
  EXPECT_EQ(run2.trFrom, "RepetitionTime in task-flanker_bold.json");
  EXPECT_EQ(run2.acquisitionTime, "2026-01-02T09:30:00");
  EXPECT_EQ(run2.acquisitionFrom, "acq_time in sub-01/sub-01_scans.tsv");

  EXPECT_EQ(dataset->runs[2].run, "10");
  EXPECT_EQ(dataset->runs[2].acquisitionTime, "");

  const auto& echoes = dataset->runs[3];
  // The image is echo 1, the echo entity is dropped from the run's entities, and the echoes are
  // sorted by number: 1, 2, 10.
  EXPECT_EQ(echoes.image, at("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-1_bold.nii"));
  EXPECT_EQ(echoes.eventsFile, at("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_events.tsv"));
  EXPECT_EQ(echoes.session, "pre");
  EXPECT_EQ(echoes.entities, (BidsEntities{{"sub", "02"}, {"ses", "pre"}, {"task", "flanker"}}));
  EXPECT_EQ(echoes.echoes,
            (std::vector<std::string>{at("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-1_bold.nii"),
                                      at("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-2_bold.nii"),
                                      at("sub-02/ses-pre/func/sub-02_ses-pre_task-flanker_echo-10_bold.nii")}));
  // The scans row names only echo 1's file, and that gives the whole run its time.
  EXPECT_EQ(echoes.acquisitionTime, "2026-01-03T10:00:00");
  EXPECT_EQ(echoes.acquisitionFrom, "acq_time in sub-02/ses-pre/sub-02_ses-pre_scans.tsv");

  const auto& rest = dataset->runs[4];
  EXPECT_EQ(rest.task, "rest");
  ASSERT_TRUE(rest.tr);
  // The header stores 0.8 as a float, so the TR is compared within a tolerance.
  EXPECT_NEAR(*rest.tr, 0.8, 1e-6);
  // Unlike a sidecar source, a header source names the image by its full path.
  EXPECT_EQ(rest.trFrom, "the header of " + rest.image);
}

TEST_F(BidsDatasetTest, SaysWhatItCannotUseNamingTheFile) {
  // Each file here raises one problem, and none of them stops the dataset from being read.
  write("task-x_bold.json", R"({"RepetitionTime": 2,})");
  write("sub-01/func/sub-01_task-x_run-1_bold.nii", "not an image");
  write("sub-01/func/sub-02_task-x_bold.nii", niftiHeader(10, 2));         // another subject's name
  write("sub-01/func/sub-01_run-2_bold.nii", niftiHeader(10, 2));          // no task
  write("sub-01/func/sub-01_task-x_run-3__bold.nii", niftiHeader(10, 2));  // no BIDS name
  write("sub-01/func/sub-01_task-x_run-4_bold.nii", niftiHeader(10, 3));
  write("sub-01/func/sub-01_task-x_run-4_bold.json", R"({"RepetitionTime": 2})");
  std::string error;
  const auto dataset = console::readBidsDataset(root(), error);
  ASSERT_TRUE(dataset) << error;
  // Only run-1, kept with an error, and run-4 become runs; the three misnamed images give warnings
  // instead.
  ASSERT_EQ(dataset->runs.size(), 2u);
  EXPECT_TRUE(
      dataset->runs[0].error.starts_with(at("sub-01/func/sub-01_task-x_run-1_bold.nii") + ": is not a NIfTI image"))
      << dataset->runs[0].error;
  // A run whose image cannot be read keeps no volume count.
  EXPECT_FALSE(dataset->runs[0].volumes);
  // The sidecar's TR of 2 s is taken over the header's 3 s, and a warning names both.
  EXPECT_EQ(dataset->runs[1].tr, 2);
  // The broken root sidecar becomes a warning with the same byte position that parseBoldSidecar
  // reports.
  EXPECT_EQ(dataset->warnings,
            (std::vector<std::string>{
                at("sub-01/func/sub-01_run-2_bold.nii") + ": not read as a run: its name has no task entity",
                at("sub-01/func/sub-01_task-x_run-3__bold.nii") +
                    ": not read as a run: its name is not KEY-VALUE entities joined by '_'",
                at("sub-01/func/sub-02_task-x_bold.nii") +
                    ": not read as a run: its name does not begin with sub-01, as its folder does",
                at("task-x_bold.json") + ": is not valid JSON (at byte 22)",
                at("sub-01/func/sub-01_task-x_run-4_bold.nii") +
                    ": its header's TR, 3 s, is not the RepetitionTime in sub-01/func/sub-01_task-x_run-4_bold.json, "
                    "2 s, which is taken",
            }));
}

TEST_F(BidsDatasetTest, RefusesARootThatIsNoFolder) {
  std::string error;
  // Both errors begin with the path that was given.
  EXPECT_FALSE(console::readBidsDataset(dir_.file("missing"), error));
  EXPECT_EQ(error, dir_.file("missing") + ": does not exist");
  const std::string file = write("file.txt", "x");
  EXPECT_FALSE(console::readBidsDataset(file, error));
  EXPECT_EQ(error, file + ": is not a folder");
}

}  // namespace

namespace {

// ---- check --bids-root's command line ----------------------------------------------------

TEST(BidsCheckCommandLine, TakesTheDatasetAndItsFiltersAndRefusesWhatGoesWithLogs) {
  // --tr and --report are accepted alongside the dataset and its filters.
  auto parsed = console::parseCommandLine({"check", "--bids-root", "ds", "--subject", "01", "--task", "flanker",
                                           "--session", "pre", "--tr", "2", "--report", "r.html"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.command, console::Command::kCheck);
  EXPECT_EQ(parsed.options.bids.root, "ds");
  EXPECT_EQ(parsed.options.bids.subject, "01");
  EXPECT_EQ(parsed.options.bids.session, "pre");
  EXPECT_EQ(parsed.options.bids.task, "flanker");
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } refused[] = {
      {{"check", "--bids-root", "ds", "run1.log"},
       "check --bids-root reads the dataset's events files: give no INPUT with it"},
      {{"check", "--bids-root", "ds", "--bold", "a.nii"},
       "check --bids-root finds each run's BOLD image beside its events file: give no --bold with it"},
      {{"check", "--subject", "01", "run1.log"}, "--subject, --session and --task go with --bids-root DIR"},
  };
  // Each refused command line gives one fixed message: an INPUT or --bold clashes with
  // --bids-root, and the filters need --bids-root.
  for (const auto& c : refused) {
    EXPECT_EQ(console::parseCommandLine(c.arguments).error, c.error) << c.arguments.back();
  }
  // Each log-only option, given alone after --bids-root, yields the same message, which names the
  // whole group.
  for (const char* option : {"--duration-rule=1", "--zero=log", "--dummy-volumes=2", "--pulse-code=99",
                             "--event-types=Picture", "--subject-column"}) {
    EXPECT_EQ(console::parseCommandLine({"check", "--bids-root", "ds", option}).error,
              "check --bids-root reads events files, which are timed from the first volume already: --duration-rule, "
              "--zero, --dummy-volumes, --pulse-code, --event-types and the Subject column's flags go with logs")
        << option;
  }
}

}  // namespace
