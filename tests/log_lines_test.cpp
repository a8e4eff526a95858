/*
 * Checks how raw log text becomes lines, columns and event records. A LineSplitter takes text in
 * pieces of any size through repeated feed calls and hands each whole TextLine (its text and
 * whether a line end closed it) to a callback; the callback returns false to stop, and finish must
 * follow the last feed to hand over a final line that has no line end. splitColumns and
 * countColumns cut a line into columns, and parseEventLine reads one as an event under the layout
 * that a column header gives. Header functions tell that layout, or, for a header that names its
 * columns, their places as ColumnPlaces.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "log/event_line.h"
#include "log/text_lines.h"

namespace stimloom {
namespace {

// Lines as "text|" (ended) or "text" (last line without a line end).
std::vector<std::string> splitInPieces(const std::string& text, std::size_t pieceSize) {
  std::vector<std::string> lines;
  // The callback always returns true, so the splitter never stops early. The "|" suffix keeps an
  // ended "a" apart from an unended one.
  const auto collect = [&](const TextLine& line) {
    lines.push_back(std::string(line.text) + (line.ended ? "|" : ""));
    return true;
  };
  LineSplitter splitter;
  // The last piece may be shorter: a text of 5 bytes with pieceSize 2 is fed as pieces of 2, 2 and
  // 1 bytes.
  for (std::size_t at = 0; at < text.size(); at += pieceSize) splitter.feed(text.substr(at, pieceSize), collect);
  // Without finish, a last line with no line end, such as "b" in "a\nb", would never reach the
  // callback.
  splitter.finish(collect);
  return lines;
}

TEST(TextLines, LinesAreWholeWhateverThePiecesTheTextArrivesIn) {
  const std::string longLine(300, 'x');
  // A CR that ends the text, as in "a\r\nb\r", is dropped from the last line. A CR followed by
  // anything other than LF stays in the line.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"a\nb\n", {"a|", "b|"}},
      {"a\r\nb\r\n", {"a|", "b|"}},  // CR before LF is part of the line end
      {"a\nb", {"a|", "b"}},         // a last line without line end still counts
      {"a\r\nb\r", {"a|", "b"}},     // a CRLF cut short after its CR
      {"\n\r\n\n", {"|", "|", "|"}},
      {"x\ry\n", {"x\ry|"}},  // a CR inside a line is not a line end
      {longLine + "\r\n" + longLine, {longLine + "|", longLine}},
  };
  for (const auto& [text, expected] : cases) {
    // Piece sizes run from one byte, where the CR and LF of a CRLF arrive in separate feeds, up to
    // one piece holding the whole text. For the empty text only size 1 runs, the feed loop does
    // nothing, and only finish is called.
    for (std::size_t pieceSize = 1; pieceSize <= text.size() + 1; ++pieceSize) {
      EXPECT_EQ(splitInPieces(text, pieceSize), expected) << "pieces of " << pieceSize;
    }
  }
}

TEST(TextLines, SplitterStopsWhenAskedAndRepeatedLineFindsTheEndOfTheTable) {
  LineSplitter splitter;
  std::vector<std::string> seen;
  RepeatedLine repeated;
  // The callback refuses a line as soon as RepeatedLine reports it, so nothing after it is handed
  // over. Here the second of two consecutive empty lines stops the reading, while the repeated "a"
  // is kept.
  const bool goOn = splitter.feed("a\na\n\nb\n \t\n\n\n\nnot read\n", [&](const TextLine& line) {
    if (repeated.repeats(line)) return false;
    seen.emplace_back(line.text);
    return true;
  });
  // feed returns false because the callback asked it to stop.
  EXPECT_FALSE(goOn);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "", "b", " \t", ""}));

  RepeatedLine ends;
  // RepeatedLine is true only when a line equal in text and in its ended flag to the one before
  // comes again, and, as these cases show, only for blank lines.
  EXPECT_FALSE(ends.repeats({"x", true}));
  EXPECT_FALSE(ends.repeats({"x", true})) << "a repeated event line is data";
  EXPECT_FALSE(ends.repeats({" ", true}));
  EXPECT_FALSE(ends.repeats({" ", false})) << "a last line without line end differs from one with";
  EXPECT_FALSE(ends.repeats({"\t", true}));
  // The second ended "\t" follows an equal one, so it is the first repeat.
  EXPECT_TRUE(ends.repeats({"\t", true}));
}

TEST(TextLines, TextWithOnlyCrLineEndsIsSplitAtCr) {
  const std::vector<std::pair<std::string, char>> starts = {
      {"a\rb\r", '\r'}, {"a\r", '\r'}, {"a\r\nb", '\n'}, {"a\nb\r", '\n'}, {"abc", '\n'}, {"", '\n'},
  };
  // lineEndOf gives CR only when the text's first line end is a CR not followed by LF. A text
  // without any line end, or an empty one, gets LF.
  for (const auto& [start, lineEnd] : starts) EXPECT_EQ(lineEndOf(start), lineEnd) << start;

  // The splitter is built with CR as its line end, so it treats the LF in "d\ne" as an ordinary
  // character and keeps it inside the line.
  const std::string text = "a\rb c\r\rd\ne\r";  // after the first CR, a LF is an ordinary character
  for (std::size_t pieceSize = 1; pieceSize <= text.size(); ++pieceSize) {
    std::vector<std::string> lines;
    const auto collect = [&](const TextLine& line) {
      lines.push_back(std::string(line.text) + (line.ended ? "|" : ""));
      return true;
    };
    LineSplitter splitter('\r');
    for (std::size_t at = 0; at < text.size(); at += pieceSize) splitter.feed(text.substr(at, pieceSize), collect);
    splitter.finish(collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"a|", "b c|", "|", "d\ne|"})) << "pieces of " << pieceSize;
  }
  std::array<std::string_view, 3> columns;
  // The line has no tab, so whitespace separates the columns, and the LF counts as whitespace:
  // "1", "Picture" and "fix".
  EXPECT_EQ(splitColumns("1 Picture\nfix", columns), 3u) << "a stray LF separates columns as a CR does";
}

TEST(TextLines, ColumnsAreTabSeparatedWhenTheLineHasATabElseSpaceSeparated) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"1\tPicture\tcongruent left\t\t5", {"1", "Picture", "congruent left", "", "5"}},
      {"\t1\t", {"", "1", ""}},
      {"  1  Picture fix   100 ", {"1", "Picture", "fix", "100"}},
      {"", {}},
      {"   ", {}},
      {"a\tb\tc\td\te\tf", {"a", "b", "c", "d", "e"}},  // only as many as asked for
      {"a b c d e f", {"a", "b", "c", "d", "e"}},
  };
  // With a tab anywhere, every tab splits and empty columns and inner spaces are kept. Without
  // one, runs of whitespace split and leading and trailing whitespace yield no column. The count
  // is capped at the array's five places.
  for (const auto& [line, expected] : cases) {
    std::array<std::string_view, 5> columns;
    const std::size_t count = splitColumns(line, columns);
    // Only the first count entries were filled, so the comparison reads just those.
    EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(count)), expected)
        << line;
  }
}

// Counted eight bytes at a time: tabs at every place of a word, and lines
// whose length is not a multiple of eight, count as splitColumns finds them.
TEST(TextLines, CountColumnsCountsWhatSplitColumnsFinds) {
  // Tab-separated lines have one more column than tabs: one tab gives 2 and nine tabs give 10.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"   ", 0},
      {"\t", 2},
      {"sub01\t1\tPulse\t99\t152340\t0\t1", 7},
      {"sub01\t1\tPulse\t99\t152340\t0\t1\t", 8},  // an empty last column counts
      {"\t\t\t\t\t\t\t\t\t", 10},
      {"1\tPicture\tcongruent left\t\t5", 5},  // spaces belong to a tab-separated column
      {"  1  Picture fix   100 ", 4},
      {"1 Picture\nfix", 3},
      {"\x89\t\x09\xff\t", 4},  // bytes above 0x7F are no tabs
  };
  for (const auto& [line, count] : cases) EXPECT_EQ(countColumns(line), count) << line;
  // Two tabs are placed mirror-wise, at tab and at length-1-tab, and they meet when the length is
  // odd and tab is the middle. Example: length 10 and tab 2 put tabs at 2 and 7, across an
  // eight-byte boundary. Lengths up to 24 cover three words and every tail length.
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t tab = 0; tab < length; ++tab) {
      std::string line(length, 'x');
      line[tab] = '\t';
      line[length - 1 - tab] = '\t';
      // 32 places exceed any count these lines can have, which is at most 3, so splitColumns is
      // never capped here.
      std::array<std::string_view, 32> columns;
      EXPECT_EQ(countColumns(line), splitColumns(line, columns)) << length << " " << tab;
    }
  }
}

// One expected outcome of parseEventLine. The defaults let a case that is no event line give only
// its line and two flags.
struct EventLineCase {
  std::string line;
  bool hasSubjectColumn;
  bool isEventLine;
  std::int32_t trial = 0;
  std::string eventType = {};
  std::string code = {};
  std::optional<double> time = std::nullopt;
  double duration = 0;
};

TEST(EventLines, EachLineIsParsedOnItsOwn) {
  // Cases show that a Time that is no finite number, such as "nan", "100x" or the space-separated
  // "incongruent:", gives no time, and a Duration that is empty, missing or "inf" gives 0. A line
  // read under the wrong Subject flag is no event, since its Trial column then holds "sub01" or
  // "Picture".
  const std::vector<EventLineCase> cases = {
      {"sub01\t2\tPicture\tcongruent left\t160445\t8105\t1\t15000\t2\t0\t15000\thit\t0", true, true, 2, "Picture",
       "congruent left", 160445, 15000},
      {"sub01\t2\tResponse\t2\t164658\t12318\t1", true, true, 2, "Response", "2", 164658, 0},     // no Duration
      {"sub01\t3\tPicture\tfix\t172445\t0\t1\t\t2", true, true, 3, "Picture", "fix", 172445, 0},  // empty Duration
      {"\t3\tSound\ttone1\t12345\t0\t1\t5000", true, true, 3, "Sound", "tone1", 12345, 5000},     // empty Subject
      {"s01 3 Sound tone1 12345 0 1 5000", true, true, 3, "Sound", "tone1", 12345, 5000},
      {"7 Video clip 15005.7 0 1 4999", false, true, 7, "Video", "clip", 15005.7, 4999},
      {"7 Picture Errors incongruent: 27 500 0 1 10", false, true, 7, "Picture", "Errors", std::nullopt, 0},
      {"7\tPicture\tfix\tnan\t0\t1\t10", false, true, 7, "Picture", "fix", std::nullopt, 10},
      {"7\tPicture\tfix\t100\t0\t1\tinf", false, true, 7, "Picture", "fix", 100, 0},
      {"7\tPicture\tfix\t100x", false, true, 7, "Picture", "fix", std::nullopt, 0},
      {"7\tPicture", false, true, 7, "Picture", "", std::nullopt, 0},
      {"Subject\tTrial\tEvent Type\tCode\tTime", true, false},
      {"Picture\tfixation\tother\t\t\t\t152445\t1\t19980", false, false},  // the second table
      {"sub01\t2\tPicture\tfix\t100", false, false},                       // the other layout
      {"2\tPicture\tfix\t100", true, false},
      {"+2\tPicture\tfix\t100", false, false},
      {"99999999999\tPicture\tfix\t100", false, false},  // Trial beyond 32 bits
      {"2\t\tfix\t100", false, false},
      {"", false, false},
  };
  for (const EventLineCase& c : cases) {
    const auto event = parseEventLine(c.line, c.hasSubjectColumn);
    // ASSERT ends the test at a wrong verdict, so the fields are never read from an empty
    // optional.
    ASSERT_EQ(event.has_value(), c.isEventLine) << c.line;
    if (!event) continue;
    EXPECT_EQ(event->trial, c.trial) << c.line;
    EXPECT_EQ(event->eventType, c.eventType) << c.line;
    EXPECT_EQ(event->code, c.code) << c.line;
    EXPECT_EQ(event->time, c.time) << c.line;
    EXPECT_EQ(event->duration, c.duration) << c.line;
  }
}

// Whether the log gives a duration at all: a Duration of 0 is one, an empty
// or missing cell is none, whichever way the line is read.
TEST(EventLines, ADurationIsLoggedOnlyWhenItsColumnHoldsANumber) {
  // durationLogged is true when the Duration column holds a number, 0 included, and false when the
  // cell is empty, missing or text.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1\tPicture\tfix\t100\t0\t1\t5000", true},
      {"1\tPicture\tfix\t100\t0\t1\t0", true},
      {"1\tPicture\tfix\t100\t0\t1\t\t2", false},
      {"1\tResponse\t1\t100\t0\t1", false},
      {"1\tPicture\tfix\t100\t0\t1\tnext", false},
      {"1 Sound tone 100 0 1 250.5", true},
      {"1 Sound tone 100 0 1", false},
  };
  for (const auto& [line, logged] : cases) {
    // Both readers must report the same flag.
    const auto quick = parseEventLine(line, false);
    const auto general = parseEventLineByColumns(line, false);
    ASSERT_TRUE(quick && general) << line;
    EXPECT_EQ(quick->durationLogged, logged) << line;
    EXPECT_EQ(general->durationLogged, logged) << line;
  }
  std::vector<std::string_view> scratch;
  EventLine named;
  // A layout whose duration place is kNone reports no logged duration, even though the line holds
  // 5000 where the positional layout reads Duration.
  ColumnPlaces withoutDuration = positionalPlaces(false);
  withoutDuration.duration = ColumnPlaces::kNone;
  // This overload writes into named and reuses scratch for the columns, returning whether the line
  // is an event.
  ASSERT_TRUE(parseEventLine("1\tPicture\tfix\t100\t0\t1\t5000", withoutDuration, scratch, named));
  EXPECT_FALSE(named.durationLogged) << "a header without Duration";
}

// A Trial is what std::from_chars reads of the whole column, or no event line.
TEST(EventLines, TrialsAreWholeInt32Numbers) {
  for (const std::string trial :
       {"0",           "7",           "-3",         "-0",          "0012", "2147483647", "2147483648",
        "-2147483648", "-2147483649", "4294967296", "99999999999", "-",    "--1",        "1-",
        "+1",          " 1",          "1 ",         "1.0",         "0x1",  "１",         "\xB9"}) {
    std::int32_t expected = 0;
    // The expected verdict comes from std::from_chars itself: a number only without an error and
    // with every character used. So "1 " stops at the space, "+1" is refused because from_chars
    // takes no plus sign, and "2147483648" is out of range.
    const auto [end, error] = std::from_chars(trial.data(), trial.data() + trial.size(), expected);
    const bool number = error == std::errc() && end == trial.data() + trial.size();
    const auto event = parseEventLine(trial + "\tPicture\tfix\t100", false);
    ASSERT_EQ(event.has_value(), number) << trial;
    if (event) {
      EXPECT_EQ(event->trial, expected) << trial;
    }
  }
}

// Plain digits take a quicker road than other numbers; both must agree with
// a general conversion of the whole column.
TEST(EventLines, TimesAreReadExactlyAsWritten) {
  // Only finite numbers in range count: "nan", "inf", "1e400", a leading plus and any trailing
  // text give no time.
  std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"160445", 160445.0},
      {"0", 0.0},
      {"000123", 123.0},
      {"999999999999999", 999999999999999.0},    // 15 digits
      {"9999999999999999", 9999999999999999.0},  // 16: the general conversion
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"15005.7", 15005.7},
      {"-1", -1.0},
      {"-0", -0.0},
      {"1e3", 1000.0},
      {"+1", std::nullopt},
      {"12x", std::nullopt},
      {"1 2", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      // Eight digits are read at once: every byte of the eight, and those after, must be a digit.
      {"12345678", 12345678.0},
      {"1234567890", 1234567890.0},
      {"99999999", 99999999.0},
      {"00000000", 0.0},
      {"1234567/", std::nullopt},
      {"1234567:", std::nullopt},
      {"12345678:", std::nullopt},
      {"1234\x80"
       "678",
       std::nullopt},
      {"123456789.5", 123456789.5},
  };
  // For each of the eight places, one digit is swapped for a non-digit byte and a "9" is appended,
  // so the eight-at-once reading must refuse every place. Example: place 3 with '/' gives
  // "123/56789".
  for (int digit = 0; digit < 8; ++digit) {
    std::string eight = "12345678";
    for (const char other : {'/', ':', ' ', 'a', '\xB0', '\xC0', '\x10'}) {
      eight[static_cast<std::size_t>(digit)] = other;
      cases.push_back({eight + "9", std::nullopt});
    }
  }
  for (const auto& [column, time] : cases) {
    // Without a Subject column the Time is the fourth column.
    const auto event = parseEventLine("7\tPicture\tfix\t" + column, false);
    ASSERT_TRUE(event.has_value()) << column;
    EXPECT_EQ(event->time, time) << column;
  }
}

TEST(EventLines, OnlyTheFourTypesAreKeptAndOnlyWhenTheyCanBeStored) {
  // Names must match exactly, case included.
  for (const char* type : {"Picture", "Sound", "Video", "Response"}) EXPECT_TRUE(isKeptEventType(type)) << type;
  for (const char* type : {"picture", "PICTURE", "Pictures", "Pulse", "Port Input", ""}) {
    EXPECT_FALSE(isKeptEventType(type)) << type;
  }

  const std::string longCode(256, 'c');
  // A 255-character code passes and a 256-character one fails. Times and durations are in tenths
  // of a millisecond and must fit 32-bit milliseconds. A time is truncated toward zero:
  // -21474836489 becomes -2147483648 ms, which fits. A duration is floored: -21474836481 becomes
  // -2147483649 ms, which does not.
  const std::vector<std::pair<EventLine, EventFault>> cases = {
      {{1, "Picture", "fix", 100, 50}, EventFault::kNone},
      {{1, "Picture", std::string_view(longCode).substr(1), 100, 50}, EventFault::kNone},  // 255 characters
      {{1, "Picture", "fix", std::nullopt, 50}, EventFault::kNoTime},
      {{1, "Picture", "", 100, 50}, EventFault::kNoCode},
      {{1, "Picture", longCode, 100, 50}, EventFault::kCodeTooLong},
      {{1, "Picture", std::string_view("f\0x", 3), 100, 50}, EventFault::kNulInCode},
      {{1, "Picture", "fix", 21474836479.0, 50}, EventFault::kNone},  // 2147483647 ms
      {{1, "Picture", "fix", 21474836480.0, 50}, EventFault::kTimeOutOfRange},
      {{1, "Picture", "fix", -21474836489.0, 50}, EventFault::kNone},  // truncates to -2147483648 ms
      {{1, "Picture", "fix", 100, 21474836480.0}, EventFault::kDurationOutOfRange},
      {{1, "Picture", "fix", 100, -21474836481.0}, EventFault::kDurationOutOfRange},  // floors below the range
  };
  for (const auto& [line, fault] : cases) {
    EXPECT_EQ(checkKeptEvent(line), fault)
        << line.code.substr(0, 10) << " " << line.time.value_or(-1) << " " << line.duration;
  }
}

TEST(EventLines, ColumnHeaderTellsTheLayout) {
  // The result is true or false for a column header and empty for any line that is not one.
  EXPECT_EQ(headerHasSubjectColumn("Subject\tTrial\tEvent Type\tCode\tTime"), true);
  EXPECT_EQ(headerHasSubjectColumn("Trial\tEvent Type\tCode\tTime"), false);
  EXPECT_EQ(headerHasSubjectColumn("Trial Event Type Code Time"), false);
  EXPECT_EQ(headerHasSubjectColumn("Event Type\tCode\tType"), std::nullopt);
  EXPECT_EQ(headerHasSubjectColumn("Subject: 12"), std::nullopt);
  EXPECT_EQ(headerHasSubjectColumn(""), std::nullopt);

  // A header that names its columns is read as such; one that only starts
  // as the positional headers do gives the layout alone.
  const auto named = columnHeaderOf("Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration");
  // A tab-separated header that names Trial, Event Type, Code and Time gives named places, which
  // here equal the positional ones.
  ASSERT_TRUE(named && named->named);
  EXPECT_FALSE(named->hasSubjectColumn);
  EXPECT_EQ(named->named->places, positionalPlaces(false));
  const auto positional = columnHeaderOf("Subject Trial Event Type Code Time");
  ASSERT_TRUE(positional);
  EXPECT_TRUE(positional->hasSubjectColumn);
  // A space-separated header gives only whether a Subject column leads.
  EXPECT_FALSE(positional->named);
  EXPECT_FALSE(columnHeaderOf("Event Type\tCode\tType\tTime"));
}

// Trial, Event Type, Code, Time, TTime, Uncertainty, Duration, after the
// Subject column when there is one.
TEST(EventLines, ThePositionalLayout) {
  // The five places are Trial, Event Type, Code, Time and Duration. A Subject column shifts each
  // by one.
  EXPECT_EQ(positionalPlaces(false), (ColumnPlaces{0, 1, 2, 3, 6}));
  EXPECT_EQ(positionalPlaces(true), (ColumnPlaces{1, 2, 3, 4, 7}));
  EXPECT_EQ(kEventLineColumns, 8u);
  // Columns after Duration, such as "extra", are ignored.
  const auto plain = parseEventLine("5\tSound\ttone\t1200\t7\t8\t300\textra", false);
  const auto subject = parseEventLine("s1\t5\tSound\ttone\t1200\t7\t8\t300\textra", true);
  for (const auto& event : {plain, subject}) {
    ASSERT_TRUE(event);
    EXPECT_EQ(event->trial, 5);
    EXPECT_EQ(event->eventType, "Sound");
    EXPECT_EQ(event->code, "tone");
    EXPECT_EQ(event->time, 1200.0);
    EXPECT_EQ(event->duration, 300.0);
  }
}

TEST(EventLines, AColumnHeaderThatNamesItsColumnsGivesTheirPlaces) {
  const auto named = namedColumnsOf(
      "Subject\tTrial\tEvent Type\tCode\tEvent(str)\tTemperature(num)\t VAS(num) \tTime\tTTime\tUncertainty\t"
      "Duration\tUncertainty\tReqTime\tReqDur\tStim Type\tPair Index\t\tUncertainty");
  ASSERT_TRUE(named);
  // Places are found by name, so Time is the eighth column and Duration the eleventh in this
  // header.
  EXPECT_EQ(named->places, (ColumnPlaces{1, 2, 3, 7, 10}));
  EXPECT_TRUE(named->hasSubjectColumn);
  EXPECT_EQ(named->stimType, 14u);
  EXPECT_EQ(named->pairIndex, 15u);
  EXPECT_EQ(named->count, 18u);
  std::vector<std::pair<std::string, std::size_t>> properties;
  // Properties hold other columns with trimmed names, so " VAS(num) " becomes VAS(num) at 6. The
  // empty column at 16 is none.
  for (const NamedColumn& column : named->properties) properties.emplace_back(column.name, column.place);
  EXPECT_EQ(properties, (std::vector<std::pair<std::string, std::size_t>>{
                            {"Event(str)", 4}, {"Temperature(num)", 5}, {"VAS(num)", 6}, {"Uncertainty", 17}}));

  const auto pulse = namedColumnsOf("Subject\tPulse\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration");
  ASSERT_TRUE(pulse);
  // "Pulse" stands where Trial would, and the column before Event Type is taken as the trial.
  EXPECT_EQ(pulse->places, positionalPlaces(true)) << "the column before Event Type holds the trial";
  EXPECT_TRUE(pulse->properties.empty());
  const auto noDuration = namedColumnsOf("Trial\tEvent Type\tCode\tTime");
  ASSERT_TRUE(noDuration);
  EXPECT_EQ(noDuration->places.duration, ColumnPlaces::kNone);

  // Refused headers include space-separated ones, one without Time, one without a column before
  // Event Type, one with a lowercase name, and the empty line.
  for (const char* other : {"Trial Event Type Code Time", "Trial\tEvent Type\tCode\tTTime", "Event Type\tCode\tTime",
                            "Trial\tevent type\tCode\tTime", ""}) {
    EXPECT_FALSE(namedColumnsOf(other)) << other;
  }
}

}  // namespace
// Tab-separated lines take a quicker road; it must read every line as the
// reading by columns does. Lines are drawn from the pieces that matter: digits
// of every length, signs, spaces, empty columns, and too many or too few.
TEST(EventLines, TheQuickReadingOfTabbedLinesEqualsTheReadingByColumns) {
  const std::vector<std::string> pieces = {"",           "0",    "7",           "-3",       "0012",  "2147483647",
                                           "2147483648", "-",    "12345678901", "Picture",  "Pulse", "fix",
                                           "con gruent", " ",    "160445",      "1000.3",   "1e3",   "nan",
                                           "\t",         "\t\t", "x",           "99999999", "+1",    "sub01"};
  // A fixed seed makes every run draw the same lines, so a failing line comes back on the next
  // run.
  std::uint64_t state = 20261208;
  const auto draw = [&state](std::size_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The upper bits of the state, reduced modulo bound, give a draw in [0, bound).
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  // Two empty results agree. Otherwise every field must match, durationLogged included.
  const auto same = [](const std::optional<EventLine>& a, const std::optional<EventLine>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->trial == b->trial && a->eventType == b->eventType && a->code == b->code && a->time == b->time &&
                  a->duration == b->duration && a->durationLogged == b->durationLogged);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    // Lines have 0 to 10 columns. About one separator in eight is a space, so lines that mix tabs
    // and spaces are drawn too.
    const std::size_t columns = draw(11);
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += draw(8) == 0 ? " " : "\t";
      line += pieces[draw(pieces.size())];
    }
    // Each line is read under both layouts.
    for (const bool subject : {false, true}) {
      const auto quick = parseEventLine(line, subject);
      const auto general = parseEventLineByColumns(line, subject);
      ASSERT_TRUE(same(quick, general)) << "\"" << line << "\" subject=" << subject;
    }
  }
}

}  // namespace stimloom
