#pragma once
// JSON as stimloom writes its sidecars, made without building a document
// first: an object's members in the order their keys were first set (a key
// set again keeps its place and takes the new value), a line for each
// member, two spaces of indent a level, "{}" and "[]" when empty. A text
// that is not UTF-8 is written with U+FFFD in place of each broken
// sequence, as util/text_encoding.h's decodeUtf8 reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stimloom {

// `text` as a JSON string, quotes included, appended to `out`: '"', '\' and
// the control characters escaped ("\n", "\u001b").
void appendJsonString(std::string& out, std::string_view text);

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value);
  // A number given as its JSON text, eg "2000", "-1.5".
  JsonObject& number(std::string_view key, std::string_view value);
  JsonObject& integer(std::string_view key, std::int64_t value);
  JsonObject& count(std::string_view key, std::size_t value);
  JsonObject& null(std::string_view key);
  JsonObject& object(std::string_view key, const JsonObject& value);
  JsonObject& texts(std::string_view key, const std::vector<std::string>& values);
  JsonObject& objects(std::string_view key, const std::vector<JsonObject>& values);

  bool empty() const { return members_.empty(); }
  bool contains(std::string_view key) const { return find(key) != members_.size(); }

  // The object's text, without a line end after it.
  std::string dump() const;

 private:
  // The member's place, or members_.size().
  std::size_t find(std::string_view key) const;
  // Sets `key` to a value given as its text at the outermost level.
  JsonObject& set(std::string_view key, std::string value);

  std::vector<std::pair<std::string, std::string>> members_;
  // Places by key, kept once an object has many members.
  std::unordered_map<std::string, std::size_t> places_;
};

}  // namespace stimloom
