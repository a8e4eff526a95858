/*
 * Reads a log's video summary table one line at a time as a four-stage machine. Lines are skipped
 * until the heading. The first non-blank line after it names the columns and fixes the places of
 * "start time" and "duration". Each later line up to a blank one becomes a VideoShown. A row that
 * fails is reported and dropped, but reading goes on; a header without both columns ends the table
 * at once. Every fault goes to the sink as "path:number: message".
 */
#include "log/video_summary.h"

#include <algorithm>
#include <optional>

#include "log/event_line.h"
#include "log/text_lines.h"
#include "util/millisecond_range.h"

namespace stimloom {
namespace {

// Both ends are trimmed of spaces and tabs; an empty or all-blank text gives an empty view.
std::string_view withoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lowers ASCII letters only. Just the column side is lowered, so each name compared must already
// be lower case: "Start Time" matches "start time".
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Column names are compared without surrounding spaces and in either case.
bool namesColumn(std::string_view column, std::string_view name) {
  column = withoutBlanks(column);
  return column.size() == name.size() &&
         std::equal(column.begin(), column.end(), name.begin(), [](char a, char b) { return lowerCase(a) == b; });
}

// Room for the columns of any row: a row's columns beyond these are not looked at.
constexpr std::size_t kMostColumns = 64;

}  // namespace

bool isVideoSummaryHeading(std::string_view line) { return withoutBlanks(line) == "video summary"; }

bool VideoSummaryReader::read(std::string_view line, std::int64_t number) {
  switch (stage_) {
    case Stage::kHeading:
      // Every line before the heading, the heading included, is accepted and needs no more.
      if (isVideoSummaryHeading(line)) stage_ = Stage::kColumns;
      return true;
    case Stage::kColumns:
      // Blank lines between the heading and the column header are skipped.
      if (isBlankLine(line)) return true;
      if (!readColumns(line, number)) {
        stage_ = Stage::kDone;
        return false;
      }
      stage_ = Stage::kRows;
      return true;
    case Stage::kRows:
      // A blank line ends the rows; from then on each call returns false.
      if (isBlankLine(line)) {
        stage_ = Stage::kDone;
        return false;
      }
      readRow(line, number);
      return true;
    case Stage::kDone:
      break;
  }
  return false;
}

bool VideoSummaryReader::readColumns(std::string_view line, std::int64_t number) {
  // Sized once here; readRow splits into the same storage.
  columns_.resize(kMostColumns);
  const std::size_t count = splitColumns(line, columns_);
  std::optional<std::size_t> startTime;
  std::optional<std::size_t> duration;
  for (std::size_t i = 0; i < count; ++i) {
    // The first matching column wins, so a repeated "duration" keeps its leftmost place.
    if (!startTime && namesColumn(columns_[i], "start time")) startTime = i;
    if (!duration && namesColumn(columns_[i], "duration")) duration = i;
  }
  if (!startTime || !duration) {
    fault(number,
          "the video summary's column header names no \"start time\" or no \"duration\" column: the videos' "
          "lengths are not read from it");
    return false;
  }
  startTime_ = *startTime;
  duration_ = *duration;
  return true;
}

void VideoSummaryReader::readRow(std::string_view line, std::int64_t number) {
  const std::size_t count = splitColumns(line, columns_);
  const auto numberAt = [&](std::size_t place) {
    // A place past this row's column count gives no number, so a short row is reported and dropped
    // instead of being read out of range.
    return place < count ? logNumber(withoutBlanks(columns_[place])) : std::nullopt;
  };
  const auto startTime = numberAt(startTime_);
  const auto duration = numberAt(duration_);
  if (!startTime || !duration) {
    fault(number, "this video summary row has no number as its start time or its duration: it was left out");
    return;
  }
  if (!startMilliseconds(*startTime) || !durationMilliseconds(*duration)) {
    fault(number,
          "this video summary row's start time or duration in milliseconds does not fit a 32-bit integer: it was "
          "left out");
    return;
  }
  // The raw log values are kept, not the millisecond conversions, along with the row's file line
  // number.
  videos.push_back({*startTime, *duration, number});
}

void VideoSummaryReader::fault(std::int64_t number, std::string_view what) {
  // With path "run.log" and number 12, the line reads "run.log:12: " followed by the message.
  sink_.line(path_ + ":" + std::to_string(number) + ": " + std::string(what));
}

}  // namespace stimloom
