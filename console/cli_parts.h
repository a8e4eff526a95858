#pragma once
// Pieces of a command line that both programs' parsers use: validators and
// the layout flags. Only the command-line code includes this (and so CLI11).

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {

inline constexpr const char* kDurationRuleNeeds = "needs 1 (until the next event) or 2 (the event's own Duration)";

// A whole number from `minimum` to `maximum`, or the message `needs`.
CLI::Validator wholeNumber(std::int32_t minimum, std::int32_t maximum, std::string needs);

// "1,,2000" -> {"1", "", "2000"}.
std::vector<std::string> splitAnswers(const std::string& text);

// --subject-column and --no-subject-column: the layout of the logs, or none
// given, when each log's column header line tells.
void addLayoutFlags(CLI::App& command, std::optional<bool>& subjectColumn);

}  // namespace console
