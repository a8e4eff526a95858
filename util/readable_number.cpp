#include "util/readable_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "util/integer_text.h"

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

namespace {

// Most numbers written are a picture's coordinates and times, with a few
// decimals. They are written from the whole count of their last decimal,
// when rounding the product value·10^decimals cannot differ from rounding
// the exact value: the product is off by at most 2^-53 of itself, under
// 1e-6 below 2^31, so only a fraction that close to a half is in doubt.
// False: nothing written, for the general path to write it.
bool appendByCount(std::string& out, double value, int decimals) {
  static constexpr std::array<std::uint64_t, 10> kUnits = {1,      10,      100,      1000,      10000,
                                                           100000, 1000000, 10000000, 100000000, 1000000000};
  constexpr double kCountLimit = 2147483648.0;  // 2^31: the product's error stays below 1e-6
  const std::uint64_t unit = kUnits[static_cast<std::size_t>(decimals)];
  const double scaled = std::fabs(value) * static_cast<double>(unit);
  if (!(scaled < kCountLimit)) return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (std::fabs(fraction - 0.5) < 1e-6) return false;
  const auto count = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  const std::uint64_t integral = count / unit;
  if (integral >= 1000000000) return false;  // rounded up to 1e9: an exponent is written
  std::uint64_t fractional = count % unit;
  // The text is made in a buffer and appended at once.
  char text[32];
  char* end = text;
  if (count > 0 && std::signbit(value)) *end++ = '-';
  end = writeInteger(end, integral);
  if (fractional != 0) {
    // The decimals, zero-padded, without the zeros that end them.
    int shown = decimals;
    while (fractional % 10 == 0) {
      fractional /= 10;
      --shown;
    }
    *end++ = '.';
    char* const digits = end;
    end = writeInteger(end, fractional);
    const auto zeros = static_cast<std::size_t>(shown - (end - digits));
    std::memmove(digits + zeros, digits, static_cast<std::size_t>(end - digits));
    std::memset(digits, '0', zeros);
    end += zeros;
  }
  out.append(text, static_cast<std::size_t>(end - text));
  return true;
}

}  // namespace

void appendReadableDecimals(std::string& out, double value, int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  if (std::fabs(value) < kExponentFrom && appendByCount(out, value, decimals)) return;
  if (!std::isfinite(value)) {
    out += nonFiniteText(value);
    return;
  }
  if (std::fabs(value) >= kExponentFrom) {
    out += readableSignificant(value);
    return;
  }
  char fixed[48];
  const auto written = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, decimals);
  if (written.ec != std::errc{}) {
    out += "n/a";
    return;
  }
  std::string_view text(fixed, static_cast<std::size_t>(written.ptr - fixed));
  const bool negative = text.front() == '-';
  // Rounding may carry up to 1e9 itself (999999999.9996 at 3 decimals).
  const std::size_t point = text.find('.');
  if ((point == std::string_view::npos ? text.size() : point) - (negative ? 1 : 0) > 9) {
    out += readableSignificant(value);
    return;
  }
  if (point != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  if (negative && text.find_first_not_of("0.", 1) == std::string_view::npos) text.remove_prefix(1);
  out += text;
}

std::string readableDecimals(double value, int decimals) {
  std::string out;
  appendReadableDecimals(out, value, decimals);
  return out;
}

std::string readableSeconds(double seconds) { return readableDecimals(seconds, 3); }

std::string readablePercent(double percent) { return readableDecimals(percent, 1); }

}  // namespace stimloom
