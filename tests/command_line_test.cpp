#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "standin/host_command_line.h"
#include "standin/terminal_dialogs.h"

namespace standin {
namespace {

using console::Command;
using console::DurationChoice;
using console::ExportFormat;
using console::ParsedCommandLine;
using console::Program;

// Returns the whole result: host-only settings in .host, and the part both programs share in
// .shared.
HostCommandLine hostCommandLine(const std::vector<std::string>& arguments) { return parseHostCommandLine(arguments); }

// What a program makes of a command line both programs take.
ParsedCommandLine sharedCommandLine(Program program, const std::vector<std::string>& arguments) {
  // Picks the parser by program and, for the host, keeps only its shared part, so that one check
  // can run against both.
  return program == Program::kStimloom ? console::parseCommandLine(arguments) : hostCommandLine(arguments).shared;
}

TEST(CommandLine, SubcommandsAndTheirOptions) {
  // --plugin comes before the subcommand and --log-pane after the inputs; both still reach the
  // host's settings.
  const auto convert = hostCommandLine({"--plugin", "p.so", "convert", "--subject-column", "--tr", "1500",
                                        "--duration-rule", "2", "a.log", "b.log", "--log-pane", "pane.txt"});
  ASSERT_EQ(convert.shared.error, "");
  EXPECT_EQ(convert.host.command, HostCommand::kConvert);
  EXPECT_EQ(convert.host.pluginPath, "p.so");
  EXPECT_EQ(convert.host.logPanePath, "pane.txt");  // accepted after the subcommand too
  EXPECT_TRUE(convert.host.subjectColumn);
  EXPECT_EQ(convert.host.tr, 1500);
  // convert's --duration-rule is a plain number, kept as an int rather than as a DurationChoice.
  EXPECT_EQ(convert.host.durationRule, 2);
  EXPECT_EQ(convert.host.logs, (std::vector<std::string>{"a.log", "b.log"}));

  const auto shift = hostCommandLine({"shift", "--protocol", "r.prt", "--amount", "500", "--subtract"});
  ASSERT_EQ(shift.shared.error, "");
  EXPECT_EQ(shift.host.amount, 500);
  EXPECT_EQ(shift.host.subtract, true);

  // With no subcommand the command is kRun. --answers makes the run scripted and splits on commas,
  // keeping the empty middle answer.
  const auto plain = hostCommandLine({"--answers", "1,,2000", "--no-vmr"});
  ASSERT_EQ(plain.shared.error, "");
  EXPECT_EQ(plain.host.command, HostCommand::kRun);
  EXPECT_TRUE(plain.host.scripted);
  EXPECT_TRUE(plain.host.noVmr);
  EXPECT_EQ(plain.host.answers, (std::vector<std::string>{"1", "", "2000"}));

  EXPECT_EQ(hostCommandLine({"sort", "--protocol", "r.prt", "--order", "3,1,2"}).host.order, "3,1,2");
  // subjectColumn is optional: left unset without either flag, true with --subject-column, false
  // with --no-subject-column.
  EXPECT_EQ(hostCommandLine({"convert", "a.log"}).host.subjectColumn, std::nullopt);  // from each log's header
  EXPECT_EQ(hostCommandLine({"convert", "--no-subject-column", "a.log"}).host.subjectColumn, false);

  // Program options keep working before and after a command, and the run options are the same for export and plot.
  for (const char* command : {"export", "plot"}) {
    // Options sit before, between and after the inputs; a.log and b.prt stay in the order given
    // despite the --out between them.
    const auto run = hostCommandLine({"--plugin",        "p.so",  command,        "--no-subject-column",
                                      "--duration-rule", "2",     "--zero",       "log",
                                      "--dummy-volumes", "4",     "--pulse-code", "99",
                                      "--conditions",    "c.tsv", "a.log",        "--out",
                                      "events",          "b.prt", "--log-pane",   "pane.txt"});
    ASSERT_EQ(run.shared.error, "") << command;
    EXPECT_EQ(run.host.pluginPath, "p.so");
    EXPECT_EQ(run.host.logPanePath, "pane.txt");
    EXPECT_EQ(run.shared.options.run.subjectColumn, false);
    EXPECT_EQ(run.shared.options.run.durationRule, DurationChoice::kOwnDuration);
    // "--zero log" turns zeroAtFirstPulse off.
    EXPECT_FALSE(run.shared.options.run.zeroAtFirstPulse);
    EXPECT_EQ(run.shared.options.run.dummyVolumes, 4);
    EXPECT_EQ(run.shared.options.run.pulseCode, "99");
    EXPECT_EQ(run.shared.options.run.conditionsPath, "c.tsv");
    EXPECT_EQ(run.shared.options.run.outDir, "events");
    EXPECT_EQ(run.shared.options.run.inputs, (std::vector<std::string>{"a.log", "b.prt"}));
  }
  const auto bids = hostCommandLine({"export", "--format", "bids", "--bids-root", "ds", "--subject", "01", "--task",
                                     "flanker", "--session", "pre", "--run", "2", "a.log"});
  ASSERT_EQ(bids.shared.error, "");
  EXPECT_EQ(bids.shared.options.command, Command::kExport);
  EXPECT_EQ(bids.shared.options.bids.root, "ds");
  EXPECT_EQ(bids.shared.options.bids.session, "pre");
  // The chosen format is checked alone here; the case with "glm/study" below shows --prefix is
  // still validated.
  EXPECT_EQ(hostCommandLine({"export", "--format", "afni", "--prefix", "study", "a.log"}).shared.options.format,
            ExportFormat::kAfni);
  for (const Program program : {Program::kStandinHost, Program::kStimloom}) {
    EXPECT_EQ(sharedCommandLine(program, {"export", "--format", "fsl", "--modulator", "temperature", "a.log",
                                          "--modulator", "response_time", "--modulator", "rating"})
                  .options.modulators,
              (std::vector<std::string>{"temperature", "response_time", "rating"}))
        << "repeatable, in the order given";
    EXPECT_EQ(sharedCommandLine(program, {"bids", "--bids-root", "ds", "--modulator", "temperature", "a.log"})
                  .options.modulators,
              (std::vector<std::string>{"temperature"}))
        << "an export's command line carries over to bids";
  }
  // The analysis commands' durations are the log's unless a rule of the host's is asked for; convert keeps rule 1.
  const std::vector<std::pair<std::vector<std::string>, DurationChoice>> rules = {
      {{"export", "a.log"}, DurationChoice::kLogged},
      {{"plot", "--duration-rule", "logged", "a.log"}, DurationChoice::kLogged},
      {{"check", "--duration-rule", "1", "a.log"}, DurationChoice::kUntilNextEvent},
      {{"export", "--duration-rule", "2", "a.log"}, DurationChoice::kOwnDuration},
  };
  for (const auto& [arguments, rule] : rules) {
    for (const Program program : {Program::kStandinHost, Program::kStimloom}) {
      EXPECT_EQ(sharedCommandLine(program, arguments).options.run.durationRule, rule) << arguments[0];
    }
  }
  // convert's rule defaults to the number 1.
  EXPECT_EQ(hostCommandLine({"convert", "a.log"}).host.durationRule, 1);
  // --help after an input still yields the help command, as --version does with nothing else.
  EXPECT_EQ(hostCommandLine({"convert", "x.log", "--help"}).shared.options.command, Command::kHelp);
  EXPECT_EQ(hostCommandLine({"--version"}).shared.options.command, Command::kVersion);
}

TEST(CommandLine, WrongUsageIsNamed) {
  // Each case pairs arguments with the start of the error expected. convert refuses "logged",
  // which the analysis commands accept; --prefix refuses both kinds of slash; an underscore makes
  // "0_1" no label.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"convert"}, "convert needs at least one log file"},
      {{"convert", "--tr", "0", "a.log"}, "--tr: needs a whole number of milliseconds from 1 to 100000"},
      {{"convert", "--tr", "12x", "a.log"}, "--tr: needs a whole number of milliseconds from 1 to 100000"},
      {{"convert", "--duration-rule", "3", "a.log"}, "--duration-rule: needs 1 (until the next event) or 2"},
      {{"convert", "--duration-rule", "logged", "a.log"}, "--duration-rule: needs 1 (until the next event) or 2"},
      {{"convert", "--subject-column", "--no-subject-column", "a.log"}, "--subject-column excludes"},
      {{"shift", "--amount", "5", "--add"}, "shift needs --protocol FILE"},
      {{"shift", "--protocol", "r.prt", "--add"}, "shift needs --amount N"},
      {{"shift", "--protocol", "r.prt", "--amount", "-1", "--add"}, "--amount: needs a whole number from 0 to 3000000"},
      {{"shift", "--protocol", "r.prt", "--amount", "5"}, "shift needs --subtract or --add"},
      {{"shift", "--protocol", "r.prt", "--amount", "5", "--add", "--subtract"}, "--subtract excludes --add"},
      {{"sort", "--protocol", "r.prt"}, "sort needs --order"},
      {{"--plugin"}, "--plugin: 1 required TEXT missing"},
      {{"--frobnicate"}, "The following argument was not expected: --frobnicate"},
      {{"info", "extra"}, "The following argument was not expected: extra"},
      {{"--answers-file", "/nonexistent/answers.txt"}, "/nonexistent/answers.txt: cannot be opened"},
      {{"export"}, "export needs at least one log or protocol file"},
      {{"export", "--zero", "second-pulse", "a.log"}, "--zero: second-pulse not in {first-pulse,log}"},
      {{"export", "--dummy-volumes", "-1", "a.log"}, "--dummy-volumes: needs a whole number of volumes"},
      {{"export", "--format", "csv", "a.log"}, "--format: csv not in {bids,fsl,afni,spm}"},
      {{"export", "--bids-root", "ds", "--task", "x", "a.log"}, "--bids-root needs --subject S and --task T"},
      {{"export", "--bids-root", "ds", "--subject", "01", "--task", "x", "a.log", "b.log"},
       "--bids-root takes one input"},
      {{"export", "--subject", "01", "a.log"}, "--subject, --task, --session and --run go with --bids-root DIR"},
      {{"export", "--bids-root", "ds", "--subject", "0_1", "--task", "x", "a.log"}, "--subject needs a label"},
      {{"export", "--format", "afni", "--prefix", "glm/study", "a.log"}, "--prefix needs the start of a file name"},
      {{"export", "--format", "afni", "--prefix", "glm\\study", "a.log"}, "--prefix needs the start of a file name"},
      {{"plot"}, "plot needs at least one log or protocol file"},
      {{"export", "--duration-rule", "3", "a.log"},
       "--duration-rule: needs logged (the durations the log gives), 1 (until the next event) or 2"},
      {{"check", "--duration-rule", "Logged", "a.log"}, "--duration-rule: needs logged"},
  };
  for (const auto& [arguments, error] : cases) {
    const auto parsed = hostCommandLine(arguments).shared;
    // Only the message's start is compared, so text after it may change freely.
    EXPECT_EQ(parsed.error.substr(0, error.size()), error) << "got: " << parsed.error;
  }
}

// stimloom has export and plot only, with the stand-in host's options for
// them, taken into the same fields; the options of running the plug-in are
// no options of it.
TEST(CommandLine, StimloomTakesExportAndPlotAsTheStandinHostDoes) {
  const std::vector<std::vector<std::string>> shared = {
      {"export", "--format", "spm", "--dummy-volumes", "3", "--zero", "log", "--pulse-code", "99", "--conditions",
       "c.tsv", "--out", "glm", "--no-subject-column", "--duration-rule", "2", "a.log", "b.log"},
      {"plot", "a.log", "--out", "pictures"},
      {"export", "--bids-root", "ds", "--subject", "01", "--task", "flanker", "--run", "2", "a.log"},
  };
  for (const auto& arguments : shared) {
    const auto stimloom = console::parseCommandLine(arguments);
    const auto host = hostCommandLine(arguments);
    ASSERT_EQ(stimloom.error, "");
    ASSERT_EQ(host.shared.error, "");
    EXPECT_EQ(stimloom.options.command, host.shared.options.command);
    EXPECT_EQ(stimloom.options.format, host.shared.options.format);
    EXPECT_EQ(stimloom.options.run.inputs, host.shared.options.run.inputs);
    EXPECT_EQ(stimloom.options.run.outDir, host.shared.options.run.outDir);
    EXPECT_EQ(stimloom.options.run.dummyVolumes, host.shared.options.run.dummyVolumes);
    EXPECT_EQ(stimloom.options.run.zeroAtFirstPulse, host.shared.options.run.zeroAtFirstPulse);
    EXPECT_EQ(stimloom.options.run.subjectColumn, host.shared.options.run.subjectColumn);
    EXPECT_EQ(stimloom.options.run.durationRule, host.shared.options.run.durationRule);
    EXPECT_EQ(stimloom.options.run.pulseCode, host.shared.options.run.pulseCode);
    EXPECT_EQ(stimloom.options.run.conditionsPath, host.shared.options.run.conditionsPath);
    EXPECT_EQ(stimloom.options.bids.subject, host.shared.options.bids.subject);
    EXPECT_EQ(stimloom.options.bids.run, host.shared.options.bids.run);
    EXPECT_EQ(stimloom.options.program, Program::kStimloom);
    EXPECT_EQ(host.shared.options.program, Program::kStandinHost);
  }
  // stimloom refuses the host's commands and options; the message only has to contain the piece
  // given, which lists the unexpected arguments in the order shown.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{}, "give a command: export, plot, check or bids"},
      {{"convert", "a.log"}, "not expected: a.log convert"},
      {{"--plugin", "p.so", "export", "a.log"}, "not expected: p.so --plugin"},
      {{"info"}, "not expected: info"},
      {{"plot"}, "plot needs at least one log or protocol file"},
      {{"export", "--duration-rule", "3", "a.log"},
       "--duration-rule: needs logged (the durations the log gives), 1 (until the next event) or 2"},
      {{"check", "--duration-rule", "Logged", "a.log"}, "--duration-rule: needs logged"},
  };
  for (const auto& [arguments, error] : refused) {
    const auto parsed = console::parseCommandLine(arguments);
    EXPECT_NE(parsed.error.find(error), std::string::npos) << "got: " << parsed.error;
  }
}

// bids, in both programs: its options, and the combinations it refuses.
TEST(CommandLine, BidsTakesADatasetAndLogsOrAPlan) {
  // --report goes to check.reportPath and --overwrite to bidsCommand, in both parsers.
  const std::vector<std::string> arguments = {
      "bids",        "--bids-root", "ds",         "--subject",       "01", "--session", "pre",  "--task", "flanker",
      "--overwrite", "--report",    "check.html", "--dummy-volumes", "2",  "a.log",     "b.log"};
  for (const console::ParsedCommandLine& parsed :
       {console::parseCommandLine(arguments), hostCommandLine(arguments).shared}) {
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.command, console::Command::kBids);
    EXPECT_EQ(parsed.options.bids.root, "ds");
    EXPECT_EQ(parsed.options.bids.subject, "01");
    EXPECT_EQ(parsed.options.bids.session, "pre");
    EXPECT_EQ(parsed.options.bids.task, "flanker");
    EXPECT_TRUE(parsed.options.bidsCommand.overwrite);
    EXPECT_EQ(parsed.options.check.reportPath, "check.html");
    EXPECT_EQ(parsed.options.run.dummyVolumes, 2);
    EXPECT_EQ(parsed.options.run.inputs, (std::vector<std::string>{"a.log", "b.log"}));
  }
  // A plan may stand in for the logs.
  const auto plan = console::parseCommandLine({"bids", "--bids-root", "ds", "--from-plan", "p.tsv"});
  ASSERT_EQ(plan.error, "");
  EXPECT_EQ(plan.options.bidsCommand.fromPlan, "p.tsv");
  // Each combination must give an error containing its piece; for the lone --run case only that
  // the message names --run is checked.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"bids", "a.log"}, "bids needs --bids-root DIR, the dataset's folder"},
      {{"bids", "--bids-root", "ds"}, "bids needs at least one log, or --from-plan FILE"},
      {{"bids", "--bids-root", "ds", "--from-plan", "p.tsv", "a.log"},
       "--from-plan takes no LOG arguments: the plan names the logs"},
      {{"bids", "--bids-root", "ds", "--from-plan", "p.tsv", "--write-plan", "q.tsv"},
       "give one of --write-plan and --from-plan"},
      {{"bids", "--bids-root", "ds", "--write-plan", "q.tsv", "--report", "r.html", "a.log"},
       "--write-plan writes no events, so there is nothing to --report"},
      {{"bids", "--bids-root", "ds", "--subject", "sub-01", "a.log"},
       "--subject needs a label of letters and digits only, eg 01"},
      {{"bids", "--bids-root", "ds", "--run", "1", "a.log"}, "--run"},
  };
  for (const auto& [given, error] : refused) {
    const auto parsed = console::parseCommandLine(given);
    EXPECT_NE(parsed.error.find(error), std::string::npos) << "got: " << parsed.error;
  }
}

// The terminal's answers, with what the dialogs printed.
class Terminal : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary file, which TearDown closes.
  void SetUp() override { out_ = std::tmpfile(); }
  void TearDown() override { std::fclose(out_); }
  // Clears the stream's end-of-input state before replacing its text. Every responder made in one
  // test writes to the same file, so shown() returns all they printed, in order.
  TerminalResponder on(const std::string& typed) {
    in_.clear();
    in_.str(typed);
    return TerminalResponder(in_, out_);
  }
  std::string shown() {
    // Flushes and rewinds before reading to the end, since the file is both written and read
    // through one handle.
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c = std::fgetc(out_); c != EOF; c = std::fgetc(out_)) text += static_cast<char>(c);
    return text;
  }

 private:
  std::istringstream in_;
  std::FILE* out_ = nullptr;
};

TEST_F(Terminal, IntegerDialogTakesTheDefaultEnforcesBoundsAndCancelsAtEnd) {
  // An empty line takes the default 2000; the prompt renders <BR> as a line break and shows the
  // bounds and the default.
  EXPECT_EQ(on("\n").integer("Pick<BR>one", 2000, 1, 100000), 2000);
  // 0 is below the bounds, "abc" no number and 4 above them; each is asked again until 3.
  EXPECT_EQ(on("0\nabc\n4\n3\n").integer("Pick", 1, 1, 3), 3);
  // Input that ends before any answer cancels, giving nullopt.
  EXPECT_EQ(on("").integer("Pick", 1, 1, 3), std::nullopt);
  EXPECT_EQ(on("7").integer("Pick", 1, 1, 3), std::nullopt);  // out of bounds, then the input ends
  const std::string text = shown();
  EXPECT_NE(text.find("Pick\none\n(1 to 100000) [2000]: "), std::string::npos) << text;
  EXPECT_NE(text.find("Please enter a whole number from 1 to 3."), std::string::npos);
}

TEST_F(Terminal, OtherDialogs) {
  // "maybe" is asked again until "y"; input that ends gives false rather than nullopt.
  EXPECT_TRUE(on("maybe\ny\n").yesNo("Subtract?"));
  EXPECT_FALSE(on("").yesNo("Subtract?"));
  EXPECT_EQ(on("\n").text("Order?", "1,2,3"), "1,2,3");
  // A trailing carriage return is dropped with the newline.
  EXPECT_EQ(on("3,1,2\r\n").text("Order?", "1,2,3"), "3,1,2");
  EXPECT_EQ(on("").text("Order?", "1,2,3"), std::nullopt);
  EXPECT_EQ(on("/data/run1.log\n").openFile("Log?", "", "*.log"), "/data/run1.log");
  // An empty line answers no file.
  EXPECT_EQ(on("\n").openFile("Log?", "", "*.log"), std::nullopt);
}

TEST(RichText, TagsBecomeLineBreaks) {
  // Only upper-case <P> and <BR> are replaced, <P> by a blank line and <BR> by one break; the
  // lower-case <br> stays as typed.
  EXPECT_EQ(renderRichText("a<P>b<BR>c<br>d"), "a\n\nb\nc<br>d");
  // An unclosed tag is left as it stands.
  EXPECT_EQ(renderRichText("<BR"), "<BR");
}

}  // namespace
}  // namespace standin
