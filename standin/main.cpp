// stimloom-host: loads the stimloom plug-in as the desktop host does and runs
// it. The program only answers the plug-in's dialogs and shows its log pane;
// the plug-in does the work.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line.h"
#include "console/messages.h"
#include "console/program_guard.h"
#include "console/run_inputs.h"
#include "console/shared_commands.h"
#include "log/presentation_log.h"
#include "plugin/plugin_interface.h"
#include "protocol/order_answer.h"
#include "standin/host_command_line.h"
#include "standin/plugin_library.h"
#include "standin/scripted_runs.h"
#include "standin/standin_host.h"
#include "standin/terminal_dialogs.h"

namespace {

using standin::HostCommand;
using HostOptions = standin::HostOptions;
using standin::Answer;

// Prefix of every line this program writes to standard error.
constexpr const char* kProgram = "stimloom-host";

// Scripted answers that also show the message boxes on the terminal.
class ScriptWithMessages final : public standin::DialogResponder {
 public:
  // Holds the scripted responder by reference, so that responder must outlive this object; runMenu
  // passes the host's own script.
  explicit ScriptWithMessages(standin::ScriptedResponder& script) : script_(script) {}
  // Message boxes go to standard error with their rich text rendered, and they need no answer.
  void message(std::string_view text) override {
    std::fprintf(stderr, "[Mirovane ZR] %s\n", standin::renderRichText(text).c_str());
  }
  // The question is printed as a message first, so the terminal shows what the script answered.
  bool yesNo(std::string_view text) override {
    message(text);
    return script_.yesNo(text);
  }
  std::optional<std::int32_t> integer(std::string_view prompt, std::int32_t defaultValue, std::int32_t minimum,
                                      std::int32_t maximum) override {
    return script_.integer(prompt, defaultValue, minimum, maximum);
  }
  std::optional<std::string> text(std::string_view prompt, std::string_view defaultAnswer) override {
    return script_.text(prompt, defaultAnswer);
  }
  std::optional<std::string> openFile(std::string_view prompt, std::string_view initialText,
                                      std::string_view filter) override {
    return script_.openFile(prompt, initialText, filter);
  }
  std::optional<std::string> saveFile(std::string_view prompt, std::string_view initialText,
                                      std::string_view filter) override {
    return script_.saveFile(prompt, initialText, filter);
  }

 private:
  standin::ScriptedResponder& script_;
};

// Passes every dialog on and counts them. A run that returns false having
// asked nothing never reached its host: the plug-in found nothing to bind to.
class CountedDialogs final : public standin::DialogResponder {
 public:
  // Forwards to `inner`, which must outlive the wrapper; runPlugin builds one on its stack around
  // a single execute.
  explicit CountedDialogs(standin::DialogResponder& inner) : inner_(inner) {}
  int asked() const { return asked_; }

  // Messages count too, so a run that only reported something still shows as having reached its
  // host.
  void message(std::string_view text) override {
    ++asked_;
    inner_.message(text);
  }
  bool yesNo(std::string_view text) override {
    ++asked_;
    return inner_.yesNo(text);
  }
  std::optional<std::int32_t> integer(std::string_view prompt, std::int32_t defaultValue, std::int32_t minimum,
                                      std::int32_t maximum) override {
    ++asked_;
    return inner_.integer(prompt, defaultValue, minimum, maximum);
  }
  std::optional<std::string> text(std::string_view prompt, std::string_view defaultAnswer) override {
    ++asked_;
    return inner_.text(prompt, defaultAnswer);
  }
  std::optional<std::string> openFile(std::string_view prompt, std::string_view initialText,
                                      std::string_view filter) override {
    ++asked_;
    return inner_.openFile(prompt, initialText, filter);
  }
  std::optional<std::string> saveFile(std::string_view prompt, std::string_view initialText,
                                      std::string_view filter) override {
    ++asked_;
    return inner_.saveFile(prompt, initialText, filter);
  }

 private:
  standin::DialogResponder& inner_;
  int asked_ = 0;
};

// An empty scripted answer takes the dialog's default instead of submitting empty text.
Answer scriptedAnswer(const std::string& text) { return text.empty() ? Answer::takeDefault() : Answer::of(text); }

// Sums the start times over all conditions: conditions with 3 and 2 starts give 5 intervals.
std::size_t intervalCount(const standin::Protocol& protocol) {
  std::size_t count = 0;
  for (const auto& condition : protocol.conditions) count += condition.starts.size();
  return count;
}

// Prints only the host errors recorded from index `from` on, so errors from an earlier run in the
// same process are not repeated.
void reportHostErrors(std::size_t from) {
  const auto& errors = standin::host().hostErrors;
  for (std::size_t i = from; i < errors.size(); ++i) std::fprintf(stderr, "%s: %s\n", kProgram, errors[i].c_str());
}

// One run of the plug-in; true when it saved a protocol and the host met no problem.
struct RunResult {
  // What plugin.execute() returned.
  bool executed = false;
  bool bound = true;  // false: the plug-in found no host to bind to and did nothing
  // True only when the run added a saved path and recorded no new host error.
  bool saved = false;
  // The last path saved during the run, so a run that saved twice reports the later one; empty
  // unless saved.
  std::string savedPath;
};

// Why a run saved nothing, for the line that names the file.
const char* whereToLook(const RunResult& result) {
  return result.bound ? "the log pane says why" : "the plug-in did not run";
}

// Records the save and error counts first, so only this run's saves and errors are judged. It then
// makes a counting wrapper around the host's dialogs the responder for the length of execute and
// puts the previous responder back afterwards. The log echo is printed before any error report.
RunResult runPlugin(MNZRPluginInterface& plugin) {
  standin::HostState& host = standin::host();
  const std::size_t savesBefore = host.savedPaths.size();
  const std::size_t errorsBefore = host.hostErrors.size();
  RunResult result;
  standin::DialogResponder* const previous = host.responder;
  // `counted` lives only in this call, which is why the previous responder is restored before
  // returning.
  CountedDialogs counted(host.dialogs());
  host.responder = &counted;
  result.executed = plugin.execute();
  host.printLogEcho();
  host.responder = previous;
  // A false return with zero dialogs is read as no host found. A false return after asking
  // anything still counts as bound, so whereToLook points to the log pane.
  if (!result.executed && counted.asked() == 0) {
    result.bound = false;
    std::fprintf(stderr,
                 "%s: the plug-in did not run: it returned false before asking anything, as it found no host to bind "
                 "to (it looks for the host's functions in a module named MirovaneZR.exe)\n",
                 kProgram);
  }
  reportHostErrors(errorsBefore);
  if (host.script.unanswered > 0) {
    std::fprintf(stderr, "%s: %d dialog(s) found no answer and were cancelled\n", kProgram, host.script.unanswered);
  }
  result.saved = host.savedPaths.size() > savesBefore && host.hostErrors.size() == errorsBefore;
  if (result.saved) result.savedPath = host.savedPaths.back();
  return result;
}

// Converts each log in turn with one scripted run and keeps a summary line or a failure for each.
// Every summary goes to standard output before every failure goes to standard error. The result is
// 1 if any log failed, so one bad log fails the command while the other logs are still converted.
int convert(MNZRPluginInterface& plugin, const HostOptions& options) {
  std::vector<std::string> summaries;
  std::vector<std::string> failures;  // "LOG (why)"
  // A log cut short converts without its last line: the log pane says so,
  // and so does the terminal, where the user of a batch looks.
  standin::HostState& host = standin::host();
  host.keepLinesEnding = stimloom::kCutLineMessage;
  for (const std::string& log : options.logs) {
    // The layout dialog is answered with what the log's column header says,
    // unless the command line says otherwise (a header that names its
    // columns still decides, and the plug-in says so).
    const console::LogLayout layout = console::logLayoutOfFile(log, options.subjectColumn);
    standin::scriptAnswers(standin::conversionAnswers(log, layout.decision.answer, options.tr, options.durationRule));
    // Cleared for each log, so the warnings printed below belong to this log alone.
    host.logPane.clear();
    const RunResult result = runPlugin(plugin);
    for (const std::string& line : host.logPane) console::say(stderr, "%s: warning: %s", kProgram, line.c_str());
    // A save still counts as a failure when execute() returned false.
    if (result.executed && result.saved) {
      const standin::Protocol& protocol = host.protocol;
      summaries.push_back(log + ": " + std::to_string(protocol.conditions.size()) + " conditions, " +
                          std::to_string(intervalCount(protocol)) + " intervals -> " + result.savedPath +
                          " (layout: " + layout.said + ")");
    } else {
      failures.push_back(log + " (" + whereToLook(result) + ")");
    }
  }
  // Reset after the batch, so later runs in this process do not keep that setting.
  host.keepLinesEnding = {};
  host.logPane.clear();
  for (const std::string& line : summaries) std::printf("converted %s\n", line.c_str());
  for (const std::string& failure : failures) {
    std::fprintf(stderr, "%s: not converted: %s\n", kProgram, failure.c_str());
  }
  return failures.empty() ? 0 : 1;
}

// A shift or a sort of the protocol opened with --protocol. A sort to the
// order the protocol already has saves nothing and is no failure.
int editSavedProtocol(MNZRPluginInterface& plugin, const std::vector<Answer>& answers, const char* what) {
  standin::HostState& host = standin::host();
  standin::scriptAnswers(answers);
  host.logPane.clear();
  // On for this run only; the pane is read afterwards to tell an unchanged order from a failure.
  host.keepLogPane = true;
  const RunResult result = runPlugin(plugin);
  host.keepLogPane = false;
  if (!result.saved) {
    const auto& pane = host.logPane;
    // The unchanged-order case needs execute() to have returned true and a pane line exactly equal
    // to kOrderUnchanged.
    if (result.executed && std::find(pane.begin(), pane.end(), stimloom::kOrderUnchanged) != pane.end()) {
      std::printf("%s: the conditions are already in that order; nothing was saved\n", kProgram);
      return 0;
    }
    std::fprintf(stderr, "%s: the protocol was not %s (%s)\n", kProgram, what, whereToLook(result));
    return 1;
  }
  std::printf("%s %s\n", what, result.savedPath.c_str());
  return 0;
}

// Given scripted answers, queues them and shows message boxes through ScriptWithMessages.
// Otherwise it asks on the terminal, reading standard input and prompting on standard error.
// `dialogs` is owned by the caller, so the responder stays alive until run() clears
// host.responder.
int runMenu(MNZRPluginInterface& plugin, const HostOptions& options,
            std::unique_ptr<standin::DialogResponder>& dialogs) {
  if (options.scripted) {
    std::vector<Answer> answers;
    for (const std::string& text : options.answers) answers.push_back(scriptedAnswer(text));
    standin::scriptAnswers(answers);
    dialogs = std::make_unique<ScriptWithMessages>(standin::host().script);
  } else {
    dialogs = std::make_unique<standin::TerminalResponder>(std::cin, stderr);
  }
  standin::host().responder = dialogs.get();
  return runPlugin(plugin).executed ? 0 : 1;
}

// Resets the host state, opens the log pane and loads --protocol before the plug-in library, so a
// bad protocol fails before anything is loaded. It then runs the chosen command and tears down in
// order: plug-in object, responder pointer, pane. Each return after the pane is set goes through
// closePane.
int run(const HostOptions& options) {
  standin::HostState& host = standin::host();
  host.recordCalls = false;
  host.keepLogPane = false;
  host.vmrOpen = !options.noVmr;

  std::FILE* pane = stdout;
  if (!options.logPanePath.empty()) {
    pane = std::fopen(options.logPanePath.c_str(), "w");
    if (pane == nullptr) {
      std::fprintf(stderr, "%s: cannot write the log pane to %s\n", kProgram, options.logPanePath.c_str());
      return 1;
    }
  }
  host.logEcho = pane;
  // Prints what remains of the log echo before flushing, and closes only a file this function
  // opened, never stdout.
  const auto closePane = [pane, &host] {
    host.printLogEcho();
    std::fflush(pane);
    if (pane != stdout) std::fclose(pane);
  };

  if (!options.protocolPath.empty()) {
    std::string error;
    if (!standin::loadProtocolFile(options.protocolPath, host.protocol, error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      closePane();
      return 1;
    }
    host.protocol.fileName = options.protocolPath;
  }

  const std::string pluginPath = options.pluginPath.empty() ? standin::defaultPluginPath() : options.pluginPath;
  standin::PluginLibrary library(pluginPath);
  if (!library.loaded()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, library.error().c_str());
    closePane();
    return 1;
  }
  const auto& entry = library.entryPoints();
  // info reads the library's entry points only; no plug-in object is created.
  if (options.command == HostCommand::kInfo) {
    std::printf("%s\n%s\n%s\n", entry.getPluginName(), standin::renderRichText(entry.getPluginDescription()).c_str(),
                entry.getAuthor());
    closePane();
    return 0;
  }
  MNZRPluginInterface* plugin = entry.createPlugin();
  if (plugin == nullptr) {
    std::fprintf(stderr, "%s: the plug-in could not create its object\n", kProgram);
    closePane();
    return 1;
  }

  std::unique_ptr<standin::DialogResponder> dialogs;
  int status = 0;
  switch (options.command) {
    case HostCommand::kConvert:
      status = convert(*plugin, options);
      break;
    case HostCommand::kShift:
      // chooseOwnCommand reports an error for shift when amount or subtract is empty.
      status = editSavedProtocol(*plugin, standin::shiftAnswers(*options.amount, *options.subtract), "shifted");
      break;
    case HostCommand::kSort:
      status = editSavedProtocol(*plugin, standin::sortAnswers(options.order), "sorted");
      break;
    // kRun lands here; kInfo has already returned above.
    default:
      status = runMenu(*plugin, options, dialogs);
      break;
  }
  // The plug-in object is destroyed before the responder pointer is cleared and before `dialogs`
  // goes out of scope.
  standin::destroyPlugin(plugin);
  host.responder = nullptr;
  closePane();
  return status;
}

}  // namespace

// The arguments after the program name go to the parser. When runSharedCommand returns a status,
// that status is the exit code; otherwise the host part runs. runGuarded wraps the whole run with
// the program's name and standard error.
int main(int argc, char** argv) {
  const console::Program program = console::Program::kStandinHost;
  console::keepLinesInOrder();
  return console::runGuarded(console::programName(program), stderr, [&] {
    const standin::HostCommandLine parsed =
        standin::parseHostCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = console::runSharedCommand(program, parsed.shared)) return *status;
    return run(parsed.host);
  });
}
