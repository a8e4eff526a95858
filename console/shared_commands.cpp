/*
 * Sends a parsed command line to the command it names and returns that command's exit status. A
 * parse error is reported on stderr, with a pointer to --help, and gives 2. Help and version print
 * on stdout and give 0. Export, plot, check and bids return their own status. Any other command
 * gives nothing, so the caller decides what to do with it.
 */
#include "console/shared_commands.h"

#include <algorithm>
#include <cstdio>

#include "console/bids_command.h"
#include "console/check_command.h"
#include "console/export_command.h"
#include "console/messages.h"
#include "console/plot_command.h"
#include "stimloom_version.h"

namespace console {

std::optional<int> runSharedCommand(Program program, const ParsedCommandLine& parsed) {
  const char* name = programName(program);
  if (!parsed.error.empty()) {
    say(stderr, "%s: %s", name, parsed.error.c_str());
    say(stderr, "Run '%s --help' to see how to use it.", name);
    return 2;
  }
  switch (parsed.options.command) {
    case Command::kHelp:
      // The help text is said one line at a time, split on newlines. When the last line has no
      // newline, find returns npos, which is clamped to the size, so that line is still said.
      for (std::size_t start = 0; start < parsed.help.size();) {
        const std::size_t end = std::min(parsed.help.find('\n', start), parsed.help.size());
        say(stdout, "%.*s", static_cast<int>(end - start), parsed.help.data() + start);
        start = end + 1;
      }
      return 0;
    case Command::kVersion:
      say(stdout, "%s %s", name, STIMLOOM_VERSION);
      return 0;
    case Command::kExport:
      return exportRuns(parsed.options, stdout, stderr);
    case Command::kPlot:
      return plotRuns(parsed.options, stdout, stderr);
    case Command::kCheck:
      return checkRuns(parsed.options, stdout, stderr);
    case Command::kBids:
      return bidsRuns(parsed.options, stdout, stderr);
    default:
      return std::nullopt;
  }
}

}  // namespace console
