// The sidecar writer against an independent JSON library: the same
// members must give the same text, byte for byte, whatever the texts hold.
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace stimloom {
namespace {

using Json = nlohmann::ordered_json;

// This is the reference text: a two-space indent, non-ASCII bytes left as they are, and invalid
// UTF-8 replaced with U+FFFD instead of throwing. Ours must match it byte for byte.
std::string library(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// Texts a log or a path may hold: controls, quotes, backslashes, DEL,
// UTF-8 of every length, broken and overlong sequences, surrogates, and
// a sequence cut off at the end.
std::vector<std::string> awkwardTexts() {
  std::vector<std::string> texts = {"",
                                    "plain",
                                    "tab\there, line\nend, cr\r, bell\a, esc\x1b, del\x7f",
                                    "quote \" and backslash \\ and slash /",
                                    std::string("nul\0inside", 10),
                                    "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80",
                                    "latin-1 caf\xE9",
                                    "cut \xE2\x80",
                                    "overlong \xC0\x80 \xE0\x80\x80",
                                    "surrogate \xED\xA0\x80",
                                    "beyond \xF4\x90\x80\x80",
                                    "stray \x80\xBF continuation",
                                    "\xFF\xFE",
                                    "\xEF\xBF\xBD is U+FFFD"};
  // The seed is fixed, so the 300 random texts are the same on every run. Each holds 0 to 11 bytes
  // of any value.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = static_cast<char>(random() % 256);
    texts.push_back(text);
  }
  return texts;
}

TEST(JsonWriter, WritesWhatAJsonLibraryWritesForAnyText) {
  for (const std::string& text : awkwardTexts()) {
    JsonObject ours;
    // The text serves as key and value, then as the value after it. This checks escaping in keys,
    // in values and between members.
    ours.text(text, text).text("after", text);
    Json theirs = Json::object();
    theirs[text] = text;
    theirs["after"] = text;
    // ASSERT stops at the first mismatch, and PrintToString shows the text with its raw bytes
    // escaped.
    ASSERT_EQ(ours.dump(), library(theirs)) << testing::PrintToString(text);
  }
}

TEST(JsonWriter, NestsObjectsAndArraysAndKeepsAKeySetAgainInItsPlace) {
  JsonObject inner;
  // The largest unsigned 64-bit count and a negative integer must appear with all their digits, as
  // the library writes them.
  inner.text("a", "x").count("n", 18446744073709551615ULL).integer("negative", -3).null("none");
  JsonObject empty;
  JsonObject deeper;
  deeper.object("inner", inner).texts("list", {"p", "q\n"}).texts("none", {});
  JsonObject ours;
  // number takes its value as text and writes it unquoted. The library writes 1000.5 from a
  // double, so both give 1000.5.
  ours.text("first", "1").object("deeper", deeper).object("empty", empty).number("ms", "1000.5");
  // Setting "first" again replaces its value but keeps its first position, as ordered_json does on
  // assignment.
  ours.objects("objects", {inner, empty}).text("first", "again");

  Json theirsInner = {{"a", "x"}, {"n", 18446744073709551615ULL}, {"negative", -3}, {"none", nullptr}};
  Json theirs = Json::object();
  theirs["first"] = "1";
  theirs["deeper"] = {{"inner", theirsInner}, {"list", {"p", "q\n"}}, {"none", Json::array()}};
  theirs["empty"] = Json::object();
  theirs["ms"] = 1000.5;
  theirs["objects"] = Json::array({theirsInner, Json::object()});
  theirs["first"] = "again";
  EXPECT_EQ(ours.dump(), library(theirs));
  EXPECT_EQ(JsonObject().dump(), "{}");
}

TEST(JsonWriter, ManyMembersAreFoundAgainByTheirKeys) {
  JsonObject ours;
  Json theirs = Json::object();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) {
      // Multiplying by 7 modulo 100 visits 0 to 99 once each in a scrambled order; i=3 gives
      // key21. The second round rewrites every key, so every value starts with "1" while the order
      // stays that of round one.
      const std::string key = "key" + std::to_string(i * 7 % 100);
      const std::string value = std::to_string(round) + key;
      ours.text(key, value);
      theirs[key] = value;
    }
  }
  EXPECT_TRUE(ours.contains("key99"));
  EXPECT_FALSE(ours.contains("key100"));
  EXPECT_EQ(ours.dump(), library(theirs));
}

}  // namespace
}  // namespace stimloom
