// The checks the fuzzing harnesses make of what the analysis side writes: a
// check that passes what it should refuse would hide every fault it is
// there to find.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/text_properties.h"

namespace {

struct Markup {
  const char* text;
  bool html;
  bool wellFormed;
};

TEST(FuzzProperties, MarkupIsWellFormedOnlyWhenEveryTagEntityAndValueIs) {
  const Markup cases[] = {
      {"<?xml version=\"1.0\"?>\n<svg a=\"1\"><g><text x='2'>a &amp; b &#8230; &#x2026;</text></g><line/></svg>\n",
       false, true},
      {"<svg><title>x</title ></svg>", false, true},
      {"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>a < b { }</style></head><body><br></body></html>",
       true, true},
      {"<svg><!-- a < b & c --></svg>", false, true},
      {"<svg a=\"x &lt; y\" b=\"&#39;\"/>", false, true},
      {"", false, false},                            // no root
      {"<svg></svg><svg></svg>", false, false},      // two roots
      {"<svg><g></svg></g>", false, false},          // closed out of order
      {"<svg><g></svg>", false, false},              // left open
      {"<svg>", false, false},                       // left open
      {"<svg a=1></svg>", false, false},             // value not quoted
      {"<svg a=\"1\"b=\"2\"></svg>", false, false},  // attributes run together
      {"<svg a=\"1></svg>", false, false},           // value never closed
      {"<svg a=\"<\"></svg>", false, false},         // '<' in a value
      {"<svg a=\"&\"></svg>", false, false},         // bare '&' in a value
      {"<svg a=\"&#x;\"></svg>", false, false},      // reference without digits
      {"<svg>a & b</svg>", false, false},            // bare '&' in text
      {"<svg>a &amp b</svg>", false, false},         // entity without its end
      {"<svg>a < b</svg>", false, false},            // bare '<' in text
      {"<svg><br></svg>", false, false},             // only HTML leaves void elements open
      {"<svg><?pi ?></svg>", false, false},          // a processing instruction inside
      {"<html><style>a</html>", true, false},        // style sheet never ended
      {"<svg><!-- never ended </svg>", false, false},
      {"<svg></ svg>", false, false},
  };
  for (const Markup& c : cases) EXPECT_EQ(fuzzing::wellFormed(c.text, c.html), c.wellFormed) << c.text;
}

TEST(FuzzProperties, EveryRawControlIsFoundWhereverItStands) {
  // Every position of a text longer than two words, so each control is
  // met at the start, inside and at the end of a word and in the tail.
  const std::string plain = "abcdefgh\xC3\xA9ijklmn\xE2\x80\xA6pq\xF0\x9F\x98\x80rs";
  for (int byte = 0; byte < 0x80; ++byte) {
    const char c = static_cast<char>(byte);
    const bool control = byte < 0x20 || byte == 0x7F;
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain;
      text.insert(at, 1, c);
      EXPECT_EQ(fuzzing::rawControl(text, true), control && c != '\n' && c != '\t') << byte << " at " << at;
      EXPECT_EQ(fuzzing::rawControl(text, false), control && c != '\n') << byte << " at " << at;
    }
  }
  EXPECT_FALSE(fuzzing::rawControl(plain, false));
  EXPECT_FALSE(fuzzing::rawControl("", false));
}

TEST(FuzzProperties, AnEventsFileHasOneHeaderAndNumbersInEachRow) {
  EXPECT_TRUE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type\n1.5\t0\ta\tb\tc\n"));
  EXPECT_TRUE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type\n"));
  EXPECT_FALSE(fuzzing::wellFormedEvents(""));
  EXPECT_FALSE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type"));  // no line end
  EXPECT_FALSE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type\n1\t2\ta\tb\n"));
  EXPECT_FALSE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type\nn/a\t0\ta\tb\tc\n"));
  EXPECT_FALSE(fuzzing::wellFormedEvents("onset\tduration\ttrial_type\tvalue\tevent_type\n1\t 2\ta\tb\tc\n"));
  EXPECT_FALSE(fuzzing::wellFormedEvents(
      "onset\tduration\ttrial_type\tvalue\tevent_type\nonset\tduration\ttrial_type\tvalue\tevent_type\n"));
}

}  // namespace
