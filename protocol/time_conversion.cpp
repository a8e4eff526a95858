/*
 * Turns log times into int32 milliseconds, taking the exact result of startMilliseconds or
 * durationMilliseconds when they give one and otherwise falling back to double arithmetic clamped
 * by held.
 */
#include "protocol/time_conversion.h"

#include <cmath>
#include <limits>

namespace stimloom {
namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// Clamps to the int32 range; callers rule out NaN first, because both comparisons are false for
// it.
template <class Number>
std::int32_t held(Number value) noexcept {
  if (value <= kLowest) return kLowest;
  if (value >= kHighest) return kHighest;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t convertStartTime(double time) noexcept {
  if (const auto milliseconds = startMilliseconds(time)) return *milliseconds;
  return std::isnan(time) ? 0 : held(time / 10);
}

std::int32_t convertEndTime(std::int32_t start, double duration) noexcept {
  // Summed in 64 bits so that a start near the top of the range cannot overflow before held clamps
  // it.
  if (const auto milliseconds = durationMilliseconds(duration)) return held(std::int64_t{start} + *milliseconds);
  // Exact while the floor is below 2^53; beyond that the sum is held anyway.
  const double end = start + std::floor(duration / 10);
  // The floor rounds down, so a duration of -15 gives -2 and a start of 12345 gives 12343.
  return std::isnan(end) ? start : held(end);
}

}  // namespace stimloom
