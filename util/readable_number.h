#pragma once
// Numbers written for people, the same on every machine and in every locale:
// no trailing zeros after the point, no point without a decimal after it,
// never "-0", and no exponent for magnitudes from 1e-4 up to 1e9. Texts that
// other programs read back keep every digit instead (util/decimal.h, or the
// shortest round-trip text).

#include <string>

namespace stimloom {

// At most `decimals` decimals (0 to 9), rounded to nearest:
// (399.5000112, 3) -> "399.5"; (2, 3) -> "2"; (-0.0001, 3) -> "0".
// Magnitudes of 1e9 and more are written as readableSignificant writes them.
std::string readableDecimals(double value, int decimals);
// The same, appended to `out`.
void appendReadableDecimals(std::string& out, double value, int decimals);

// Seconds, to at most 3 decimals: 399.5000112 -> "399.5".
std::string readableSeconds(double seconds);

// A percentage (the number before the "%"), to at most 1 decimal:
// 46.66666667 -> "46.7"; 100 -> "100".
std::string readablePercent(double percent);

// Four significant digits: 3790613 -> "3791000"; 0.012345 -> "0.01235";
// 12.4 -> "12.4"; 1234567890 -> "1.235e9"; 0.00001234 -> "1.234e-5";
// infinity -> "inf" (or "-inf"); not a number -> "n/a".
std::string readableSignificant(double value);

}  // namespace stimloom
