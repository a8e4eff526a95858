// Control characters as every text stimloom writes shows them: each C0 control
// character but the tab, and DEL, as its Unicode control picture.

#include "util/control_pictures.h"

#include <gtest/gtest.h>

#include <string>

#include "export/bids_events.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

// Every byte read back as code points by the UTF-8 decoder: the controls are
// U+2400 + code (DEL U+2421, the picture the Unicode block gives it), the tab
// and every other byte as they were.
TEST(ControlPictures, EachControlByteButTheTabBecomesItsPicture) {
  for (int byte = 0; byte < 0x80; ++byte) {
    SCOPED_TRACE(byte);
    const std::string text = {'a', static_cast<char>(byte), 'b'};
    const std::u32string read = decodeUtf8(withControlPictures(text));
    ASSERT_EQ(read.size(), 3u);
    const bool pictured = (byte < 0x20 && byte != 0x09) || byte == 0x7F;
    const char32_t expected = byte == 0x7F ? U'\u2421' : pictured ? char32_t(0x2400 + byte) : char32_t(byte);
    EXPECT_EQ(read[1], expected);
    EXPECT_EQ(hasPicturedControl(text), pictured);
  }
}

TEST(ControlPictures, TheBytesOfThePicturesAndWhatElseTheTextHolds) {
  struct Case {
    std::string given, expected;
  };
  const std::vector<Case> cases = {
      {"\x1B", "\xE2\x90\x9B"},                                  // ESC, as a Text Input records the key
      {"\x7F", "\xE2\x90\xA1"},                                  // DEL
      {std::string(1, '\0'), "\xE2\x90\x80"},                    // NUL
      {"\x1F\n\r", "\xE2\x90\x9F\xE2\x90\x8A\xE2\x90\x8D"},      // US, LF, CR
      {"a\tb", "a\tb"},                                          // the tab stays
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
      {"\xFF\x80", "\xFF\x80"},                                  // and so does what is not UTF-8
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withControlPictures(c.given), c.expected);
    std::string appended = "x";
    appendWithControlPictures(appended, c.given);
    EXPECT_EQ(appended, "x" + c.expected);
  }
}

// An events file's field: a tab would split the cell, so it is a space there.
TEST(ControlPictures, AnEventsFieldHasItsTabsAsSpacesAndItsOtherControlsAsPictures) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"", "n/a"},
      {"a\tb", "a b"},
      {"\t", " "},
      {"a\x01\tb\x7F", "a\xE2\x90\x81 b\xE2\x90\xA1"},
      {"\r\n", "\xE2\x90\x8D\xE2\x90\x8A"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(tsvField(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace stimloom
