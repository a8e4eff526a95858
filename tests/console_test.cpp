// stimloom-host run as a program: the plug-in library loaded for real, its
// exports and the host-module lookup exercised as in the desktop host.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/protocol_store.h"
#include "tests/program_run.h"
#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

using testing::readFile;
using testing::TempDir;

using testing::Outcome;
using testing::quoted;

// Each test gets its own fixture, so each has its own dir_. host() runs the real host executable,
// whose path is fixed at build time as STIMLOOM_HOST_PATH, and returns an Outcome. The tests read
// its exit status, standard output and standard error from that Outcome. Text in `typed` is what
// the interactive tests answer the program's questions with.
class Console : public ::testing::Test {
 protected:
  // `prefix` runs the program under another command, eg as another user.
  Outcome host(const std::vector<std::string>& arguments, const std::string& typed = "",
               const std::string& prefix = "") {
    // The prefix goes to runProgram unchanged. Only the unwritable-folder test sets it, to run the
    // program as another user when the tests run as root.
    return testing::runProgram(dir_, STIMLOOM_HOST_PATH, arguments, typed, prefix);
  }
  // Copies the example log into the temporary directory under a new name, so commands write their
  // results next to the copy and the original stays as it is. copy_file with default options
  // throws if the target already exists, so a test may use each name only once.
  std::string exampleLog(const std::string& name) {
    const std::string path = dir_.file(name);
    std::filesystem::copy_file(STIMLOOM_EXAMPLE_LOG, path);
    return path;
  }
  TempDir dir_;
};

// The statuses these tests expect are 0 on success, 1 when a command ran but failed, and 2 for
// wrong usage. For example, shift without --protocol gives 2. A --plugin path to a library that
// does not exist gives 1 and names that path.
TEST_F(Console, HelpVersionAndWrongUsage) {
  const Outcome help = host({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: stimloom-host"), std::string::npos);
  const Outcome exportHelp = host({"export", "--help"});
  EXPECT_EQ(exportHelp.status, 0);
  EXPECT_NE(exportHelp.out.find("--dummy-volumes"), std::string::npos) << exportHelp.out;
  // Compared as a whole, trailing newline included, so nothing more may be printed after the
  // version.
  EXPECT_EQ(host({"--version"}).out, "stimloom-host 0.8.7\n");
  const Outcome wrong = host({"shift", "--amount", "5"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("stimloom-host: shift needs --protocol FILE"), std::string::npos);
  const Outcome noPlugin = host({"--plugin", dir_.file("missing.so"), "info"});
  EXPECT_EQ(noPlugin.status, 1);
  EXPECT_NE(noPlugin.err.find("cannot load " + dir_.file("missing.so")), std::string::npos);
}

TEST_F(Console, InfoShowsWhatThePluginSaysAboutItself) {
  const Outcome info = host({"info"});
  EXPECT_EQ(info.status, 0);
  // rfind(x, 0) == 0 is a starts-with check: the output must open with the plugin's name line,
  // then its banner, then the start of its description.
  EXPECT_EQ(info.out.rfind("stimloom (v0.8.7)\n~~~ stimloom (v0.8.7) ~~~\nGenerates", 0), 0u) << info.out;
}

// The missing log sits between two good ones, to show that one failure does not stop the logs
// after it. The run still ends with status 1.
TEST_F(Console, ConvertWritesEachProtocolBesideItsLogAndReportsFailuresByName) {
  const std::string first = exampleLog("first.log");
  const std::string second = exampleLog("second.log");
  const std::string missing = dir_.file("missing.log");
  const Outcome outcome = host({"convert", first, missing, second, "--subject-column"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("not converted: " + missing), std::string::npos) << outcome.err;
  for (const std::string& log : {first, second}) {
    // Each protocol takes its log's stem, so first.log gives first.prt in the same folder.
    const std::string protocolPath = dir_.file(std::filesystem::path(log).stem().string() + ".prt");
    const standin::Protocol protocol = testing::loadedProtocol(protocolPath);
    EXPECT_EQ(protocol.timeResolution, 2);
    EXPECT_GT(protocol.conditions.size(), 1u);
    EXPECT_NE(
        outcome.out.find("converted " + log + ": " + std::to_string(protocol.conditions.size()) + " conditions, "),
        std::string::npos)
        << outcome.out;
    // With --subject-column given, the layout is reported as asked, not as found.
    EXPECT_NE(outcome.out.find(" -> " + protocolPath + " (layout: a Subject column (as asked))\n"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing.prt")));
  // The log pane's lines also reach standard output, each prefixed "stimloom> ".
  EXPECT_NE(outcome.out.find("\nstimloom> Started..."), std::string::npos);  // the log pane
}

// A user who keeps a run's words in one file ("> run.txt 2>&1") reads them in
// the order they were said: what went to the output is not held back behind
// a later error.
TEST_F(Console, OutputAndErrorsInOneFileKeepTheirOrder) {
  // One case per command that prints progress before failing: convert with a missing second log,
  // and bids into a dataset whose subject folder cannot be made.
  const std::string log = exampleLog("run1.log");
  const std::string missing = dir_.file("missing.log");
  // A file where the subject's folder would be: the plan is shown, then the writing fails.
  const std::string dataset = dir_.file("ds");
  // An empty file named sub-01 takes the place of the subject's folder. bids prints its "new:"
  // plan first and then fails to make the beh folder under it.
  std::filesystem::create_directory(dataset);
  dir_.write("ds/sub-01", "");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;   // on the output
    std::string after;  // the error after it
  };
  const std::vector<Case> cases = {
      {{"convert", log, missing, "--subject-column"}, "converted " + log + ": ", "not converted: " + missing},
      {{"bids", "--bids-root", dataset, "--subject", "01", log},
       "new: " + log + " -> sub-01 ",
       "not exported: " + log + ": " + dataset + "/sub-01/beh: the folder cannot be made"},
  };
  for (const Case& c : cases) {
    // Both streams go into one file, so outcome.out holds both. The only thing checked is where
    // each message sits.
    const Outcome outcome = testing::runProgramIntoOneFile(dir_, STIMLOOM_HOST_PATH, c.arguments);
    EXPECT_EQ(outcome.status, 1) << c.arguments[0];
    const std::size_t said = outcome.out.find(c.said);
    const std::size_t after = outcome.out.find(c.after);
    ASSERT_NE(said, std::string::npos) << outcome.out;
    ASSERT_NE(after, std::string::npos) << outcome.out;
    // The output line must come before the error, in the order the two things happened.
    EXPECT_LT(said, after) << outcome.out;
  }
}

// A device or a pipe is not read: /dev/zero would never end, and a pipe without a writer keeps the open waiting.
TEST_F(Console, ConvertRefusesADeviceOrAPipeWithoutReadingIt) {
  const std::string pipe = dir_.file("pipe.log");
  // mkfifo makes a named pipe with mode 0600. Nothing writes to it, so opening it for reading
  // would block. The program has to refuse it by its type.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // /dev/zero is a character device that never reaches end of file. It and the pipe must both get
  // the same "device or a pipe" refusal.
  for (const std::string& path : {std::string("/dev/zero"), pipe}) {
    const Outcome outcome = host({"convert", path});
    EXPECT_EQ(outcome.status, 1) << path;
    // The reason goes to the log pane on standard output. The short "not converted" line goes to
    // standard error.
    EXPECT_NE(outcome.out.find("Error while reading Presentation file " + path +
                               ": it is not a file but a device or a pipe\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.err.find("not converted: " + path), std::string::npos) << outcome.err;
  }
}

TEST_F(Console, ShiftAndSortEditASavedProtocol) {
  const std::string log = exampleLog("run1.log");
  // Converting first gives a real protocol to edit. With --subject-column it has the example's
  // conditions.
  ASSERT_EQ(host({"convert", "--subject-column", log}).status, 0);
  const std::string protocolPath = dir_.file("run1.prt");
  const standin::Protocol before = testing::loadedProtocol(protocolPath);
  // At least two conditions are needed, or reversing their order would change nothing that could
  // be checked.
  ASSERT_GE(before.conditions.size(), 2u);

  // --add moves every interval by 500 in the protocol's own time unit, and the file is saved in
  // place. Only the first interval of the first condition is checked against the earlier copy.
  const Outcome shifted = host({"shift", "--protocol", protocolPath, "--amount", "500", "--add"});
  EXPECT_EQ(shifted.status, 0) << shifted.err;
  const standin::Protocol after = testing::loadedProtocol(protocolPath);
  ASSERT_EQ(after.conditions.size(), before.conditions.size());
  EXPECT_EQ(after.conditions[0].starts[0], before.conditions[0].starts[0] + 500);
  EXPECT_EQ(after.conditions[0].ends[0], before.conditions[0].ends[0] + 500);

  std::string reversed;
  // Builds the reversed order, e.g. "3,2,1" for three conditions. n is unsigned, but the loop
  // stops once n reaches 0, so it never wraps. The ASSERT above rules out zero conditions.
  for (std::size_t n = before.conditions.size(); n >= 1; --n) reversed += std::to_string(n) + (n > 1 ? "," : "");
  const Outcome sorted = host({"sort", "--protocol", protocolPath, "--order", reversed});
  EXPECT_EQ(sorted.status, 0) << sorted.err;
  const standin::Protocol sortedProtocol = testing::loadedProtocol(protocolPath);
  ASSERT_EQ(sortedProtocol.conditions.size(), after.conditions.size());
  // Swapping the ends shows the sort moved whole conditions: the comparison uses Condition's
  // equality, not only names.
  EXPECT_EQ(sortedProtocol.conditions.front(), after.conditions.back());
  EXPECT_EQ(sortedProtocol.conditions.back(), after.conditions.front());
}

TEST_F(Console, AMalformedProtocolIsRefusedAndLeftAlone) {
  // The file has the format line and one field, then ends. The parser reports the third line, the
  // one it expected next, as where it ends early.
  const std::string path = dir_.write("bad.prt", "stimloom stand-in protocol, version 1\nFileName: x\n");
  const Outcome outcome = host({"shift", "--protocol", path, "--amount", "5", "--add"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(path + ":3: the file ends early"), std::string::npos) << outcome.err;
  // A refused edit must leave the file byte for byte as it was.
  EXPECT_EQ(readFile(path), "stimloom stand-in protocol, version 1\nFileName: x\n");
}

TEST_F(Console, InteractiveRunAsksOnTheTerminalAndTakesDefaults) {
  const std::string log = exampleLog("typed.log");
  // Typed answers: option 1, the log's path, 2, then two empty lines that accept the offered
  // defaults, such as the TR of 2000. Questions go to standard error and results to standard
  // output.
  const Outcome outcome = host({}, "1\n" + log + "\n2\n\n\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("Please select an option:\n\n1 = Create stimulation protocol"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("What is the TR in milliseconds?\n(1 to 100000) [2000]: "), std::string::npos);
  EXPECT_NE(outcome.out.find("Plugin operations finished successfully.\nFinished.\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("typed.prt")));
}

TEST_F(Console, EndOfInputCancelsAndNoVmrStopsCreation) {
  // Only "1" is typed, then input ends. That cancels the run with status 0, not a failure.
  const Outcome cancelled = host({}, "1\n");
  EXPECT_EQ(cancelled.status, 0);
  EXPECT_NE(cancelled.out.find("Cancelled further operations.\nFinished.\n"), std::string::npos) << cancelled.out;

  // --answers gives the same choice without a terminal. --no-vmr makes protocol creation stop with
  // status 1, and a hint goes to standard error.
  const Outcome noVmr = host({"--no-vmr", "--answers", "1"});
  EXPECT_EQ(noVmr.status, 1);
  EXPECT_NE(noVmr.out.find("No VMR present, action canceled.\n"), std::string::npos);
  EXPECT_NE(noVmr.err.find("[Mirovane ZR] If no project is opened in Mirovane"), std::string::npos);
}

// What the program says, and its exit status, match what happened on disk.
TEST_F(Console, OnlyWhatWasDoneIsReportedAsDone) {
  const std::string binary = dir_.file("x.log");
  // A copy of /bin/ls under a .log name stands for a binary file, next to an empty one. Neither
  // may print success or leave a protocol behind.
  std::filesystem::copy_file("/bin/ls", binary);
  const std::string empty = dir_.write("empty.log", "");
  for (const std::string& log : {binary, empty}) {
    const Outcome outcome = host({"convert", log});
    EXPECT_EQ(outcome.status, 1) << log;
    EXPECT_NE(outcome.out.find("Error while reading Presentation file " + log + ": "), std::string::npos);
    EXPECT_EQ(outcome.out.find("Plugin operations finished successfully."), std::string::npos) << outcome.out;
    // Cutting the last four characters, ".log", gives the protocol's path, e.g. x.log gives x.prt.
    EXPECT_FALSE(std::filesystem::exists(log.substr(0, log.size() - 4) + ".prt"));
  }

  const std::string log = exampleLog("run1.log");
  ASSERT_EQ(host({"convert", "--subject-column", log}).status, 0);
  const std::string protocol = dir_.file("run1.prt");
  const std::string converted = readFile(protocol);
  // An order the program refuses must not report success.
  const Outcome refused = host({"sort", "--protocol", protocol, "--order", "9,9,9"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.find("Plugin operations finished successfully."), std::string::npos) << refused.out;
  // The example converts to eight conditions (checked in the layout test), so "1,...,8" is the
  // order they already have. Nothing is saved, and the file must keep the bytes it had after
  // convert.
  const Outcome unchanged = host({"sort", "--protocol", protocol, "--order", "1,2,3,4,5,6,7,8"});
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_NE(unchanged.out.find("already in that order; nothing was saved"), std::string::npos) << unchanged.out;
  EXPECT_EQ(readFile(protocol), converted);
}

TEST_F(Console, AFolderTheUserCannotWriteFailsTheConversion) {
  // Root writes anywhere: the program then runs as the unprivileged user nobody.
  const bool root = geteuid() == 0;
  std::filesystem::create_directory(dir_.file("locked"));
  const std::string log = dir_.file("locked/run1.log");
  std::filesystem::copy_file(STIMLOOM_EXAMPLE_LOG, log);
  // Taking away owner write on "locked" keeps run1.prt from being created beside the log.
  std::filesystem::permissions(dir_.file("locked"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Gives others every permission on the temporary directory, so the unprivileged user can reach
  // the log inside it.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_all, std::filesystem::perm_options::add);
  const Outcome outcome =
      host({"convert", "--subject-column", log}, "", root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "");
  // Owner write is given back straight after the run and before any check, so the folder's files
  // can still be removed later.
  std::filesystem::permissions(dir_.file("locked"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.out.find("The protocol could not be saved as " + dir_.file("locked/run1.prt") + ": the folder " +
                             dir_.file("locked") + " cannot be written."),
            std::string::npos)
      << outcome.out;
  // None of the success lines may appear when saving failed.
  EXPECT_EQ(outcome.out.find("Protocol generated from Presentation Log file."), std::string::npos);
  EXPECT_EQ(outcome.out.find("Plugin operations finished successfully."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("locked/run1.prt")));
}

TEST_F(Console, ConvertTakesTheLayoutFromTheLogsColumnHeader) {
  // The example's header names a Subject column, so the layout is found there (the log's fourth
  // line) without any flag.
  const std::string log = exampleLog("run1.log");  // it has a Subject column
  const Outcome found = host({"convert", log});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("(layout: a Subject column (its column header, line 4))"), std::string::npos) << found.out;
  EXPECT_EQ(testing::loadedProtocol(dir_.file("run1.prt")).conditions.size(), 8u);
  // Its header names the columns: it decides, and the log pane says so.
  const Outcome overruled = host({"convert", "--no-subject-column", log});
  EXPECT_EQ(overruled.status, 0) << overruled.err;
  EXPECT_NE(overruled.out.find("(layout: a Subject column (its column header, line 4, not as asked))"),
            std::string::npos)
      << overruled.out;
  EXPECT_NE(overruled.out.find("The column header on line 4 has a Subject column: the columns are read by the names "
                               "it gives them, not as answered to \"Which fields are in the log file?\".\n"),
            std::string::npos);
  EXPECT_EQ(testing::loadedProtocol(dir_.file("run1.prt")).conditions.size(), 8u);
}

// Bad input fails that input, with its name and why, and the others are still exported.
TEST_F(Console, ExportNamesEachInputThatFailsAndExportsTheOthers) {
  const std::string good = exampleLog("run1.log");
  const std::string missing = dir_.file("missing.log");
  const std::string binary = dir_.file("x.log");
  std::filesystem::copy_file("/bin/ls", binary);
  const std::string folder = dir_.file("folder.log");
  std::filesystem::create_directory(folder);
  // A pipe with no writer would keep an open waiting, and /dev/zero a read, for ever.
  const std::string pipe = dir_.file("pipe.log");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Six inputs in one export: a missing file, a binary file, a good log, a folder, a pipe and a
  // device. Each bad one gets its own reason on standard error, the good one is still exported,
  // and the status is 1.
  const Outcome outcome = host({"export", missing, binary, good, folder, pipe, "/dev/zero"});
  EXPECT_EQ(outcome.status, 1);
  for (const std::string& line : {
           "stimloom-host: not exported: " + pipe +
               ": is not a file but a device or a pipe, so it is not a log or a protocol\n",
           std::string("stimloom-host: not exported: /dev/zero: is not a file but a device or a pipe, so it is not a "
                       "log or a protocol\n"),
           "stimloom-host: not exported: " + missing + ": No such file or directory\n",
           "stimloom-host: not exported: " + binary +
               ": line 1 holds a NUL byte: it is not a Presentation log, "
               "which is text\n",
           "stimloom-host: not exported: " + folder + ": is a folder, not a log or a protocol\n",
       }) {
    EXPECT_NE(outcome.err.find(line), std::string::npos) << line << outcome.err;
  }
  // The example log gives 46 events in 8 conditions, the same counts the plot test sees.
  EXPECT_NE(outcome.out.find("exported " + good + ": 46 events in 8 conditions"), std::string::npos) << outcome.out;
  // Results are named <stem>_events.tsv and <stem>_events.json. The binary x.log gets neither.
  EXPECT_TRUE(std::filesystem::exists(dir_.file("run1_events.tsv")));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("run1_events.json")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("x_events.tsv")));

  // The --conditions file is refused by type too, before any read.
  const Outcome fromDevice = host({"export", "--conditions", "/dev/zero", good});
  EXPECT_EQ(fromDevice.status, 1);
  EXPECT_NE(fromDevice.err.find("/dev/zero: is not a file but a device or a pipe"), std::string::npos)
      << fromDevice.err;
  // Nor is a BOLD image or an answers file that is a pipe.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"check", "--bold", pipe, good}, {"--answers-file", pipe, "info"}}) {
    const Outcome piped = host(arguments);
    // check with a piped --bold fails with 1. A piped --answers-file is wrong usage, 2, because it
    // is read before any command runs.
    EXPECT_EQ(piped.status, arguments[0] == "check" ? 1 : 2) << arguments[0];
    EXPECT_NE((piped.out + piped.err).find(pipe + ": is not a file but a device or a pipe"), std::string::npos)
        << piped.out << piped.err;
  }

  // The second line, "fixation", has no tab. The error names the file and that line.
  const std::string conditions = dir_.write("conditions.tsv", "code\tcondition\nfixation\n");
  const Outcome malformed = host({"export", "--conditions", conditions, good});
  EXPECT_EQ(malformed.status, 1);
  EXPECT_NE(malformed.err.find(conditions + ":2: expected a code and a condition separated by one tab"),
            std::string::npos)
      << malformed.err;

  // Two runs of one name into one folder: the later would replace the earlier's files.
  std::filesystem::create_directory(dir_.file("second"));
  const std::string twin = dir_.file("second/run1.log");
  std::filesystem::copy_file(good, twin);
  // Both logs are called run1.log and would write run1_events.* into one --out folder. The second
  // is refused, and the JSON's Source still names the first.
  const Outcome twins = host({"export", "--out", dir_.file("events"), good, twin});
  EXPECT_EQ(twins.status, 1);
  EXPECT_NE(twins.err.find("not exported: " + twin + ": its events file would replace that of " + good),
            std::string::npos)
      << twins.err;
  EXPECT_NE(readFile(dir_.file("events/run1_events.json")).find("\"Source\": \"" + good + "\""), std::string::npos);

  // --out names an existing regular file: the export fails and the file keeps its text.
  const std::string notAFolder = dir_.write("out", "a file where the folder should be");
  const Outcome unwritable = host({"export", "--out", notAFolder, good});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("not exported: " + good + ": " + notAFolder + ": is not a folder"), std::string::npos)
      << unwritable.err;
  EXPECT_EQ(readFile(notAFolder), "a file where the folder should be");
}

TEST_F(Console, ExportWritesIntoABidsDatasetAndFromASavedProtocol) {
  const std::string log = exampleLog("run1.log");
  ASSERT_EQ(host({"convert", log}).status, 0);
  // The input is the saved .prt, not the log. The events file goes under the dataset at
  // sub-01/ses-pre/func, named from subject, session, task and run.
  const Outcome outcome = host({"export", "--bids-root", dir_.file("dataset"), "--subject", "01", "--session", "pre",
                                "--task", "flanker", "--run", "1", dir_.file("run1.prt")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string tsv =
      readFile(dir_.file("dataset/sub-01/ses-pre/func/sub-01_ses-pre_task-flanker_run-1_events.tsv"));
  // A protocol gives only five columns. value and event_type are n/a because a protocol holds no
  // codes or event types.
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')), "onset\tduration\ttrial_type\tvalue\tevent_type");
  EXPECT_NE(tsv.find("\tn/a\tn/a\n"), std::string::npos) << "a protocol has no codes or event types";

  // A protocol in volumes has no times to export.
  standin::Protocol volumes = testing::loadedProtocol(dir_.file("run1.prt"));
  // Resolution 1 is a protocol timed in volumes, and 2 is one in milliseconds, as convert gives.
  // The volumes copy is saved under a new name and must be refused.
  volumes.timeResolution = 1;
  std::string error;
  ASSERT_TRUE(standin::saveProtocolFile(volumes, dir_.file("volumes.prt"), error)) << error;
  const Outcome refused = host({"export", dir_.file("volumes.prt")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the protocol is timed in volumes"), std::string::npos) << refused.err;
}

// Types are matched exactly as the log writes them: a type no input holds is named, with those found.
TEST_F(Console, EventTypesChooseTheRowsOfExportAndPlot) {
  const std::string log = exampleLog("run1.log");
  // Types are matched case by case, so "picture" matches nothing and only the five Pulse rows are
  // exported, as one condition. The warning lists the types found in the order they appear.
  const Outcome pulses = host({"export", "--event-types", "Pulse,picture", "--out", dir_.file("events"), log});
  EXPECT_EQ(pulses.status, 0) << pulses.err;
  // The example's table holds 5 Pulse, 32 Picture, 13 Response (codes 1 and 2) and 1 Sound rows.
  EXPECT_NE(pulses.out.find("exported " + log + ": 5 events in 1 condition"), std::string::npos) << pulses.out;
  EXPECT_NE(pulses.err.find("stimloom-host: warning: --event-types: no input holds events of type \"picture\"; the "
                            "types found: Pulse, Picture, Response, Sound\n"),
            std::string::npos)
      << pulses.err;
  // The 13 Response rows have codes 1 and 2, so they make two conditions.
  const Outcome plotted = host({"plot", "--event-types", "Response", "--out", dir_.file("events"), log});
  EXPECT_NE(plotted.out.find("plotted " + log + ": 13 events in 2 conditions"), std::string::npos) << plotted.out;
  // An empty name between commas is wrong usage, status 2, not a failed export.
  const Outcome refused = host({"export", "--event-types", "Picture,,Response", log});
  EXPECT_EQ(refused.status, 2) << "wrong usage";
  EXPECT_NE(refused.err.find("needs event types separated by commas"), std::string::npos) << refused.err;
}

TEST_F(Console, PlotDrawsEachRunAndNamesThoseItCannot) {
  const std::string log = exampleLog("run1.log");
  // quiet.log has no Pulse row, and its one code holds the characters <, >, & and a double quote,
  // to check escaping in the picture.
  const std::string noPulse = dir_.write("quiet.log",
                                         "Scenario - quiet\nLogfile written - 01/02/2026\n\n"
                                         "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n"
                                         "1\tPicture\t<b> & \"quoted\"\t10000\t0\t1\t5000\n");
  const std::string missing = dir_.file("missing.log");
  const Outcome outcome = host({"plot", log, missing, noPulse, "--out", dir_.file("pictures")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("stimloom-host: not plotted: " + missing + ": No such file or directory"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.out.find("plotted " + log + ": 46 events in 8 conditions -> " + dir_.file("pictures/run1.svg")),
            std::string::npos)
      << outcome.out;
  // With no pulse, times count from the log's own zero, and the picture says so.
  EXPECT_NE(outcome.out.find("plotted " + noPulse + ": 1 event in 1 condition, from the log's own zero"),
            std::string::npos);
  const std::string quiet = readFile(dir_.file("pictures/quiet.svg"));
  EXPECT_NE(quiet.find("No scanner pulse in this log"), std::string::npos) << "the note is in the picture";
  // The code must appear only escaped, so the SVG stays well formed.
  EXPECT_NE(quiet.find("&lt;b&gt; &amp; &quot;quoted&quot;"), std::string::npos);
  EXPECT_EQ(quiet.find("<b>"), std::string::npos);
  const std::string first = readFile(dir_.file("pictures/run1.svg"));
  // Plotting the same log again must give the same bytes. No run1.svg.saving file may be left
  // beside the picture.
  ASSERT_EQ(host({"plot", log, "--out", dir_.file("pictures")}).status, 0);
  EXPECT_EQ(readFile(dir_.file("pictures/run1.svg")), first) << "the same log gives the same picture";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("pictures/run1.svg.saving")));
}

// A log that ends inside its last line: every command that reads it names
// the line on the terminal and goes on without it.
TEST_F(Console, EveryCommandNamesTheLineALogEndsInside) {
  // The last row, "3 Picture cue 6000", is cut off with no line end. It is the log's ninth line.
  // It is dropped, so cue and target make two conditions of two intervals.
  const std::string log = dir_.write("run1.log",
                                     "Scenario - cut\nLogfile written - 01/02/2026 09:00:00\n\n"
                                     "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n"
                                     "1\tPulse\t99\t10000\t0\t1\n"
                                     "1\tPicture\tcue\t20000\t0\t1\t15000\n"
                                     "2\tPicture\ttarget\t40000\t0\t1\t15000\n"
                                     "3\tPicture\tcue\t6000");
  const std::string cut = log + ":9: the file ends inside this line; it was left out";

  const Outcome converted = host({"convert", log, "--log-pane", dir_.file("pane.txt")});
  EXPECT_EQ(converted.status, 0) << converted.err;
  // The warning is the only thing on standard error. The log pane file gets it too, before the
  // trial count.
  EXPECT_EQ(converted.err, "stimloom-host: warning: " + cut + "\n");
  EXPECT_EQ(converted.out.rfind("converted " + log + ": 2 conditions, 2 intervals -> ", 0), 0u) << converted.out;
  EXPECT_NE(readFile(dir_.file("pane.txt")).find("\n" + cut + "\nNumber of trials: 2, "), std::string::npos);

  const Outcome exported = host({"export", log});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.err.find("stimloom-host: warning: " + cut + "\n"), std::string::npos) << exported.err;
  EXPECT_NE(exported.out.find("exported " + log + ": 2 events in 2 conditions"), std::string::npos) << exported.out;

  const Outcome plotted = host({"plot", log});
  EXPECT_NE(plotted.err.find("stimloom-host: warning: " + cut + "\n"), std::string::npos) << plotted.err;
  EXPECT_NE(plotted.out.find("plotted " + log + ": 2 events in 2 conditions"), std::string::npos) << plotted.out;

  // check reports on standard output, naming the line but not the file path in front of it.
  const Outcome checked = host({"check", log});
  EXPECT_NE(checked.out.find(log + ": warning: line 9: the file ends inside this line; it was left out\n"),
            std::string::npos)
      << checked.out;

  // The whole row without a line end is the run's third event, without a word.
  dir_.write("run1.log", readFile(log) + "000\t0\t1\t15000");
  const Outcome whole = host({"export", log});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.err.find("the file ends inside"), std::string::npos) << whole.err;
  EXPECT_NE(whole.out.find("exported " + log + ": 3 events in 2 conditions"), std::string::npos) << whole.out;
}

TEST_F(Console, LogPaneCanGoToAFile) {
  const std::string pane = dir_.file("pane.txt");
  // 4 is not a valid option: the run cancels with status 0. Because the pane goes to the file,
  // standard output stays empty and the file holds the pane between blank lines.
  const Outcome outcome = host({"--answers", "4", "--log-pane", pane});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(readFile(pane),
            "\nstimloom> Started...\nNo valid option selected.\nCancelled further operations.\nFinished.\n\n");
}

}  // namespace
}  // namespace stimloom
