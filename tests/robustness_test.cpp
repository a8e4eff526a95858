// Bad input, run as a user meets it: through the menu and the stand-in host,
// with a protocol saved earlier beside the log. Each case checks what the log
// pane says and that the protocol file keeps its bytes unless the operation
// succeeded. docs/robustness.md lists these cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_functions.h"
#include "plugin/menu.h"
#include "standin/protocol_store.h"
#include "standin/scripted_runs.h"
#include "tests/standin_fixture.h"
#include "util/file_names.h"

namespace stimloom::testing {
namespace {

using standin::Answer;

constexpr const char* kSubjectHeader =
    "Subject\tTrial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\tStim "
    "Type\tPair Index";

// A log in the shape Presentation writes, with the Subject column.
std::string presentationLog(const std::vector<std::string>& events, const std::string& end = "\n") {
  std::string text =
      "Scenario - flanker" + end + "Logfile written - 03/14/2026 10:22:31" + end + end + kSubjectHeader + end + end;
  for (const std::string& event : events) text += event + end;
  return text + end + end + "Event Type\tCode\tType" + end + end + "Picture\tfix\tother\t\t\t\t100\t1\t50" + end;
}

const std::vector<std::string> kGoodEvents = {
    "sub01\t1\tPulse\t99\t152340\t0\t1",
    "sub01\t2\tPicture\tcongruent left\t160445\t8105\t1\t15000\t2\t0\t15000\thit\t0",
    "sub01\t2\tResponse\t2\t164658\t12318\t1",
};

// A protocol saved before the conversion, which a failed one must leave alone.
standin::Protocol earlierProtocol(const std::string& fileName) {
  // One condition with the intervals 1000-2000 and 5000-6000. Its formatted text is what the file
  // is compared against.
  standin::Protocol protocol;
  protocol.fileName = fileName;
  protocol.experimentName = "run1";
  protocol.timeResolution = 2;
  standin::StoredCondition condition;
  condition.name = "earlier";
  condition.colour = 7;
  condition.starts = {1000, 5000};
  condition.ends = {2000, 6000};
  protocol.conditions = {condition};
  return protocol;
}

// Index of the first match at or after from, or pane.size() when there is none.
std::size_t find(const std::vector<std::string>& pane, const std::string& line, std::size_t from = 0) {
  return static_cast<std::size_t>(std::find(pane.begin() + static_cast<std::ptrdiff_t>(from), pane.end(), line) -
                                  pane.begin());
}

class Robustness : public StandinTest {
 protected:
  // Writes an earlier protocol beside `logPath` and runs operation 1 on the
  // log, answering every question that should be asked.
  void convert(const std::string& logPath, bool subjectColumn, bool readable, int rule = 1) {
    // The protocol checked is the one beside the log, with the same name and the .prt extension.
    prtPath = replaceExtension(logPath, ".prt");
    earlierBytes = standin::formatProtocol(earlierProtocol(prtPath));
    std::string error;
    // Written to disk so that a failed conversion can be shown to leave these bytes.
    ASSERT_TRUE(standin::saveProtocolFile(earlierProtocol(prtPath), prtPath, error)) << error;
    // 2000 and rule are passed through to the scripted answers; rule defaults to 1.
    std::vector<Answer> answers = standin::conversionAnswers(logPath, subjectColumn, 2000, rule);
    if (!readable) answers.resize(3);  // the run stops after reading
    answer(answers);
    ASSERT_TRUE(runMenu());
    EXPECT_TRUE(script().answers.empty()) << "a question the run should have asked was not asked";
    // Every run, failed or not, ends its pane with this line.
    EXPECT_EQ(logPane().back(), "Finished.\n");
  }

  // The lines appear in the log pane, in this order.
  void expectLines(const std::vector<std::string>& lines) {
    // Each search starts after the previous match, so the lines must appear in this order, though
    // other lines may come between them.
    std::size_t at = 0;
    for (const std::string& line : lines) {
      const std::size_t found = find(logPane(), line, at);
      ASSERT_LT(found, logPane().size()) << "not in the log pane (after line " << at << "): " << line;
      at = found + 1;
    }
  }

  void expectProtocolUnchanged() {
    EXPECT_EQ(readFile(prtPath), earlierBytes) << prtPath << " changed";
    // An empty savedPaths shows the host was never asked to save.
    EXPECT_TRUE(host().savedPaths.empty());
  }

  standin::Protocol saved() {
    standin::Protocol protocol;
    std::string error;
    EXPECT_TRUE(standin::loadProtocolFile(prtPath, protocol, error)) << error;
    return protocol;
  }

  TempDir dir;
  std::string prtPath;
  std::string earlierBytes;
};

TEST_F(Robustness, AMissingLogOrAFolderIsNamedAndNothingMoreIsAsked) {
  struct Case {
    std::string path;
    std::string reason;
  };
  // A folder with a .log name, so reading it fails because it is a directory.
  std::filesystem::create_directory(dir.file("folder.log"));
  const std::vector<Case> cases = {
      {dir.file("missing.log"), "No such file or directory"},
      {dir.file("folder.log"), "Is a directory"},
  };
  for (const Case& c : cases) {
    standin::resetHost();
    // With readable false only the first three answers are queued, since the run stops after
    // reading.
    convert(c.path, true, false);
    expectLines({"Read Presentation log file...", "Error while reading Presentation file " + c.path + ": " + c.reason,
                 "Cancelled further operations.", "Finished.\n"});
    expectProtocolUnchanged();
  }
}

// Files that are no Presentation log at all: refused as the reader finds
// them, before anything more is asked, created or saved.
TEST_F(Robustness, FilesThatAreNoLogAreRefusedAndNothingMoreIsAsked) {
  std::string binary(1, '\0');
  for (std::uint32_t state = 1; binary.size() < 20000;) {
    state = state * 1664525u + 1013904223u;
    binary += static_cast<char>(state >> 24);
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it is empty, so it is not a Presentation log"},
      {binary, "line 1 holds a NUL byte: it is not a Presentation log, which is text"},
      {"Dear diary,\r\nno events today.\r\n",
       "it is not a Presentation log: it has neither the event table's column header line (Trial, Event Type, Code, "
       "...) nor any event line"},
  };
  for (const auto& [content, reason] : cases) {
    standin::resetHost();
    const std::string log = dir.write("run1.log", content);
    convert(log, true, false);
    expectLines({"Read Presentation log file...", "Error while reading Presentation file " + log + ": " + reason,
                 "Cancelled further operations.", "Finished.\n"});
    // No success line appears anywhere in the pane.
    EXPECT_EQ(std::find(logPane().begin(), logPane().end(), "Plugin operations finished successfully."),
              logPane().end());
    expectProtocolUnchanged();
    // The host's protocol stays default-constructed, since nothing was set in it.
    EXPECT_EQ(host().protocol, standin::Protocol{}) << "the host's protocol was touched";
  }
}

// Files that hold no event: the reader says so, and the empty protocol they
// would give does not replace the one beside them.
TEST_F(Robustness, LogsWithoutEventsSaySoAndLeaveTheProtocolBesideThem) {
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> lines;  // what the user sees, in order; <log> is the log's path
  };
  // 10 * 1024 * 1024 = 10485760 characters, the count the trace reports.
  const std::string hugeCode(10 * 1024 * 1024, 'c');
  const std::vector<Case> cases = {
      {"only header lines",
       "Scenario - flanker\r\nLogfile written - 03/14/2026 10:22:31\r\n\r\n" + std::string(kSubjectHeader) + "\r\n",
       {"Number of lines in first part of file: 4",
        "No Picture, Sound, Video or Response events were found in <log>."}},
      {"a single line of 10 MB",
       "sub01\t1\tPicture\t" + hugeCode + "\t160445\t0\t1\t15000\n",
       {"Trial: 1 EventType: Picture Code: " + hugeCode.substr(0, 1000) + "... (10485760 characters)",
        "<log>:1: Picture event not stored: its code is longer than 255 characters",
        "Number of lines in first part of file: 1"}},
  };
  for (const Case& c : cases) {
    standin::resetHost();
    const std::string log = dir.write("run1.log", c.content);
    convert(log, true, true);
    std::vector<std::string> lines;
    for (std::string line : c.lines) {
      // Only the first "<log>" in a line is replaced (5 characters); each expected line holds at
      // most one.
      if (const auto at = line.find("<log>"); at != std::string::npos) line.replace(at, 5, log);
      lines.push_back(line);
    }
    // Both files give an empty protocol, but the .prt beside the log already exists, so it is kept
    // and the run reports failure.
    lines.push_back("The log holds no events to convert, and " + prtPath +
                    " already exists: it was left unchanged and nothing was created.");
    lines.push_back("Creating protocol did not succeed.");
    SCOPED_TRACE(c.name);
    expectLines(lines);
    expectProtocolUnchanged();
    EXPECT_EQ(host().protocol, standin::Protocol{}) << "the host's protocol was touched";
  }
}

TEST_F(Robustness, ALogWithoutEventsAndNoProtocolBesideItGivesAnEmptyOne) {
  const std::string log = dir.write("run1.log", presentationLog({}));
  // Unlike convert, no earlier .prt is written here.
  answer(standin::conversionAnswers(log, true));
  ASSERT_TRUE(runMenu());
  // The empty protocol is saved beside the log and takes the log's stem as its experiment name.
  EXPECT_EQ(host().savedPaths, std::vector<std::string>{dir.file("run1.prt")});
  EXPECT_TRUE(host().protocol.conditions.empty());
  EXPECT_EQ(host().protocol.experimentName, "run1");
}

TEST_F(Robustness, CrlfLfAndCrOnlyLineEndsGiveTheSameProtocol) {
  std::vector<standin::Protocol> protocols;
  std::vector<std::vector<std::string>> panes;
  // The same three events, written with each line-end style in turn.
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    standin::resetHost();
    convert(dir.write("run1.log", presentationLog(kGoodEvents, end)), true, true);
    standin::Protocol protocol = saved();
    // The name is cleared so that only the content is compared.
    protocol.fileName.clear();
    protocols.push_back(protocol);
    panes.push_back(logPane());
  }
  ASSERT_EQ(protocols[0].conditions.size(), 2u);
  EXPECT_EQ(protocols[0].conditions[0].name, "congruent left");
  // All three styles give the same protocol and the same pane lines.
  EXPECT_EQ(protocols[1], protocols[0]);
  EXPECT_EQ(protocols[2], protocols[0]) << "CR-only line ends";
  EXPECT_EQ(panes[1], panes[0]);
  EXPECT_EQ(panes[2], panes[0]);
}

// Bad values on one line: the line is named with its reason, the good events
// around it still make the protocol.
TEST_F(Robustness, BadTimesDurationsAndCodesAreNamedWithTheirLine) {
  struct Case {
    std::string line;
    std::string reason;  // empty: the event is stored
    // When reason is empty, start and end are the stored interval in milliseconds.
    std::int32_t start = 0, end = 0;
    std::string trials = "3";  // a line without a valid Time is no data line: the last trial is 2
  };
  const std::string code1000(1000, 'k');
  // Time and Duration are in tenths of a millisecond, so Time 100 becomes a start of 10 ms.
  // 21474836480 tenths is 2147483648 ms, one over the largest 32-bit value. A NaN or infinite Time
  // makes the line no data line, so trials stay 2. Values that are too large still count the
  // trial. Time -1 is stored with start 0 and end 10.
  const std::vector<Case> cases = {
      {"sub01\t3\tPicture\tbad\tnan\t0\t1\t100", "its Time is not a number", 0, 0, "2"},
      {"sub01\t3\tPicture\tbad\tinf\t0\t1\t100", "its Time is not a number", 0, 0, "2"},
      {"sub01\t3\tPicture\tbad\t-inf\t0\t1\t100", "its Time is not a number", 0, 0, "2"},
      {"sub01\t3\tPicture\tbad\t1e300\t0\t1\t100", "its Time in milliseconds does not fit a 32-bit integer"},
      {"sub01\t3\tPicture\tbad\t21474836480\t0\t1\t100", "its Time in milliseconds does not fit a 32-bit integer"},
      {"sub01\t3\tPicture\tbad\t-1\t0\t1\t100", "", 0, 10},  // before time zero, by a tenth of a millisecond
      {"sub01\t3\tPicture\tbad\t100\t0\t1\t1e300", "its Duration in milliseconds does not fit a 32-bit integer"},
      {"sub01\t3\tPicture\tbad\t100\t0\t1\t-1e12", "its Duration in milliseconds does not fit a 32-bit integer"},
      {"sub01\t3\tPicture\tbad\t100\t0\t1\t21474836480", "its Duration in milliseconds does not fit a 32-bit integer"},
      {"sub01\t3\tPicture\tbad\t100\t0\t1\tnan", "", 10, 10},  // not a number: lasts 0
      {"sub01\t3\tPicture\t" + code1000 + "\t100\t0\t1\t100", "its code is longer than 255 characters"},
  };
  for (const Case& c : cases) {
    standin::resetHost();
    std::vector<std::string> events = kGoodEvents;
    events.push_back(c.line);  // line 9 of the file
    const std::string log = dir.write("run1.log", presentationLog(events));
    // Conversion rule 2 is used for these cases.
    convert(log, true, true, 2);
    SCOPED_TRACE(c.line);
    const standin::Protocol protocol = saved();
    if (c.reason.empty()) {
      expectLines({"Number of trials: " + c.trials + ", Picture/Sound/Video/Response events: 3"});
      ASSERT_EQ(protocol.conditions.size(), 3u);
      EXPECT_EQ(protocol.conditions[2].starts, standin::IntervalVector{c.start});
      EXPECT_EQ(protocol.conditions[2].ends, standin::IntervalVector{c.end});
    } else {
      expectLines({log + ":9: Picture event not stored: " + c.reason,
                   "Number of trials: " + c.trials + ", Picture/Sound/Video/Response events: 2"});
      EXPECT_EQ(protocol.conditions.size(), 2u);
    }
    // The success line comes just before the final "Finished." line, so a bad line does not fail
    // the run.
    EXPECT_EQ(logPane().at(logPane().size() - 2), "Plugin operations finished successfully.");
  }
}

// A log whose file ends inside its last line converts as the log without
// that line: the same protocol, byte for byte, and the same log pane but for
// one line just before the event count. A whole last row without a line end
// changes nothing at all.
TEST_F(Robustness, ALogCutInsideItsLastLineConvertsWithoutItAndSaysSo) {
  std::string table =
      "Scenario - flanker\r\nLogfile written - 03/14/2026 10:22:31\r\n\r\n" + std::string(kSubjectHeader) + "\r\n\r\n";
  for (const std::string& event : kGoodEvents) table += event + "\r\n";  // lines 6 to 8
  const std::string lastRow = "sub01\t3\tPicture\tincongruent right\t170445\t0\t1\t15000\t2\t0\t15000\tother\t0";
  struct Conversion {
    std::vector<std::string> pane;
    std::string protocol;
  };
  // Each conversion starts from a fresh host and returns the pane and the .prt bytes.
  const auto conversion = [&](const std::string& content) {
    standin::resetHost();
    convert(dir.write("run1.log", content), true, true, 2);
    return Conversion{logPane(), readFile(prtPath)};
  };
  const std::string log = dir.file("run1.log");

  const Conversion before = conversion(table);
  // The cut falls after "1704", four characters into the Time value, so the file ends mid-line
  // with no line end.
  const Conversion cut = conversion(table + lastRow.substr(0, lastRow.find("170445") + 4));
  EXPECT_EQ(cut.protocol, before.protocol);
  const std::string count = "Number of trials: 2, Picture/Sound/Video/Response events: 2";
  std::vector<std::string> pane = before.pane;
  const auto at = std::find(pane.begin(), pane.end(), count);
  ASSERT_NE(at, pane.end());
  // The only difference is this line, placed right before the count line.
  pane.insert(at, log + ":9: the file ends inside this line; it was left out");
  EXPECT_EQ(cut.pane, pane);

  const Conversion ended = conversion(table + lastRow + "\r\n");
  // A complete row lacking only its final CRLF is read as a normal line.
  const Conversion unended = conversion(table + lastRow);
  EXPECT_EQ(unended.protocol, ended.protocol);
  EXPECT_EQ(unended.pane, ended.pane);
  EXPECT_NE(ended.protocol, before.protocol) << "the whole last row is an event of the protocol";
}

TEST_F(Robustness, TracesOfACode1000CharactersLongShowItWhole) {
  const std::string code1000(1000, 'k');
  const std::string log = dir.write("run1.log", presentationLog({"sub01\t3\tPicture\t" + code1000 + "\t100\t0\t1"}));
  convert(log, true, true);
  // The trace shows all 1000 characters, whereas the 10 MB code earlier was cut at 1000 with its
  // length. The event itself is not stored.
  expectLines({"Trial: 3 EventType: Picture Code: " + code1000,
               log + ":6: Picture event not stored: its code is longer than 255 characters"});
  // With its only event refused, the log yields an empty protocol, and the existing .prt keeps its
  // bytes.
  expectProtocolUnchanged();
}

TEST_F(Robustness, HundredThousandDistinctCodesBecomeAsManyConditions) {
  constexpr int kCodes = 100000;
  std::vector<std::string> events;
  for (int n = 0; n < kCodes; ++n) {
    // Event n has trial n+1, code "code n" and Time 100000 + 10n tenths, so it starts at 10000 + n
    // ms. The last, n = 99999, starts at 109999.
    events.push_back("sub01\t" + std::to_string(n + 1) + "\tPicture\tcode " + std::to_string(n) + "\t" +
                     std::to_string(100000 + 10 * n) + "\t0\t1\t5");
  }
  const std::string log = dir.write("run1.log", presentationLog(events));
  // Call recording is switched off for this many events.
  host().recordCalls = false;
  convert(log, true, true, 2);
  expectLines({"Number of trials: 100000, Picture/Sound/Video/Response events: 100000",
               "Plugin operations finished successfully."});
  const standin::Protocol protocol = saved();
  ASSERT_EQ(protocol.conditions.size(), static_cast<std::size_t>(kCodes));
  EXPECT_EQ(protocol.conditions[0].name, "code 0");
  EXPECT_EQ(protocol.conditions[kCodes - 1].name, "code 99999");
  EXPECT_EQ(protocol.conditions[kCodes - 1].starts, standin::IntervalVector{10000 + kCodes - 1});
  // The file read back equals the host's in-memory protocol.
  EXPECT_EQ(protocol, host().protocol);
}

// The host's file dialog takes 255 characters. The saved name then still fits
// the record's FileName (260); the tagged name, which may not, is only logged.
TEST_F(Robustness, ALogPathOf255CharactersConvertsAndOneOf256IsRefusedByTheDialog) {
  const std::string folder = dir.path().string() + "/";
  // A folder under 200 characters leaves room for the filler in every case below.
  ASSERT_LT(folder.size(), 200u);
  struct Case {
    std::string path;
    std::string taggedName;
  };
  // Each path is exactly 255 characters: the filler length is 255 minus the folder and the
  // extension.
  const std::string withLog = folder + std::string(255 - folder.size() - 4, 'n') + ".log";
  const std::string shortExtension = folder + std::string(255 - folder.size() - 2, 's') + ".l";
  const std::string noExtension = folder + std::string(255 - folder.size(), 'x');
  const std::vector<Case> cases = {
      {withLog, stripExtension(withLog) + "_MSEC.prt"},                // 260 characters
      {shortExtension, stripExtension(shortExtension) + "_MSEC.prt"},  // 262
      {noExtension, noExtension + "_MSEC.prt"},                        // 264
  };
  for (const Case& c : cases) {
    standin::resetHost();
    ASSERT_EQ(c.path.size(), 255u);
    dir.write(c.path.substr(folder.size()), presentationLog(kGoodEvents));
    convert(c.path, true, true);
    SCOPED_TRACE(c.path);
    expectLines(
        {"Creating protocol name:\n\n\t" + c.taggedName + "\n", "Protocol generated from Presentation Log file."});
    // prtPath is at most 259 characters (the case without an extension plus .prt), which is under
    // the record's 260.
    EXPECT_EQ(host().savedPaths, std::vector<std::string>{prtPath});
    EXPECT_EQ(host().protocol.fileName, prtPath);
    EXPECT_EQ(saved().conditions.size(), 2u);
  }

  standin::resetHost();
  // 256 characters, one more than the dialog takes.
  const std::string tooLong = folder + std::string(256 - folder.size() - 4, 'n') + ".log";
  dir.write(tooLong.substr(folder.size()), presentationLog(kGoodEvents));
  // Operation 1 and the path. The dialog refuses the path, so no further answer is asked for.
  answer({Answer::of(1), Answer::of(tooLong)});
  ASSERT_TRUE(runMenu());
  expectLines({"Cancelled further operations.", "Finished.\n"});
  EXPECT_EQ(
      host().hostErrors,
      std::vector<std::string>{"the path is longer than the host's file dialogs take (255 characters): " + tooLong});
  EXPECT_TRUE(host().savedPaths.empty());
}

// Every cut of a saved protocol short of its end is refused with the file and
// line, by the loader and by stimloom-host, and the file keeps its bytes.
TEST_F(Robustness, AProtocolFileTruncatedMidLineIsRefusedAndLeftAsItWas) {
  const std::string path = dir.file("run1.prt");
  const std::string whole = standin::formatProtocol(earlierProtocol(path));
  // Every prefix shorter than the whole file, including the empty one.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    standin::resetHost();
    const std::string truncated = whole.substr(0, cut);
    dir.write("run1.prt", truncated);
    // The load returns 0 and reports one host error prefixed with the path and a colon.
    EXPECT_EQ(session().functions().zrLoadProtocol(path.c_str()), 0) << "cut at " << cut;
    ASSERT_EQ(host().hostErrors.size(), 1u);
    // rfind from position 0 returns 0 only when the text starts with that prefix.
    EXPECT_EQ(host().hostErrors[0].rfind(path + ":", 0), 0u) << host().hostErrors[0];
    EXPECT_EQ(host().protocol, standin::Protocol{});
    EXPECT_EQ(readFile(path), truncated);
    if (cut == whole.find("1000 2000")) {
      EXPECT_EQ(host().hostErrors[0], path + ":16: the file ends early; expected an interval \"start end\"");
    }
  }

  // Cut inside the last interval, "5000 6000": the line has no line end.
  const std::string cut = whole.substr(0, whole.size() - 3);
  dir.write("run1.prt", cut);
  // Runs the stimloom-host binary through the shell, discarding stdout and capturing stderr to a
  // file.
  const std::string command = std::string("'") + STIMLOOM_HOST_PATH + "' shift --protocol '" + path +
                              "' --amount 10 --subtract > /dev/null 2> '" + dir.file("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  // The process must have exited normally with status 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readFile(dir.file("stderr.txt")),
            "stimloom-host: " + path + ":17: the last line has no line end; the file looks truncated\n");
  EXPECT_EQ(readFile(path), cut);
}

TEST_F(Robustness, AReorderAnswerOf255CommasChangesNothing) {
  const std::string path = dir.file("run1.prt");
  standin::Protocol protocol = earlierProtocol(path);
  // A second copy of the one condition, renamed, so the protocol has two conditions.
  protocol.conditions.push_back(protocol.conditions[0]);
  protocol.conditions[1].name = "second";
  std::string error;
  ASSERT_TRUE(standin::saveProtocolFile(protocol, path, error)) << error;
  const std::string before = readFile(path);
  // Loaded into the host so that the reorder run from the menu works on it.
  ASSERT_EQ(session().functions().zrLoadProtocol(path.c_str()), 1);

  // Operation 3 and an answer of 255 commas, the longest answer that fits; place 1 is already
  // empty.
  answer({Answer::of(3), Answer::of(std::string(255, ','))});
  ASSERT_TRUE(runMenu());
  expectLines({"The conditions were not sorted: place 1 holds no number. Nothing was changed.", "Finished.\n"});
  EXPECT_EQ(readFile(path), before);
  EXPECT_TRUE(host().savedPaths.empty());
  protocol.fileName = path;
  // The host still holds the loaded protocol, whose fileName is the path it was loaded from.
  EXPECT_EQ(host().protocol, protocol);
}

}  // namespace
}  // namespace stimloom::testing
