/*
 * Reads a saved protocol's text, and calls a folder "not a protocol file" where readWholeFile says
 * "not a file".
 */
#include "console/protocol_file.h"

namespace console {

std::optional<std::string> readProtocolText(const std::string& path, std::string& error) {
  auto text = readWholeFile(path, error);
  if (!text && error.ends_with(": is a folder, not a file")) error = path + ": is a folder, not a protocol file";
  return text;
}

}  // namespace console
