#pragma once
// The command line of stimloom-host: the options and commands that run the
// plug-in (the menu, convert, shift, sort, info), beside the analysis
// commands it shares with stimloom (console/command_line.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/command_line.h"

namespace standin {

enum class HostCommand { kRun, kInfo, kConvert, kShift, kSort };

struct HostOptions {
  HostCommand command = HostCommand::kRun;  // kRun: the plug-in's menu
  std::string pluginPath;                   // empty: the plug-in built beside the program
  std::string logPanePath;                  // empty: standard output
  std::string protocolPath;                 // opened as the current protocol first
  bool noVmr = false;
  std::vector<std::string> answers;  // scripted dialog answers for a plain run
  bool scripted = false;             // answers were given (possibly none)
  // convert
  std::optional<bool> subjectColumn;  // none: from each log's column header line
  std::int32_t tr = 2000;
  std::int32_t durationRule = 1;
  std::vector<std::string> logs;
  // shift
  std::optional<std::int32_t> amount;
  std::optional<bool> subtract;
  // sort
  std::string order;
};

struct HostCommandLine {
  // A shared command (export, plot, check), help, the version or an error;
  // else shared.options.command is kNone and `host` says what to run.
  console::ParsedCommandLine shared;
  HostOptions host;
};

HostCommandLine parseHostCommandLine(const std::vector<std::string>& arguments);

// Reads a file of answers, one per line; false with `error` when it cannot be read.
bool readAnswersFile(const std::string& path, std::vector<std::string>& answers, std::string& error);

}  // namespace standin
