#include "standin/host_command_line.h"

#include <algorithm>
#include <string_view>

#include "console/cli_parts.h"
#include "console/file_output.h"
#include "console/native_path.h"

namespace standin {
namespace {

constexpr const char* kHostSummary =
    "usage: stimloom-host [OPTIONS]                      run the plug-in's menu, dialogs asked on the terminal\n"
    "       stimloom-host convert [--subject-column|--no-subject-column] [--tr MS] [--duration-rule 1|2] LOG...\n"
    "       stimloom-host shift --protocol FILE --amount N (--subtract|--add)\n"
    "       stimloom-host sort --protocol FILE --order 3,1,2\n"
    "       stimloom-host export [--format bids|fsl|afni|spm] [RUN OPTIONS] [--out DIR] INPUT...\n"
    "       stimloom-host plot [RUN OPTIONS] [--out DIR] INPUT...\n"
    "       stimloom-host check [RUN OPTIONS] [--tr SECONDS] [--bold FILE]... [--high-pass SECONDS]\n"
    "                           [--vif-limit X] [--report FILE.html] INPUT...\n"
    "       stimloom-host check --bids-root DIR [--subject S] [--session X] [--task T] [--conditions FILE]\n"
    "                           [--tr SECONDS] [--high-pass SECONDS] [--vif-limit X] [--report FILE.html]\n"
    "       stimloom-host bids --bids-root DIR [RUN OPTIONS] [--subject S] [--session X] [--task T]\n"
    "                          [--write-plan FILE | --from-plan FILE] [--overwrite] [--report FILE.html] LOG...\n"
    "       stimloom-host info | --help | COMMAND --help | --version\n"
    "\n"
    "The stand-in host: loads the stimloom plug-in as the desktop host does and runs it, for trying and testing the\n"
    "plug-in without the desktop host. The plug-in's log pane goes to standard output, message boxes and questions\n"
    "to the terminal. export, plot, check and bids are those of the stimloom program; they need no plug-in. Options of "
    "the\n"
    "program go before or after the command.";

// The options of running the plug-in, before any command.
struct AnswerOptions {
  std::string answers;
  std::string answersFile;
  // After parsing, `*given` tests true once the option appeared on the line, even with an empty
  // value.
  CLI::Option* given = nullptr;
  CLI::Option* fileGiven = nullptr;
};

// These options bind into HostOptions fields directly. The two answer options go into a local
// AnswerOptions instead, since their text must be split or read from a file after parsing.
AnswerOptions addProgramOptions(CLI::App& app, HostOptions& options) {
  app.add_option("--plugin", options.pluginPath, "the plug-in library (default: the one built beside this program)");
  app.add_option("--log-pane", options.logPanePath, "write the log pane to FILE instead of standard output");
  app.add_option("--protocol", options.protocolPath, "open a saved protocol as the current one first");
  app.add_flag("--no-vmr", options.noVmr, "run as if no document were open in the host");
  AnswerOptions answers;
  answers.given = app.add_option("--answers", answers.answers,
                                 "answer the dialogs of a plain run in order (an empty answer: the default)");
  answers.fileGiven = app.add_option("--answers-file", answers.answersFile, "the same, one answer per line");
  return answers;
}

struct OwnCommands {
  CLI::App* info = nullptr;
  CLI::App* convert = nullptr;
  CLI::App* shift = nullptr;
  CLI::App* sort = nullptr;
};

// The callbacks capture `options` by reference, so it must outlive the parse; parseHostCommandLine
// keeps it inside the HostCommandLine it returns.
OwnCommands addOwnCommands(CLI::App& app, HostOptions& options) {
  OwnCommands commands;
  commands.info = app.add_subcommand("info", "show the plug-in's name, description and author");
  CLI::App* convert = commands.convert =
      app.add_subcommand("convert", "create a protocol from each Presentation log, saved beside it");
  console::addLayoutFlags(*convert, options.subjectColumn);
  convert->add_option("--tr", options.tr, "the TR in milliseconds (default 2000)")
      ->check(console::wholeNumber(1, 100000, "needs a whole number of milliseconds from 1 to 100000"));
  convert->add_option("--duration-rule", options.durationRule, "1 = until the next event (default), 2 = own Duration")
      ->check(console::wholeNumber(1, 2, console::kDurationRuleNeeds));
  convert->add_option("LOG", options.logs, "Presentation log files");

  CLI::App* shift = commands.shift =
      app.add_subcommand("shift", "shift every interval of a saved protocol (--protocol) and save it");
  // add_option_function stores the amount only when --amount appears. `amount` therefore stays
  // empty otherwise, and chooseOwnCommand can tell a missing amount from an amount of 0.
  shift
      ->add_option_function<std::int32_t>(
          "--amount", [&options](std::int32_t amount) { options.amount = amount; },
          "the amount, in the protocol's unit")
      ->check(console::wholeNumber(0, 3000000, "needs a whole number from 0 to 3000000"));
  // Each flag's callback writes `subtract`, and excludes() refuses both flags together. `subtract`
  // stays empty unless exactly one of them was given.
  auto* subtract = shift->add_flag_callback(
      "--subtract", [&options] { options.subtract = true; }, "move earlier");
  auto* add = shift->add_flag_callback(
      "--add", [&options] { options.subtract = false; }, "move later");
  subtract->excludes(add);

  commands.sort = app.add_subcommand("sort", "put the conditions of a saved protocol (--protocol) in a new order");
  commands.sort->add_option("--order", options.order, "the new order, eg 3,1,2");
  return commands;
}

// The command chosen among the stand-in host's own, or the reason its options do not go together.
std::string chooseOwnCommand(const OwnCommands& commands, HostOptions& options) {
  // With no subcommand parsed, command stays kRun and the result is empty. Otherwise the first
  // missing requirement is reported. For example, shift with --add but no --protocol names
  // --protocol, not --amount.
  if (commands.info->parsed()) {
    options.command = HostCommand::kInfo;
  } else if (commands.convert->parsed()) {
    options.command = HostCommand::kConvert;
    if (options.logs.empty()) return "convert needs at least one log file";
  } else if (commands.shift->parsed()) {
    options.command = HostCommand::kShift;
    if (options.protocolPath.empty()) return "shift needs --protocol FILE";
    // This tests for emptiness, not for zero, so "--amount 0" passes.
    if (!options.amount) return "shift needs --amount N";
    if (!options.subtract) return "shift needs --subtract or --add";
  } else if (commands.sort->parsed()) {
    options.command = HostCommand::kSort;
    if (options.protocolPath.empty()) return "sort needs --protocol FILE";
    if (options.order.empty()) return "sort needs --order, e.g. 3,1,2";
  }
  return "";
}

}  // namespace

HostCommandLine parseHostCommandLine(const std::vector<std::string>& arguments) {
  HostCommandLine parsed;
  HostOptions& options = parsed.host;
  console::CommandLine line(console::Program::kStandinHost, kHostSummary);
  const AnswerOptions answers = addProgramOptions(line.app(), options);
  const OwnCommands commands = addOwnCommands(line.app(), options);
  // When parse reports that it handled the line, the host part is returned without the answer or
  // subcommand checks.
  if (line.parse(arguments, parsed.shared)) return parsed;
  std::string& error = parsed.shared.error;
  if (*answers.given) {
    // The split --answers text replaces the list; an answers file read next appends to it.
    options.answers = console::splitAnswers(answers.answers);
    options.scripted = true;
  }
  if (*answers.fileGiven) {
    // An unreadable file leaves its reason in the shared error and skips the subcommand check,
    // though scripted may already be set from --answers.
    if (!readAnswersFile(answers.answersFile, options.answers, error)) return parsed;
    options.scripted = true;
  }
  // This overwrites `error`: it stays empty unless a subcommand lacks what it needs.
  error = chooseOwnCommand(commands, options);
  return parsed;
}

// Splits on '\n', drops one trailing '\r' from each line and appends the lines to `answers`. A
// final newline adds no empty answer, but blank lines inside do: "yes\r\n\n3\n" gives "yes", ""
// and "3".
bool readAnswersFile(const std::string& path, std::vector<std::string>& answers, std::string& error) {
  const auto text = console::readWholeFile(path, error);
  if (!text) return false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    // find returns npos for a last line without '\n', and min turns that into the line's length.
    // The min in remove_prefix then empties the rest instead of stepping past its end.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    answers.emplace_back(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

}  // namespace standin
