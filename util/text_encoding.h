#pragma once
// Texts from logs as UTF-8. Presentation writes its logs in the system's
// code page on Windows or, in newer versions, in UTF-8; the bytes that are not
// UTF-8 are read as Windows-1252, the code page of most labs' machines.

#include <cstddef>
#include <string>
#include <string_view>

namespace stimloom {

// The text with its valid UTF-8 kept and every other byte read as Windows-1252.
//   "caf\xE9" -> "café"; "café" (UTF-8) -> "café"
std::string utf8FromLogText(std::string_view text);

// The code points of UTF-8 text. What is not UTF-8 becomes U+FFFD, once for
// each most bytes that could have begun a sequence (overlong forms,
// surrogates and code points past U+10FFFF break off at their first byte).
//   "a\xE2\x82b" -> U"a\uFFFDb"; "\xC0\x80" -> U"\uFFFD\uFFFD"
std::u32string decodeUtf8(std::string_view text);

// The code point that starts at `at` in UTF-8 text, by decodeUtf8's rules;
// `at` moves past it. `at` must be below text.size().
char32_t nextCodePoint(std::string_view text, std::size_t& at);

// Where the run of bytes that an escaper copies as they are, starting at
// `at`, ends: printable ASCII but for the characters that markup (& < > " ')
// or JSON (" \) writes another way. The escapers copy such runs whole and
// read the rest code point by code point.
enum class PlainFor { kMarkup, kJson };
std::size_t plainRunEnd(std::string_view text, std::size_t at, PlainFor kind);

// A code point as UTF-8, appended to `out`.
void appendUtf8(std::string& out, char32_t point);

}  // namespace stimloom
