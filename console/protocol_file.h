#pragma once
// The stand-in host's saved protocol files on disk, in the text format of
// protocol/saved_protocol.h: the stand-in host saves and loads its protocols
// with these; `stimloom` reads them as runs to export or draw.

#include <optional>
#include <string>

#include "console/file_output.h"
#include "protocol/saved_protocol.h"

namespace console {

// `path`'s text, or nothing with `error`.
std::optional<std::string> readProtocolText(const std::string& path, std::string& error);

// Writes the protocol atomically: a temporary file beside the target, then a
// rename over it, so an interrupted save leaves the previous file whole.
template <class Intervals>
bool saveProtocolFile(const stimloom::BasicProtocol<Intervals>& protocol, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "cannot save a protocol without a file name";
    return false;
  }
  // Streamed: a protocol of a million intervals is never held as one text.
  return writeFileAtomically(
      path, [&protocol](BlockWriter& out) { stimloom::protocol_file::writeProtocolText(protocol, out); }, error);
}

// Loads a protocol file; the protocol changes only on success.
template <class Intervals>
bool loadProtocolFile(const std::string& path, stimloom::BasicProtocol<Intervals>& protocol, std::string& error) {
  const auto text = readProtocolText(path, error);
  if (!text) return false;
  const stimloom::ParseResult result = stimloom::parseProtocol(*text, path, protocol);
  if (!result.ok) error = result.error;
  return result.ok;
}

}  // namespace console
