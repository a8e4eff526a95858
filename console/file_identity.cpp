/*
 * Tells whether paths name the same file, however they are spelled, by reducing each to a pair of
 * volume and file number: a volume serial and file index read through an opened handle on Windows,
 * a device and inode from stat elsewhere. A path with no identity matches nothing.
 */
#include "console/file_identity.h"

#include "console/native_path.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace console {

#if defined(_WIN32)
std::optional<FileIdentity> fileIdentity(const std::string& path) {
  const std::wstring name = nativePath(path).wstring();
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too; nothing is read or written.
  const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A path that does not exist or cannot be opened gets no identity, so it is never taken for a
  // repeat.
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL found = GetFileInformationByHandle(file, &information);
  // Closed before the result is checked, so the handle is released either way.
  CloseHandle(file);
  if (!found) return std::nullopt;
  // The halves join as 64 bits: high 1, low 5 gives 0x100000005.
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}
#else
std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
#endif

std::vector<std::optional<std::size_t>> earlierPathsOfTheSameFile(const std::vector<std::string>& paths) {
  std::vector<std::optional<FileIdentity>> identities;
  identities.reserve(paths.size());
  for (const std::string& path : paths) identities.push_back(fileIdentity(path));
  std::vector<std::optional<std::size_t>> earlier(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!identities[i]) continue;
    // Only the first earlier match is kept: paths a, b, a give none, none, 0.
    for (std::size_t j = 0; j < i; ++j) {
      if (identities[j] == identities[i]) {
        earlier[i] = j;
        break;
      }
    }
  }
  return earlier;
}

}  // namespace console
