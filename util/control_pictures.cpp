#include "util/control_pictures.h"

#include <algorithm>

namespace stimloom {

bool hasPicturedControl(std::string_view text) { return std::any_of(text.begin(), text.end(), isPicturedControl); }

void appendWithControlPictures(std::string& out, std::string_view text) {
  // The text between controls is copied whole.
  for (auto from = text.begin();;) {
    const auto control = std::find_if(from, text.end(), isPicturedControl);
    out.append(from, control);
    if (control == text.end()) return;
    // U+2400 + code, as UTF-8: E2 90 80+code; DEL's picture is U+2421.
    const auto byte = static_cast<unsigned char>(*control);
    const char picture[] = {'\xE2', '\x90', static_cast<char>(0x80 + (byte == 0x7F ? 0x21 : byte))};
    out.append(picture, sizeof picture);
    from = control + 1;
  }
}

std::string withControlPictures(std::string_view text) {
  std::string out;
  appendWithControlPictures(out, text);
  return out;
}

}  // namespace stimloom
