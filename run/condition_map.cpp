/*
 * Parses a user's tab-separated condition map and finds the row that wins an event. parse decodes
 * the text to UTF-8, drops a byte-order mark and reads the header into a column order. It then
 * places each non-blank line's cells into a Row's fields by that order, and fails with a
 * "file:line: ..." message at the first bad line. rowOf scans the rows in file order and returns
 * the first whose patterns all match through matchesPattern; conditionOf, patternsOf and describe
 * build on rows_.
 */
#include "run/condition_map.h"

#include <algorithm>

#include "util/tab_cells.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

// Told both for an empty file and for any header readHeader refuses.
constexpr std::string_view kWhichHeader =
    "the first line must be the header \"code<TAB>condition\", which the columns \"outcome\" and \"event_type\" may "
    "follow, in either order";

// The columns a header may name, in the order a row's cells come.
enum class Column { kCode, kCondition, kOutcome, kEventType };

std::string_view nameOf(Column column) {
  switch (column) {
    case Column::kCode:
      return "code";
    case Column::kCondition:
      return "condition";
    case Column::kOutcome:
      return "outcome";
    default:
      return "event_type";
  }
}

// code and condition, then outcome and event_type, each at most once, in either order.
bool readHeader(std::string_view line, std::vector<Column>& columns) {
  std::vector<std::string_view> cells;
  splitTabCells(line, cells);
  // The first two cells must be exactly code and condition; anything less refuses the header.
  if (cells.size() < 2 || cells[0] != "code" || cells[1] != "condition") return false;
  columns = {Column::kCode, Column::kCondition};
  for (std::size_t c = 2; c < cells.size(); ++c) {
    // A cell that is neither name is still guessed as kEventType here, but the test below refuses
    // it before that guess is used; the find refuses a repeated name.
    const Column column = cells[c] == "outcome" ? Column::kOutcome : Column::kEventType;
    if ((cells[c] != "outcome" && cells[c] != "event_type") ||
        std::find(columns.begin(), columns.end(), column) != columns.end()) {
      return false;
    }
    columns.push_back(column);
  }
  return true;
}

// What a row of a file with these columns must hold, eg: "expected a code, a
// condition and an outcome (which may be empty) separated by tabs".
std::string rowShape(const std::vector<Column>& columns) {
  if (columns.size() == 2) return "expected a code and a condition separated by one tab";
  std::string text = "expected a code, a condition";
  for (std::size_t c = 2; c < columns.size(); ++c) {
    text += c + 1 == columns.size() ? " and " : ", ";
    text += columns[c] == Column::kOutcome ? "an outcome" : "an event type";
  }
  // With four columns, eg code, condition, event_type, outcome: "expected a code, a condition, an
  // event type and an outcome (the last two may be empty) separated by tabs".
  return text + (columns.size() == 3 ? " (which may be empty)" : " (the last two may be empty)") + " separated by tabs";
}

// A UTF-8 continuation byte has the bit form 10xxxxxx.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One character of UTF-8 text, with its continuation bytes.
std::size_t characterLength(std::string_view text) {
  // At least 1 even for a stray continuation byte, so callers always advance.
  std::size_t length = 1;
  while (length < text.size() && isContinuation(text[length])) ++length;
  return length;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// Greedy with one point to come back to, the last '*': linear in practice,
// and never worse than the product of the two lengths.
bool matchesPattern(std::string_view pattern, std::string_view text) {
  // Trace "a*c" against "abc": 'a' matches; '*' sets star=1 and resume=1; 'c' fails against 'b',
  // so p goes back to 2 and resume and t move to 2; 'c' matches, and p ends at 3, the pattern's
  // length: true.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      // '?' takes a whole UTF-8 character, not one byte.
      t += characterLength(text.substr(t));
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Backtracking: the last '*' swallows one more character and the rest of the pattern is
      // tried again from there.
      resume += characterLength(text.substr(resume));
      t = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<ConditionMap> ConditionMap::parse(std::string_view text, std::string_view fileName, std::string& error) {
  // Decoded first, so the mark test and every cell see UTF-8.
  const std::string utf8 = utf8FromLogText(text);
  std::string_view rest = utf8;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a byte-order mark
  // Returns std::nullopt, which the function's optional<ConditionMap> result takes.
  const auto fail = [&](std::size_t line, std::string_view what) {
    error = std::string(fileName) + ":" + std::to_string(line) + ": " + std::string(what);
    return std::nullopt;
  };
  if (rest.empty()) return fail(1, kWhichHeader);
  ConditionMap map;
  std::vector<Column> columns;
  std::string shape;  // what a row that does not fit the header is told
  std::vector<std::string_view> cells;
  // number counts every line, blank ones too, so errors name the file's own line.
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = withoutCarriageReturn(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (number == 1) {
      if (!readHeader(line, columns)) return fail(1, kWhichHeader);
      map.matchesOutcomes_ = std::find(columns.begin(), columns.end(), Column::kOutcome) != columns.end();
      map.matchesEventTypes_ = std::find(columns.begin(), columns.end(), Column::kEventType) != columns.end();
      shape = rowShape(columns);
      continue;
    }
    // Whitespace-only lines are skipped, not refused, and add no row.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;  // blank lines carry nothing
    splitTabCells(line, cells);
    if (cells.size() != columns.size()) return fail(number, shape);
    Row row;
    row.line = number;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // The header's order decides which field each cell fills; a column the header lacks leaves
      // its field empty, which matches anything.
      std::string& cell = columns[c] == Column::kCode        ? row.pattern
                          : columns[c] == Column::kCondition ? row.condition
                          : columns[c] == Column::kOutcome   ? row.outcome
                                                             : row.eventType;
      cell = cells[c];
    }
    if (row.pattern.empty()) return fail(number, "the code is empty");
    if (row.condition.empty()) return fail(number, "the condition is empty");
    map.rows_.push_back(std::move(row));
  }
  // A header with no rows is refused without a line number, eg "it maps no code: after the header
  // \"code<TAB>condition\" comes no row".
  if (map.rows_.empty()) {
    std::string header;
    for (const Column column : columns) header += (header.empty() ? "" : "<TAB>") + std::string(nameOf(column));
    error = std::string(fileName) + ": it maps no code: after the header \"" + header + "\" comes no row";
    return std::nullopt;
  }
  return map;
}

bool ConditionMap::matches(const Row& row, std::string_view code, std::string_view outcome,
                           std::string_view eventType) {
  // An empty outcome or event type cell skips its test; the code pattern is always tested, and
  // parse never keeps it empty.
  return matchesPattern(row.pattern, code) && (row.outcome.empty() || matchesPattern(row.outcome, outcome)) &&
         (row.eventType.empty() || matchesPattern(row.eventType, eventType));
}

const ConditionMap::Row* ConditionMap::rowOf(std::string_view code, std::string_view outcome,
                                             std::string_view eventType) const {
  // File order decides: an earlier broad pattern such as "*" hides every later row.
  for (const Row& row : rows_) {
    if (matches(row, code, outcome, eventType)) return &row;
  }
  return nullptr;
}

const std::string* ConditionMap::conditionOf(std::string_view code, std::string_view outcome,
                                             std::string_view eventType) const {
  const Row* row = rowOf(code, outcome, eventType);
  // Points into rows_, so it is valid only while the map lives and rows_ is unchanged.
  return row != nullptr ? &row->condition : nullptr;
}

std::string ConditionMap::describe(const Row& row) {
  std::string text = row.pattern;
  if (row.eventType.empty() && row.outcome.empty()) return text;
  text += " (";
  if (!row.eventType.empty()) text += "event type " + row.eventType;
  if (!row.eventType.empty() && !row.outcome.empty()) text += ", ";
  if (!row.outcome.empty()) text += "outcome " + row.outcome;
  return text + ")";
}

std::string ConditionMap::patternsOf(std::string_view condition) const {
  std::string patterns;
  for (const Row& row : rows_) {
    // Exact comparison of condition names; patterns come out in file order.
    if (row.condition != condition) continue;
    if (!patterns.empty()) patterns += ", ";
    patterns += describe(row);
  }
  return patterns;
}

}  // namespace stimloom
