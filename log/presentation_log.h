#pragma once
// A Presentation log read into the events a protocol is built from. Pure: the
// text arrives in pieces from whoever reads the file, and every trace line goes
// to the caller's sink.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/event_line.h"
#include "log/text_lines.h"
#include "log/video_summary.h"
#include "util/file_blocks.h"
#include "util/line_sink.h"
#include "util/text_builder.h"

namespace stimloom {

// The event types a protocol is built from: "Picture", "Sound", "Video" and "Response".
const std::vector<std::string>& defaultKeptTypes();

// What the reader says, after the file's path and the line's number, of a
// last line that the file's end cut short: "run1.log:93" + kCutLineMessage.
inline constexpr std::string_view kCutLineMessage = ": the file ends inside this line; it was left out";

// A kept event's type: its place in PresentationLog::Types.
enum class TypeId : std::uint32_t {};

// A code of the log's code table: its place in PresentationLog::Codes.
enum class CodeId : std::uint32_t {};

// One kept event. Times are in the log's unit, tenths of a millisecond.
struct LogEvent {
  double Time = 0;              // eg: 160445
  double Duration = 0;          // eg: 15000; 0 when the line gives none
  std::int64_t Line = 0;        // eg: 9; the line of the file it comes from, counted from 1; 0 when unknown
  std::int32_t Trial = 0;       // eg: 2; the line's Trial column
  CodeId Code{};                // eg: the place of "congruent left" in the log's code table
  TypeId Type{};                // eg: the place of "Picture" in the kept types
  bool DurationLogged = false;  // its Duration column holds a number (Duration is 0 otherwise)
};

// The layout that the event table's column header line announces.
struct ColumnHeader {
  std::int64_t line = 0;  // counted from 1
  bool hasSubjectColumn = false;
  // The line is tab-separated and names Event Type, Code and Time: the
  // columns after it are read by its names, whatever layout was asked for.
  bool byName = false;
};

// Which layout a log's lines are read in, from its column header line and
// the answer to "Which fields are in the log file?" (nothing when nobody gave
// one): a header that names its columns decides, whatever the answer; else
// the answer; else the header; else no Subject column.
struct LayoutDecision {
  enum class By { kAnswer, kHeader, kNothing };
  bool hasSubjectColumn = false;
  By by = By::kNothing;
  // The header says otherwise than the answer: it decided when it names its
  // columns, and the answer did when it does not.
  bool headerDisagrees = false;
  // What the question is answered when a program answers it for the user:
  // the user's own answer (the reader then decides as above), else the layout.
  bool answer = false;
};
LayoutDecision decideLayout(const std::optional<ColumnHeader>& header, std::optional<bool> answer);

// What a log says about a kept event beyond its time, read when
// LogReadOptions::trialFacts asks for it. Its texts are places in
// PresentationLog::Texts, each distinct text held once.
struct EventFacts {
  std::uint32_t outcome = 0;  // its Stim Type as written, eg "hit"; 0 (the empty text) when none
  // Its paired Response: the place after it in PresentationLog::Responses; 0 when it has none.
  std::uint32_t response = 0;
};

// The Response a kept event's Pair Index names: the event-table row of the Response.
struct PairedResponse {
  double time = 0;         // the Response's Time, tenths of a millisecond
  std::uint32_t code = 0;  // its code, a place in PresentationLog::Texts
};

// An event property: a column the header names beyond Presentation's own,
// eg "Temperature(num)", with one value per kept event, as written: a place
// in PresentationLog::Texts.
struct PropertyColumn {
  std::string header;  // eg "Temperature(num)"
  std::vector<std::uint32_t> values;
};

struct PresentationLog {
  std::string LogFilePath;      // the path exactly as given, eg: "D:\study\run1.log"
  std::string ExperimentName;   // the file name without folder and extension, eg: "run1"
  std::int32_t NrOfEvents = 0;  // the number of kept events
  std::int32_t NrOfEventSlots = 0;
  // In the order of their lines. A deque grows without moving what it holds,
  // so the events are stored as the file is read, each once.
  std::deque<LogEvent> Events;
  // Every distinct code of the kept events, once, in order of first
  // appearance (at most 255 characters each). A code's place here is also the
  // index of the condition it names.
  std::deque<std::string> Codes;
  // The kept event types, in the order asked for (LogReadOptions::keptTypes).
  std::vector<std::string> Types;
  // The Time of every scanner pulse, in the order of its line: the Pulse
  // events, or the events of any type whose code is the pulse code asked for.
  std::vector<double> Pulses;
  // Pulses whose Time in milliseconds a 32-bit integer does not hold, left
  // out of Pulses: how many, and the line of the first.
  std::int64_t PulsesOutOfRange = 0;
  std::int64_t FirstPulseOutOfRange = 0;
  // With LogReadOptions::trialFacts: one per kept event when the header names
  // Stim Type, Pair Index or a property, else none; the properties in header
  // order; and every event type of the table's data lines, in order of first
  // appearance.
  std::vector<EventFacts> Facts;
  std::vector<PropertyColumn> Properties;
  // The Responses that Pair Indexes name, in the order of the events naming them.
  std::vector<PairedResponse> Responses;
  // Every distinct text of the facts and properties, once, as written: the
  // first is the empty text. A deque, so that a text never moves.
  std::deque<std::string> Texts;
  bool HasStimType = false;
  std::vector<std::string> TypesFound;
  // With LogReadOptions::videoSummary: the rows of the video summary after
  // the event table, in the order of their lines; none when it has none.
  std::vector<VideoShown> VideoSummary;
  std::vector<std::size_t> TypeRows;   // per type of TypesFound, its data lines that are not scanner pulses
  std::optional<ColumnHeader> Header;  // the event table's column header line, when there is one
  std::int32_t LastTrial = 0;          // the Trial of the last event line read
  std::int64_t Lines = 0;              // the lines read before the one that ended the table

  // True when the file could not be read, or is no Presentation log. The
  // reason has then been traced, naming the file, and nothing should be
  // created from this log.
  bool readFailed = false;
  std::string failure;  // eg: "D:\study\run1.log: No such file or directory"

  std::string_view code(const LogEvent& event) const { return Codes[static_cast<std::size_t>(event.Code)]; }
  std::string_view typeName(const LogEvent& event) const { return Types[static_cast<std::size_t>(event.Type)]; }
  std::string_view text(std::uint32_t place) const { return Texts[place]; }
  // The condition an event becomes: its code's place in Codes.
  std::size_t conditionOf(const LogEvent& event) const { return static_cast<std::size_t>(event.Code); }
};

struct LogReadOptions {
  bool hasSubjectColumn = false;
  // The code that marks scanner pulses, in events of any type; none: the Pulse events.
  std::optional<std::string> pulseCode;
  // The trace of every line and every kept event, as the host's log pane
  // shows it. Without it the sink gets only what names a line of the file
  // (the events left out, and why), the failures, and nothing is formatted
  // that nobody reads.
  bool trace = true;
  // The event types kept as events, matched exactly as the log writes them.
  std::vector<std::string> keptTypes = defaultKeptTypes();
  // Also read each kept event's Stim Type, Pair Index (resolved to its
  // Response after the table) and properties, and the types the table holds.
  bool trialFacts = false;
  // Also read the video summary after the event table (VideoSummary), which
  // gives the length of each video: the file is then read past the table.
  bool videoSummary = false;
  // Read only up to the event table's column header line (findColumnHeader).
  bool untilHeader = false;
};

// One read of one log. The first walk reads the file's lines as they are fed,
// parsing each once, tracing it and storing the events to keep; finish()
// traces the summary and then walks the stored events in their order.
class PresentationLogReader {
 public:
  PresentationLogReader(std::string_view path, LogReadOptions options, LineSink& sink);

  // Takes the next piece of the file. False once the event table has ended:
  // nothing after it is needed.
  bool feed(std::string_view piece);

  // After the last piece: the log, its summary traced.
  PresentationLog finish();

  // When the file could not be read to its end: the log with nothing kept,
  // and the reason traced.
  PresentationLog fail(std::string_view reason) noexcept;

 private:
  bool readLine(const TextLine& line);
  bool readAfterTable(const TextLine& line);
  void readHeader(std::string_view line, std::int64_t number);
  bool endsInside(std::string_view text, bool isEvent);
  void noteColumns(std::string_view eventType, std::size_t count);
  std::size_t* fewestColumnsOf(std::optional<TypeId> type, std::string_view eventType);
  void keep(TypeId type, const EventLine& event, std::int64_t number);
  std::optional<TypeId> keptTypeOf(std::string_view eventType) const;
  void noteTypeAndResponse(const EventLine& event, bool pulse);
  void readFacts(std::string_view line, bool response);
  void resolvePairs();
  std::optional<std::string> whyNotALog() const;
  void traceEvents();
  void traceHints();

  PresentationLog log_;
  LogReadOptions options_;
  LineSink& sink_;
  std::optional<LineSplitter> lines_;
  RepeatedLine repeated_;
  std::array<std::string_view, kEventLineColumns> columns_;  // each line's columns, reused
  EventLine eventLine_;                                      // each line's event, reused
  // Where the columns are: by position until a header names them.
  ColumnPlaces places_;
  bool positional_ = true;  // places_ are those of the positional layout, read the quick way
  bool placesHaveSubject_ = false;
  std::vector<std::string_view> wideColumns_;  // a line's columns when read by name
  std::optional<NamedColumns> named_;
  // Trial facts: the event table's rows (lines after the header that are not
  // blank), and its Response rows, which Pair Indexes point at.
  struct ResponseRow {
    std::int64_t row = 0;
    double time = 0;
    std::uint32_t code = 0;  // a place in Texts
  };
  std::int64_t rows_ = 0;
  std::vector<ResponseRow> responses_;
  // The kept events whose Pair Index is not 0, resolved after the table.
  struct PairToFind {
    std::size_t event = 0;
    std::int64_t index = 0;  // -1: unreadable
  };
  std::vector<PairToFind> pairs_;
  // Each distinct text of the facts, once: its place in Texts.
  std::uint32_t textPlace(std::string_view text);
  std::unordered_map<std::string_view, std::uint32_t> textPlaces_;
  // The data line before, for telling a pulse's twin row from an event.
  struct PreviousRow {
    std::size_t place = 0;  // its type's place in TypesFound
    double time = 0;
    bool pulse = false;
    bool port = false;     // a Port Input
    bool counted = false;  // counted in TypeRows
  };
  PreviousRow previous_;
  std::vector<std::string_view> factColumns_;
  bool startsAsLog_ = false;   // the first line begins "Scenario - "
  bool defaultTypes_ = false;  // the kept types are Picture, Sound, Video and Response
  TextBuilder line_;
  // Codes are short: hashed a word at a time, not byte by byte.
  struct CodeHash {
    std::size_t operator()(std::string_view code) const noexcept;
  };
  std::unordered_map<std::string_view, CodeId, CodeHash> codeIds_;
  // The fewest columns of a row of each event type, to tell a last row that
  // the file's end cut short (cutLine_, 0 for none) from a whole one: of the
  // kept types by their TypeId, of the others by name.
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  std::vector<std::size_t> keptTypeColumns_;
  struct TypeColumns {
    std::string type;
    std::size_t fewest = 0;
  };
  std::vector<TypeColumns> otherTypeColumns_;
  std::size_t lastOtherType_ = 0;
  std::int64_t cutLine_ = 0;
  bool tableEnded_ = false;
  bool tooManyEvents_ = false;
  bool sawEventLine_ = false;
  std::int64_t firstNulLine_ = 0;  // the first line holding a NUL byte; 0 for none
  // With LogReadOptions::videoSummary, once the event table has ended: the
  // reader of the lines after it, and the last line's number.
  std::optional<VideoSummaryReader> afterTable_;
  std::int64_t lineAfterTable_ = 0;
};

// The column header line among the lines of a log's start, eg its first
// 64 KiB, found as the reader finds it in the event table: the layout the log
// announces. Nothing when none of the table's lines there is one.
std::optional<ColumnHeader> findColumnHeader(std::string_view start);

// A whole log given as text, as if read from a file of that name.
PresentationLog readPresentationLogText(std::string_view path, std::string_view text, const LogReadOptions& options,
                                        LineSink& sink);

// A log file read in blocks. A file that cannot be opened or read gives a
// failed log, its reason traced.
PresentationLog readPresentationLogFile(const std::string& path, const LogReadOptions& options, LineSink& sink);

// Reads a log from `source`, which hands the file's pieces on in order (see
// readFileBlocks). Whatever is thrown on the way, memory running out
// included, ends in a failed log, traced.
PresentationLog readPresentationLogFrom(std::string_view path, const LogReadOptions& options, LineSink& sink,
                                        const BlockSource& source);

}  // namespace stimloom
