/*
 * Drives the log reader end to end on files written to a temporary directory, checking both what
 * it stores and every line it traces. The Reader fixture writes the content as run1.log, reads it
 * through readPresentationLogFile with its own CollectLines pane, and tests compare the kept
 * events (code, time, duration, 1-based line) and the exact pane lines. presentationLog builds a
 * synthetic log of preamble, header, events, the two blank lines ending the table, a second table
 * and trailing event-shaped lines the reader must ignore. Separate tests call decideLayout and
 * findColumnHeader directly, and one reads a shipped example file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "log/presentation_log.h"
#include "tests/standin_fixture.h"

namespace stimloom::testing {
namespace {

// Thirteen tab-separated names, Subject first; kPlainHeader below has no Subject column and stops
// at Duration.
constexpr const char* kSubjectHeader =
    "Subject\tTrial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\tStim "
    "Type\tPair Index";
constexpr const char* kPlainHeader = "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration";

// A log as Presentation writes it: the header on lines 0 to 4, the events from
// line 5, two empty lines ending the table, then the second table.
std::string presentationLog(const std::vector<std::string>& events, const char* header = kSubjectHeader,
                            const std::string& end = "\n") {
  std::string text =
      "Scenario - flanker" + end + "Logfile written - 03/14/2026 10:22:31" + end + end + header + end + end;
  for (const std::string& event : events) text += event + end;
  // Two line ends in a row give the two empty lines that end the table, so everything after them
  // must stay unread.
  text += end + end + "Event Type\tCode\tType\tResponse" + end + end;
  text += "Picture\tfixation\tother\t\t\t\t152445\t1\t19980" + end;
  // Events of either layout after the table's end, which are never read.
  text += "sub01\t9\tPicture\tafter the table\t152445\t1\t1\t19980" + end;
  text += "9\tPicture\tafter the table\t152445\t1\t1\t19980" + end;
  return text;
}

// "%15.0lf" of a duration in milliseconds.
std::string duration(const char* milliseconds) {
  const std::string digits = milliseconds;
  // Pads on the left to width 15, as the pane's duration field is printed; the digits must not
  // exceed 15 characters.
  return std::string(15 - digits.size(), ' ') + digits;
}

// Projection of a stored LogEvent to comparable fields, so whole event lists can be checked with
// one EXPECT_EQ.
struct Event {
  std::string code;
  double time, duration;
  std::int64_t line;
  bool operator==(const Event&) const = default;
};
std::vector<Event> eventsOf(const PresentationLog& log) {
  std::vector<Event> events;
  // The code is copied into a std::string through log.code(e), so the comparison does not depend
  // on where the log keeps its text.
  for (const LogEvent& e : log.Events) events.push_back({std::string(log.code(e)), e.Time, e.Duration, e.Line});
  return events;
}

// The reader is pure: its trace lines go to a sink of the test's own, the
// log pane here.
class Reader : public ::testing::Test {
 protected:
  // Each call writes to the same run1.log, so a test can read several contents in turn;
  // ExperimentName comes out as "run1", the file's stem.
  PresentationLog read(const std::string& content, bool hasSubjectColumn = true) {
    return readPresentationLog(dir.write("run1.log", content), hasSubjectColumn);
  }
  PresentationLog readPresentationLog(const std::string& path, bool hasSubjectColumn) {
    // Options carry only the layout answer here; the pane receives every trace and error line.
    return readPresentationLogFile(path, LogReadOptions{hasSubjectColumn, {}}, pane);
  }
  const std::vector<std::string>& logPane() const { return pane.lines; }
  // Tests that read more than once clear the pane between reads so each comparison sees one read's
  // lines only.
  void clearPane() { pane.lines.clear(); }
  TempDir dir;
  CollectLines pane;
};

// Five event lines of which only the Picture, Response and Sound are stored; Pulse and Port Input
// are traced but not kept, and the Pulse still sets the shift advice.
const std::vector<std::string> kRealEvents = {
    "sub01\t1\tPulse\t99\t152340\t0\t1",
    "sub01\t2\tPicture\tcongruent left\t160445\t8105\t1\t15000\t2\t0\t15000\thit\t0",
    "sub01\t2\tResponse\t2\t164658\t12318\t1",
    "sub01\t3\tSound\tbeep\t170000\t0\t1\t\t2\t0\t5000\tother\t0",
    "sub01\t3\tPort Input\t4\t171000\t0\t1",
};

// Stored times and durations stay in the log's units while the pane divides them by ten: Duration
// 15000 prints as 1500 and the Pulse at 152340 as 15234 ms.
TEST_F(Reader, ReadsARealLogFromItsFirstEventOnLine5ToTheTwoEmptyLines) {
  const PresentationLog log = read(presentationLog(kRealEvents));
  EXPECT_FALSE(log.readFailed);
  EXPECT_EQ(log.LogFilePath, dir.file("run1.log"));
  EXPECT_EQ(log.ExperimentName, "run1");
  EXPECT_EQ(log.NrOfEvents, 3);
  EXPECT_EQ(log.NrOfEventSlots, 3);
  EXPECT_EQ(eventsOf(log), (std::vector<Event>{{"congruent left", 160445, 15000, 7},
                                               {"2", 164658, 0, 8},        // a Response without Duration
                                               {"beep", 170000, 0, 9}}));  // an empty Duration
  // The line count 11 is the 10 lines up to the last event plus the first of the two empty lines.
  EXPECT_EQ(logPane(), (std::vector<std::string>{
                           "Trial: 1 EventType: Pulse Code: 99",
                           "Trial: 2 EventType: Picture Code: congruent left",
                           "Trial: 2 EventType: Response Code: 2",
                           "Trial: 3 EventType: Sound Code: beep",
                           "Trial: 3 EventType: Port Input Code: 4",
                           "Number of trials: 3, Picture/Sound/Video/Response events: 3",
                           "Number of lines in first part of file: 11",
                           "Trial: 2, code: congruent left, duration: " + duration("1500"),
                           "Trial: 2, code: 2, duration: " + duration("0"),
                           "Trial: 3, code: beep, duration: " + duration("0"),
                           "The first scanner pulse (Pulse event) is at 15234 ms: shifting the protocol by 15234 ms "
                           "(menu option 2, subtract) aligns it with the first volume.",
                       }));
}

// The pane of the LF read is copied before clearing, since logPane returns a reference to the live
// lines.
TEST_F(Reader, CrlfAndLfFilesGiveTheSameResult) {
  const PresentationLog lf = read(presentationLog(kRealEvents));
  const std::vector<std::string> lfPane = logPane();
  clearPane();
  const PresentationLog crlf = read(presentationLog(kRealEvents, kSubjectHeader, "\r\n"));
  EXPECT_EQ(eventsOf(crlf), eventsOf(lf));
  EXPECT_EQ(logPane(), lfPane);
}

TEST_F(Reader, EmptyAndUnparseableLinesAddNothing) {
  const PresentationLog log = read(presentationLog({
      "sub01\t4\tPicture\tfix\t100000\t0\t1\t19980",
      "",
      "sub01\tfour\tPicture\tfix\t120000\t0\t1\t19980",
      "sub01\t5\tpicture\tfix\t130000\t0\t1\t19980",  // letter case counts: traced, not kept
      "sub01\t5\tPICTURE\tfix\t130000\t0\t1\t19980",
      "sub01\t5\tPictures\tfix\t130000\t0\t1\t19980",
      "sub01\t6\tVideo\tclip\t140000\t0\t1\t30000",
  }));
  EXPECT_EQ(eventsOf(log), (std::vector<Event>{{"fix", 100000, 19980, 6}, {"clip", 140000, 30000, 12}}));
  // "Number of trials: 6" comes from the trial column, not from counting the three trials seen.
  EXPECT_EQ(logPane(), (std::vector<std::string>{
                           "Trial: 4 EventType: Picture Code: fix",
                           "Trial: 5 EventType: picture Code: fix",
                           "Trial: 5 EventType: PICTURE Code: fix",
                           "Trial: 5 EventType: Pictures Code: fix",
                           "Trial: 6 EventType: Video Code: clip",
                           "Number of trials: 6, Picture/Sound/Video/Response events: 2",
                           "Number of lines in first part of file: 13",
                           "Trial: 4, code: fix, duration: " + duration("1998"),
                           "Trial: 6, code: clip, duration: " + duration("3000"),
                       }));
}

// Each refused line is named as path:line with its reason; a code of 255 characters is the longest
// kept.
TEST_F(Reader, KeptLinesThatCannotBeStoredAreNamedWithTheirLineAndReason) {
  const std::string code255(255, 'c');
  const std::string code256(256, 'c');
  const PresentationLog log = read(presentationLog({
      "sub01\t1\tPicture\t" + code255 + "\t100000\t0\t1\t100\t2\t0\t100\tother\t0",  // 304 characters
      "sub01\t2\tPicture\t" + code256 + "\t100000\t0\t1\t100",
      "sub01\t3\tSound\tbeep\tsoon\t0\t1\t100",
      "sub01\t4\tSound\tbeep\t21474836480\t0\t1\t100",
      "sub01\t5\tSound\tbeep\t100\t0\t1\t-1e12",
      "sub01\t6\tResponse\t\t100\t0\t1",
  }));
  EXPECT_EQ(eventsOf(log), (std::vector<Event>{{code255, 100000, 100, 6}}));
  const std::string path = dir.file("run1.log");
  // A Time that is no number gets no trace line at all, only its refusal; the other refused lines
  // are traced first.
  EXPECT_EQ(logPane(), (std::vector<std::string>{
                           "Trial: 1 EventType: Picture Code: " + code255,
                           "Trial: 2 EventType: Picture Code: " + code256,
                           path + ":7: Picture event not stored: its code is longer than 255 characters",
                           path + ":8: Sound event not stored: its Time is not a number",
                           "Trial: 4 EventType: Sound Code: beep",
                           path + ":9: Sound event not stored: its Time in milliseconds does not fit a 32-bit integer",
                           "Trial: 5 EventType: Sound Code: beep",
                           path + ":10: Sound event not stored: its Duration in milliseconds does not fit a 32-bit "
                                  "integer",
                           "Trial: 6 EventType: Response Code: ",
                           path + ":11: Response event not stored: it has no code",
                           "Number of trials: 6, Picture/Sound/Video/Response events: 1",
                           "Number of lines in first part of file: 12",
                           "Trial: 1, code: " + code255 + ", duration: " + duration("10"),
                       }));
}

// Files without a header or preamble, read without a Subject column and split at spaces.
TEST_F(Reader, TwoIdenticalBlankLinesEndTheTableAndALastLineWithoutLineEndCounts) {
  struct Case {
    std::string content;
    std::int32_t events;
    std::string linesLine;
  };
  // Per these cases, blank lines end the table only when two in a row are identical: " \t" twice
  // ends it, while "\t", "" and " " do not.
  const std::vector<Case> cases = {
      // A device may send the same byte twice in one millisecond: a repeated event line is data.
      {"1 Picture a 10 0 1 5\n1 Picture a 10 0 1 5\n2 Picture b 20 0 1 5\n", 3,
       "Number of lines in first part of file: 3"},
      {"1 Picture a 10 0 1 5\n2 Picture b 20 0 1 5", 2, "Number of lines in first part of file: 2"},
      {"1 Picture a 10 0 1 5\n1 Picture a 10 0 1 5", 2, "Number of lines in first part of file: 2"},
      {"Trial\tEvent Type\n\n\n1 Picture a 10 0 1 5\n", 0, "Number of lines in first part of file: 2"},
      {"Scenario - x\n \t\n \t\n1 Picture a 10 0 1 5\n", 0, "Number of lines in first part of file: 2"},
      {"1 Picture a 10 0 1 5\n\t\n\n \n2 Picture b 20 0 1 5\n", 2, "Number of lines in first part of file: 5"},
  };
  for (const Case& c : cases) {
    clearPane();
    const PresentationLog log = read(c.content, false);
    EXPECT_EQ(log.NrOfEvents, c.events) << c.content;
    // The lines count sits at index 1 + events because each kept line adds one trace line ahead of
    // the "Number of trials" line.
    EXPECT_EQ(logPane().at(static_cast<std::size_t>(1 + c.events)), c.linesLine) << c.content;
  }
}

// Two identical Port Input lines in the middle of the table once ended it,
// and every line after them was lost.
TEST_F(Reader, IdenticalEventLinesInTheTableAreEachReadAndTheTableGoesOn) {
  const PresentationLog log = read(presentationLog({
      "sub01\t1\tPicture\tcue\t100000\t0\t1\t5000",
      "sub01\t1\tPort Input\t8\t101000\t0\t1",
      "sub01\t1\tPort Input\t8\t101000\t0\t1",
      "sub01\t1\tResponse\t2\t102000\t0\t1",
      "sub01\t1\tResponse\t2\t102000\t0\t1",
      "sub01\t2\tPicture\ttarget\t110000\t0\t1\t5000",
  }));
  EXPECT_EQ(eventsOf(log),
            (std::vector<Event>{
                {"cue", 100000, 5000, 6}, {"2", 102000, 0, 9}, {"2", 102000, 0, 10}, {"target", 110000, 5000, 11}}));
  // 12 is the five preamble lines, six events and the first empty line.
  EXPECT_EQ(std::count(logPane().begin(), logPane().end(), "Number of lines in first part of file: 12"), 1);
}

// A stimulus computer that crashes, or a copy cut short, leaves a file that
// ends inside its last line. That line is read as if the file ended before
// it, and named just before the event count. A whole last row without a line
// end is read as any other, and so is a row with fewer columns than the
// header names when its type always has them (Pulse, Manual).
TEST_F(Reader, ALastLineTheFileEndsInsideIsLeftOutAndNamed) {
  struct Case {
    const char* what;
    const char* header;
    std::string rows;  // lines 6 on, each ended
    std::string last;  // line 6 + the rows', without a line end
    // Cut cases must read like the file without their last line; whole ones like the file with a
    // line end added.
    bool cut;
  };
  const std::string subjectRows =
      "sub01\t1\tPulse\t99\t152340\t0\t1\n"                                    // 6
      "sub01\t1\tManual\tstart\t152340\t152340\tNA\n"                          // 7
      "sub01\t2\tPicture\tcue\t160445\t8105\t1\t15000\t2\t0\t15000\thit\t0\n"  // 8
      "sub01\t2\tResponse\t2\t164658\t12318\t1\n";                             // 9
  const std::string plainRows =
      "1\tPulse\t99\t152340\t0\t1\n"
      "1\tManual\tstart\t152340\t0\n"
      "2\tPicture\tcue\t160445\t8105\t1\t15000\n";
  const std::vector<Case> cases = {
      {"inside the Time", kSubjectHeader, subjectRows, "sub01\t3\tPicture\tcue\t1804", true},
      {"inside the event type", kSubjectHeader, subjectRows, "sub01\t3\tRe", true},
      {"inside the Subject", kSubjectHeader, subjectRows, "sub0", true},
      {"just after the Time's tab", kSubjectHeader, subjectRows, "sub01\t3\tPicture\tcue\t180445\t", true},
      {"inside the Duration: fewer columns than the other Pictures", kSubjectHeader, subjectRows,
       "sub01\t3\tPicture\tcue\t180445\t0\t1\t150", true},
      {"a Pulse without the Uncertainty the other Pulses have", kSubjectHeader, subjectRows,
       "sub01\t3\tPulse\t99\t180000\t0", true},
      {"inside the Time, without tabs", kPlainHeader, "1 Picture a 100000 0 1 5000\n", "2 Picture b 2000", true},
      {"a whole Picture", kSubjectHeader, subjectRows,
       "sub01\t3\tPicture\tcue\t180445\t0\t1\t15000\t2\t0\t15000\thit\t0", false},
      {"a whole Pulse: fewer columns than the header", kSubjectHeader, subjectRows, "sub01\t3\tPulse\t99\t180000\t0\t1",
       false},
      {"a whole Manual of seven columns", kSubjectHeader, subjectRows, "sub01\t3\tManual\tstop\t180000\t180000\tNA",
       false},
      {"a Sound, the first of its type, as far as its TTime", kSubjectHeader, subjectRows,
       "sub01\t3\tSound\tbeep\t180000\t0", false},
      {"a whole Response cut between its CR and LF", kSubjectHeader, subjectRows,
       "sub01\t3\tResponse\t1\t180000\t0\t1\r", false},
      {"a whole Manual of five columns", kPlainHeader, plainRows, "3\tManual\tstop\t180000\t0", false},
      {"a whole Pulse of six columns", kPlainHeader, plainRows, "3\tPulse\t99\t180000\t0\t1", false},
      {"a whole row without tabs", kPlainHeader, "1 Picture a 100000 0 1 5000\n", "2 Picture b 200000 0 1 5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string start =
        "Scenario - flanker\nLogfile written - 03/14/2026 10:22:31\n\n" + std::string(c.header) + "\n\n" + c.rows;
    // Comparing pointers suffices, since every Case takes its header from one of the two
    // constants.
    const bool subject = c.header == kSubjectHeader;
    // What the file reads as: without its last line when cut, else with it ended.
    clearPane();
    // The expected result comes from the same reader on the ended or shortened file, so only the
    // difference made by the missing line end is tested.
    const PresentationLog expected = read(c.cut ? start : start + c.last + "\n", subject);
    std::vector<std::string> expectedPane = logPane();
    clearPane();
    const PresentationLog log = read(start + c.last, subject);
    EXPECT_EQ(eventsOf(log), eventsOf(expected));
    EXPECT_EQ(log.Pulses, expected.Pulses);
    EXPECT_EQ(log.Lines, expected.Lines);
    if (c.cut) {
      const auto count = std::find_if(expectedPane.begin(), expectedPane.end(),
                                      [](const std::string& line) { return line.starts_with("Number of trials: "); });
      const auto lineNumber = std::to_string(6 + std::count(c.rows.begin(), c.rows.end(), '\n'));
      // The cut message goes just before the "Number of trials" line, the one place the expected
      // pane differs.
      expectedPane.insert(
          count, dir.file("run1.log") + ":" + lineNumber + ": the file ends inside this line; it was left out");
    }
    EXPECT_EQ(logPane(), expectedPane);
  }

  // The events themselves, as the first case's log holds them.
  clearPane();
  const PresentationLog log = read("Scenario - flanker\nLogfile written - 03/14/2026 10:22:31\n\n" +
                                   std::string(kSubjectHeader) + "\n\n" + subjectRows + "sub01\t3\tPicture\tcue\t1804");
  EXPECT_EQ(eventsOf(log), (std::vector<Event>{{"cue", 160445, 15000, 8}, {"2", 164658, 0, 9}}));
  EXPECT_EQ(log.Pulses, std::vector<double>{152340});
  EXPECT_EQ(log.Lines, 9);
  const std::string cut = dir.file("run1.log") + ":10: the file ends inside this line; it was left out";
  EXPECT_EQ(std::vector<std::string>(logPane().begin() + 4, logPane().begin() + 7),
            (std::vector<std::string>{cut, "Number of trials: 2, Picture/Sound/Video/Response events: 2",
                                      "Number of lines in first part of file: 9"}));
}

// Presentation writes a scenario's own event properties between Code and
// Time; a header may also call its trial column otherwise, or leave out
// Duration. Whatever the layout asked for, the header's names decide.
TEST_F(Reader, ColumnsAreReadByTheNamesTheColumnHeaderGivesThem) {
  struct Case {
    const char* what;
    const char* header;
    std::vector<std::string> lines;
    bool asked;
    std::vector<Event> events;
    std::vector<double> pulses;
  };
  // The second case's trial column is named Pulse, the third has no trial column and so keeps
  // nothing, and the fourth keeps its Sound with Duration 0 though the row holds 5000 past the
  // header's last column.
  const std::vector<Case> cases = {
      {"properties before Time",
       "Subject\tTrial\tEvent Type\tCode\tEvent(str)\tTemperature(num)\tVAS(num)\tTarget_temperature(num)\tTime\t"
       "TTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\tStim Type\tPair Index",
       {"s1\t1\tPulse\t99\t\t\t\t\t40000\t0\t1",
        "s1\t1\tPicture\theat\tpain\t46.5\t\t47\t50000\t0\t1\t30000\t1\t0\t30000\thit\t4",
        "s1\t1\tResponse\t2\t\t\t\t\t54521\t4521\t1"},
       true,
       {{"heat", 50000, 30000, 7}, {"2", 54521, 0, 8}},
       {40000}},
      {"a Pulse-named trial column, answered without a Subject column",
       "Subject\tPulse\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration",
       {"s1\t0\tPulse\t53\t93010\t93010\t1", "s1\t1\tPicture\tA\t95000\t0\t1\t2000"},
       false,
       {{"A", 95000, 2000, 7}},
       {93010}},
      {"no Trial and no Duration column, answered with a Subject column",
       "Event Type\tCode\tTime",
       {"Picture\tB\t12345"},  // no column before Event Type holds a trial: not read by name
       true,
       {},
       {}},
      {"no Duration column",
       "Trial\tEvent Type\tCode\tTime\tTTime",
       {"3\tSound\ttone\t12345\t0\t1\t5000"},
       true,
       {{"tone", 12345, 0, 6}},
       {}},
  };
  for (const Case& c : cases) {
    clearPane();
    const PresentationLog log = read(presentationLog(c.lines, c.header), c.asked);
    EXPECT_EQ(eventsOf(log), c.events) << c.what;
    EXPECT_EQ(log.Pulses, c.pulses) << c.what;
  }
  // One pane line says when the answer and the header disagree.
  clearPane();
  // Answered without a Subject column against a header that names one: the first pane line says
  // so, and all three events are still kept by name.
  read(presentationLog(kRealEvents), false);
  ASSERT_FALSE(logPane().empty());
  EXPECT_EQ(logPane().front(),
            "The column header on line 4 has a Subject column: the columns are read by the names it gives them, not "
            "as answered to \"Which fields are in the log file?\".");
  EXPECT_EQ(
      std::count(logPane().begin(), logPane().end(), "Number of trials: 3, Picture/Sound/Video/Response events: 3"), 1);
}

// A run stopped before its first event leaves only the log's first two lines.
TEST_F(Reader, ALogOfItsFirstTwoLinesOnlyIsALogWithoutEvents) {
  // Both the ended two-line file and a single first line without a line end count as logs without
  // events.
  for (const std::string& content :
       {std::string("Scenario - workup\nLogfile written - 03/14/2026 10:22:31\n"), std::string("Scenario - workup")}) {
    clearPane();
    const PresentationLog log = read(content);
    EXPECT_FALSE(log.readFailed) << content;
    EXPECT_EQ(log.NrOfEvents, 0);
    EXPECT_EQ(logPane().back(),
              "No Picture, Sound, Video or Response events were found in " + dir.file("run1.log") + ".");
  }
  clearPane();
  // A first line with a colon instead of " - " after Scenario is refused.
  EXPECT_TRUE(read("Scenario: workup\n").readFailed) << "only the first line as Presentation writes it";
}

// Refused before anything is made of them: what the user picked is no log.
TEST_F(Reader, AFileThatIsNoPresentationLogIsRefusedNamingItAndWhy) {
  using namespace std::string_literals;
  // Each failure reads path, ": " and the reason, and the pane's last line repeats it after a
  // fixed prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it is empty, so it is not a Presentation log"},
      {"Scenario - x\n\x7f"
       "ELF\0\0\x01\n"s,
       "line 2 holds a NUL byte: it is not a Presentation log, which is text"},
      {"1\tPicture\tfix\t100\t0\t1\t50\n2\tPicture\tfix\t10\0\n"s,
       "line 2 holds a NUL byte: it is not a Presentation log, which is text"},
      {"Dear diary,\nno events today.\n",
       "it is not a Presentation log: it has neither the event table's column header line (Trial, Event Type, Code, "
       "...) nor any event line"},
      {"h\n\n\n1 Picture a 10 0 1 5\n",  // the event line lies after the table's end
       "it is not a Presentation log: it has neither the event table's column header line (Trial, Event Type, Code, "
       "...) nor any event line"},
  };
  for (const auto& [content, reason] : cases) {
    clearPane();
    const PresentationLog log = read(content, false);
    EXPECT_TRUE(log.readFailed) << content;
    EXPECT_EQ(log.NrOfEvents, 0);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(log.failure, dir.file("run1.log") + ": " + reason);
    ASSERT_FALSE(logPane().empty());
    EXPECT_EQ(logPane().back(), "Error while reading Presentation file " + log.failure);
  }

  // A real log whose event table is empty is a log: it has the header line.
  clearPane();
  // The header line alone makes this a log, though its table holds no events.
  const PresentationLog empty = read(presentationLog({}, kPlainHeader), false);
  EXPECT_FALSE(empty.readFailed);
  EXPECT_EQ(logPane().back(),
            "No Picture, Sound, Video or Response events were found in " + dir.file("run1.log") + ".");
}

TEST_F(Reader, LinesWithoutTabsAreSplitAtSpaces) {
  // Spaces split the multi-word code "Errors incongruent: 27" into several fields, so
  // "incongruent:" lands in Time and the line is refused.
  const PresentationLog log = read(presentationLog(
                                       {
                                           "1 Picture fix 10000 0 1 5000",
                                           "  2   Sound   tone   15005.7 0 1",
                                           "3 Picture Errors incongruent: 27 20000 0 1 100",
                                       },
                                       kPlainHeader),
                                   false);
  // Times keep their decimals, as 15005.7 shows.
  EXPECT_EQ(eventsOf(log), (std::vector<Event>{{"fix", 10000, 5000, 6}, {"tone", 15005.7, 0, 7}}));
  // Index 2 follows the two trace lines of the kept events.
  EXPECT_EQ(logPane().at(2), dir.file("run1.log") + ":8: Picture event not stored: its Time is not a number");
}

// A header that is not tab-separated does not name the columns: the answer decides.
TEST_F(Reader, NoEventsWithTheOtherLayoutsHeaderSaysWhichAnswerToPick) {
  const std::string answer = " to \"Which fields are in the log file?\".";
  // The header is not tab-separated, so it names no columns and the answer, no Subject column,
  // decides; the rows have one, so none parse and the advice is to answer 2.
  read(presentationLog(kRealEvents, "Subject Trial Event Type Code Time TTime Uncertainty Duration"), false);
  EXPECT_EQ(logPane(), (std::vector<std::string>{
                           "Number of trials: 0, Picture/Sound/Video/Response events: 0",
                           "Number of lines in first part of file: 11",
                           "No events were found, and the column header on line 4 has a Subject column: run the "
                           "conversion again and answer 2" +
                               answer,
                       }));
  clearPane();
  // The reverse: answered with a Subject column against plain rows and a plain header, so the
  // advice is to answer 1.
  read(presentationLog({"1\tPicture\tfix\t100\t0\t1\t50"}, "Trial Event Type Code Time"), true);
  EXPECT_EQ(logPane().back(),
            "No events were found, and the column header on line 4 has no Subject column: run the conversion again "
            "and answer 1" +
                answer);
}

// Every way a log's layout can be chosen: the user's answer (or none), and a
// column header line that is missing, positional, or names its columns.
TEST(LogLayout, TheAnswerDecidesUnlessAHeaderThatNamesItsColumnsSaysOtherwise) {
  using By = LayoutDecision::By;
  const std::optional<ColumnHeader> none;
  // ColumnHeader holds the header's line, whether it has a Subject column, and whether it names
  // its columns.
  const ColumnHeader positionalSubject{4, true, false}, positionalPlain{4, false, false};
  const ColumnHeader namedSubject{4, true, true}, namedPlain{4, false, true};
  struct Case {
    const char* what;
    std::optional<ColumnHeader> header;
    std::optional<bool> answer;
    bool subject;
    By by;
    bool disagrees;
    bool answerGiven;  // what a program answers the question with
  };
  // The answer decides unless the header names its columns and disagrees; with no answer the
  // header decides, and with neither there is no Subject column; answer repeats the given answer,
  // or else the header's.
  const std::vector<Case> cases = {
      {"nothing to go by", none, std::nullopt, false, By::kNothing, false, false},
      {"answered 2, no header", none, true, true, By::kAnswer, false, true},
      {"answered 1, no header", none, false, false, By::kAnswer, false, false},
      {"positional Subject header, no answer", positionalSubject, std::nullopt, true, By::kHeader, false, true},
      {"positional Subject header, answered 2", positionalSubject, true, true, By::kAnswer, false, true},
      {"positional Subject header, answered 1", positionalSubject, false, false, By::kAnswer, true, false},
      {"positional plain header, no answer", positionalPlain, std::nullopt, false, By::kHeader, false, false},
      {"positional plain header, answered 2", positionalPlain, true, true, By::kAnswer, true, true},
      {"named Subject header, no answer", namedSubject, std::nullopt, true, By::kHeader, false, true},
      {"named Subject header, answered 2", namedSubject, true, true, By::kAnswer, false, true},
      {"named Subject header, answered 1", namedSubject, false, true, By::kHeader, true, false},
      {"named plain header, answered 2", namedPlain, true, false, By::kHeader, true, true},
      {"named plain header, answered 1", namedPlain, false, false, By::kAnswer, false, false},
  };
  for (const Case& c : cases) {
    const LayoutDecision decision = decideLayout(c.header, c.answer);
    EXPECT_EQ(decision.hasSubjectColumn, c.subject) << c.what;
    EXPECT_EQ(decision.by, c.by) << c.what;
    EXPECT_EQ(decision.headerDisagrees, c.disagrees) << c.what;
    EXPECT_EQ(decision.answer, c.answerGiven) << c.what;
  }
}

// The programs look for the header in a log's first 64 KiB before they read
// it; they must find the one the reader finds in the table, or none.
TEST_F(Reader, TheColumnHeaderIsFoundInALogsStartAsTheReaderFindsIt) {
  using Found = std::optional<std::tuple<std::int64_t, bool, bool>>;  // line, Subject column, by name
  const std::vector<std::tuple<const char*, std::string, Found>> cases = {
      {"names its columns", presentationLog(kRealEvents), std::tuple{4, true, true}},
      {"positional, split at spaces",
       presentationLog(kRealEvents, "Subject Trial Event Type Code Time TTime Uncertainty Duration"),
       std::tuple{4, true, false}},
      {"CR line ends", presentationLog({"1\tPicture\tA\t100"}, kPlainHeader, "\r"), std::tuple{4, false, true}},
      {"CRLF line ends", presentationLog({"1\tPicture\tA\t100"}, kPlainHeader, "\r\n"), std::tuple{4, false, true}},
      {"the last line, without line end", "Scenario - x\n1\tPicture\tA\t100\nTrial\tEvent Type\tCode\tTime",
       std::tuple{3, false, true}},
      {"none", "Scenario - x\n1\tPicture\tA\t100\n\n", std::nullopt},
      {"only after the table's end", "Scenario - x\n\n\nTrial\tEvent Type\tCode\tTime\n1\tPicture\tA\t100\n",
       std::nullopt},
      {"the second table's header names no trial", "Scenario - x\nEvent Type\tCode\tType\tTime\n", std::nullopt},
  };
  const auto found = [](const std::optional<ColumnHeader>& header) -> Found {
    if (!header) return std::nullopt;
    return std::tuple{header->line, header->hasSubjectColumn, header->byName};
  };
  for (const auto& [what, text, expected] : cases) {
    EXPECT_EQ(found(findColumnHeader(text)), expected) << what;
    EXPECT_EQ(found(read(text).Header), expected) << what;
  }
}

TEST_F(Reader, AFileThatCannotBeReadIsReportedNamingTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.file("missing.log"), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
  };
  // The reason is the system's error text for the path, and the pane holds only the error line.
  for (const auto& [path, reason] : cases) {
    clearPane();
    const PresentationLog log = readPresentationLog(path, true);
    EXPECT_TRUE(log.readFailed);
    EXPECT_EQ(log.failure, path + ": " + reason);
    EXPECT_EQ(log.NrOfEvents, 0);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(logPane(), std::vector<std::string>{"Error while reading Presentation file " + log.failure});
  }
}

TEST_F(Reader, ReadsTheShippedExample) {
  const PresentationLog log = readPresentationLog(STIMLOOM_EXAMPLES_DIR "/flanker_run1.log", true);
  ASSERT_FALSE(log.readFailed) << log.failure;
  EXPECT_EQ(log.ExperimentName, "flanker_run1");
  ASSERT_EQ(log.NrOfEvents, 46);
  EXPECT_EQ(eventsOf(log).front(), (Event{"fixation", 152445, 19980, 7}));
  EXPECT_EQ(eventsOf(log).back(), (Event{"1", 465213, 0, 56}));
  const auto& lines = logPane();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Number of trials: 17, Picture/Sound/Video/Response events: 46"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Number of lines in first part of file: 57"), 1);
}

}  // namespace
}  // namespace stimloom::testing
