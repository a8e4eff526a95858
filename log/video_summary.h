#pragma once
// The video summary that a scenario playing videos may write after a log's
// event table: a line "video summary", a line naming its columns (filename,
// start frame, end frame, frames presented, frames dropped, start time, end
// time, duration), then one row per video shown, up to a blank line. Its
// times are in tenths of a millisecond, and a video's start time is its Video
// row's Time. Pure: every fault goes to the caller's sink, naming the line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/line_sink.h"

namespace stimloom {

// One row of the table.
struct VideoShown {
  double startTime = 0;   // eg: 431880, the Time of its Video row
  double duration = 0;    // eg: 31700
  std::int64_t line = 0;  // counted from 1
};

// The line that heads the table: "video summary", spaces and tabs around it aside.
bool isVideoSummaryHeading(std::string_view line);

// Reads the table from the lines that follow the event table, one at a time.
class VideoSummaryReader {
 public:
  VideoSummaryReader(std::string_view path, LineSink& sink) : path_(path), sink_(sink) {}

  // Takes the file's line `number` (counted from 1). False once the table
  // has ended: no later line is needed.
  bool read(std::string_view line, std::int64_t number);

  // The rows read, in the order of their lines.
  std::vector<VideoShown> videos;

 private:
  enum class Stage { kHeading, kColumns, kRows, kDone };
  bool readColumns(std::string_view line, std::int64_t number);
  void readRow(std::string_view line, std::int64_t number);
  void fault(std::int64_t number, std::string_view what);

  std::string path_;
  LineSink& sink_;
  Stage stage_ = Stage::kHeading;
  std::size_t startTime_ = 0;  // the columns' places, counted from 0
  std::size_t duration_ = 0;
  std::vector<std::string_view> columns_;  // a row's columns, reused
};

}  // namespace stimloom
