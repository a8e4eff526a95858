#pragma once
// Properties of the texts the analysis side writes, which the harnesses
// check: raw control characters, well-formed markup and events files.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "util/control_pictures.h"
#include "util/tab_cells.h"

// The harness's own checks are no code under test: left out of the
// coverage, so that their comparisons neither slow the run nor steer it, and
// kept out of line, since a check inlined into a harness's function would be
// traced as that function is. They hold no lambda: a lambda is a function
// of its own, which the attribute does not reach.
#if defined(__clang__)
#define NOT_FUZZED __attribute__((no_sanitize("coverage"), noinline))
#else
#define NOT_FUZZED __attribute__((noinline))  // built into the unit tests, which test the checks
#endif

namespace fuzzing {

NOT_FUZZED inline bool rawControl(std::string_view text, bool tabs) {
  // Eight bytes at a time: a word with no byte below a space and none DEL
  // holds no control; only another is looked at byte by byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word & kHighs;
    const std::uint64_t del = word ^ (kOnes * 0x7F);
    if ((belowSpace | ((del - kOnes) & ~del & kHighs)) != 0) break;
  }
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) continue;
    if (c == '\n' || (tabs && c == '\t')) continue;
    return true;
  }
  return false;
}

// The characters of a tag's or an attribute's name, as a table: looked up
// for every byte of every tag.
inline constexpr std::array<bool, 256> kNameCharacters = [] {
  std::array<bool, 256> name{};
  for (int c = 0; c < 256; ++c) {
    name[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                        c == '-' || c == '_' || c == ':' || c == '.';
  }
  return name;
}();

// An entity or character reference at `at` (an '&'): "&amp;", "&#8230;",
// "&#x2026;". Its length, or 0 when it is none.
NOT_FUZZED inline std::size_t entityLength(std::string_view text, std::size_t at) {
  const std::size_t semicolon = text.find(';', at);
  if (semicolon == std::string_view::npos || semicolon - at < 2 || semicolon - at > 12) return 0;
  std::string_view name = text.substr(at + 1, semicolon - at - 1);
  if (name.front() == '#') {
    name.remove_prefix(1);
    const bool hex = !name.empty() && (name.front() == 'x' || name.front() == 'X');
    if (hex) name.remove_prefix(1);
    if (name.empty()) return 0;
    for (const char c : name) {
      const bool digit = c >= '0' && c <= '9';
      const bool hexDigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!(hex ? hexDigit : digit)) return 0;
    }
  } else {
    for (const char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
  }
  return semicolon - at + 1;
}

NOT_FUZZED inline bool voidHtmlElement(std::string_view name) {
  if (name.size() > 5) return false;
  return name == "meta" || name == "br" || name == "hr" || name == "img" || name == "link" || name == "input" ||
         name == "col" || name == "wbr";
}

// The first `c` in text[from, to), or npos, sought with memchr: the markup
// checks run over every byte the harnesses write.
NOT_FUZZED inline std::size_t findByte(std::string_view text, char c, std::size_t from, std::size_t to) {
  const void* found = std::memchr(text.data() + from, c, to - from);
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

NOT_FUZZED inline bool startsAt(std::string_view text, std::size_t from, std::string_view what) {
  if (text.size() - from < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (text[from + i] != what[i]) return false;
  }
  return true;
}

// Moves `at` past the next `what`; false when there is none.
NOT_FUZZED inline bool skipPast(std::string_view text, std::size_t& at, std::string_view what) {
  const std::size_t end = text.find(what, at);
  if (end == std::string_view::npos) return false;
  at = end + what.size();
  return true;
}

// Well-formed markup: every tag closed in order (an HTML page may leave its
// void elements open), every attribute's value quoted, every '&' an entity,
// and every '<' a tag's, a comment's, a declaration's or a processing
// instruction's. A style sheet's text is taken as it is up to its end tag.
NOT_FUZZED inline bool wellFormed(std::string_view text, bool html) {
  std::vector<std::string_view> open;
  bool root = false;
  std::size_t at = 0;
  const char* const bytes = text.data();
  // Where the first '<' and '&' are from `at` on (or the end), sought again
  // once `at` has passed them.
  std::size_t nextTag = std::min(findByte(text, '<', 0, text.size()), text.size());
  std::size_t nextEntity = std::min(findByte(text, '&', 0, text.size()), text.size());
  while (at < text.size()) {
    if (nextTag < at) nextTag = std::min(findByte(text, '<', at, text.size()), text.size());
    if (nextEntity < at) nextEntity = std::min(findByte(text, '&', at, text.size()), text.size());
    at = std::min(nextTag, nextEntity);
    if (at == text.size()) break;
    if (bytes[at] == '&') {
      const std::size_t length = entityLength(text, at);
      if (length == 0) return false;
      at += length;
      continue;
    }
    // What follows the '<' tells a tag from a comment, a declaration and a
    // processing instruction.
    const char second = at + 1 < text.size() ? bytes[at + 1] : '\0';
    if (second == '!' || second == '?') {
      if (startsAt(text, at, "<!--")) {
        if (!skipPast(text, at, "-->")) return false;
      } else if (!open.empty() || !skipPast(text, at, second == '?' ? "?>" : ">")) {
        return false;
      }
      continue;
    }
    const bool closing = second == '/';
    std::size_t p = at + (closing ? 2 : 1);
    const std::size_t nameStart = p;
    while (p < text.size() && kNameCharacters[static_cast<unsigned char>(text[p])]) ++p;
    const std::string_view name = text.substr(nameStart, p - nameStart);
    if (name.empty()) return false;
    if (closing) {
      while (p < text.size() && text[p] == ' ') ++p;
      if (p >= text.size() || text[p] != '>' || open.empty() || open.back() != name) return false;
      open.pop_back();
      at = p + 1;
      continue;
    }
    if (open.empty()) {
      if (root) return false;  // one root element
      root = true;
    }
    bool selfClosed = false;
    for (;;) {
      const std::size_t space = p;
      while (p < text.size() && (text[p] == ' ' || text[p] == '\n')) ++p;
      if (p >= text.size()) return false;
      if (bytes[p] == '>') break;
      if (bytes[p] == '/' && p + 1 < text.size() && bytes[p + 1] == '>') {
        selfClosed = true;
        ++p;
        break;
      }
      if (p == space) return false;  // attributes are apart from the name and each other
      const std::size_t attributeStart = p;
      while (p < text.size() && kNameCharacters[static_cast<unsigned char>(text[p])]) ++p;
      if (p == attributeStart || p + 1 >= text.size() || text[p] != '=') return false;
      const char quote = text[p + 1];
      if (quote != '"' && quote != '\'') return false;
      p += 2;
      // An entity holds no quote: the value ends at the next one.
      const std::size_t end = findByte(text, quote, p, text.size());
      if (end == std::string_view::npos || findByte(text, '<', p, end) != std::string_view::npos) return false;
      for (std::size_t amp = findByte(text, '&', p, end); amp != std::string_view::npos;
           amp = findByte(text, '&', amp + 1, end)) {
        if (entityLength(text, amp) == 0) return false;
      }
      p = end + 1;
    }
    at = p + 1;
    if (selfClosed || (html && voidHtmlElement(name))) continue;
    if (html && (name == "style" || name == "script")) {
      if (!skipPast(text, at, "</" + std::string(name) + ">")) return false;
      continue;
    }
    open.push_back(name);
  }
  return open.empty() && root;
}

NOT_FUZZED inline bool isNumber(std::string_view field) {
  if (field.empty() || field.size() > 64) return false;
  const std::string copy(field);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && field.find_first_of(" \t") == std::string_view::npos;
}

// One header line, every line the header's columns, LF line ends, and
// numbers in onset and duration.
NOT_FUZZED inline bool wellFormedEvents(std::string_view tsv) {
  if (tsv.empty() || tsv.back() != '\n') return false;
  std::size_t columns = 0;
  std::size_t lines = 0;
  std::vector<std::string_view> cells;
  for (std::size_t start = 0; start < tsv.size();) {
    const std::size_t end = tsv.find('\n', start);
    const std::string_view line = tsv.substr(start, end - start);
    start = end + 1;
    stimloom::splitTabCells(line, cells);
    if (++lines == 1) {
      if (cells.size() < 5 || cells[0] != "onset" || cells[1] != "duration") return false;
      columns = cells.size();
      continue;
    }
    if (cells.size() != columns || !isNumber(cells[0]) || !isNumber(cells[1])) return false;
    if (cells[0] == "onset") return false;  // a second header
  }
  return true;
}

}  // namespace fuzzing
