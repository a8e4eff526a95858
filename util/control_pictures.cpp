#include "util/control_pictures.h"

#include <algorithm>

namespace stimloom {

bool hasPicturedControl(std::string_view text) { return std::any_of(text.begin(), text.end(), isPicturedControl); }

void appendWithControlPictures(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (const char c : text) {
    if (!isPicturedControl(c)) {
      out += c;
      continue;
    }
    // U+2400 + code, as UTF-8: E2 90 80+code; DEL's picture is U+2421.
    const auto byte = static_cast<unsigned char>(c);
    out += '\xE2';
    out += '\x90';
    out += static_cast<char>(0x80 + (byte == 0x7F ? 0x21 : byte));
  }
}

std::string withControlPictures(std::string_view text) {
  std::string out;
  appendWithControlPictures(out, text);
  return out;
}

}  // namespace stimloom
