/*
 * Builds JSON objects as ordered lists of keys paired with value text that is already written, so
 * a nested object or array is stored as its dumped text and indented again when the parent is
 * dumped. Lookups scan the members while there are few and use a table from key to place once
 * there are more than sixteen. Strings are escaped as they are stored, and runs that need no
 * escape are copied in one piece.
 */
#include "util/json_writer.h"

#include "util/hex.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

// Members looked for one by one up to this many; beyond, by a table.
constexpr std::size_t kLinearPlaces = 16;

// `value`, a JSON text written at the outermost level, appended one level
// further in: each of its line ends followed by the indent. A JSON string
// holds no raw line end, so only the value's own lines move.
void appendIndented(std::string& out, std::string_view value, std::string_view indent) {
  for (std::size_t from = 0;;) {
    const std::size_t end = value.find('\n', from);
    // When no line end is left, substr with npos takes the rest of the value; otherwise the line
    // end itself is copied before the indent.
    out.append(value.substr(from, end == std::string_view::npos ? end : end + 1 - from));
    if (end == std::string_view::npos) return;
    out.append(indent);
    from = end + 1;
  }
}

// "[]", or each value on a line of its own.
std::string arrayText(const std::vector<std::string>& values) {
  if (values.empty()) return "[]";
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += i == 0 ? "\n  " : ",\n  ";
    appendIndented(text, values[i], "  ");
  }
  return text + "\n]";
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    // Runs that need no escape are copied whole.
    const std::size_t from = at;
    // plainRunEnd marks where the run that can be copied as it is stops; the code point found
    // there is decoded and then escaped or encoded again by appendUtf8 below.
    at = plainRunEnd(text, at, PlainFor::kJson);
    out.append(text.substr(from, at - from));
    if (at == text.size()) break;
    const char32_t point = nextCodePoint(text, at);
    switch (point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (point < 0x20) {
          out += "\\u00";
          appendHexByte(out, static_cast<std::uint8_t>(point));
        } else {
          appendUtf8(out, point);
        }
    }
  }
  out += '"';
}

std::size_t JsonObject::find(std::string_view key) const {
  // Above kLinearPlaces members, places_ holds every key, so the table alone answers; a missing
  // key gives members_.size(), just as the scan does.
  if (members_.size() > kLinearPlaces) {
    const auto found = places_.find(std::string(key));
    return found == places_.end() ? members_.size() : found->second;
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].first == key) return i;
  }
  return members_.size();
}

JsonObject& JsonObject::set(std::string_view key, std::string value) {
  const std::size_t place = find(key);
  if (place < members_.size()) {
    members_[place].second = std::move(value);
    return *this;
  }
  if (members_.empty()) members_.reserve(8);
  members_.emplace_back(std::string(key), std::move(value));
  if (members_.size() > kLinearPlaces) {
    // places_ is still empty the first time the object passes sixteen members, so every key is
    // added at once; after that only the new key is added. Setting an existing key never moves its
    // member, so the places stay correct.
    if (places_.empty()) {
      for (std::size_t i = 0; i < members_.size(); ++i) places_.emplace(members_[i].first, i);
    } else {
      places_.emplace(members_.back().first, members_.size() - 1);
    }
  }
  return *this;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view value) {
  std::string json;
  json.reserve(value.size() + 2);
  appendJsonString(json, value);
  return set(key, std::move(json));
}

JsonObject& JsonObject::number(std::string_view key, std::string_view value) { return set(key, std::string(value)); }

JsonObject& JsonObject::integer(std::string_view key, std::int64_t value) { return set(key, std::to_string(value)); }

JsonObject& JsonObject::count(std::string_view key, std::size_t value) { return set(key, std::to_string(value)); }

JsonObject& JsonObject::null(std::string_view key) { return set(key, "null"); }

// The nested object is kept as its dumped text, so later changes to `value` do not reach this
// object.
JsonObject& JsonObject::object(std::string_view key, const JsonObject& value) { return set(key, value.dump()); }

JsonObject& JsonObject::texts(std::string_view key, const std::vector<std::string>& values) {
  std::vector<std::string> json(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) appendJsonString(json[i], values[i]);
  return set(key, arrayText(json));
}

JsonObject& JsonObject::objects(std::string_view key, const std::vector<JsonObject>& values) {
  std::vector<std::string> json;
  json.reserve(values.size());
  for (const JsonObject& value : values) json.push_back(value.dump());
  return set(key, arrayText(json));
}

std::string JsonObject::dump() const {
  if (members_.empty()) return "{}";
  // Each member needs eight characters beyond its key and value: the separator with its indent,
  // two quotes, and ": ". Escapes can still make the text grow past this reserve.
  std::size_t size = 4;
  for (const auto& [key, value] : members_) size += key.size() + value.size() + 8;
  std::string text;
  text.reserve(size);
  text += '{';
  for (std::size_t i = 0; i < members_.size(); ++i) {
    text += i == 0 ? "\n  " : ",\n  ";
    appendJsonString(text, members_[i].first);
    text += ": ";
    // Each value was written at the outermost level, so every line inside it gets one more
    // two-space indent here.
    appendIndented(text, members_[i].second, "  ");
  }
  text += "\n}";
  return text;
}

}  // namespace stimloom
