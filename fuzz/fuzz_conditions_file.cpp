// A conditions file on arbitrary bytes: the parser (two, three or four
// columns, named by the header), then the rows matched against a fixed set of
// events, one by one and as a log's run takes them.
//
// Properties: a refusal names the file; every row kept has a code and a
// condition and its own line, after the header; each row's pattern matches
// its own text; the row an event gets is the first that matches it; the
// run's events each take their row's condition, and the events kept and
// left out add up to the log's, as do the rows' wins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/presentation_log.h"
#include "run/condition_map.h"
#include "run/log_run.h"
#include "util/line_sink.h"

namespace {

constexpr std::string_view kFileName = "conditions.tsv";

struct Event {
  std::string_view code;
  std::string_view outcome;
  std::string_view type;
};

// Codes the seeds' patterns reach and a few they do not: Windows-1252 text
// made UTF-8, an empty outcome, a code with a space.
constexpr Event kEvents[] = {
    {"congruent left", "hit", "Picture"},   {"congruent right", "miss", "Picture"},
    {"incongruent left", "", "Picture"},    {"1", "", "Response"},
    {"2", "incorrect", "Response"},         {"fixation", "other", "Picture"},
    {"caf\xC3\xA9", "hit", "Sound"},        {"", "", "Nothing"},
    {"a*b?c", "false_alarm", "Port Input"}, {"\xE2\x82\xAC 10", "hit", "Video"},
};

const stimloom::PresentationLog& fixedLog() {
  static const stimloom::PresentationLog log = [] {
    std::string text =
        "Scenario - fuzz\nLogfile written - 01/02/2026 09:00:00\n\n"
        "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\tUncertainty\tReqTime\tReqDur\tStim "
        "Type\tPair Index\n\n"
        "1\tPulse\t99\t1000\t0\t1\n";
    int time = 2000;
    int trial = 1;
    for (const Event& event : kEvents) {
      if (event.code.empty()) continue;
      text += std::to_string(++trial) + "\t" + std::string(event.type) + "\t" + std::string(event.code) + "\t" +
              std::to_string(time) + "\t0\t1\t500\t1\t0\t500\t" + std::string(event.outcome) + "\t0\n";
      time += 1000;
    }
    stimloom::LogReadOptions read;
    read.trialFacts = true;
    read.trace = false;
    read.keptTypes = {"Picture", "Response", "Sound", "Video", "Port Input"};
    stimloom::DiscardLines nowhere;
    return stimloom::readPresentationLogText("run1.log", text, read, nowhere);
  }();
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto map = stimloom::ConditionMap::parse(text, kFileName, error);
  if (!map) {
    if (!error.starts_with(std::string(kFileName) + ":")) __builtin_trap();
    return 0;
  }
  const auto& rows = map->rows();
  if (rows.empty()) __builtin_trap();
  std::size_t previous = 1;  // the header's line
  for (const auto& row : rows) {
    if (row.pattern.empty() || row.condition.empty() || row.line <= previous) __builtin_trap();
    previous = row.line;
    if (!stimloom::matchesPattern(row.pattern, row.pattern)) __builtin_trap();
    if (!row.outcome.empty() && !map->matchesOutcomes()) __builtin_trap();
    if (!row.eventType.empty() && !map->matchesEventTypes()) __builtin_trap();
    if (map->patternsOf(row.condition).empty()) __builtin_trap();
  }

  for (const Event& event : kEvents) {
    const auto* row = map->rowOf(event.code, event.outcome, event.type);
    const stimloom::ConditionMap::Row* first = nullptr;
    for (const auto& each : rows) {
      if (stimloom::ConditionMap::matches(each, event.code, event.outcome, event.type)) {
        first = &each;
        break;
      }
    }
    if (row != first) __builtin_trap();
    const std::string* condition = map->conditionOf(event.code, event.outcome, event.type);
    if ((condition == nullptr) != (row == nullptr) || (row != nullptr && *condition != row->condition)) {
      __builtin_trap();
    }
  }

  const stimloom::PresentationLog& log = fixedLog();
  stimloom::RunOptions options;
  options.eventTypes = {"Picture", "Response", "Sound", "Video", "Port Input"};
  options.conditions = &*map;
  const auto run = stimloom::runEventsOfLog(log, options, "run1.log", error);
  if (!run) __builtin_trap();
  if (run->events.size() + run->leftOutByConditions != log.Events.size()) __builtin_trap();
  if (run->rowUse.size() != rows.size()) __builtin_trap();
  std::size_t wins = 0;
  for (const auto& use : run->rowUse) {
    if (use.wins > 0 && !use.matched) __builtin_trap();
    wins += use.wins;
  }
  if (wins != run->events.size()) __builtin_trap();
  for (const auto& event : run->events) {
    if (event.condition >= run->conditions.size() || !event.code || *event.code >= run->codes.size()) {
      __builtin_trap();
    }
    const std::string& code = run->codes[*event.code];
    const std::string type = event.type ? run->types.at(*event.type) : "";
    const std::string* condition = map->conditionOf(code, run->outcomeOf(event), type);
    if (condition == nullptr || *condition != run->conditions[event.condition]) __builtin_trap();
  }
  return 0;
}
