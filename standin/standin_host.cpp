/*
 * Implements the host's side of the plug-in's calls as exported C functions over one process-wide
 * HostState. Each zr function records its name and arguments as text when recording is on, then
 * reads or changes that state. Log lines go to the pane and to a pending echo buffer. Dialogs go
 * through dialogs(), which flushes the pending echo before returning the responder. Protocol calls
 * read or write the in-memory Protocol, and loads and saves go through disk files or, when set,
 * through the memoryFiles map. Texts handed back to the plug-in are cut to fit their buffers or
 * fields, while file paths that do not fit are refused instead.
 */
#include "standin/standin_host.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "host/records.h"

#if defined(_WIN32)
#define STANDIN_EXPORT __declspec(dllexport)
#else
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif

// The exports, declared from the same list that the plug-in binds by, so a
// signature cannot drift between the two sides.
extern "C" {
// Each entry of the list expands to one declaration carrying STANDIN_EXPORT, and the definitions
// further down must match it.
#define STIMLOOM_HOST_FUNCTION(name, result, parameters) STANDIN_EXPORT result name parameters;
#include "host/host_functions.def"
}

namespace standin {
namespace {

using stimloom::ConditionRecord;
using stimloom::ProtocolRecord;

// This is the size of the caller's dialog buffer, so at most 255 characters are copied before the
// terminator.
constexpr std::size_t kDialogBufferBytes = 256;
// zrLogText flushes once the pending text reaches this size, so one printed block can exceed 1 MiB
// by up to one line.
constexpr std::size_t kEchoBlockBytes = std::size_t{1} << 20;  // log lines printed at once

// A null pointer becomes "(null)", so recorded arguments, messages and prompts never dereference
// it.
std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string("(null)"); }

// Calls made once per condition, interval or log line build their argument
// texts only when calls are recorded: a benchmark or a batch conversion
// records none.
void record(std::string function, std::vector<std::string> arguments = {}) {
  HostState& state = host();
  // recordCalls is checked here as well, so callers that build their argument texts anyway still
  // record nothing when recording is off.
  if (state.recordCalls) state.calls.push_back({std::move(function), std::move(arguments)});
}

// Copies a text into a caller's 256-byte buffer, cut to fit.
void fillBuffer(char* buffer, std::string_view value) {
  // A null buffer is skipped without an error. For example, a 300-character text becomes its first
  // 255 characters plus the terminator.
  if (buffer == nullptr) return;
  const std::size_t length = std::min(value.size(), kDialogBufferBytes - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
}

// Copies a text into a record field, cut to fit: the host never overruns a field.
template <std::size_t N>
void fillField(char (&field)[N], std::string_view value, std::size_t capacity = N) {
  // capacity may be smaller than the array, as for ExperimentName, and must be at least 1 and at
  // most N. For example, a capacity of 10 keeps 9 characters.
  const std::size_t length = std::min(value.size(), capacity - 1);
  std::memcpy(field, value.data(), length);
  field[length] = '\0';
}

// A file dialog's answer: a path that does not fit the 256-byte buffer is
// refused like a cancel, never cut into another path.
int answerPath(const std::optional<std::string>& reply, char* result) {
  if (!reply) return 0;
  // A path of 256 or more characters returns 0 as a cancel would, and is noted in hostErrors. A
  // path of 255 characters still fits.
  if (reply->size() >= kDialogBufferBytes) {
    host().hostErrors.push_back("the path is longer than the host's file dialogs take (255 characters): " + *reply);
    return 0;
  }
  fillBuffer(result, *reply);
  return 1;
}

bool validIndex(std::int32_t index) {
  // The sign is checked before the cast, so -1 cannot turn into a huge unsigned index.
  return index >= 0 && static_cast<std::size_t>(index) < host().protocol.conditions.size();
}

}  // namespace

std::optional<Answer> ScriptedResponder::next() {
  // When the queue is empty, the dialog counts as unanswered, and each caller treats the missing
  // answer as a cancel.
  if (answers.empty()) {
    ++unanswered;
    return std::nullopt;
  }
  Answer answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

bool ScriptedResponder::yesNo(std::string_view) {
  const auto answer = next();
  // Only the exact texts "yes", "y" and "1" answer yes. "Yes", a default, a cancel or a missing
  // answer all give false.
  if (!answer || answer->kind != Answer::Kind::kText) return false;
  return answer->text == "yes" || answer->text == "y" || answer->text == "1";
}

std::optional<std::int32_t> ScriptedResponder::integer(std::string_view, std::int32_t defaultValue, std::int32_t,
                                                       std::int32_t) {
  // minimum and maximum are not applied, so the scripted number is returned even if it lies
  // outside that range.
  const auto answer = next();
  if (!answer || answer->kind == Answer::Kind::kCancel) return std::nullopt;
  if (answer->kind == Answer::Kind::kDefault) return defaultValue;
  std::int32_t value = 0;
  const char* first = answer->text.data();
  const char* last = first + answer->text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must parse. "12a", an empty text and a value beyond int32 all return nullopt,
  // which the caller treats as a cancel.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<std::string> ScriptedResponder::text(std::string_view, std::string_view defaultAnswer) {
  const auto answer = next();
  if (!answer || answer->kind == Answer::Kind::kCancel) return std::nullopt;
  // A default answer returns a copy of defaultAnswer, which may be empty.
  if (answer->kind == Answer::Kind::kDefault) return std::string(defaultAnswer);
  return answer->text;
}

std::optional<std::string> ScriptedResponder::openFile(std::string_view, std::string_view initialText,
                                                       std::string_view) {
  // The filter is ignored and initialText serves as the default answer.
  return text({}, initialText);
}

std::optional<std::string> ScriptedResponder::saveFile(std::string_view, std::string_view initialText,
                                                       std::string_view) {
  // Answered in the same way as openFile.
  return text({}, initialText);
}

std::vector<std::string> HostState::callNames() const {
  std::vector<std::string> names;
  names.reserve(calls.size());
  for (const HostCall& call : calls) names.push_back(call.function);
  return names;
}

void HostState::printLogEcho() {
  // The pending text is cleared even when logEcho is null, so lines gathered while no echo was set
  // are dropped.
  if (echoPending.empty()) return;
  if (logEcho != nullptr) std::fwrite(echoPending.data(), 1, echoPending.size(), logEcho);
  echoPending.clear();
}

HostState& host() {
  // A function-local static: one state per process, built on first use.
  static HostState state;
  return state;
}

void resetHost() {
  HostState& state = host();
  // hostPath is not reset here, so a value a test assigns stays in effect across resets.
  state.vmrOpen = true;
  state.recordCalls = true;
  state.keepLogPane = true;
  state.keepLinesEnding = {};
  state.logEcho = nullptr;
  state.echoPending.clear();
  state.calls.clear();
  state.logPane.clear();
  state.messages.clear();
  state.hostErrors.clear();
  state.savedPaths.clear();
  state.memoryFiles.reset();
  state.protocol = Protocol{};
  state.responder = nullptr;
  // Assigning a new script clears both the queued answers and the unanswered count.
  state.script = ScriptedResponder{};
}

}  // namespace standin

using standin::host;
using standin::record;

extern "C" {

int zrGetVersionOfMirovaneZR() {
  // The version answer is always 1.
  record("zrGetVersionOfMirovaneZR");
  return 1;
}

void zrGetMirovaneZRPath(char* path) {
  record("zrGetMirovaneZRPath");
  // The host path is cut to 255 characters.
  standin::fillBuffer(path, host().hostPath);
}

void zrLogText(const char* text) {
  standin::HostState& state = host();
  // The replacement is made before recording, so the call record and the pane both hold "(null)".
  if (text == nullptr) text = "(null)";
  // The check comes first so that the argument vector is built only when it will be kept, because
  // this call comes once per log line.
  if (state.recordCalls) record("zrLogText", {text});
  if (state.logEcho != nullptr) {
    // Each line is stored with its own newline, and the whole block is printed once it reaches
    // kEchoBlockBytes.
    state.echoPending.append(text).push_back('\n');
    if (state.echoPending.size() >= standin::kEchoBlockBytes) state.printLogEcho();
  }
  // The emptiness check is needed because every text ends with an empty suffix. The view must
  // outlive its use, because HostState does not own the characters it points to.
  if (state.keepLogPane ||
      (!state.keepLinesEnding.empty() && std::string_view(text).ends_with(state.keepLinesEnding))) {
    state.logPane.emplace_back(text);
  }
}

void zrShowLogTab() { record("zrShowLogTab"); }

void zrMessageBox(const char* text) {
  // dialogs() flushes the pending echo, so the message appears after the log lines that came
  // before it.
  record("zrMessageBox", {standin::text(text)});
  host().messages.push_back(standin::text(text));
  host().dialogs().message(standin::text(text));
}

int zrYesNoMessageBox(const char* text) {
  record("zrYesNoMessageBox", {standin::text(text)});
  host().messages.push_back(standin::text(text));
  return host().dialogs().yesNo(standin::text(text)) ? 1 : 0;
}

int zrGetIntegerInput(const char* prompt, int defaultValue, int minimum, int maximum) {
  record("zrGetIntegerInput",
         {standin::text(prompt), std::to_string(defaultValue), std::to_string(minimum), std::to_string(maximum)});
  // A cancel returns kCancelledInteger, which is 0, so the plug-in cannot tell a cancel from an
  // answer of 0.
  return host()
      .dialogs()
      .integer(standin::text(prompt), defaultValue, minimum, maximum)
      .value_or(standin::kCancelledInteger);
}

int zrGetTextInput(const char* prompt, const char* defaultAnswer, char* answer) {
  record("zrGetTextInput", {standin::text(prompt), standin::text(defaultAnswer)});
  const auto reply = host().dialogs().text(standin::text(prompt), standin::text(defaultAnswer));
  // Unlike a path, an answer text longer than 255 characters is cut rather than refused. A cancel
  // leaves an empty text and returns 0.
  standin::fillBuffer(answer, reply.value_or(std::string()));
  return reply ? 1 : 0;
}

int zrGetOpenFileName(const char* prompt, const char* initialText, const char* filter, char* result) {
  record("zrGetOpenFileName", {standin::text(prompt), standin::text(initialText), standin::text(filter)});
  const auto reply =
      host().dialogs().openFile(standin::text(prompt), standin::text(initialText), standin::text(filter));
  return standin::answerPath(reply, result);
}

int zrGetSaveFileName(const char* prompt, const char* initialText, const char* filter, char* result) {
  record("zrGetSaveFileName", {standin::text(prompt), standin::text(initialText), standin::text(filter)});
  const auto reply =
      host().dialogs().saveFile(standin::text(prompt), standin::text(initialText), standin::text(filter));
  return standin::answerPath(reply, result);
}

void zrUpdateActiveWindow() { record("zrUpdateActiveWindow"); }

int zrGetCurrentVMR(std::int32_t* dimX, std::int32_t* dimY, std::int32_t* dimZ) {
  record("zrGetCurrentVMR");
  const bool open = host().vmrOpen;
  // Each null pointer is skipped. An open volume reports 256 per dimension, and no volume reports
  // 0 for each.
  for (std::int32_t* dimension : {dimX, dimY, dimZ}) {
    if (dimension != nullptr) *dimension = open ? 256 : 0;
  }
  return open ? 1 : 0;
}

// The call is only recorded, and no file is written.
void zrSaveCurrentSRF(const char* path) { record("zrSaveCurrentSRF", {standin::text(path)}); }

void zrGetProtocol(stimloom::ProtocolRecord* header) {
  record("zrGetProtocol");
  if (header == nullptr) return;
  const standin::Protocol& protocol = host().protocol;
  // The count is taken from the stored conditions, and the conditions themselves are read one at a
  // time through zrGetProtocolCondition.
  header->NrOfConditions = static_cast<std::int32_t>(protocol.conditions.size());
  standin::fillField(header->FileName, protocol.fileName);
  standin::fillField(header->ExperimentName, protocol.experimentName, stimloom::kExperimentNameCapacity);
  header->TimeResolution = protocol.timeResolution;
  stimloom::setAppearance(*header, protocol.appearance);
}

void zrSetProtocol(stimloom::ProtocolRecord* header) {
  record("zrSetProtocol", header != nullptr
                              ? std::vector<std::string>{std::to_string(header->NrOfConditions),
                                                         std::string(stimloom::readText(header->FileName))}
                              : std::vector<std::string>{"(null)"});
  // A null header is recorded as "(null)" and changes nothing.
  if (header == nullptr) return;
  standin::Protocol& protocol = host().protocol;
  protocol.fileName = stimloom::readText(header->FileName);
  protocol.experimentName =
      stimloom::readText(std::span<const char>(header->ExperimentName, stimloom::kExperimentNameCapacity));
  protocol.timeResolution = header->TimeResolution;
  // NrOfConditions is recorded but not applied, so the stored conditions stay as they were.
  protocol.appearance = stimloom::appearanceOf(*header);
}

void zrClearProtocol() {
  record("zrClearProtocol");
  // This replaces the whole protocol, including its conditions, file name and appearance.
  host().protocol = standin::Protocol{};
}

int zrLoadProtocol(const char* path) {
  record("zrLoadProtocol", {standin::text(path)});
  // A null path returns 0 without an entry in hostErrors.
  if (path == nullptr) return 0;
  std::string error;
  standin::Protocol loaded;
  standin::HostState& state = host();
  bool ok = false;
  if (state.memoryFiles) {
    const auto file = state.memoryFiles->find(path);
    // A path that is not in the map fails as an unopenable file would, and the path also serves as
    // the parser's display name.
    const standin::ParseResult parsed = file == state.memoryFiles->end()
                                            ? standin::ParseResult{false, std::string(path) + ": cannot be opened"}
                                            : standin::parseProtocol(file->second, path, loaded);
    ok = parsed.ok;
    error = parsed.error;
  } else {
    ok = standin::loadProtocolFile(path, loaded, error);
  }
  // The file was parsed into a local copy, so a failed load leaves the current protocol unchanged.
  if (!ok) {
    state.hostErrors.push_back(error);
    return 0;
  }
  // The protocol keeps the path it was loaded from, whatever file name the text itself holds.
  loaded.fileName = path;
  state.protocol = std::move(loaded);
  return 1;
}

void zrSaveProtocol(const char* path) {
  record("zrSaveProtocol", {standin::text(path)});
  standin::HostState& state = host();
  std::string error;
  if (path == nullptr) {
    state.hostErrors.push_back("cannot save a protocol without a file name");
  } else if (state.memoryFiles) {
    (*state.memoryFiles)[path] = standin::formatProtocol(state.protocol);
    state.savedPaths.emplace_back(path);
  } else if (!standin::saveProtocolFile(state.protocol, path, error)) {
    state.hostErrors.push_back(error);
  } else {
    state.savedPaths.emplace_back(path);
  }
}

void zrGetProtocolCondition(std::int32_t index, stimloom::ConditionRecord* condition) {
  // The check comes first so that no index text is built when recording is off.
  if (host().recordCalls) record("zrGetProtocolCondition", {std::to_string(index)});
  if (condition == nullptr) return;
  // An index outside the conditions yields an all-default record.
  if (!standin::validIndex(index)) {
    *condition = stimloom::ConditionRecord{};
    return;
  }
  standin::StoredCondition& stored = host().protocol.conditions[static_cast<std::size_t>(index)];
  standin::fillField(condition->Name, stored.name);
  condition->NrOfIntervals = static_cast<std::int32_t>(stored.starts.size());
  // These point into the stored vectors, so they stay valid only until an interval is added to
  // this condition or the protocol is replaced. A condition without intervals reports 0 for its
  // count.
  condition->IntervalStarts.set(stored.starts.data());
  condition->IntervalEnds.set(stored.ends.data());
  condition->Colour = stored.colour;
}

void zrAddProtocolCondition(stimloom::ConditionRecord* condition) {
  if (host().recordCalls) {
    record("zrAddProtocolCondition", condition != nullptr
                                         ? std::vector<std::string>{std::string(stimloom::readText(condition->Name)),
                                                                    std::to_string(condition->Colour)}
                                         : std::vector<std::string>{"(null)"});
  }
  if (condition == nullptr) return;
  standin::StoredCondition stored;
  // Only the name and colour are read, so any intervals the record points to are not copied. They
  // are added afterwards, one per zrAddProtocolConditionInterval call.
  stored.name = stimloom::readText(condition->Name);
  stored.colour = condition->Colour;
  host().protocol.conditions.push_back(std::move(stored));
}

void zrAddProtocolConditionInterval(std::int32_t index, std::int32_t start, std::int32_t end) {
  standin::HostState& state = host();  // once: this call comes once per interval
  if (state.recordCalls) {
    record("zrAddProtocolConditionInterval", {std::to_string(index), std::to_string(start), std::to_string(end)});
  }
  auto& conditions = state.protocol.conditions;
  // An unknown index is ignored without an entry in hostErrors.
  if (index < 0 || static_cast<std::size_t>(index) >= conditions.size()) return;
  standin::StoredCondition& stored = conditions[static_cast<std::size_t>(index)];
  // starts and ends grow together, so both keep one entry per interval. No check is made that
  // start comes before end.
  stored.starts.push_back(start);
  stored.ends.push_back(end);
}

}  // extern "C"
