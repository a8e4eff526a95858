/*
 * On Windows, converts between narrow paths in the ANSI code page and std::filesystem's wide
 * paths. Each conversion is called once to measure and once to convert. Elsewhere a narrow text is
 * the path as it is.
 */
#include "console/native_path.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace console {

#if defined(_WIN32)
std::filesystem::path nativePath(const std::string& path) {
  if (path.empty()) return {};
  const int length = static_cast<int>(path.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, path.data(), length, nullptr, 0);
  // A text the code page cannot convert is handed to std::filesystem as it is, which decodes it by
  // its own rule.
  if (wide <= 0) return std::filesystem::path(path);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), length, text.data(), wide);
  return std::filesystem::path(text);
}

std::string narrowPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int narrow = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  // A path the code page cannot encode gives an empty text.
  if (narrow <= 0) return {};
  std::string text(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), narrow, nullptr, nullptr);
  return text;
}

std::string narrowGenericPath(const std::filesystem::path& path) {
  // generic_wstring turns each '\\' into '/' before the path is encoded.
  return narrowPath(std::filesystem::path(path.generic_wstring()));
}
#else
std::filesystem::path nativePath(const std::string& path) { return std::filesystem::path(path); }

std::string narrowPath(const std::filesystem::path& path) { return path.string(); }

std::string narrowGenericPath(const std::filesystem::path& path) { return path.generic_string(); }
#endif

}  // namespace console
