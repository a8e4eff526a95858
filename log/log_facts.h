#pragma once
// What a Presentation log says about itself, beyond its events: whose it is,
// which task, when it was written and by which version of the program. Pure:
// read from the log's name and text, as values.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace stimloom {

// The `Logfile written - MM/DD/YYYY HH:MM:SS` line, as numbers; ordered in time.
struct LogWritten {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LogWritten&) const = default;
  // "2019-03-30 15:57:14"
  std::string text() const;
};

struct LogFacts {
  std::string subject;      // letters and digits only; empty when neither the table nor the name gives one
  std::string subjectFrom;  // "its Subject column" or "its file name"
  std::string task;         // letters and digits only; empty when neither the name nor the scenario gives one
  std::string taskFrom;     // "its file name" or "its scenario"
  std::string scenario;     // the first line's "Scenario - NAME", as UTF-8; empty without one
  std::optional<LogWritten> written;
  // From the closing block's "app", eg "22.0 Build 05.10.20", printable ASCII; empty without one.
  std::string softwareVersion;
};

// `fileName` may hold a folder (either slash) and the extension. The subject
// is the first non-empty cell of the Subject column, else the name before its
// first '-' (the whole name when it has none). The task is the name after the
// first '-' without trailing digits, else the scenario on the first line. A
// leading "sub-" (a BIDS subject's key) is not part of a subject; a name in
// BIDS' form (sub-07_task-stroop_run-1) gives its sub and task entities.
LogFacts logFacts(std::string_view fileName, std::string_view text);

// `text` with everything but ASCII letters and digits left out: a label a
// BIDS file name can hold.
std::string bidsLabel(std::string_view text);

// The same label without regard to letter case.
bool sameLabel(std::string_view a, std::string_view b);

}  // namespace stimloom
