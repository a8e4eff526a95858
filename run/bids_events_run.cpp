#include "run/bids_events_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "run/run_building.h"
#include "util/control_pictures.h"
#include "util/decimal.h"
#include "util/millisecond_range.h"
#include "util/tab_cells.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

constexpr std::string_view kNotAvailable = "n/a";
constexpr std::size_t kLinesNamed = 5;

std::vector<std::string_view> cellsOf(std::string_view line) {
  std::vector<std::string_view> cells;
  splitTabCells(line, cells);
  return cells;
}

// Seconds written as a decimal number, in tenths of a millisecond: exact for
// up to four decimals, and rounded to 0.1 ns (ten decimals): finer digits are
// no time a clock measured, and would be written back as a hundred-digit
// number. Nothing for any other text, or a time beyond the 24.8 days (2^31 ms)
// that a run's times may reach either side of its zero.
std::optional<double> tenthsOf(std::string_view cell) {
  constexpr double kStepsPerTenth = 1e6;
  const auto seconds = ExactDecimal::parse(cell);
  if (!seconds) return std::nullopt;
  const auto tenths = ExactDecimal::parse(seconds->text() + "e" + std::to_string(kTenthsPerSecondPlaces));
  if (!tenths || !startMilliseconds(tenths->nearestDouble())) return std::nullopt;
  return std::nearbyint(tenths->nearestDouble() * kStepsPerTenth) / kStepsPerTenth;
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

// Reads an events file's lines in order: its header, then each row into the run.
class EventsFileReader {
 public:
  EventsFileReader(const RunOptions& options, const std::string& source)
      : source_(source),
        conditions_(loaded_.run.conditions),
        codes_(loaded_.run.codes),
        matches_(options.conditions, conditions_, loaded_.run) {}

  // False, with why(), when the file is refused at this line.
  bool line(std::string_view text, std::int64_t number) {
    if (!columns_) {
      columns_ = readHeader(text, source_, why_);
      return columns_.has_value();
    }
    if (text.empty()) return true;
    ++rows_;
    return row(text, number);
  }

  const std::string& why() const { return why_; }

  // The run, or nothing with `error` when the file has no header.
  std::optional<BidsEventsRun> finish(std::string& error) {
    RunEvents& run = loaded_.run;
    if (!columns_) {
      error = source_ + ": is empty: an events file begins with a header that names its columns";
      return std::nullopt;
    }
    if (rows_ == 0) run.warnings.push_back(source_ + ": holds no event: its header is its only line");
    warnOfRowsLeftOut(onsetsNotAvailable_, "onset", source_, run.warnings);
    warnOfRowsLeftOut(typesNotAvailable_, "trial_type", source_, run.warnings);
    if (!columns_->trialType) {
      loaded_.notes.push_back(source_ + ": has no trial_type column: every row is one condition, " +
                              std::string(kOneCondition));
    }
    sortByOnset(run.events);
    addColumn("response_time", true, [&](const RunEvent& event) { return responseTimes_[event.source]; });
    addColumn("outcome", false, [&](const RunEvent& event) {
      return event.outcome == 0 ? std::nullopt : std::optional(run.outcomes[event.outcome]);
    });
    return std::move(loaded_);
  }

 private:
  // A number of seconds or n/a in `place`; false, with why_, for anything else.
  bool readSeconds(const std::vector<std::string_view>& cells, std::size_t place, const char* name,
                   const std::string& where, std::optional<double>& value) {
    value.reset();
    if (cells[place] == kNotAvailable) return true;
    value = tenthsOf(cells[place]);
    if (!value) {
      why_ = where + "the " + name + " \"" + withControlPictures(utf8FromLogText(cells[place])) +
             "\" is not a number of seconds within 24 days (nor n/a)";
    }
    return value.has_value();
  }

  bool row(std::string_view text, std::int64_t number) {
    const std::string where = source_ + ":" + std::to_string(number) + ": ";
    const std::vector<std::string_view> cells = cellsOf(text);
    if (cells.size() != columns_->count) {
      why_ = where + std::to_string(cells.size()) + (cells.size() == 1 ? " value" : " values") +
             " separated by tabs, where the header names " + std::to_string(columns_->count) + " columns";
      return false;
    }
    std::optional<double> onset;
    std::optional<double> duration;
    std::optional<double> responseTime;
    if (!readSeconds(cells, columns_->onset, "onset", where, onset) ||
        !readSeconds(cells, columns_->duration, "duration", where, duration)) {
      return false;
    }
    if (columns_->responseTime && !readSeconds(cells, *columns_->responseTime, "response_time", where, responseTime)) {
      return false;
    }
    if (!onset) {
      onsetsNotAvailable_.push_back(number);
      return true;
    }
    std::string code(kOneCondition);
    if (columns_->trialType) {
      if (cells[*columns_->trialType] == kNotAvailable) {
        typesNotAvailable_.push_back(number);
        return true;
      }
      code = utf8FromLogText(cells[*columns_->trialType]);
    }
    const std::uint32_t codePlace = codes_.placeOf(code);  // every trial type, kept or not
    const std::int64_t condition = matches_.conditionOfName(code, 1);
    if (condition == MapMatches::kLeftOut) {
      ++loaded_.run.leftOutByConditions;
      return true;
    }
    RunEvent event;
    event.time = *onset;
    event.durationFrom = 0;
    event.durationTo = duration.value_or(0);
    event.line = number;
    event.condition = static_cast<std::uint32_t>(condition);
    event.code = codePlace;
    keep(event, cells, responseTime);
    return true;
  }

  // The event with its response time and outcome.
  void keep(RunEvent& event, const std::vector<std::string_view>& cells, std::optional<double> responseTime) {
    RunEvents& run = loaded_.run;
    if (responseTime) {
      run.responseTimes.push_back(*responseTime);
      event.response = static_cast<std::uint32_t>(run.responseTimes.size());
    }
    if (columns_->outcome && cells[*columns_->outcome] != kNotAvailable && !cells[*columns_->outcome].empty()) {
      const auto [found, added] = outcomePlaces_.try_emplace(utf8FromLogText(cells[*columns_->outcome]),
                                                             static_cast<std::uint32_t>(run.outcomes.size()));
      if (added) run.outcomes.push_back(found->first);
      event.outcome = found->second;
    }
    event.source = static_cast<std::uint32_t>(responseTimes_.size());
    responseTimes_.push_back(responseTime ? std::optional(exactQuotientText(*responseTime, kTenthsPerSecondPlaces))
                                          : std::nullopt);
    keepDurationAtLeastZero(event, source_, run.warnings);
    run.events.push_back(event);
  }

  // A column a check reads, in the sorted order, when a row has a value in it.
  template <class ValueOf>
  void addColumn(const char* name, bool numeric, const ValueOf& valueOf) {
    RunEvents& run = loaded_.run;
    EventColumn column;
    column.name = name;
    column.numeric = numeric;
    std::unordered_map<std::string, std::uint32_t> places;  // a text column holds each of its texts once
    for (const RunEvent& event : run.events) {
      std::optional<std::string> value = valueOf(event);
      if (!value) {
        column.cells.push_back(0);
        continue;
      }
      const auto place = static_cast<std::uint32_t>(column.texts.size());
      if (!numeric) {
        const auto [found, added] = places.try_emplace(*value, place);
        column.cells.push_back(found->second);
        if (added) column.texts.push_back(std::move(*value));
        continue;
      }
      column.cells.push_back(place);
      column.texts.push_back(std::move(*value));
    }
    if (column.carried()) run.columns.push_back(std::move(column));
  }

  const std::string& source_;
  BidsEventsRun loaded_;
  ConditionPlaces conditions_;
  ConditionPlaces codes_;
  MapMatches matches_;
  std::optional<EventsColumns> columns_;
  std::vector<std::int64_t> onsetsNotAvailable_;
  std::vector<std::int64_t> typesNotAvailable_;
  // The values of response_time as written, by event, until the events are sorted.
  std::vector<std::optional<std::string>> responseTimes_;
  std::unordered_map<std::string, std::uint32_t> outcomePlaces_;  // each outcome's place in run.outcomes
  std::string why_;                                               // why the file is refused
  std::size_t rows_ = 0;                                          // below the header
};

}  // namespace

std::optional<BidsEventsRun> runEventsOfBidsEvents(std::string_view text, const RunOptions& options,
                                                   const std::string& source, std::string& error) {
  EventsFileReader reader(options, source);
  forEachLine(text, [&reader](std::string_view line, std::int64_t number) { return reader.line(line, number); });
  if (!reader.why().empty()) {
    error = reader.why();
    return std::nullopt;
  }
  return reader.finish(error);
}

}  // namespace stimloom
