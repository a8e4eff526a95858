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
    // Every picture is U+2400 to U+243F: E2 90 80+low six bits in UTF-8.
    const char32_t point = withControlPicture(static_cast<unsigned char>(*control));
    const char picture[] = {'\xE2', '\x90', static_cast<char>(0x80 | (point & 0x3F))};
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
