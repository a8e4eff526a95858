#include "log/text_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Eight bytes as one word in which each tab's byte is marked 0x80 exactly
// (no borrow runs from one byte into the next), the marks summed by a multiply.
inline std::size_t tabsInWord(std::uint64_t word) {
  constexpr std::uint64_t kTabs = 0x0909090909090909ull;
  constexpr std::uint64_t kLows7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = word ^ kTabs;
  const std::uint64_t marks = ~(((x & kLows7) + kLows7) | x | kLows7);
  return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
}

// The tabs of a line: sixteen bytes at a time where the processor compares
// that many at once (every x86-64 one), the last sixteen overlapping those
// before with the bytes already counted masked off; eight at a time
// elsewhere. The reader counts the columns of every row, so this is on its
// quick path.
std::size_t countTabs(std::string_view line) {
  const char* at = line.data();
  const char* const end = at + line.size();
  std::size_t count = 0;
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const __m128i tabs = _mm_set1_epi8('\t');
    const auto sum = [](__m128i lanes) {
      const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
      return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    while (end - at >= 16) {
      // Each byte of `lanes` counts the tabs in its place, at most 255 of them.
      const char* const stop = end - at >= 255 * 16 ? at + 255 * 16 : end - (end - at) % 16;
      __m128i lanes = _mm_setzero_si128();
      for (; at != stop; at += 16) {
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), tabs));
      }
      count += sum(lanes);
    }
    const auto left = static_cast<char>(end - at);  // 0 to 15, the last bytes of the sixteen before `end`
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i fromEnd = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i unseen = _mm_cmpgt_epi8(_mm_set1_epi8(left), fromEnd);
    return count + sum(_mm_sub_epi8(_mm_setzero_si128(), _mm_and_si128(_mm_cmpeq_epi8(last, tabs), unseen)));
  }
#endif
  while (std::endian::native == std::endian::little && end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    count += tabsInWord(word);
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
