// What a log says of itself, and the match of logs to a dataset's BOLD runs,
// as values: pulses against volumes, the shortfall, the pairing in time
// order, ambiguity, the sessions rule, a study without BOLD runs, and the
// plan written as a TSV and read back; and the sidecar and description a
// dataset gets.

#include "console/bids_plan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/bids_events.h"
#include "log/log_facts.h"

namespace console {
namespace {

using stimloom::LogFacts;
using stimloom::logFacts;
using stimloom::LogWritten;

// ---- What a log says of itself ----------------------------------------------

const char* const kHead = "Scenario - Flanker Task 2\nLogfile written - 03/30/2019 15:57:14\n\n";

// Each case gives a file name and a log text, then the expected subject and task together with
// where each came from.
TEST(LogFacts, SubjectAndTaskFromTheTableTheFileNameAndTheScenario) {
  // The first data row leaves its Subject cell empty, so the subject comes from the next row's
  // "s_07". The second header closes the first table.
  const std::string withSubjects = std::string(kHead) +
                                   "Subject\tTrial\tEvent Type\tCode\tTime\n\n"
                                   "\t1\tPulse\t99\t100\n"
                                   "s_07\t1\tPicture\tcue\t200\n\n"
                                   "Event Type\tCode\n";
  // Without a Subject column the subject must come from the file name.
  const std::string withoutColumn = std::string(kHead) + "Trial\tEvent Type\tCode\tTime\n\n1\tPulse\t99\t100\n";
  struct Case {
    const char* name;
    std::string text;
    const char* subject;
    const char* subjectFrom;
    const char* task;
    const char* taskFrom;
  };
  const std::vector<Case> cases = {
      // The first non-empty Subject cell, made a label; the name after the first '-' without its number.
      {"D:\\study\\M059-Flanker-rand1.log", withSubjects, "s07", "its Subject column", "Flankerrand", "its file name"},
      {"logs/M059-Flanker-rand1.log", withoutColumn, "M059", "its file name", "Flankerrand", "its file name"},
      // No '-': the whole name is the subject, and the task is the scenario's.
      {"pilot_3.log", withoutColumn, "pilot3", "its file name", "FlankerTask2", "its scenario"},
      // Only digits after the '-' (often a run number): the scenario's.
      {"s01-2.log", withoutColumn, "s01", "its file name", "FlankerTask2", "its scenario"},
      // A byte order mark before the scenario's line.
      {"pilot.log", "\xEF\xBB\xBF" + withoutColumn, "pilot", "its file name", "FlankerTask2", "its scenario"},
      // An empty subject gives a name that begins with '-'.
      {"-flanker.log", withoutColumn, "", "", "flanker", "its file name"},
      // A BIDS subject's key is not part of its label, in the name or in the table.
      {"sub-07-stroop1.log", withoutColumn, "07", "its file name", "stroop", "its file name"},
      {"SUB-07-stroop1.log", withoutColumn, "07", "its file name", "stroop", "its file name"},
      {"sub-07-stroop1.log", withSubjects.substr(0, withSubjects.find("s_07")) + "sub-08\t1\tPicture\tcue\t200\n", "08",
       "its Subject column", "stroop", "its file name"},
      {"sub-07_task-stroop_run-1_events.log", withoutColumn, "07", "its file name", "stroop", "its file name"},
      {"sub-07_ses-2.log", withoutColumn, "07", "its file name", "FlankerTask2", "its scenario"},
      // "sub" without the dash is a subject's own name.
      {"sub07-stroop1.log", withoutColumn, "sub07", "its file name", "stroop", "its file name"},
      {"sub-.log", withoutColumn, "sub", "its file name", "FlankerTask2", "its scenario"},
  };
  // The name is streamed with each expectation, so a failure reports which case broke.
  for (const Case& c : cases) {
    const LogFacts facts = logFacts(c.name, c.text);
    EXPECT_EQ(facts.subject, c.subject) << c.name;
    EXPECT_EQ(facts.subjectFrom, c.subjectFrom) << c.name;
    EXPECT_EQ(facts.task, c.task) << c.name;
    EXPECT_EQ(facts.taskFrom, c.taskFrom) << c.name;
  }
}

TEST(LogFacts, WhenItWasWrittenAndByWhichVersion) {
  // The version comes from the "app" field of the JSON block after the tables, taken after its
  // leading product words.
  const LogFacts facts = logFacts("a-b.log", std::string(kHead) +
                                                 "Trial\tEvent Type\n\n1\tPulse\n\n{\n  \"app\": \"Presentation "
                                                 "Version 22.0 Build 05.10.20\",\n  \"x\": 1\n}\n");
  ASSERT_TRUE(facts.written);
  EXPECT_EQ(*facts.written, (LogWritten{2019, 3, 30, 15, 57, 14}));
  // text() writes the parsed fields as year-month-day and hour:minute:second.
  EXPECT_EQ(facts.written->text(), "2019-03-30 15:57:14");
  EXPECT_EQ(facts.softwareVersion, "22.0 Build 05.10.20");
  // CRLF lines read the same; without a closing block there is no version.
  const LogFacts crlf = logFacts("a-b.log", "Scenario - x\r\nLogfile written - 12/31/2020 23:59:59\r\n\r\n");
  ASSERT_TRUE(crlf.written);
  EXPECT_EQ(*crlf.written, (LogWritten{2020, 12, 31, 23, 59, 59}));
  EXPECT_EQ(crlf.softwareVersion, "");
  // "app" in the tables is a code or a property's text, not the version.
  const std::string table =
      std::string(kHead) + "Trial\tEvent Type\tCode\n\n1\tPicture\t\"app\": \"Presentation Version 9\"\n";
  EXPECT_EQ(logFacts("a-b.log", table).softwareVersion, "");
  // The "os" value holds an escaped "app" inside its string, yet only the real "app" key counts,
  // so the version is "22.1".
  EXPECT_EQ(logFacts("a-b.log", table + "\n{\n  \"os\": \"x \\\"app\\\": \\\"1\\\"\",\n  \"app\": \"22.1\"\n}\n")
                .softwareVersion,
            "22.1");
  // Later is later, whatever the order of the fields in the text.
  EXPECT_LT(*crlf.written, (LogWritten{2021, 1, 1, 0, 0, 0}));
  EXPECT_LT(*facts.written, *crlf.written);
  // The time is refused for a month over 12, single-digit fields, hour 24, missing seconds, a
  // trailing AM/PM marker, day 0 of the year, second 60, and days that do not exist in their
  // month.
  for (const char* wrong : {"Logfile written - 13/01/2020 10:00:00", "Logfile written - 1/2/2020 10:00:00",
                            "Logfile written - 01/02/2020 24:00:00", "Logfile written - 01/02/2020 10:00",
                            "Logfile written - 01/02/2020 10:00:00 PM",
                            // no such day or second in the calendar
                            "Logfile written - 02/30/2020 10:00:00", "Logfile written - 02/29/2019 10:00:00",
                            "Logfile written - 04/31/2020 10:00:00", "Logfile written - 01/02/0000 10:00:00",
                            "Logfile written - 01/02/2020 10:00:60"}) {
    // Each wrong header leaves written unset rather than holding a wrong time.
    EXPECT_FALSE(logFacts("a-b.log", std::string("Scenario - x\n") + wrong + "\n").written) << wrong;
  }
  // The 29th of the second month is accepted in a year divisible by 4 and in a century year
  // divisible by 400, and refused in a century year that is not.
  EXPECT_EQ(logFacts("a-b.log", "Scenario - x\nLogfile written - 02/29/2020 10:00:00\n").written,
            (LogWritten{2020, 2, 29, 10, 0, 0}));
  EXPECT_EQ(logFacts("a-b.log", "Scenario - x\nLogfile written - 02/29/2000 10:00:00\n").written,
            (LogWritten{2000, 2, 29, 10, 0, 0}));
  EXPECT_FALSE(logFacts("a-b.log", "Scenario - x\nLogfile written - 02/29/1900 10:00:00\n").written);
}

// The scenario as its first line names it, in Presentation's own 8-bit text made UTF-8.
TEST(LogFacts, TheScenarioIsDecodedAsTheLogsOtherTexts) {
  // The 8-bit byte in the scenario line comes out as its UTF-8 form, with the line ending dropped.
  EXPECT_EQ(logFacts("a-b.log", "Scenario - Caf\xe9 task\r\n").scenario, "Caf\xc3\xa9 task");
  // Without a scenario line, the scenario is empty.
  EXPECT_EQ(logFacts("a-b.log", "Trial\tEvent Type\n").scenario, "");
}

TEST(LogFacts, LabelsAreLettersAndDigitsComparedWithoutCase) {
  // Only ASCII letters and digits survive, so underscores, dashes, dots and the accented letter's
  // bytes are all dropped.
  EXPECT_EQ(stimloom::bidsLabel("sub_01-é.x"), "sub01x");
  EXPECT_TRUE(stimloom::sameLabel("Flanker", "fLANKER"));
  // Labels compare without case, but the whole label must match: a longer label with the same
  // start is a different one.
  EXPECT_FALSE(stimloom::sameLabel("flanker", "flanker2"));
}

// ---- The match -------------------------------------------------------------

BoldRun bold(const std::string& subject, const std::string& session, const std::string& task, const std::string& run,
             std::int64_t volumes, const std::string& acquired = "") {
  BoldRun made;
  // The runs, sessions and acq parts appear only when given, which matches how BIDS file names
  // leave out absent entities.
  std::string name = "sub-" + subject + (session.empty() ? "" : "_ses-" + session) + "_task-" + task +
                     (run.empty() ? "" : "_run-" + run);
  // Two runs without run numbers need distinct names, so the acq part takes the first two
  // characters of the acquisition time. For example, "11:00:00" gives "_acq-11".
  if (run.empty() && !acquired.empty()) name += "_acq-" + acquired.substr(0, 2);
  const std::string folder = "ds/sub-" + subject + (session.empty() ? "" : "/ses-" + session) + "/func/";
  made.image = folder + name + "_bold.nii.gz";
  made.eventsFile = folder + name + "_events.tsv";
  made.subject = subject;
  made.session = session;
  made.task = task;
  made.run = run;
  made.volumes = volumes;
  // Every run gets a repetition time of 2, which no test here varies.
  made.tr = 2;
  made.trFrom = "RepetitionTime of " + folder + name + "_bold.json";
  // The acquisition time is kept as given, either a time of day or a date and time.
  made.acquisitionTime = acquired;
  return made;
}

// Every dataset here is rooted at "ds", so its run paths begin with "ds/".
BidsDataset dataset(std::vector<BoldRun> runs, std::vector<std::string> subjects) {
  BidsDataset made;
  made.root = "ds";
  made.runs = std::move(runs);
  made.subjects = std::move(subjects);
  return made;
}

PlanLog log(const std::string& name, const std::string& subject, const std::string& task,
            std::optional<std::int64_t> pulses, int minute = 0, std::int64_t missing = 0) {
  PlanLog made;
  made.log = name;
  made.subject = subject;
  made.task = task;
  made.subjectFrom = "its Subject column";
  made.taskFrom = "its file name";
  made.pulses = pulses;
  made.missingPulses = missing;
  // A negative minute leaves the log without a written time. Otherwise every log is written on the
  // same fixed day at 09:minute:00, so minutes alone set the time order.
  if (minute >= 0) made.written = LogWritten{2026, 1, 2, 9, minute, 0};
  return made;
}

// No file exists, so every placed log is new rather than exists or replaces.
const auto kNothingThere = [](const std::string&) { return false; };

TEST(BidsMatch, PulsesAgainstVolumes) {
  const BoldRun run = bold("01", "", "x", "1", 240);
  struct Case {
    std::optional<std::int64_t> pulses;
    std::int64_t missing;
    PulseFit fit;
  };
  // Pulses plus missing pulses are set against the run's 240 volumes. 238+2=240 is exact, 230 is
  // fewer, 241 is too many, and 239+3=242 is also too many.
  const std::vector<Case> cases = {
      {240, 0, PulseFit::kExact}, {238, 2, PulseFit::kExact},  // the missing pulses counted
      {230, 0, PulseFit::kFewer}, {241, 0, PulseFit::kNone},   // never more pulses than volumes
      {239, 3, PulseFit::kNone},  {std::nullopt, 0, PulseFit::kExact},
  };
  for (const Case& c : cases) {
    PlanLog given = log("a.log", "01", "x", c.pulses, 0, c.missing);
    EXPECT_EQ(pulseFit(given, run), c.fit) << (c.pulses ? *c.pulses : -1) << " + " << c.missing;
  }
  BoldRun unreadable = run;
  // A run whose volumes are unknown fits no log, even one without pulses.
  unreadable.volumes.reset();
  unreadable.error = "ds/x_bold.nii.gz: is not a NIfTI image";
  EXPECT_EQ(pulseFit(log("a.log", "01", "x", std::nullopt), unreadable), PulseFit::kNone);
}

TEST(BidsMatch, ExactPulsesPlaceALogAloneAndNoFitNamesTheVolumes) {
  const BidsDataset data = dataset({bold("03", "", "flanker", "1", 238), bold("03", "", "flanker", "2", 250)}, {"03"});
  // The second log's task differs only in case, yet it still reaches the dataset's task-flanker
  // runs.
  const auto rows =
      planRuns({log("a.log", "03", "flanker", 238), log("b.log", "03", "Flanker", 252)}, data, false, kNothingThere);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, PlanStatus::kNew);
  EXPECT_EQ(rows[0].bold, data.runs[0].image);
  EXPECT_EQ(rows[0].events, data.runs[0].eventsFile);
  EXPECT_EQ(rows[0].run, "1");
  EXPECT_TRUE(rows[0].warnings.empty());
  EXPECT_EQ(rows[1].status, PlanStatus::kUnmatched);
  // 252 pulses exceed both runs' 238 and 250 volumes, so the log is unmatched, and the evidence
  // lists the volumes so the mismatch can be seen.
  EXPECT_EQ(rows[1].evidence, "252 pulses from time zero on; the runs of sub-03 task-flanker have 238 and 250 volumes");
  EXPECT_EQ(rows[1].events, "");
}

TEST(BidsMatch, FewerPulsesThanVolumesIsAShortfallWarning) {
  const BidsDataset data = dataset({bold("01", "", "x", "", 250)}, {"01"});
  // 238 pulses and 2 missing make 240, which is 10 short of the 250 volumes. The log is still
  // placed, with one warning.
  const auto rows = planRuns({log("a.log", "01", "x", 238, 0, 2)}, data, false, kNothingThere);
  ASSERT_EQ(rows[0].status, PlanStatus::kNew);
  ASSERT_EQ(rows[0].warnings.size(), 1u);
  EXPECT_EQ(rows[0].warnings[0],
            "a.log: 240 pulses from time zero on (2 of them missing), 10 fewer than the 250 volumes of "
            "ds/sub-01/func/sub-01_task-x_bold.nii.gz: the log ended before the scan did");
}

TEST(BidsMatch, AsManyLogsAsRunsArePairedInTimeOrder) {
  // The logs given in another order than they were written; runs 2 and 10
  // ordered as numbers, not as text.
  {
    // The runs are listed with run 10 first, but they are ordered as numbers, so run 2 comes
    // before run 10.
    const BidsDataset data = dataset({bold("01", "", "x", "10", 240), bold("01", "", "x", "2", 240)}, {"01"});
    const auto rows = planRuns({log("late.log", "01", "x", 240, 30), log("early.log", "01", "x", 240, 10)}, data, false,
                               kNothingThere);
    // Rows keep the order the logs were given: late.log, written at minute 30, gets run 10, and
    // early.log, written at minute 10, gets run 2.
    EXPECT_EQ(rows[0].run, "10");
    EXPECT_EQ(rows[1].run, "2");
    EXPECT_EQ(rows[0].status, PlanStatus::kNew);
    // The evidence names the log's place in the time order and when it was written.
    EXPECT_NE(rows[1].evidence.find("in time order: the 1st of 2 logs written (2026-01-02 09:10:00)"),
              std::string::npos)
        << rows[1].evidence;
  }
  // Without run entities, by AcquisitionTime.
  {
    const BidsDataset data =
        dataset({bold("01", "", "x", "", 240, "11:00:00"), bold("01", "", "x", "", 240, "10:00:00")}, {"01"});
    const auto rows =
        planRuns({log("b.log", "01", "x", 240, 30), log("a.log", "01", "x", 240, 10)}, data, false, kNothingThere);
    // The 10:00 run, runs[1], gets a.log written at minute 10, and the 11:00 run gets b.log.
    EXPECT_EQ(rows[0].bold, data.runs[0].image);
    EXPECT_EQ(rows[1].bold, data.runs[1].image);
  }
  // One time from a sidecar (a time of day), one from the scans table (a date
  // and time): compared by their times of day, not as texts.
  {
    const BidsDataset data = dataset(
        {bold("01", "", "x", "", 240, "09:30:00"), bold("01", "", "x", "", 240, "2026-01-02T10:00:00")}, {"01"});
    const auto rows =
        planRuns({log("b.log", "01", "x", 240, 30), log("a.log", "01", "x", 240, 10)}, data, false, kNothingThere);
    // The sidecar's 09:30 comes before the scan table's 10:00 on its time of day, so a.log pairs
    // with runs[0] and b.log with runs[1].
    EXPECT_EQ(rows[0].bold, data.runs[1].image);
    EXPECT_EQ(rows[1].bold, data.runs[0].image);
  }
  // Order and pulses disagree: the pulses place each log alone.
  {
    const BidsDataset data = dataset({bold("01", "", "x", "1", 238), bold("01", "", "x", "2", 250)}, {"01"});
    const auto rows =
        planRuns({log("a.log", "01", "x", 250, 10), log("b.log", "01", "x", 238, 30)}, data, false, kNothingThere);
    // 250 pulses fit only run 2 exactly and 238 fit only run 1, so the pulses override the time
    // order, which would have paired them the other way.
    EXPECT_EQ(rows[0].run, "2");
    EXPECT_EQ(rows[1].run, "1");
  }
  // The time order would give the first log the longer run, which its pulses
  // number only in part, though they number the other exactly: not paired.
  {
    const BidsDataset data = dataset({bold("01", "", "x", "1", 250), bold("01", "", "x", "2", 240)}, {"01"});
    const auto rows =
        planRuns({log("a.log", "01", "x", 240, 10), log("b.log", "01", "x", 200, 30)}, data, false, kNothingThere);
    // a.log's 240 pulses match run 2 exactly, so it is placed there, while b.log's 200 pulses are
    // short of both runs and b.log is left ambiguous.
    EXPECT_EQ(rows[0].run, "2");
    EXPECT_EQ(rows[0].status, PlanStatus::kNew);
    EXPECT_EQ(rows[1].status, PlanStatus::kAmbiguous);
  }
}

TEST(BidsMatch, LogsThePulsesDoNotPlaceAloneAreAmbiguous) {
  const BidsDataset data = dataset({bold("01", "", "x", "1", 240), bold("01", "", "x", "2", 240)}, {"01"});
  // Three logs for two runs.
  for (const PlanRow& row :
       planRuns({log("a.log", "01", "x", 240, 1), log("b.log", "01", "x", 240, 2), log("c.log", "01", "x", 240, 3)},
                data, false, kNothingThere)) {
    EXPECT_EQ(row.status, PlanStatus::kAmbiguous) << row.log;
    EXPECT_EQ(row.events, "") << row.log;
  }
  // Two logs for two runs, but one says not when it was written.
  const auto rows =
      planRuns({log("a.log", "01", "x", 240, 1), log("b.log", "01", "x", 240, -1)}, data, false, kNothingThere);
  EXPECT_EQ(rows[0].status, PlanStatus::kAmbiguous);
  EXPECT_EQ(rows[1].status, PlanStatus::kAmbiguous);
  EXPECT_NE(rows[0].evidence.find("fit each of sub-01_task-x_run-1_bold.nii.gz and sub-01_task-x_run-2_bold.nii.gz"),
            std::string::npos)
      << rows[0].evidence;
  // Two logs whose pulses both fit only the same run.
  const BidsDataset other = dataset({bold("01", "", "x", "1", 240), bold("01", "", "x", "2", 300)}, {"01"});
  // Both logs have 240 pulses, which is exactly run 1's count, and neither has a time to choose
  // between them, so neither is placed.
  const auto rivals =
      planRuns({log("a.log", "01", "x", 240, -1), log("b.log", "01", "x", 240, -1)}, other, false, kNothingThere);
  EXPECT_EQ(rivals[0].status, PlanStatus::kAmbiguous);
  EXPECT_EQ(rivals[1].status, PlanStatus::kAmbiguous);
}

TEST(BidsMatch, ALogGoesToASessionOnlyWhenTheTaskIsInOneSession) {
  // sub-01 holds task x in two sessions, while sub-02 holds task x only in session pre and task y
  // without a session.
  const BidsDataset data = dataset({bold("01", "1", "x", "", 240), bold("01", "2", "x", "", 240),
                                    bold("02", "pre", "x", "", 240), bold("02", "", "y", "", 240)},
                                   {"01", "02"});
  const auto rows = planRuns({log("a.log", "01", "x", 240), log("b.log", "02", "X", 240)}, data, false, kNothingThere);
  // a.log names no session and sub-01 holds its task in two, so it is unmatched and the evidence
  // asks for --session.
  EXPECT_EQ(rows[0].status, PlanStatus::kUnmatched);
  EXPECT_EQ(rows[0].evidence, "sub-01 holds task-x in ses-1 and ses-2: give --session");
  EXPECT_EQ(rows[1].status, PlanStatus::kNew);
  // b.log's task differs only in case, and the log is placed in session pre, the only session
  // holding that task.
  EXPECT_EQ(rows[1].session, "pre");
  EXPECT_EQ(rows[1].task, "x");  // the dataset's spelling
  PlanLog inTwo = log("a.log", "01", "x", 240);
  // With a session given, the choice is made, and the log pairs with session 2's run.
  inTwo.session = "2";
  const auto given = planRuns({inTwo}, data, false, kNothingThere);
  EXPECT_EQ(given[0].status, PlanStatus::kNew);
  EXPECT_EQ(given[0].bold, data.runs[1].image);
}

TEST(BidsMatch, UnknownSubjectsAndTasksAndExistingFiles) {
  const BidsDataset data = dataset({bold("01", "", "x", "", 240)}, {"01", "02"});
  const std::string existing = data.runs[0].eventsFile;
  const auto there = [&existing](const std::string& path) { return path == existing; };
  const auto rows = planRuns({log("a.log", "03", "x", 240), log("b.log", "02", "x", 240), log("c.log", "01", "x", 240),
                              log("d.log", "", "x", 240)},
                             data, false, there);
  // The four logs cover a subject missing from the dataset, a subject without the task, an events
  // file that already exists, and an empty subject.
  EXPECT_EQ(rows[0].status, PlanStatus::kUnmatched);
  EXPECT_EQ(rows[0].evidence, "sub-03 (from its Subject column) is not a subject of the dataset");
  EXPECT_EQ(rows[1].status, PlanStatus::kUnmatched);
  EXPECT_EQ(rows[1].evidence, "sub-02 has no BOLD run of task-x (from its file name)");
  EXPECT_EQ(rows[2].status, PlanStatus::kExists);
  EXPECT_EQ(rows[3].status, PlanStatus::kUnmatched);
  // Passing true lets an existing events file be overwritten, which turns exists into replaces.
  EXPECT_EQ(planRuns({log("c.log", "01", "x", 240)}, data, true, there)[0].status, PlanStatus::kReplaces);
  PlanLog unreadable = log("e.log", "01", "x", 240);
  unreadable.failure = "e.log: cannot be opened";
  const auto refused = planRuns({unreadable}, data, false, there);
  EXPECT_EQ(refused[0].status, PlanStatus::kRefused);
  // A log that could not be read is refused, and the printed line drops the log name from the
  // reader's message because the row already shows it.
  EXPECT_EQ(planLine(refused[0]), "refused: e.log (sub-01 task-x): cannot be opened");
}

TEST(BidsMatch, AStudyWithoutBoldRunsGoesToBehNumberedByWhenWritten) {
  BidsDataset data = dataset({}, {"S01"});
  data.root = "beh-study";
  // A dataset without BOLD runs places logs under beh/, whatever their pulses: one.log's 10 pulses
  // are never checked.
  const auto rows = planRuns({log("late.log", "s01", "gonogo", std::nullopt, 40),
                              log("early.log", "s01", "gonogo", std::nullopt, 5), log("one.log", "s02", "rest", 10)},
                             data, false, kNothingThere);
  // The label is spelled as the dataset spells it, S01, and the two logs for sub-S01 task-gonogo
  // are numbered by when they were written: early.log is run 1 and late.log is run 2.
  EXPECT_EQ(rows[0].events, "beh-study/sub-S01/beh/sub-S01_task-gonogo_run-2_events.tsv");
  EXPECT_EQ(rows[1].events, "beh-study/sub-S01/beh/sub-S01_task-gonogo_run-1_events.tsv");
  // sub-s02 is not in the dataset's subjects, yet it is placed, and a lone log for its task gets
  // no run number.
  EXPECT_EQ(rows[2].events, "beh-study/sub-s02/beh/sub-s02_task-rest_events.tsv");
  for (const PlanRow& row : rows) EXPECT_EQ(row.status, PlanStatus::kNew);
}

// ---- The plan as a file ------------------------------------------------------

TEST(BidsPlanFile, WrittenAndReadBackWithPathsRelativeToItsFolder) {
  const BidsDataset data = dataset({bold("01", "", "x", "1", 240)}, {"01"});
  // The second log's subject 09 is not in the dataset, so its row is unmatched with empty paths.
  std::vector<PlanRow> rows = planRuns({log("/data/logs/a.log", "01", "x", 240), log("/data/logs/b.log", "09", "x", 9)},
                                       data, false, kNothingThere);
  for (PlanRow& row : rows) {
    for (std::string* path : {&row.events, &row.bold}) {
      // Paths are made absolute so that the TSV has to write them relative to /data/plans.
      if (!path->empty()) *path = "/data/" + *path;
    }
  }
  const std::string text = planTsv(rows, "/data/plans");
  EXPECT_EQ(text.substr(0, text.find('\n')), "log\tsubject\tsession\ttask\trun\tevents\tbold\tevidence\tstatus");
  // Every path cell is relative to the plan's folder, so a log in /data/logs is written as
  // ../logs/a.log.
  EXPECT_NE(text.find("\n../logs/a.log\t01\t\tx\t1\t../ds/sub-01/func/sub-01_task-x_run-1_events.tsv\t"
                      "../ds/sub-01/func/sub-01_task-x_run-1_bold.nii.gz\t"),
            std::string::npos)
      << text;
  std::string error;
  // Read back, each relative path is joined to the plan's folder without folding its "..".
  const auto read = readPlanTsv(text, "plans/plan.tsv", "/data/plans", error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), 2u);
  // As an editor may save it, with a byte order mark.
  const auto marked = readPlanTsv("\xEF\xBB\xBF" + text, "plans/plan.tsv", "/data/plans", error);
  ASSERT_TRUE(marked) << error;
  EXPECT_EQ(marked->size(), 2u);
  EXPECT_EQ((*read)[0].log, "/data/plans/../logs/a.log");
  EXPECT_EQ((*read)[0].events, "/data/plans/../ds/sub-01/func/sub-01_task-x_run-1_events.tsv");
  EXPECT_EQ((*read)[0].status, PlanStatus::kNew);
  EXPECT_EQ((*read)[1].status, PlanStatus::kUnmatched);
  // An unmatched row reads back with an empty events path.
  EXPECT_EQ((*read)[1].events, "");
}

TEST(BidsPlanFile, AMalformedPlanIsRefusedNamingItsLine) {
  const std::string header = "log\tsubject\tsession\ttask\trun\tevents\tbold\tevidence\tstatus\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"",
       "p.tsv: is empty; a plan begins with the header line log, subject, session, task, run, events, bold, "
       "evidence and status"},
      {"log\tsubject\n", "p.tsv:1: the header has no column session"},
      {header + "a.log\t01\n", "p.tsv:2: has 2 cells, the header 9"},
      {header + "a.log\t01\t\tx\t\te.tsv\t\t\tdone\n",
       "p.tsv:2: the status \"done\" is none of new, replaces, exists, unmatched, ambiguous and refused"},
      {header + "\t01\t\tx\t\te.tsv\t\t\tnew\n", "p.tsv:2: names no log"},
      // The labels name files and report pages: nothing that could climb out of a folder.
      {header + "a.log\t01/../../x\t\tx\t\te.tsv\t\t\tnew\n",
       "p.tsv:2: the subject \"01/../../x\" is not a label of letters and digits only"},
      {header + "a.log\t01\t\tx\t1_a\te.tsv\t\t\tnew\n",
       "p.tsv:2: the run \"1_a\" is not a label of letters and digits only"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each malformed plan makes the read fail, and the error text is checked exactly.
    EXPECT_FALSE(readPlanTsv(c.text, "p.tsv", ".", error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(BidsPlanFile, AnEditedRowIsCheckedAgain) {
  const BidsDataset data = dataset({bold("01", "", "x", "1", 240)}, {"01"});
  PlanRow row;
  row.log = "a.log";
  row.events = "ds/elsewhere_events.tsv";
  row.bold = data.runs[0].image;
  row.status = PlanStatus::kAmbiguous;
  // A row that was ambiguous before becomes new once the named run and the log's 240 pulses agree.
  const PlanRow fits = recheckRow(row, log("a.log", "01", "x", 240), data, false, kNothingThere);
  EXPECT_EQ(fits.status, PlanStatus::kNew);
  // 250 pulses exceed the run's 240 volumes, so the row is refused, and the evidence gives both
  // numbers.
  const PlanRow tooMany = recheckRow(row, log("a.log", "01", "x", 250), data, false, kNothingThere);
  EXPECT_EQ(tooMany.status, PlanStatus::kRefused);
  EXPECT_EQ(tooMany.evidence,
            "now fits no run: 250 pulses from time zero on, 240 volumes in sub-01_task-x_run-1_bold.nii.gz");
  // An events path not ending in _events.tsv is refused.
  row.events = "ds/elsewhere.tsv";
  EXPECT_EQ(recheckRow(row, log("a.log", "01", "x", 240), data, false, kNothingThere).evidence,
            "ds/elsewhere.tsv: an events file's name ends in _events.tsv");
  // An edited plan writes into its dataset and nowhere else.
  for (const char* outside : {"ds/../outside_events.tsv", "/etc/x_events.tsv", "ds_events.tsv", "dsx/y_events.tsv"}) {
    row.events = outside;
    const PlanRow refused = recheckRow(row, log("a.log", "01", "x", 240), data, false, kNothingThere);
    EXPECT_EQ(refused.status, PlanStatus::kRefused) << outside;
    EXPECT_EQ(refused.evidence,
              std::string(outside) + " is not within the dataset ds, the only folder a plan writes into");
  }
  row.events = "ds/elsewhere_events.tsv";
  // A bold path the dataset does not hold is refused.
  row.bold = "ds/sub-01/func/sub-01_task-x_run-9_bold.nii.gz";
  EXPECT_EQ(recheckRow(row, log("a.log", "01", "x", 240), data, false, kNothingThere).evidence,
            "ds/sub-01/func/sub-01_task-x_run-9_bold.nii.gz is not a BOLD run of ds");
  PlanRow open;
  open.log = "b.log";
  open.status = PlanStatus::kUnmatched;
  open.evidence = "as it was";
  // A row that is not placed is left as it was, with its evidence kept.
  EXPECT_EQ(recheckRow(open, log("b.log", "01", "x", 240), data, false, kNothingThere).evidence, "as it was");
  open.status = PlanStatus::kNew;
  // A new row that names no events or bold path is refused.
  EXPECT_EQ(recheckRow(open, log("b.log", "01", "x", 240), data, false, kNothingThere).status, PlanStatus::kRefused);
  // A log that no longer reads: the reader's message, without the name the row shows.
  PlanLog gone = log("b.log", "01", "x", 240);
  gone.failure = "b.log: No such file or directory";
  // The evidence keeps only the reader's message, without the log name.
  EXPECT_EQ(recheckRow(row, gone, data, false, kNothingThere).evidence, "No such file or directory");
}

// ---- What goes into the dataset ---------------------------------------------

TEST(BidsDatasetFiles, ASidecarInADatasetIsExportsWithoutTheSourceAndWithTheVersion) {
  stimloom::RunEvents run;
  run.conditions = {"cue"};
  run.types = {"Picture"};
  run.events.push_back(stimloom::RunEvent{});
  // The settings name the log's source path, which holds a subject's name.
  const stimloom::ExportSettings settings{"D:\\lab\\P0417-flanker1.log", false, {}, {}, ""};
  auto exported = nlohmann::ordered_json::parse(stimloom::bidsEventsJson(run, settings));
  const stimloom::DatasetSidecar withVersion{"22.0 Build 05.10.20"};
  // A sidecar written for a dataset leaves out the source path and gains the software version.
  const std::string inDataset = stimloom::bidsEventsJson(run, settings, &withVersion);
  EXPECT_EQ(inDataset.find("P0417"), std::string::npos) << inDataset;
  ASSERT_EQ(exported["StimloomExport"]["Source"], "D:\\lab\\P0417-flanker1.log");
  // Apart from these two changes, the dataset's sidecar equals the export's.
  exported["StimloomExport"].erase("Source");
  exported["StimulusPresentation"]["SoftwareVersion"] = "22.0 Build 05.10.20";
  EXPECT_EQ(nlohmann::ordered_json::parse(inDataset), exported);
  const stimloom::DatasetSidecar unknown{};
  // Without a known version, the presentation block keeps only the software name.
  EXPECT_EQ(nlohmann::json::parse(stimloom::bidsEventsJson(run, settings, &unknown))["StimulusPresentation"],
            nlohmann::json({{"SoftwareName", "Presentation"}}));
}

// A Linux path may hold any bytes: they once made the sidecar throw after its events file was written.
TEST(BidsDatasetFiles, ASidecarOfAPathThatIsNotUtf8ReplacesTheBytesThatAreNot) {
  stimloom::RunEvents run;
  run.conditions = {"cue"};
  run.events.push_back(stimloom::RunEvent{});
  // Both the source path and the conditions path hold bytes that are not valid UTF-8.
  const stimloom::ExportSettings settings{"logs/caf\xe9.log", false, {}, {}, "maps/\xff.tsv"};
  const auto sidecar = nlohmann::json::parse(stimloom::bidsEventsJson(run, settings));
  // Each invalid byte becomes the replacement character, so parsing the sidecar succeeds.
  EXPECT_EQ(sidecar["StimloomExport"]["Source"], "logs/caf\ufffd.log");
  EXPECT_EQ(sidecar["StimloomExport"]["ConditionsFile"], "maps/\ufffd.tsv");
}

TEST(BidsDatasetFiles, TheDatasetDescription) {
  const auto description = nlohmann::json::parse(stimloom::bidsDatasetDescription("flanker\xff study", "1.2.3"));
  // The dataset name's invalid byte is replaced as well, the BIDS version is fixed, and the
  // generator's version is passed through as given.
  EXPECT_EQ(description, nlohmann::json::parse(R"({"Name": "flanker\ufffd study", "BIDSVersion": "1.9.0",
      "DatasetType": "raw", "GeneratedBy": [{"Name": "stimloom", "Version": "1.2.3"}]})"));
}

}  // namespace
}  // namespace console
