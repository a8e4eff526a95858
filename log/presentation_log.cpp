#include "log/presentation_log.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <span>

#include "log/event_line.h"
#include "util/file_names.h"
#include "util/millisecond_range.h"

namespace stimloom {
namespace {

// Texts from the file go into trace lines whole up to this length. A longer
// one, such as a line of megabytes read as one column, is cut, with its length.
constexpr std::size_t kLongestTracedText = 1000;

TextBuilder& addTraced(TextBuilder& line, std::string_view text) {
  if (text.size() <= kLongestTracedText) return line.add(text);
  return line.add(text.substr(0, kLongestTracedText)).add("... (").add(text.size()).add(" characters)");
}

// A pair index: a whole number of at most 18 digits; 0 for an empty column; -1 for anything else.
std::int64_t pairIndexOf(std::string_view column) {
  if (column.empty()) return 0;
  if (column.size() > 18) return -1;
  std::int64_t value = 0;
  for (const char c : column) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Event types are short: compared byte by byte here, not through a call.
bool sameType(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& defaultKeptTypes() {
  static const std::vector<std::string> kTypes = {"Picture", "Sound", "Video", "Response"};
  return kTypes;
}

PresentationLogReader::PresentationLogReader(std::string_view path, LogReadOptions options, LineSink& sink)
    : options_(std::move(options)), sink_(sink) {
  log_.LogFilePath = path;
  log_.ExperimentName = fileNameFromPath(path, true, false).value_or("");
  log_.Types = options_.keptTypes;
  defaultTypes_ = options_.keptTypes == defaultKeptTypes();
  places_ = positionalPlaces(options_.hasSubjectColumn);
  placesHaveSubject_ = options_.hasSubjectColumn;
  keptTypeColumns_.assign(options_.keptTypes.size(), kNoRow);
  log_.Texts.emplace_back();
  textPlaces_.emplace(log_.Texts.front(), 0);
}

bool PresentationLogReader::feed(std::string_view piece) {
  if (tableEnded_ || piece.empty()) return !tableEnded_;
  // The first piece decides the line end: a file whose first 64 KiB hold a
  // CR but no LF has CR line ends.
  if (!lines_) lines_.emplace(lineEndOf(piece.substr(0, kFileStartBytes)));
  if (!lines_->feed(piece, [this](const TextLine& line) { return readLine(line); })) tableEnded_ = true;
  return !tableEnded_;
}

LayoutDecision decideLayout(const std::optional<ColumnHeader>& header, std::optional<bool> answer) {
  LayoutDecision decision;
  decision.headerDisagrees = header && answer && header->hasSubjectColumn != *answer;
  if (answer && !(decision.headerDisagrees && header->byName)) {
    decision.hasSubjectColumn = *answer;
    decision.by = LayoutDecision::By::kAnswer;
  } else if (header) {
    decision.hasSubjectColumn = header->hasSubjectColumn;
    decision.by = LayoutDecision::By::kHeader;
  }
  decision.answer = answer.value_or(decision.hasSubjectColumn);
  return decision;
}

// The column header line: the first line of the table that is one.
void PresentationLogReader::readHeader(std::string_view line, std::int64_t number) {
  auto header = columnHeaderOf(line);
  if (!header) return;
  log_.Header = ColumnHeader{number, header->hasSubjectColumn, header->named.has_value()};
  named_ = std::move(header->named);
  if (!named_) return;
  const LayoutDecision layout = decideLayout(log_.Header, options_.hasSubjectColumn);
  places_ = named_->places;
  placesHaveSubject_ = layout.hasSubjectColumn;
  positional_ = places_ == positionalPlaces(placesHaveSubject_);
  if (options_.trace && layout.headerDisagrees) {
    line_.clear().add("The column header on line ").add(number);
    line_.add(named_->hasSubjectColumn ? " has a Subject column" : " has no Subject column");
    sink_.line(line_
                   .add(": the columns are read by the names it gives them, not as answered to \"Which fields "
                        "are in the log file?\".")
                   .c_str());
  }
  if (options_.trialFacts) {
    log_.HasStimType = named_->stimType.has_value();
    // Events kept before the header, read by position, have no facts.
    const std::size_t kept = log_.Events.size();
    for (const NamedColumn& property : named_->properties) {
      log_.Properties.push_back({property.name, std::vector<std::uint32_t>(kept)});
    }
    if (!named_->stimType && !named_->pairIndex && named_->properties.empty()) {
      named_.reset();
    } else {
      log_.Facts.resize(kept);
    }
  }
}

// Every line up to the blank one that repeats its predecessor.
bool PresentationLogReader::readLine(const TextLine& line) {
  if (afterTable_) return readAfterTable(line);
  // The table ends at a blank line that repeats the one before, or where a
  // video summary begins.
  if (repeated_.repeats(line) || (options_.videoSummary && isVideoSummaryHeading(line.text))) {
    if (!options_.videoSummary) return false;
    afterTable_.emplace(log_.LogFilePath, sink_);
    lineAfterTable_ = log_.Lines;
    return readAfterTable(line);
  }
  const std::int64_t number = ++log_.Lines;
  if (number == 1) startsAsLog_ = line.text.starts_with("Scenario - ");
  if (firstNulLine_ == 0 && line.text.find('\0') != std::string_view::npos) firstNulLine_ = number;
  if (!log_.Header) {
    readHeader(line.text, number);
    if (log_.Header) return !options_.untilHeader;
  }
  const bool isEvent = positional_ ? parseEventLine(line.text, placesHaveSubject_, columns_, eventLine_)
                                   : parseEventLine(line.text, places_, wideColumns_, eventLine_);
  // Only the file's last line can lack its line end. One the end cut short
  // is read as if the file ended before it, and named after the rest.
  if (!line.ended && endsInside(line.text, isEvent)) {
    cutLine_ = number;
    --log_.Lines;
    return true;
  }
  if (options_.trialFacts && log_.Header && !isBlankLine(line.text)) ++rows_;
  if (!isEvent) return true;
  const EventLine* const event = &eventLine_;
  const std::optional<TypeId> type = keptTypeOf(event->eventType);
  if (const std::size_t columns = countColumns(line.text); type) {
    std::size_t& fewest = keptTypeColumns_[static_cast<std::size_t>(*type)];
    fewest = std::min(fewest, columns);
  } else {
    noteColumns(event->eventType, columns);
  }
  if (event->isData()) {
    sawEventLine_ = true;
    if (options_.trace) {
      addTraced(line_.clear().add("Trial: ").add(event->trial).add(" EventType: "), event->eventType);
      sink_.line(addTraced(line_.add(" Code: "), event->code).c_str());
    }
    log_.LastTrial = event->trial;
    const bool pulse = options_.pulseCode ? event->code == *options_.pulseCode : event->eventType == "Pulse";
    if (pulse && startMilliseconds(*event->time)) {
      log_.Pulses.push_back(*event->time);
    } else if (pulse && log_.PulsesOutOfRange++ == 0) {
      log_.FirstPulseOutOfRange = number;
    }
    if (options_.trialFacts) noteTypeAndResponse(*event, pulse);
  }
  if (!type) return true;
  if (const EventFault fault = checkKeptEvent(*event); fault != EventFault::kNone) {
    addTraced(line_.clear().add(log_.LogFilePath).add(":").add(number).add(": "), event->eventType);
    sink_.line(line_.add(" event not stored: ").add(describe(fault)).c_str());
    return true;
  }
  if (log_.NrOfEvents == std::numeric_limits<std::int32_t>::max()) {
    tooManyEvents_ = true;
    return false;
  }
  keep(*type, *event, number);
  if (options_.trialFacts && named_) readFacts(line.text, event->eventType == "Response");
  return true;
}

// A row of the event table that the file's end cut short: it lacks the
// TTime column, which Presentation writes after Time in every row, or has
// fewer columns than every other row of its event type. Rows of some types
// (Pulse, Manual) have fewer columns than the header names, so the header
// is no measure. A line before the column header, or in a log without one,
// is a row when it is an event line.
bool PresentationLogReader::endsInside(std::string_view text, bool isEvent) {
  if (log_.Header ? isBlankLine(text) : !isEvent) return false;
  const std::size_t ttime = places_.time + 1;
  std::vector<std::string_view>& columns = wideColumns_;
  if (columns.size() < ttime + 1) columns.resize(ttime + 1);
  const std::size_t count = splitColumns(text, std::span(columns).first(ttime + 1));
  if (count <= ttime || columns[ttime].empty()) return true;
  if (!isEvent) return false;
  const std::size_t* const fewest = fewestColumnsOf(keptTypeOf(eventLine_.eventType), eventLine_.eventType);
  return fewest != nullptr && *fewest != kNoRow && countColumns(text) < *fewest;
}

// The fewest columns seen in a row of each type that is not kept.
void PresentationLogReader::noteColumns(std::string_view eventType, std::size_t count) {
  if (std::size_t* const fewest = fewestColumnsOf(std::nullopt, eventType)) {
    *fewest = std::min(*fewest, count);
  } else {
    otherTypeColumns_.push_back({std::string(eventType), count});
  }
}

// A kept type's place, kNoRow before its first row; another type's place
// once it has had a row, else null.
std::size_t* PresentationLogReader::fewestColumnsOf(std::optional<TypeId> type, std::string_view eventType) {
  if (type) return &keptTypeColumns_[static_cast<std::size_t>(*type)];
  // Rows of one type tend to come together: the last type found is tried first.
  if (lastOtherType_ < otherTypeColumns_.size() && sameType(otherTypeColumns_[lastOtherType_].type, eventType)) {
    return &otherTypeColumns_[lastOtherType_].fewest;
  }
  for (std::size_t i = 0; i < otherTypeColumns_.size(); ++i) {
    if (sameType(otherTypeColumns_[i].type, eventType)) {
      lastOtherType_ = i;
      return &otherTypeColumns_[i].fewest;
    }
  }
  return nullptr;
}

// The lines after the event table, read only for the video summary.
bool PresentationLogReader::readAfterTable(const TextLine& line) {
  return afterTable_->read(line.text, ++lineAfterTable_);
}

// The four types of a conversion are compared as the literals they are; any
// other list is searched.
std::optional<TypeId> PresentationLogReader::keptTypeOf(std::string_view eventType) const {
  if (defaultTypes_) {
    if (eventType == "Picture") return TypeId{0};
    if (eventType == "Sound") return TypeId{1};
    if (eventType == "Video") return TypeId{2};
    if (eventType == "Response") return TypeId{3};
    return std::nullopt;
  }
  const auto& kept = options_.keptTypes;
  const auto found = std::find(kept.begin(), kept.end(), eventType);
  if (found == kept.end()) return std::nullopt;
  return static_cast<TypeId>(found - kept.begin());
}

// The types the table holds, and where its Responses are, for the exports.
void PresentationLogReader::noteTypeAndResponse(const EventLine& event, bool pulse) {
  auto& found = log_.TypesFound;
  const auto place = static_cast<std::size_t>(std::find(found.begin(), found.end(), event.eventType) - found.begin());
  if (place == found.size()) {
    found.emplace_back(event.eventType);
    log_.TypeRows.push_back(0);
  }
  // A scanner's trigger is often logged twice, on adjacent lines of one
  // Time: as a Pulse and as a Port Input. That Port Input is the pulse.
  const double time = *event.time;
  const bool port = event.eventType == "Port Input";
  const bool twinOfPulse = port && !pulse && previous_.pulse && previous_.time == time;
  if (pulse && previous_.port && previous_.counted && previous_.time == time) --log_.TypeRows[previous_.place];
  if (!pulse && !twinOfPulse) ++log_.TypeRows[place];
  previous_ = {place, time, pulse, port, !pulse && !twinOfPulse};
  if (named_ && named_->pairIndex && event.eventType == "Response") {
    responses_.push_back({rows_, *event.time, textPlace(event.code)});
  }
}

// A kept event's Stim Type, Pair Index and properties. A Response has no
// outcome or pair of its own.
void PresentationLogReader::readFacts(std::string_view line, bool response) {
  if (factColumns_.size() < named_->count) factColumns_.resize(named_->count);
  const std::size_t count = splitColumns(line, factColumns_);
  const auto column = [&](std::size_t place) { return place < count ? factColumns_[place] : std::string_view(); };
  EventFacts& facts = log_.Facts.emplace_back();
  if (!response) {
    if (named_->stimType) facts.outcome = textPlace(column(*named_->stimType));
    if (named_->pairIndex) {
      if (const std::int64_t index = pairIndexOf(column(*named_->pairIndex)); index != 0) {
        pairs_.push_back({log_.Facts.size() - 1, index});
      }
    }
  }
  for (std::size_t p = 0; p < named_->properties.size(); ++p) {
    log_.Properties[p].values.push_back(textPlace(column(named_->properties[p].place)));
  }
}

std::uint32_t PresentationLogReader::textPlace(std::string_view text) {
  const auto found = textPlaces_.find(text);
  if (found != textPlaces_.end()) return found->second;
  const auto place = static_cast<std::uint32_t>(log_.Texts.size());
  textPlaces_.emplace(log_.Texts.emplace_back(text), place);
  return place;
}

// Each Pair Index to its Response, once the table has been read.
void PresentationLogReader::resolvePairs() {
  for (const PairToFind& pair : pairs_) {
    const LogEvent& event = log_.Events[pair.event];
    const auto found = std::lower_bound(responses_.begin(), responses_.end(), pair.index,
                                        [](const ResponseRow& row, std::int64_t index) { return row.row < index; });
    if (found != responses_.end() && found->row == pair.index) {
      log_.Responses.push_back({found->time, found->code});
      log_.Facts[pair.event].response = static_cast<std::uint32_t>(log_.Responses.size());
      continue;
    }
    line_.clear().add(log_.LogFilePath).add(":").add(event.Line).add(": ");
    if (pair.index < 0) {
      line_.add("its Pair Index is not a row number");
    } else {
      line_.add("its Pair Index ").add(pair.index).add(" points at no Response row of the event table (");
      line_.add(rows_).add(rows_ == 1 ? " row)" : " rows)");
    }
    sink_.line(line_.add(": no response time").c_str());
  }
}

// Eight bytes at a time, each word folded in with a multiply; the last word
// is the text's last eight bytes (overlapping the one before), and the length
// is mixed in, so codes that differ anywhere hash apart.
std::size_t PresentationLogReader::CodeHash::operator()(std::string_view code) const noexcept {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = code.size() * kMultiplier;
  const char* text = code.data();
  std::size_t left = code.size();
  std::uint64_t word = 0;
  while (left > 8) {
    std::memcpy(&word, text, 8);
    hash = (hash ^ word) * kMultiplier;
    text += 8;
    left -= 8;
  }
  word = 0;
  if (code.size() >= 8) {
    std::memcpy(&word, code.data() + code.size() - 8, 8);
  } else if (left > 0) {
    std::memcpy(&word, text, left);
  }
  hash = (hash ^ word) * kMultiplier;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

// Each code is stored once: the events hold its place in the code table.
void PresentationLogReader::keep(TypeId type, const EventLine& event, std::int64_t number) {
  auto found = codeIds_.find(event.code);
  if (found == codeIds_.end()) {
    const auto id = static_cast<CodeId>(log_.Codes.size());
    found = codeIds_.emplace(log_.Codes.emplace_back(event.code), id).first;
  }
  log_.Events.push_back({*event.time, event.duration, number, event.trial, found->second, type, event.durationLogged});
  ++log_.NrOfEvents;
}

std::optional<std::string> PresentationLogReader::whyNotALog() const {
  if (log_.Lines == 0 && cutLine_ == 0) return "it is empty, so it is not a Presentation log";
  if (firstNulLine_ > 0) {
    return "line " + std::to_string(firstNulLine_) + " holds a NUL byte: it is not a Presentation log, which is text";
  }
  if (!log_.Header && !sawEventLine_ && !startsAsLog_) {
    return "it is not a Presentation log: it has neither the event table's column header line (Trial, Event Type, "
           "Code, ...) nor any event line";
  }
  return std::nullopt;
}

PresentationLog PresentationLogReader::finish() {
  if (lines_ && !tableEnded_) lines_->finish([this](const TextLine& line) { return readLine(line); });
  if (options_.untilHeader) return std::move(log_);
  if (afterTable_) log_.VideoSummary = std::move(afterTable_->videos);
  if (cutLine_ > 0) {
    line_.clear().add(log_.LogFilePath).add(":").add(cutLine_);
    sink_.line(line_.add(kCutLineMessage).c_str());
  }
  if (tooManyEvents_) return fail("it holds more events than a protocol can take (2147483647)");
  if (const auto reason = whyNotALog()) return fail(*reason);
  log_.NrOfEventSlots = log_.NrOfEvents;
  codeIds_.clear();
  resolvePairs();
  if (!options_.trace) return std::move(log_);
  line_.clear().add("Number of trials: ").add(log_.LastTrial);
  sink_.line(line_.add(", Picture/Sound/Video/Response events: ").add(log_.NrOfEvents).c_str());
  sink_.line(line_.clear().add("Number of lines in first part of file: ").add(log_.Lines).c_str());
  traceEvents();
  traceHints();
  return std::move(log_);
}

// The second walk: the stored events.
void PresentationLogReader::traceEvents() {
  // The codes once as plain views: a deque is slower to index than a vector.
  const std::vector<std::string_view> codes(log_.Codes.begin(), log_.Codes.end());
  for (const LogEvent& event : log_.Events) {
    line_.clear().add("Trial: ").add(event.Trial).add(", code: ").add(codes[static_cast<std::size_t>(event.Code)]);
    line_.add(", duration: ");
    sink_.line(line_.addTenthsRounded(event.Duration, 15).c_str());
  }
}

void PresentationLogReader::traceHints() {
  if (!log_.Pulses.empty()) {
    if (const auto pulse = startMilliseconds(log_.Pulses.front())) {
      line_.clear().add("The first scanner pulse (Pulse event) is at ").add(*pulse);
      line_.add(" ms: shifting the protocol by ").add(*pulse);
      sink_.line(line_.add(" ms (menu option 2, subtract) aligns it with the first volume.").c_str());
    }
  }
  if (log_.NrOfEvents > 0) return;
  if (const LayoutDecision layout = decideLayout(log_.Header, options_.hasSubjectColumn);
      layout.headerDisagrees && layout.by == LayoutDecision::By::kAnswer) {
    const bool subject = log_.Header->hasSubjectColumn;
    line_.clear().add("No events were found, and the column header on line ").add(log_.Header->line);
    line_.add(subject ? " has a Subject column" : " has no Subject column");
    line_.add(": run the conversion again and answer ").add(subject ? "2" : "1");
    sink_.line(line_.add(" to \"Which fields are in the log file?\".").c_str());
  } else {
    line_.clear().add("No Picture, Sound, Video or Response events were found in ").add(log_.LogFilePath);
    sink_.line(line_.add(".").c_str());
  }
}

// Nothing is kept from a log that could not be read to its end.
PresentationLog PresentationLogReader::fail(std::string_view reason) noexcept {
  PresentationLog failed;
  failed.readFailed = true;
  try {
    failed.LogFilePath = log_.LogFilePath;
    failed.ExperimentName = log_.ExperimentName;
    failed.failure = log_.LogFilePath + ": " + std::string(reason);
    sink_.line("Error while reading Presentation file " + failed.failure);
  } catch (...) {
    sink_.line("Error while reading Presentation file");
  }
  return failed;
}

PresentationLog readPresentationLogFrom(std::string_view path, const LogReadOptions& options, LineSink& sink,
                                        const BlockSource& source) {
  std::optional<PresentationLogReader> reader;
  const auto failed = [&](const char* reason) {
    if (reader) return reader->fail(reason);
    PresentationLog log;
    log.readFailed = true;
    sink.line("Error while reading Presentation file");
    return log;
  };
  try {
    reader.emplace(path, options, sink);
    if (const auto error = source([&](std::string_view block) { return reader->feed(block); })) {
      return reader->fail(*error);
    }
    return reader->finish();
  } catch (const std::bad_alloc&) {
    return failed("there is not enough memory to read it");
  } catch (const std::exception& error) {
    return failed(error.what());
  } catch (...) {
    return failed("an unexpected error stopped the reading");
  }
}

std::optional<ColumnHeader> findColumnHeader(std::string_view start) {
  LogReadOptions options;
  options.trace = false;
  options.keptTypes = {};
  options.untilHeader = true;
  DiscardLines nowhere;
  return readPresentationLogText("", start, options, nowhere).Header;
}

PresentationLog readPresentationLogText(std::string_view path, std::string_view text, const LogReadOptions& options,
                                        LineSink& sink) {
  return readPresentationLogFrom(path, options, sink, [text](const BlockConsumer& onBlock) {
    onBlock(text);
    return std::optional<std::string>();
  });
}

PresentationLog readPresentationLogFile(const std::string& path, const LogReadOptions& options, LineSink& sink) {
  return readPresentationLogFrom(path, options, sink,
                                 [&path](const BlockConsumer& onBlock) { return readFileBlocks(path, onBlock); });
}

}  // namespace stimloom
