#pragma once
// Control characters as every text stimloom writes shows them. A code or a
// value from a log may hold any byte but the tab and the line end; an ESC
// typed into a text input, written raw, would end up inside a table cell or
// drive the terminal that prints it. Each C0 control character but the tab,
// and DEL, is written as its Unicode control picture instead: U+2400 plus its
// code, so ESC (0x1B) is U+241B and DEL (0x7F) is U+2421.
//
// Those bytes never occur inside a multi-byte UTF-8 sequence, so the text is
// taken byte by byte and whatever else it holds, UTF-8 or not, is kept.

#include <string>
#include <string_view>

namespace stimloom {

// True for the bytes written as pictures: 0x00-0x08, 0x0A-0x1F and 0x7F.
constexpr bool isPicturedControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// The code point a text shows for `point`: a control's picture, or itself.
//   0x1B -> U+241B; 0x7F -> U+2421; 'a' -> 'a'; '\t' -> '\t'
constexpr char32_t withControlPicture(char32_t point) {
  if (point >= 0x80 || !isPicturedControl(static_cast<char>(point))) return point;
  return point == 0x7F ? 0x2421 : 0x2400 + point;
}

// Whether `text` holds such a byte.
bool hasPicturedControl(std::string_view text);

// `text` with each such byte as its picture, appended to `out`.
//   "a\x1B[31m" -> "a\u241B[31m"; "x\x7F" -> "x\u2421"; "a\tb" -> "a\tb"
void appendWithControlPictures(std::string& out, std::string_view text);
std::string withControlPictures(std::string_view text);

}  // namespace stimloom
