/*
 * Checks the readable number formatters against fixed tables and wide sweeps. readableSeconds
 * keeps up to three decimals, readablePercent one, and readableSignificant four significant
 * digits, switching to exponent form outside an everyday range. readableDecimals must match the C
 * library's "%.*f" once trimmed. Table cases pair a value with its exact text, while the sweeps
 * bound the error on reading back and forbid a trailing zero or point. A negative value that
 * rounds to zero prints as "0", never "-0".
 */
#include "util/readable_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace stimloom {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  double value;
  const char* text;
};

// At three decimals 999999999.9996 rounds to 1000000000.000, ten integer digits, so the text turns
// to "1e9"; -0.0004 rounds to zero and loses its sign.
TEST(ReadableNumber, SecondsKeepAtMostThreeDecimals) {
  const Case cases[] = {
      {399.5000112, "399.5"},  {2.0, "2"},         {412.0, "412"},   {0.0125, "0.013"}, {17.85, "17.85"},
      {-0.0004, "0"},          {-0.0, "0"},        {-1.25, "-1.25"}, {0.0005, "0.001"}, {1234567.8916, "1234567.892"},
      {999999999.9996, "1e9"}, {2.5e12, "2.5e12"}, {kInf, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(readableSeconds(c.value), c.text) << c.value;
}

TEST(ReadableNumber, PercentagesKeepAtMostOneDecimal) {
  const Case cases[] = {
      {46.66666667, "46.7"}, {98.2, "98.2"}, {100.0, "100"},  {1.8, "1.8"},   {3.81, "3.8"},
      {0.04, "0"},           {-0.04, "0"},   {-2.06, "-2.1"}, {99.96, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(readablePercent(c.value), c.text) << c.value;
}

// For example, 3790613 keeps four digits as 3791000 written out, 0.00009 lies below 1e-4 and
// becomes "9e-5", and 999960000 rounds up to 1.000e9, past the range, so "1e9".
TEST(ReadableNumber, FiguresKeepFourSignificantDigitsAndNoExponentInTheEverydayRange) {
  const Case cases[] = {
      {3790613.0, "3791000"},
      {12.4, "12.4"},
      {1.0, "1"},
      {0.5, "0.5"},
      {-0.8, "-0.8"},
      {0.012345, "0.01235"},
      {9999.5, "10000"},
      {99.995, "100"},
      {1.0 / 3, "0.3333"},
      {2.0 / 3, "0.6667"},
      {0.0001, "0.0001"},
      {0.00012346, "0.0001235"},
      {0.00009, "9e-5"},
      {0.00001234, "1.234e-5"},
      {999949999, "999900000"},
      {999960000, "1e9"},
      {1234567890, "1.235e9"},
      {-1e300, "-1e300"},
      {0.0, "0"},
      {-0.0, "0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::nan(""), "n/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(readableSignificant(c.value), c.text) << c.value;
}

// Whatever the value, the text reads back within half a unit of its last
// digit, and has neither a trailing point nor trailing zeros after it.
TEST(ReadableNumber, TextsReadBackWithinTheirRounding) {
  // step / 37 runs from about -10.8 to 10.8, so 801 values cover some 21 decades, the sign
  // alternating with the step's parity.
  for (int step = -400; step <= 400; ++step) {
    const double value = std::pow(10.0, step / 37.0) * (step % 2 == 0 ? 1 : -1) * 1.2345678;
    const std::string figure = readableSignificant(value);
    const double back = std::strtod(figure.c_str(), nullptr);
    // Rounding to four significant digits is off by at most half a unit of the fourth digit, at
    // most 5e-4 of the value when it leads with 1; the 0.01 is slack for the double arithmetic.
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * 5.01e-4) << value << " -> " << figure;
    // 9.9995e8 is where four-digit rounding first reaches 1e9, so the fixed form ends there, as
    // the 999960000 case shows.
    const bool everyday = std::fabs(value) >= 1e-4 && std::fabs(value) < 9.9995e8;
    EXPECT_EQ(figure.find('e') == std::string::npos, everyday) << value << " -> " << figure;

    const std::string seconds = readableSeconds(value);
    // Only below 1e9 do seconds keep their fixed three-decimal form, off by at most half of 0.001.
    if (std::fabs(value) < 1e9) {
      EXPECT_LE(std::fabs(std::strtod(seconds.c_str(), nullptr) - value), 5.0001e-4) << value << " -> " << seconds;
    }
    for (const std::string& text : {figure, seconds, readablePercent(value)}) {
      const std::size_t point = text.find('.');
      if (point == std::string::npos) continue;
      // The mantissa is checked up to the 'e', so an exponent such as "1e10" is not read as a
      // trailing zero.
      const std::size_t end = text.find('e') == std::string::npos ? text.size() : text.find('e');
      EXPECT_NE(text[end - 1], '0') << text;
      EXPECT_NE(text[end - 1], '.') << text;
    }
  }
}

// The C library's rounding, trimmed as the readable form trims it: what
// every value below 1e9 must come out as, at every count of decimals.
std::string printfDecimals(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A result of only zeros, such as "-0" from -0.0001 at two decimals, drops its minus so it
  // matches the formatter's "0".
  if (out.front() == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

TEST(ReadableNumber, DecimalsRoundAsTheCLibraryDoesTiesIncluded) {
  // Exact ties in binary (0.125, 2.5), near-ties that are not (2.675 is
  // 2.67499999...), values a hair either side of a half, and carries.
  const double values[] = {0.125, 0.375,     2.5,         3.5,         -2.5,         2.675,     1.005,
                           0.045, 1.0000005, 0.9999995,   -0.0049999,  -0.005,       -0.0051,   499.995,
                           1e-7,  123456.5,  2147483.645, 21474836.47, 99999999.995, 1e8 + 0.5, 0};
  // The fixed seed makes every run draw the same values, so a failure repeats.
  std::mt19937_64 random(29);
  std::vector<double> all(std::begin(values), std::end(values));
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes from 1e-6 to 1e9, and short decimals with a half in them.
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-6, 9)(random));
    all.push_back(i % 2 == 0 ? magnitude : -magnitude);
    // Multiples of 1/2000 up to 1000 end in a 5 at the fourth decimal, the half-way cases of
    // three-decimal rounding; the next line adds each one's neighbour just nearer zero.
    all.push_back(static_cast<double>(random() % 2000000) / 2000);
    all.push_back(std::nextafter(all.back(), 0.0));
  }
  for (const double value : all) {
    // At or above 999999999.5, zero decimals already give ten integer digits, where the formatter
    // writes an exponent instead.
    if (std::fabs(value) >= 999999999.5) continue;
    for (int decimals = 0; decimals <= 9; ++decimals) {
      const std::string expected = printfDecimals(value, decimals);
      // Any result with more than nine integer digits, a leading minus not counted, is skipped for
      // the same reason.
      if (expected.find('.') == std::string::npos && expected.size() - (expected.front() == '-') > 9) continue;
      ASSERT_EQ(readableDecimals(value, decimals), expected) << value << " at " << decimals;
    }
  }
}

}  // namespace
}  // namespace stimloom
