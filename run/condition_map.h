#pragma once
// A user's own conditions: a tab-separated file that maps Presentation codes
// to condition names.
//
//   code<TAB>condition
//   congruent*<TAB>congruent
//   1<TAB>response
//   2<TAB>response
//
// A code is matched exactly or as a pattern, where '*' stands for any text and
// '?' for any one character; the first row that matches wins. Several codes
// may share a condition, which merges them. A code that no row matches is
// left out.
//
// The header names the columns: code and condition first, then, in either
// order, outcome (the event's Presentation Stim Type, eg "hit") and
// event_type (its Event Type, eg "Picture"). A row matches an event when each
// of its patterns matches the event's value in that column; an empty cell
// matches anything. An event without an outcome has the empty text as its
// outcome; a protocol's interval has neither an outcome nor an event type.
//
//   code<TAB>condition<TAB>event_type
//   2<TAB>face<TAB>Picture
//   2<TAB>press<TAB>Response

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stimloom {

class ConditionMap {
 public:
  struct Row {
    std::string pattern;    // eg: "congruent*"
    std::string condition;  // eg: "congruent"
    std::string outcome;    // eg: "hit"; empty: any outcome
    std::string eventType;  // eg: "Picture"; empty: any event type
    std::size_t line = 0;   // counted from 1
  };

  // Reads the file's text (UTF-8; bytes that are not are read as
  // Windows-1252). Nothing, with `error` naming the file and line, when it is
  // malformed, eg: "conditions.tsv:3: expected a code and a condition
  // separated by one tab".
  static std::optional<ConditionMap> parse(std::string_view text, std::string_view fileName, std::string& error);

  // Whether each of the row's patterns matches the event's value in its column.
  static bool matches(const Row& row, std::string_view code, std::string_view outcome, std::string_view eventType);

  // The row that wins an event of this code, outcome and event type (UTF-8):
  // the first that matches; nullptr when none does.
  const Row* rowOf(std::string_view code, std::string_view outcome = {}, std::string_view eventType = {}) const;

  // The condition of that row, or nothing when no row matches.
  const std::string* conditionOf(std::string_view code, std::string_view outcome = {},
                                 std::string_view eventType = {}) const;

  // Whether the file has the outcome column, the event_type column.
  bool matchesOutcomes() const { return matchesOutcomes_; }
  bool matchesEventTypes() const { return matchesEventTypes_; }

  // The patterns that name `condition`, joined by ", ", eg: "congruent*, 7",
  // "congruent* (outcome hit)", "2 (event type Picture)".
  std::string patternsOf(std::string_view condition) const;

  // A row's patterns as patternsOf names them, eg: "2 (event type Picture, outcome hit)".
  static std::string describe(const Row& row);

  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
  bool matchesOutcomes_ = false;
  bool matchesEventTypes_ = false;
};

// '*' any text, '?' any one character (of UTF-8 text), everything else itself.
bool matchesPattern(std::string_view pattern, std::string_view text);

}  // namespace stimloom
