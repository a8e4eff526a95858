#include "run/bids_events_run.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "run/run_building.h"
#include "util/control_pictures.h"
#include "util/decimal.h"
#include "util/millisecond_range.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

constexpr std::string_view kNotAvailable = "n/a";
constexpr std::size_t kLinesNamed = 5;

std::vector<std::string_view> cellsOf(std::string_view line) {
  std::vector<std::string_view> cells;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return cells;
    start = tab + 1;
  }
}

// Seconds written as a decimal number, in tenths of a millisecond: exact for
// up to four decimals. Nothing for any other text, or a time beyond the
// 24.8 days (2^31 ms) that a run's times may reach either side of its zero.
std::optional<double> tenthsOf(std::string_view cell) {
  const auto seconds = ExactDecimal::parse(cell);
  if (!seconds) return std::nullopt;
  const auto tenths = ExactDecimal::parse(seconds->text() + "e" + std::to_string(kTenthsPerSecondPlaces));
  if (!tenths || !startMilliseconds(tenths->nearestDouble())) return std::nullopt;
  return tenths->nearestDouble();
}

// "lines 4, 9 and 12", "line 4", the first few of many followed by "...".
std::string linesNamed(const std::vector<std::int64_t>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  const std::size_t shown = std::min(lines.size(), kLinesNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  if (shown < lines.size()) text += ", ...";
  return text;
}

void warnOfRowsLeftOut(const std::vector<std::int64_t>& lines, const char* column, const std::string& source,
                       std::vector<std::string>& warnings) {
  if (lines.empty()) return;
  warnings.push_back(source + ": " + std::to_string(lines.size()) +
                     (lines.size() == 1 ? " row whose " : " rows whose ") + column + " is n/a " +
                     (lines.size() == 1 ? "is" : "are") + " left out (" + linesNamed(lines) + ")");
}

// Where each column the loader reads sits in a row; nothing for a column the file does not have.
struct EventsColumns {
  std::size_t onset = 0;
  std::size_t duration = 0;
  std::optional<std::size_t> trialType;
  std::optional<std::size_t> responseTime;
  std::optional<std::size_t> outcome;
  std::size_t count = 0;
};

std::optional<EventsColumns> readHeader(std::string_view line, const std::string& source, std::string& error) {
  const std::vector<std::string_view> cells = cellsOf(line);
  std::unordered_map<std::string_view, std::size_t> places;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (!places.try_emplace(cells[c], c).second) {
      error =
          source + ":1: the header names the column \"" + withControlPictures(utf8FromLogText(cells[c])) + "\" twice";
      return std::nullopt;
    }
  }
  const auto place = [&places](std::string_view name) -> std::optional<std::size_t> {
    const auto found = places.find(name);
    return found == places.end() ? std::nullopt : std::optional(found->second);
  };
  const auto onset = place("onset");
  const auto duration = place("duration");
  if (!onset || !duration) {
    error = source + ":1: the header has no " + (onset ? "duration" : "onset") +
            " column: an events file's first line names its columns, separated by tabs, onset and duration among "
            "them";
    return std::nullopt;
  }
  return EventsColumns{*onset, *duration, place("trial_type"), place("response_time"), place("outcome"), cells.size()};
}

// Each line with its number, counted from 1, CR line ends and a byte-order mark left off.
template <class OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::int64_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!onLine(line, ++number)) return;
  }
}

}  // namespace

std::optional<BidsEventsRun> runEventsOfBidsEvents(std::string_view text, const RunOptions& options,
                                                   const std::string& source, std::string& error) {
  BidsEventsRun loaded;
  RunEvents& run = loaded.run;
  ConditionPlaces conditions(run.conditions);
  ConditionPlaces codes(run.codes);
  MapMatches matches(options.conditions, conditions, run);
  std::optional<EventsColumns> columns;
  std::vector<std::int64_t> onsetsNotAvailable;
  std::vector<std::int64_t> typesNotAvailable;
  // The values of response_time as written, by event, until the events are sorted.
  std::vector<std::optional<std::string>> responseTimes;
  std::unordered_map<std::string, std::uint32_t> outcomePlaces;  // each outcome's place in run.outcomes

  std::string why;       // why the file is refused
  std::size_t rows = 0;  // below the header
  forEachLine(text, [&](std::string_view line, std::int64_t number) {
    if (!columns) {
      columns = readHeader(line, source, why);
      return columns.has_value();
    }
    if (line.empty()) return true;
    ++rows;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    const std::vector<std::string_view> cells = cellsOf(line);
    if (cells.size() != columns->count) {
      why = where + std::to_string(cells.size()) + (cells.size() == 1 ? " value" : " values") +
            " separated by tabs, where the header names " + std::to_string(columns->count) + " columns";
      return false;
    }
    // A number or n/a; false, with `why`, for anything else.
    const auto read = [&](std::size_t place, const char* name, std::optional<double>& value) {
      value.reset();
      if (cells[place] == kNotAvailable) return true;
      value = tenthsOf(cells[place]);
      if (!value) {
        why = where + "the " + name + " \"" + withControlPictures(utf8FromLogText(cells[place])) +
              "\" is not a number of seconds within 24 days (nor n/a)";
      }
      return value.has_value();
    };
    std::optional<double> onset;
    std::optional<double> duration;
    std::optional<double> responseTime;
    if (!read(columns->onset, "onset", onset) || !read(columns->duration, "duration", duration)) return false;
    if (columns->responseTime && !read(*columns->responseTime, "response_time", responseTime)) return false;
    if (!onset) {
      onsetsNotAvailable.push_back(number);
      return true;
    }
    std::string code(kOneCondition);
    if (columns->trialType) {
      if (cells[*columns->trialType] == kNotAvailable) {
        typesNotAvailable.push_back(number);
        return true;
      }
      code = utf8FromLogText(cells[*columns->trialType]);
    }
    const std::uint32_t codePlace = codes.placeOf(code);  // every trial type, kept or not
    const std::int64_t condition = matches.conditionOfName(code, 1);
    if (condition == MapMatches::kLeftOut) {
      ++run.leftOutByConditions;
      return true;
    }
    RunEvent event;
    event.time = *onset;
    event.durationFrom = 0;
    event.durationTo = duration.value_or(0);
    event.line = number;
    event.condition = static_cast<std::uint32_t>(condition);
    event.code = codePlace;
    if (responseTime) {
      run.responseTimes.push_back(*responseTime);
      event.response = static_cast<std::uint32_t>(run.responseTimes.size());
    }
    if (columns->outcome && cells[*columns->outcome] != kNotAvailable && !cells[*columns->outcome].empty()) {
      const auto [found, added] = outcomePlaces.try_emplace(utf8FromLogText(cells[*columns->outcome]),
                                                            static_cast<std::uint32_t>(run.outcomes.size()));
      if (added) run.outcomes.push_back(found->first);
      event.outcome = found->second;
    }
    event.source = static_cast<std::uint32_t>(responseTimes.size());
    responseTimes.push_back(columns->responseTime && responseTime
                                ? std::optional(ExactDecimal::parse(cells[*columns->responseTime])->text())
                                : std::nullopt);
    keepDurationAtLeastZero(event, source, run.warnings);
    run.events.push_back(event);
    return true;
  });
  if (!why.empty()) {
    error = why;
    return std::nullopt;
  }
  if (!columns) {
    error = source + ": is empty: an events file begins with a header that names its columns";
    return std::nullopt;
  }
  if (rows == 0) run.warnings.push_back(source + ": holds no event: its header is its only line");
  warnOfRowsLeftOut(onsetsNotAvailable, "onset", source, run.warnings);
  warnOfRowsLeftOut(typesNotAvailable, "trial_type", source, run.warnings);
  if (!columns->trialType) {
    loaded.notes.push_back(source + ": has no trial_type column: every row is one condition, " +
                           std::string(kOneCondition));
  }
  sortByOnset(run.events);
  // The columns a check reads, in the sorted order, when a row has a value in them.
  const auto addColumn = [&run](const char* name, bool numeric, const auto& valueOf) {
    EventColumn column;
    column.name = name;
    column.numeric = numeric;
    for (const RunEvent& event : run.events) {
      const std::optional<std::string> value = valueOf(event);
      column.cells.push_back(value ? static_cast<std::uint32_t>(column.texts.size()) : 0);
      if (value) column.texts.push_back(*value);
    }
    if (column.carried()) run.columns.push_back(std::move(column));
  };
  addColumn("response_time", true, [&](const RunEvent& event) { return responseTimes[event.source]; });
  addColumn("outcome", false, [&](const RunEvent& event) {
    return event.outcome == 0 ? std::nullopt : std::optional(run.outcomes[event.outcome]);
  });
  return loaded;
}

}  // namespace stimloom
