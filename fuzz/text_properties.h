#pragma once
// Properties of the texts the analysis side writes, which the harnesses
// check: raw control characters, well-formed markup and events files.

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "util/control_pictures.h"
#include "util/tab_cells.h"

// The harness's own checks are no code under test: left out of the
// coverage, so that their comparisons neither slow the run nor steer it, and
// kept out of line, since a check inlined into a harness's function would be
// traced as that function is.
#define NOT_FUZZED __attribute__((no_sanitize("coverage"), noinline))

namespace fuzzing {

NOT_FUZZED inline bool rawControl(std::string_view text, bool tabs) {
  for (const char c : text) {
    if (c == '\n' || (tabs && c == '\t')) continue;
    if (stimloom::isPicturedControl(c) || c == '\t') return true;
  }
  return false;
}

NOT_FUZZED inline bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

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
  return name == "meta" || name == "br" || name == "hr" || name == "img" || name == "link" || name == "input" ||
         name == "col" || name == "wbr";
}

// Well-formed markup: every tag closed in order (an HTML page may leave its
// void elements open), every attribute's value quoted, every '&' an entity,
// and every '<' a tag's, a comment's, a declaration's or a processing
// instruction's. A style sheet's text is taken as it is up to its end tag.
NOT_FUZZED inline bool wellFormed(std::string_view text, bool html) {
  std::vector<std::string_view> open;
  bool root = false;
  std::size_t at = 0;
  const auto closes = [&](std::string_view what) -> bool {
    const std::size_t end = text.find(what, at);
    if (end == std::string_view::npos) return false;
    at = end + what.size();
    return true;
  };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '&') {
      const std::size_t length = entityLength(text, at);
      if (length == 0) return false;
      at += length;
      continue;
    }
    if (c != '<') {
      ++at;
      continue;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      if (!closes("-->")) return false;
      continue;
    }
    if (rest.starts_with("<?")) {
      if (!open.empty() || !closes("?>")) return false;
      continue;
    }
    if (rest.starts_with("<!")) {
      if (!open.empty() || !closes(">")) return false;
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    std::size_t p = at + (closing ? 2 : 1);
    const std::size_t nameStart = p;
    while (p < text.size() && nameCharacter(text[p])) ++p;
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
      if (text[p] == '>') break;
      if (text.substr(p).starts_with("/>")) {
        selfClosed = true;
        ++p;
        break;
      }
      if (p == space) return false;  // attributes are apart from the name and each other
      const std::size_t attributeStart = p;
      while (p < text.size() && nameCharacter(text[p])) ++p;
      if (p == attributeStart || p + 1 >= text.size() || text[p] != '=') return false;
      const char quote = text[p + 1];
      if (quote != '"' && quote != '\'') return false;
      p += 2;
      while (p < text.size() && text[p] != quote) {
        if (text[p] == '<') return false;
        if (text[p] == '&') {
          const std::size_t length = entityLength(text, p);
          if (length == 0) return false;
          p += length;
        } else {
          ++p;
        }
      }
      if (p >= text.size()) return false;
      ++p;
    }
    at = p + 1;
    if (selfClosed || (html && voidHtmlElement(name))) continue;
    if (html && (name == "style" || name == "script")) {
      if (!closes("</" + std::string(name) + ">")) return false;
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
