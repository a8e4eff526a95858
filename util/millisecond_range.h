#pragma once
// Whether a log time, a real number in tenths of a millisecond, is a whole
// number of milliseconds that 32 bits hold: the range every protocol time
// lives in, checked as the log is read and as its times are converted. Pure;
// defined for every double.

#include <cstdint>
#include <optional>

namespace stimloom {

// time / 10 truncated toward zero, when that fits an int32.
//   123459 -> 12345; 1e12 -> nothing; NaN -> nothing
std::optional<std::int32_t> startMilliseconds(double time) noexcept;

// The floor of duration / 10, when that fits an int32.  -15 -> -2
std::optional<std::int32_t> durationMilliseconds(double duration) noexcept;

}  // namespace stimloom
