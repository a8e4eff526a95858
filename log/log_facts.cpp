#include "log/log_facts.h"

#include <algorithm>
#include <cstdio>

#include "log/text_lines.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

constexpr std::string_view kWrittenPrefix = "Logfile written - ";
constexpr std::string_view kScenarioPrefix = "Scenario - ";
constexpr std::string_view kVersionPrefix = "Presentation Version ";
// The header lines and the start of the event table are within this many lines.
constexpr int kHeadLines = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view firstCell(std::string_view line) { return line.substr(0, line.find('\t')); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `count` digits at `at` of `text` as a number, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "MM/DD/YYYY HH:MM:SS", nothing else after the prefix but spaces.
std::optional<LogWritten> writtenOf(std::string_view when) {
  when = trimmed(when);
  if (when.size() != 19 || when[2] != '/' || when[5] != '/' || when[10] != ' ' || when[13] != ':' || when[16] != ':') {
    return std::nullopt;
  }
  LogWritten written{digitsAt(when, 6, 4),  digitsAt(when, 0, 2),  digitsAt(when, 3, 2),
                     digitsAt(when, 11, 2), digitsAt(when, 14, 2), digitsAt(when, 17, 2)};
  if (written.year < 1 || written.month < 1 || written.month > 12) return std::nullopt;
  const bool leap = written.year % 4 == 0 && (written.year % 100 != 0 || written.year % 400 == 0);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[written.month - 1] + (written.month == 2 && leap ? 1 : 0);
  const bool valid = written.day >= 1 && written.day <= days && written.hour >= 0 && written.hour <= 23 &&
                     written.minute >= 0 && written.minute <= 59 && written.second >= 0 && written.second <= 59;
  return valid ? std::optional(written) : std::nullopt;
}

// The value of the closing block's last "app" key, as a JSON string without escapes.
std::string appOf(std::string_view text) {
  // Only in the closing block, which opens with a line "{", and as a key that
  // opens its line: a code or a property in the tables may hold "app" too.
  const std::size_t open = text.rfind("\n{");
  if (open == std::string_view::npos) return "";
  const std::string_view block = text.substr(open + 1);
  const std::size_t key = block.rfind("\"app\"");
  if (key == std::string_view::npos) return "";
  const std::size_t lineStart = block.rfind('\n', key) + 1;  // the block's first line is "{", so one is found
  if (!trimmed(block.substr(lineStart, key - lineStart)).empty()) return "";
  std::string_view rest = block.substr(key + 5);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != ':') return "";
  rest.remove_prefix(1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '"') return "";
  rest.remove_prefix(1);
  const std::size_t end = rest.find_first_of("\"\\\r\n");
  if (end == std::string_view::npos || rest[end] != '"') return "";
  std::string_view app = trimmed(rest.substr(0, end));
  if (app.starts_with(kVersionPrefix)) app.remove_prefix(kVersionPrefix.size());
  // A version is printable ASCII; anything else is no part of it.
  std::string version;
  for (const char c : trimmed(app)) {
    if (c >= 0x20 && c < 0x7F) version += c;
  }
  return version;
}

std::string_view withoutFolderAndExtension(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
  return fileName;
}

// A log named or a subject recorded as BIDS names them, "sub-07", is subject
// 07: its "sub-" is the entity's key, not part of the label.
std::string_view withoutSubjectKey(std::string_view text) {
  constexpr std::string_view kKey = "sub-";
  const bool keyed = text.size() > kKey.size() &&
                     std::equal(kKey.begin(), kKey.end(), text.begin(), [](char k, char c) { return k == lower(c); });
  return keyed ? text.substr(kKey.size()) : text;
}

// The subject and the task a log's name gives, before they are made labels.
// Presentation's own names are SUBJECT-SCENARIO[N]; a name in BIDS' form,
// sub-07_task-stroop_run-1, gives its sub and task entities.
struct NamedLabels {
  std::string_view subject;
  std::optional<std::string_view> task;
};

NamedLabels namedLabels(std::string_view name) {
  const std::string_view unkeyed = withoutSubjectKey(name);
  const std::size_t underscore = unkeyed.find('_');
  if (unkeyed.size() != name.size() && underscore != std::string_view::npos && underscore < unkeyed.find('-')) {
    NamedLabels labels{unkeyed.substr(0, underscore), std::nullopt};
    if (const std::size_t key = unkeyed.find("_task-"); key != std::string_view::npos) {
      const std::string_view task = unkeyed.substr(key + 6);
      labels.task = task.substr(0, task.find('_'));
    }
    return labels;
  }
  const std::size_t dash = unkeyed.find('-');
  if (dash == std::string_view::npos) return {unkeyed, std::nullopt};
  std::string_view task = unkeyed.substr(dash + 1);
  while (!task.empty() && isDigit(task.back())) task.remove_suffix(1);
  return {unkeyed.substr(0, dash), task};
}

}  // namespace

std::string LogWritten::text() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buffer;
}

std::string bidsLabel(std::string_view text) {
  std::string label;
  for (const char c : text) {
    if (isLetter(c) || isDigit(c)) label += c;
  }
  return label;
}

bool sameLabel(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

LogFacts logFacts(std::string_view fileName, std::string_view text) {
  LogFacts facts;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark, as some editors save
  std::string scenario;
  // The header lines, then the Subject column's first non-empty cell: the
  // table ends at the first empty line after its first data line.
  enum class Reading { kHead, kBeforeData, kData } reading = Reading::kHead;
  int headLines = 0;
  LineSplitter lines(lineEndOf(text.substr(0, 4096)));
  const auto onLine = [&](const TextLine& line) {
    const std::string_view content = line.text;
    switch (reading) {
      case Reading::kHead:
        if (++headLines > kHeadLines) return false;
        if (headLines == 1 && content.starts_with(kScenarioPrefix)) {
          scenario = std::string(content.substr(kScenarioPrefix.size()));
        } else if (content.starts_with(kWrittenPrefix) && !facts.written) {
          facts.written = writtenOf(content.substr(kWrittenPrefix.size()));
        } else if (content.starts_with("Subject\tTrial\t")) {
          reading = Reading::kBeforeData;
        }
        return true;
      case Reading::kBeforeData:
        if (content.empty()) return true;
        reading = Reading::kData;
        [[fallthrough]];
      case Reading::kData:
        if (content.empty()) return false;
        if (const std::string label = bidsLabel(withoutSubjectKey(trimmed(firstCell(content)))); !label.empty()) {
          facts.subject = label;
          facts.subjectFrom = "its Subject column";
          return false;
        }
        return true;
    }
    return false;
  };
  if (lines.feed(text, onLine)) lines.finish(onLine);

  const NamedLabels named = namedLabels(withoutFolderAndExtension(fileName));
  if (facts.subject.empty()) {
    facts.subject = bidsLabel(named.subject);
    if (!facts.subject.empty()) facts.subjectFrom = "its file name";
  }
  if (named.task) {
    facts.task = bidsLabel(*named.task);
    if (!facts.task.empty()) facts.taskFrom = "its file name";
  }
  if (facts.task.empty()) {
    facts.task = bidsLabel(scenario);
    if (!facts.task.empty()) facts.taskFrom = "its scenario";
  }
  facts.scenario = utf8FromLogText(scenario);
  facts.softwareVersion = appOf(text);
  return facts;
}

}  // namespace stimloom
