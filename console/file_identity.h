#pragma once
// Which file a path names, whatever path names it: "run1.log", "./run1.log",
// "../study/run1.log" and a link to it are one file, told apart from others
// by the device it lives on and its number there (on Windows, the volume's
// serial number and the file index).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names no file that can be looked at.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// For each of `paths`, the place of the first path before it that names the
// same file; nothing for a file's first path and for paths that name none.
//   {"a.log", "b.log", "./a.log"} -> {nothing, nothing, 0}
std::vector<std::optional<std::size_t>> earlierPathsOfTheSameFile(const std::vector<std::string>& paths);

}  // namespace console
