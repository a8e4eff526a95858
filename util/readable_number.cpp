#include "util/readable_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace stimloom {
namespace {

constexpr double kExponentFrom = 1e9;  // magnitudes from here on get an exponent
constexpr int kSignificantDigits = 4;

// Drops the zeros after the point, then a point left last.
void trimFraction(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
}

void dropNegativeZero(std::string& text) {
  if (text.size() >= 2 && text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
}

std::string nonFiniteText(double value) {
  if (std::isnan(value)) return "n/a";
  return value > 0 ? "inf" : "-inf";
}

}  // namespace

std::string readableSignificant(double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (value == 0) return "0";
  // The rounded digits and their exponent, as scientific notation gives them:
  // rounding may carry into a new digit (9999.5 -> "1.000e+04"), which the
  // exponent then says.
  char scientific[40];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific,
                                     kSignificantDigits - 1);
  if (written.ec != std::errc{}) return "n/a";
  const std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string digits;
  for (std::size_t at = negative ? 1 : 0; at < e; ++at) {
    if (text[at] != '.') digits += text[at];
  }
  int exponent = 0;
  const char* first = text.data() + e + 1;
  if (*first == '+') ++first;
  std::from_chars(first, text.data() + text.size(), exponent);

  std::string out = negative ? "-" : "";
  const auto length = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= 9) {
    out += digits.front();
    if (length > 1) out.append(".").append(digits, 1);
    trimFraction(out);
    out += 'e';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= length - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (length - 1)), '0');
  } else if (exponent >= 0) {
    const auto point = static_cast<std::size_t>(exponent + 1);
    out.append(digits, 0, point).append(".").append(digits, point);
  } else {
    out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  }
  trimFraction(out);
  return out;
}

std::string readableDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (std::fabs(value) >= kExponentFrom) return readableSignificant(value);
  char fixed[48];
  const auto written =
      std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, std::clamp(decimals, 0, 9));
  if (written.ec != std::errc{}) return "n/a";
  std::string out(fixed, static_cast<std::size_t>(written.ptr - fixed));
  // Rounding may carry up to 1e9 itself (999999999.9996 at 3 decimals).
  const std::size_t whole = out.find('.') == std::string::npos ? out.size() : out.find('.');
  if (whole - (out.front() == '-' ? 1 : 0) > 9) return readableSignificant(value);
  trimFraction(out);
  dropNegativeZero(out);
  return out;
}

std::string readableSeconds(double seconds) { return readableDecimals(seconds, 3); }

std::string readablePercent(double percent) { return readableDecimals(percent, 1); }

}  // namespace stimloom
