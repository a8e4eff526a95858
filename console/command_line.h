#pragma once
// The command lines of stimloom and stimloom-host. The commands both programs
// have (export, plot, check) and the program options both take are defined
// once, in command_line.cpp; the stand-in host adds its own options and
// commands, which run the plug-in, in standin/host_command_line.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace console {

// stimloom, the analysis program, or stimloom-host, the stand-in host, which
// also has the commands that run the plug-in.
enum class Program { kStimloom, kStandinHost };

// The program's name, as its messages begin: "stimloom", "stimloom-host".
const char* programName(Program program);

// kNone: no command of these; the stand-in host then runs one of its own.
enum class Command { kNone, kExport, kPlot, kCheck, kBids, kHelp, kVersion };

enum class ExportFormat { kBids, kFsl, kAfni, kSpm };

// How long an event lasts in export, plot and check (--duration-rule): as
// the log says, or by one of the host's two rules.
enum class DurationChoice { kLogged, kUntilNextEvent, kOwnDuration };

// How export and plot time a run's events (see docs/exporting.md).
struct RunChoices {
  std::optional<bool> subjectColumn;  // none: from the log's column header line
  DurationChoice durationRule = DurationChoice::kLogged;
  bool zeroAtFirstPulse = true;  // false: --zero log
  std::int32_t dummyVolumes = 0;
  std::optional<std::string> pulseCode;
  std::string conditionsPath;           // empty: each code is its own condition
  std::vector<std::string> eventTypes;  // --event-types; empty: Picture, Sound, Video and Response
  std::string outDir;                   // empty: beside each input
  std::vector<std::string> inputs;
};

// Where a single run goes in a BIDS dataset.
struct BidsPlace {
  std::string root;  // empty: not asked for
  std::string subject;
  std::string task;
  std::string session;  // optional
  std::string run;      // optional
};

// What bids takes beyond the run options and the place (see docs/bids.md).
struct BidsChoices {
  std::string writePlan;  // empty: the plan is printed, then carried out
  std::string fromPlan;   // empty: the logs given are matched
  bool overwrite = false;
};

// What check takes beyond the run options (see docs/checking.md).
struct CheckChoices {
  std::optional<double> tr;       // seconds
  std::vector<std::string> bold;  // one BOLD image per input, in order, or none
  double highPass = 128;          // seconds
  double vifLimit = 5;
  std::string reportPath;  // empty: no report
};

struct Options {
  Program program = Program::kStimloom;  // whose command line it is
  Command command = Command::kNone;
  // export and plot
  RunChoices run;
  ExportFormat format = ExportFormat::kBids;
  std::string prefix;                   // AFNI's file names; empty: the first input's stem
  std::vector<std::string> modulators;  // columns that modulate the conditions, in the order given
  BidsPlace bids;
  BidsChoices bidsCommand;
  // check
  CheckChoices check;
};

struct ParsedCommandLine {
  Options options;
  std::string error;  // empty when the command line is good
  std::string help;   // the help asked for, of the program or of one command
};

// A program's command line. The program adds its own options and commands to
// app() first; parse() adds --version and the shared commands after them (so
// that help lists them last), and parses.
class CommandLine {
 public:
  CommandLine(Program program, const char* summary);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App& app() { return *app_; }

  // Parses `arguments` into `parsed`. True when that settles it: an error, the
  // help, the version, or a shared command whose options go together. False
  // when no shared command was given: the program's own commands decide.
  bool parse(const std::vector<std::string>& arguments, ParsedCommandLine& parsed);

 private:
  Program program_;
  std::unique_ptr<CLI::App> app_;
};

// The command line of stimloom, the analysis program.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace console
