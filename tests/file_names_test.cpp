/*
 * Pins the path helpers and the hex helpers with case tables. fileNameFromPath takes the name
 * after the last separator. extractFileExtension and stripExtension split off endings, and
 * replaceExtension and insertBeforeExtension build sibling names. hexTextToInt and appendHexByte
 * convert between text and numbers. Problems go to a LineSink, collected here so a test can check
 * that only the empty path reports one.
 */
#include "util/file_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "util/hex.h"

namespace stimloom {
namespace {

struct FileNameCase {
  const char* path;
  bool withoutExtension;
  bool appendDash;
  // Empty when no name can be taken; in this table only the empty path gives that.
  std::optional<std::string> expected;
};

TEST(FileNames, FileNameFromPathTakesTheNameAfterTheLastSeparator) {
  // With withoutExtension the name loses the text from its last dot, so "run1.part2.log" keeps
  // "run1.part2". appendDash adds '-' to whatever is left, even an empty name.
  const std::vector<FileNameCase> cases = {
      {"C:\\data\\run1.log", false, false, "run1.log"},
      {"C:\\data\\run1.log", true, false, "run1"},
      {"C:\\data\\run1.log", true, true, "run1-"},
      {"C:/data/run1.log", true, false, "run1"},
      {"C:/data\\sub\\run1.log", true, false, "data\\sub\\run1"},  // '/' is then the only separator
      {"C:\\my.data\\run1.part2.log", true, false, "run1.part2"},
      {"C:/data/subject 2/run1.log", true, false, "run1"},
      {"C:\\data\\", false, false, ""},
      {"C:\\data\\", false, true, "-"},
      {"run1.log", true, false, "run1"},
      {"C:\\data\\run1", true, false, "run1"},  // no extension: the whole name
      {"C:\\data\\.log", true, false, ".log"},  // a leading dot is no extension
      {"\\run1.log", true, false, "run1"},      // only separator first: not part of the name
      {"", true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileNameFromPath(c.path, c.withoutExtension, c.appendDash), c.expected)
        << c.path << " withoutExtension=" << c.withoutExtension << " appendDash=" << c.appendDash;
  }
}

TEST(FileNames, ExtractFileExtensionTakesTheLastFourCharacters) {
  CollectLines collected;
  // The collector is passed as its base sink. reported is a reference, so at each check it shows
  // every line collected so far.
  LineSink* const collect = &collected;
  const std::vector<std::string>& reported = collected.lines;
  // The last four characters come back, dot or not: ".prt" keeps its dot while "page.html" gives
  // "html".
  EXPECT_EQ(extractFileExtension("C:\\data\\run1.prt", collect), ".prt");
  EXPECT_EQ(extractFileExtension("C:\\data\\page.html", collect), "html");
  EXPECT_EQ(extractFileExtension("prt", collect), "prt");  // shorter texts never read before their start
  EXPECT_EQ(extractFileExtension("a", collect), "a");
  EXPECT_TRUE(reported.empty());
  // Only the empty text fails: it gives "-1" and sends exactly one line to the sink.
  EXPECT_EQ(extractFileExtension("", collect), "-1");
  EXPECT_EQ(reported, std::vector<std::string>{"Small problem extracting file extension"});
}

TEST(FileNames, StripExtensionLooksOnlyInTheLastComponent) {
  EXPECT_EQ(stripExtension("C:\\data\\run1.log"), "C:\\data\\run1");
  EXPECT_EQ(stripExtension("C:\\data\\run1.final.log"), "C:\\data\\run1.final");
  EXPECT_EQ(stripExtension("C:\\my.data\\run1"), "C:\\my.data\\run1");
  EXPECT_EQ(stripExtension("/home/me/my.study/run1"), "/home/me/my.study/run1");
  EXPECT_EQ(stripExtension("run1"), "run1");
  EXPECT_EQ(stripExtension(""), "''");
}

TEST(FileNames, ProtocolNamesStayBesideTheLog) {
  CollectLines collected;
  LineSink* const collect = &collected;
  const std::vector<std::string>& reported = collected.lines;
  EXPECT_EQ(replaceExtension("C:\\data\\run1.log", ".prt"), "C:\\data\\run1.prt");
  EXPECT_EQ(replaceExtension("D:\\study\\run1.final.log", ".prt"), "D:\\study\\run1.final.prt");
  EXPECT_EQ(replaceExtension("C:\\my.data\\run1", ".prt"), "C:\\my.data\\run1.prt");
  EXPECT_EQ(insertBeforeExtension("C:\\data\\run1.prt", "_MSEC", collect), "C:\\data\\run1_MSEC.prt");
  EXPECT_TRUE(reported.empty());
  // The expected text is stripExtension's "''", then the insert, then extractFileExtension's "-1".
  // That fallback is the single line reported.
  EXPECT_EQ(insertBeforeExtension("", "_MSEC", collect), "''_MSEC-1");
  EXPECT_EQ(reported, std::vector<std::string>{"Small problem extracting file extension"});
}

// Characters other than 0-9 and A-F hold a place but add nothing, so "1a" is 1 in the sixteens
// place, or 16. The eighth place carries the sign, so "80000000" is the lowest int32.
TEST(Hex, HexTextToIntIsExactIn32Bits) {
  const std::vector<std::pair<const char*, std::int32_t>> cases = {
      {"000000", 0},
      {"FFFFFF", 16777215},
      {"00FF00", 65280},
      {"ff", 0},
      {"1a", 16},
      {"0x1F", 31},
      {"", 0},
      {"FFFFFFF", 268435455},
      {"11234567", 287524199},
      {"7FFFFFFF", 2147483647},
      {"80000000", -2147483647 - 1},
      {"FFFFFFFF", -1},
      {"123456789", 0x23456789},  // only the last eight places count
      {"G1", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(hexTextToInt(text), expected) << text;
}

TEST(Hex, EveryByteIsWrittenAsTwoLowerCaseDigitsTheCLibraryReadsBack) {
  // Each of the 256 values must give exactly two digits after the '#', with no upper-case letter,
  // and strtol must read them back to the same value.
  for (int byte = 0; byte < 256; ++byte) {
    std::string text = "#";
    appendHexByte(text, static_cast<std::uint8_t>(byte));
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(std::strtol(text.c_str() + 1, nullptr, 16), byte) << text;
    EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace stimloom
