/*
 * Holds two things. protocolOf copies a SavedProtocol into a Protocol, pairing starts with ends by
 * position. protocol_file reads a line-based text format: LineReader yields one line at a time,
 * counting lines and trimming a trailing CR. formatLine, intField, textField, blankLine and
 * interval each consume exactly one line; on failure each fills a ParseResult whose text reads
 * "name:line: message". Text values escape %, CR and LF so that every value fits on one line.
 */
#include "protocol/saved_protocol.h"

#include <charconv>
#include <system_error>

namespace stimloom {

Protocol protocolOf(const SavedProtocol& saved) {
  Protocol protocol;
  protocol.fileName = saved.fileName;
  protocol.experimentName = saved.experimentName;
  // Codes outside the enum are carried over unchanged, with no check.
  protocol.timeResolution = static_cast<TimeResolution>(saved.timeResolution);
  for (const auto& condition : saved.conditions) {
    Condition value{condition.name, condition.colour, {}};
    // Expects ends to have at least as many entries as starts; extra ends are ignored.
    for (std::size_t i = 0; i < condition.starts.size(); ++i) {
      value.intervals.push_back({condition.starts[i], condition.ends[i]});
    }
    protocol.conditions.push_back(std::move(value));
  }
  return protocol;
}

namespace protocol_file {
namespace {

// Accepts only the exact codes 25, 0D and 0A. A lowercase "0d" or a '%' too near the end fails;
// for example, "50%25" becomes "50%".
bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "25")
      out += '%';
    else if (code == "0D")
      out += '\r';
    else if (code == "0A")
      out += '\n';
    else
      return false;
    // Skips the two code characters; the loop's own ++i steps past the '%'.
    i += 2;
  }
  return true;
}

bool parseInt32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  // from_chars rejects a leading '+' or whitespace and reports overflow as an error, and the end
  // check refuses trailing text such as "12 ".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Reads "Key: value" into value; a failure names what was expected.
bool field(LineReader& reader, std::string_view key, std::string_view& value, ParseResult& failure) {
  std::string_view line;
  if (!reader.next(line)) {
    failure = reader.failEarlyEnd("\"" + std::string(key) + ": ...\"");
    return false;
  }
  const std::string prefix = std::string(key) + ": ";
  // The key must match exactly, with one space after the colon; the value may be empty.
  if (line.substr(0, prefix.size()) != prefix) {
    failure = reader.fail("expected \"" + prefix + "...\"");
    return false;
  }
  // value is a view into the reader's text, so it is valid only while that text lives.
  value = line.substr(prefix.size());
  return true;
}

}  // namespace

// For example, "a%b\n" becomes "a%25b%0A"; unescape reverses it.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

bool LineReader::next(std::string_view& line) {
  if (position_ >= text_.size()) return false;
  const auto end = text_.find('\n', position_);
  if (end == std::string_view::npos) {
    // A final line without a newline is still returned, and unterminated_ records that it had
    // none.
    unterminated_ = true;
    line = text_.substr(position_);
    position_ = text_.size();
  } else {
    line = text_.substr(position_, end - position_);
    position_ = end + 1;
  }
  // Only one CR is removed, so a CRLF file reads the same as an LF one.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

ParseResult LineReader::failOnLine(std::size_t line, std::string_view what) const {
  return {false, std::string(displayName_) + ":" + std::to_string(line) + ": " + std::string(what)};
}

bool formatLine(LineReader& reader, ParseResult& failure) {
  std::string_view line;
  if (!reader.next(line)) {
    failure = reader.failEarlyEnd("\"" + std::string(kProtocolFormatLine) + "\"");
    return false;
  }
  // The comparison runs after CR trimming, so a CRLF first line still matches.
  if (line != kProtocolFormatLine) {
    failure = reader.fail("not a stand-in protocol file (the first line is not \"" + std::string(kProtocolFormatLine) +
                          "\")");
    return false;
  }
  return true;
}

bool intField(LineReader& reader, std::string_view key, std::int32_t& value, ParseResult& failure) {
  std::string_view text;
  if (!field(reader, key, text, failure)) return false;
  if (!parseInt32(text, value)) {
    failure = reader.fail(std::string(key) + " is not a 32-bit integer: \"" + std::string(text) + "\"");
    return false;
  }
  return true;
}

bool textField(LineReader& reader, std::string_view key, std::string& value, ParseResult& failure) {
  std::string_view text;
  if (!field(reader, key, text, failure)) return false;
  if (!unescape(text, value)) {
    failure = reader.fail(std::string(key) + " holds a '%' that is not %25, %0D or %0A");
    return false;
  }
  return true;
}

bool blankLine(LineReader& reader, ParseResult& failure) {
  std::string_view line;
  if (!reader.next(line)) {
    failure = reader.failEarlyEnd("an empty line");
    return false;
  }
  // A line that held only a CR counts as empty here, since next has already trimmed it.
  if (!line.empty()) {
    failure = reader.fail("expected an empty line");
    return false;
  }
  return true;
}

bool interval(LineReader& reader, std::int32_t& start, std::int32_t& end, ParseResult& failure) {
  std::string_view line;
  if (!reader.next(line)) {
    failure = reader.failEarlyEnd("an interval \"start end\"");
    return false;
  }
  // Splits at the first space: "1000 3000" gives 1000 and 3000. A second space leaves " 3000" for
  // the end, which parseInt32 refuses.
  const auto space = line.find(' ');
  if (space == std::string_view::npos || !parseInt32(line.substr(0, space), start) ||
      !parseInt32(line.substr(space + 1), end)) {
    failure = reader.fail("expected an interval \"start end\" of two 32-bit integers");
    return false;
  }
  return true;
}

}  // namespace protocol_file
}  // namespace stimloom
