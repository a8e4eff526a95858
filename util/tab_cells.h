#pragma once
// The cells of one line of a tab-separated table. Pure.

#include <string_view>
#include <vector>

namespace stimloom {

// `cells` becomes the line's cells in order, each without its tabs: "a\t\tb"
// gives "a", "", "b", and an empty line one empty cell. The cells view `line`.
inline void splitTabCells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return;
    start = tab + 1;
  }
}

}  // namespace stimloom
