#pragma once
// The pieces every loader of a run builds it with, whatever the input: the
// conditions in order of first appearance under the user's map, the order by
// onset, and durations kept at least zero. Pure; used only inside run/.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "run/condition_map.h"
#include "run/run_events.h"

namespace stimloom {

// Seconds are tenths of a millisecond shifted by four places.
inline constexpr int kTenthsPerSecondPlaces = 4;

// Assigns condition places in order of first appearance.
class ConditionPlaces {
 public:
  explicit ConditionPlaces(std::vector<std::string>& names) : names_(names) {}
  std::uint32_t placeOf(const std::string& name) {
    const auto [found, added] = places_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    return found->second;
  }

 private:
  std::vector<std::string>& names_;
  std::unordered_map<std::string, std::uint32_t> places_;
};

// The condition of each event under the user's map, each distinct code (and
// outcome and event type, when the map matches those) looked up once, and
// what each row of the map won. Without a map each code is its own condition.
class MapMatches {
 public:
  static constexpr std::int64_t kLeftOut = -1;

  MapMatches(const ConditionMap* map, ConditionPlaces& places, RunEvents& run)
      : map_(map),
        places_(places),
        run_(run),
        byOutcome_(map != nullptr && map->matchesOutcomes()),
        byType_(map != nullptr && map->matchesEventTypes()) {
    if (map_ != nullptr) run_.rowUse.resize(map_->rows().size());
  }

  // The place of the condition of a log's event, or kLeftOut: its code and
  // event type as places in the run's codes and types.
  std::int64_t conditionOfEvent(std::size_t code, std::uint32_t type, const std::string& outcome) {
    if (!byOutcome_ && !byType_) {
      if (byCode_.size() <= code) byCode_.resize(code + 1);
      if (!byCode_[code]) byCode_[code] = resolve(run_.codes[code], {}, {});
      return counted(*byCode_[code], 1);
    }
    if (!byType_) type = 0;
    auto [found, added] = byValues_.try_emplace(std::make_tuple(code, type, byOutcome_ ? outcome : std::string()));
    if (added) {
      const std::string_view typeName = byType_ && type < run_.types.size() ? run_.types[type] : std::string_view();
      found->second = resolve(run_.codes[code], byOutcome_ ? outcome : std::string_view(), typeName);
    }
    return counted(found->second, 1);
  }

  // The place of the condition of a protocol's `count` intervals of one name, or kLeftOut.
  std::int64_t conditionOfName(std::string_view name, std::size_t count) {
    return counted(resolve(name, {}, {}), count);
  }

 private:
  struct Resolved {
    std::int64_t row = -1;  // the winning row, -1 for none
    std::int64_t condition = kLeftOut;
  };

  Resolved resolve(std::string_view code, std::string_view outcome, std::string_view eventType) {
    if (map_ == nullptr) return {-1, places_.placeOf(std::string(code))};
    Resolved resolved;
    const auto& rows = map_->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!ConditionMap::matches(rows[r], code, outcome, eventType)) continue;
      run_.rowUse[r].matched = true;
      if (resolved.row < 0) resolved = {static_cast<std::int64_t>(r), places_.placeOf(rows[r].condition)};
    }
    return resolved;
  }

  std::int64_t counted(const Resolved& resolved, std::size_t count) {
    if (resolved.row >= 0) run_.rowUse[static_cast<std::size_t>(resolved.row)].wins += count;
    return resolved.condition;
  }

  const ConditionMap* map_;
  ConditionPlaces& places_;
  RunEvents& run_;
  const bool byOutcome_;
  const bool byType_;
  std::vector<std::optional<Resolved>> byCode_;
  std::map<std::tuple<std::size_t, std::uint32_t, std::string>, Resolved> byValues_;
};

// Sorts by onset; equal onsets keep their order.
void sortByOnset(std::vector<RunEvent>& events);

// A duration below zero becomes 0, said in `warnings` with the line it comes from.
void keepDurationAtLeastZero(RunEvent& event, const std::string& source, std::vector<std::string>& warnings);

}  // namespace stimloom
