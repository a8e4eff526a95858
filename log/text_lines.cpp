#include "log/text_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace stimloom {
namespace {

// The white space that separates columns on a line without tabs. A stray CR
// or LF inside a line counts as white space, as it would to a formatted read.
constexpr std::string_view kSpaces = " \r\n\v\f";

// `tab` is where the line's first tab is.
std::size_t splitAtTabs(std::string_view line, std::size_t tab, std::span<std::string_view> columns) {
  if (columns.empty()) return 0;
  columns[0] = line.substr(0, tab);
  std::size_t count = 1;
  const char* const end = line.data() + line.size();
  const char* start = line.data() + tab + 1;
  while (count < columns.size()) {
    const char* stop = findTab(start, end);
    columns[count++] = std::string_view(start, static_cast<std::size_t>(stop - start));
    if (stop == end) break;
    start = stop + 1;
  }
  return count;
}

std::size_t splitAtSpaces(std::string_view line, std::span<std::string_view> columns) {
  std::size_t count = 0;
  while (count < columns.size()) {
    const std::size_t start = line.find_first_not_of(kSpaces);
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = line.find_first_of(kSpaces);
    columns[count++] = line.substr(0, end);
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return count;
}

// The tabs of a line: eight bytes at a time, each tab's byte turned into a
// zero and every zero byte marked exactly (no borrow runs between bytes),
// the marks then summed by a multiply.
std::size_t countTabs(std::string_view line) {
  constexpr std::uint64_t kTabs = 0x0909090909090909ull;
  constexpr std::uint64_t kLows7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const char* at = line.data();
  const char* const end = at + line.size();
  std::size_t count = 0;
  while (std::endian::native == std::endian::little && end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const std::uint64_t x = word ^ kTabs;
    const std::uint64_t zeros = ~(((x & kLows7) + kLows7) | x | kLows7);  // 0x80 where a byte of x is 0
    count += static_cast<std::size_t>(((zeros >> 7) * kOnes) >> 56);
    at += 8;
  }
  for (; at != end; ++at) count += *at == '\t' ? 1 : 0;
  return count;
}

}  // namespace

std::size_t countColumns(std::string_view line) {
  if (const std::size_t tabs = countTabs(line); tabs > 0) return tabs + 1;
  std::size_t count = 0;
  for (std::size_t at = line.find_first_not_of(kSpaces); at != std::string_view::npos;
       at = line.find_first_not_of(kSpaces, at)) {
    ++count;
    at = line.find_first_of(kSpaces, at);
    if (at == std::string_view::npos) break;
  }
  return count;
}

char lineEndOf(std::string_view start) {
  return start.find('\n') == std::string_view::npos && start.find('\r') != std::string_view::npos ? '\r' : '\n';
}

std::size_t splitColumns(std::string_view line, std::span<std::string_view> columns) {
  const char* const end = line.data() + line.size();
  const char* const tab = findTab(line.data(), end);
  return tab != end ? splitAtTabs(line, static_cast<std::size_t>(tab - line.data()), columns)
                    : splitAtSpaces(line, columns);
}

}  // namespace stimloom
