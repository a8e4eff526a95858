// Operation 1's host-facing half: reading the log into the pane, and adding the
// protocol that the pure builder computes to the host.

#include "protocol/creation.h"

#include <string>
#include <vector>

#include "host/operations.h"
#include "log/event_line.h"
#include "protocol/builder.h"
#include "util/text_builder.h"

namespace stimloom {
namespace {

// The FileName field's whole size, terminator included, taken from the record type itself: a
// 261-byte field takes a name of at most 260 characters.
constexpr std::size_t kFileNameCapacity = sizeof(ProtocolRecord::FileName);
constexpr const char* kCreationFailed = "Creating protocol did not succeed.";

// writeText refuses any text whose size is not strictly below its field's size, so a code of
// kMaxCodeLength characters fits Name's 256 bytes only if this holds.
static_assert(kMaxCodeLength < sizeof(ConditionRecord::Name), "every code the reader keeps fits a condition's name");

// True means the name was refused and both messages were written. Callers chain these checks with
// || so that the first refusal stops creation.
bool refuseName(HostSession& session, std::string_view what, std::string_view name, std::size_t capacity) {
  const auto why = whyNameDoesNotFit(what, name, capacity);
  if (!why) return false;
  session.line(*why + ": nothing was created or saved.");
  session.line(kCreationFailed);
  return true;
}

// A log without a single event gives an empty protocol. That must not replace
// a protocol already saved under the same name, which is what happens when the
// same log is converted again with the wrong answer about its Subject column.
bool refuseEmptyOverExisting(HostSession& session, const PresentationLog& log, const std::string& savedName) {
  // Only an empty log can be refused here; a log with events, or a name with no saved file behind
  // it, goes on to creation.
  if (log.NrOfEvents > 0 || !session.files().exists(savedName)) return false;
  session.line("The log holds no events to convert, and " + savedName +
               " already exists: it was left unchanged and nothing was created.");
  session.line(kCreationFailed);
  return true;
}

// New conditions are numbered from 0, so they must not land behind those of
// a protocol the host already holds (an earlier conversion, or one the user
// opened).
void startFromEmptyProtocol(HostSession& session) {
  ProtocolRecord current{};
  session.getProtocol(current);
  // A count of zero or less leaves the host's protocol untouched and prints nothing.
  if (current.NrOfConditions <= 0) return;
  TextBuilder line;
  line.add("The host's current protocol holds ").add(current.NrOfConditions);
  session.line(line.add(" condition(s): clearing it before the new one is built.").c_str());
  session.clearProtocol();
}

// Each record comes from keepConditionRecord and is filled before it is added. Condition n takes
// its name from log.Codes[index.codes[n]] and colour conditionColour(n + 1), so colours are
// counted from 1 while conditions are counted from 0.
void addConditions(HostSession& session, const PresentationLog& log, const ConditionIndex& index) {
  for (std::size_t n = 0; n < index.codes.size(); ++n) {
    ConditionRecord& condition = session.keepConditionRecord();
    writeText(condition.Name, log.Codes[static_cast<std::size_t>(index.codes[n])]);
    condition.Colour = conditionColour(n + 1);
    session.addProtocolCondition(condition);
  }
}

void reportEndStopped(HostSession& session, TextBuilder& line, std::size_t index, const LogEvent& event,
                      std::string_view code, const EventInterval& interval) {
  line.clear().add("The interval of event ").add(index + 1).add(" (");
  if (event.Line > 0) line.add("line ").add(event.Line).add(", ");
  line.add("code: ").add(code).add(") would end at ").add(interval.computedEnd);
  session.line(line.add(", before its start: it ends at its start, ").add(interval.interval.start).add(".").c_str());
}

// Null when no host session runs. The overloads without a session then return false, or read the
// log with its messages discarded.
HostSession* inRun() { return HostSession::current(); }

}  // namespace

// The lambda captures file and session by reference, so readPresentationLogFrom must call it
// before it returns.
PresentationLog readPresentationLog(HostSession& session, std::string_view path, bool hasSubjectColumn) {
  const std::string file(path);
  LogReadOptions options;
  options.hasSubjectColumn = hasSubjectColumn;
  return readPresentationLogFrom(path, options, session,
                                 [&](const BlockConsumer& onBlock) { return session.files().read(file, onBlock); });
}

bool buildConditionsAndIntervals(HostSession& session, const PresentationLog& log, ProtocolRecord& record,
                                 std::int32_t durationRule) {
  // Both host functions are checked before anything is added, so a missing one leaves the protocol
  // without conditions.
  if (!session.require({HostFunction::zrAddProtocolCondition, HostFunction::zrAddProtocolConditionInterval},
                       "build the protocol's conditions")) {
    return false;
  }
  session.line("Creating and preparing conditions and intervals lists...");
  session.line("Searching condition names...");
  std::string why;
  // On failure indexConditions explains why in `why`. That text is printed before any condition is
  // added.
  const auto index = indexConditions(log, &why);
  if (!index) {
    session.line(why);
    return false;
  }
  addConditions(session, log, *index);
  // The header's count is the number of codes indexed, one condition per code.
  record.NrOfConditions = static_cast<std::int32_t>(index->codes.size());

  // The codes once as plain views: a deque is slower to index than a vector.
  const std::vector<std::string_view> codes(log.Codes.begin(), log.Codes.end());
  TextBuilder line;
  // One TextBuilder is cleared and reused for every message. Each interval is added to the host
  // under index->of(event) and then logged, in the order the callback delivers them.
  forEachEventInterval(
      log, durationRuleOf(durationRule), [&](const LogEvent& event, std::size_t i, const EventInterval& interval) {
        // event.Code indexes the log's code table, so codes[event.Code] is the event's code.
        const std::string_view code = codes[static_cast<std::size_t>(event.Code)];
        if (interval.lastByOwnDuration) session.line("Last interval(s), computation based on Duration in protocol.");
        if (interval.endStopped()) reportEndStopped(session, line, i, event, code, interval);
        session.addProtocolConditionInterval(index->of(event), interval.interval.start, interval.interval.end);
        line.clear().add("Added interval: ").add(interval.interval.start).add(" - ").add(interval.interval.end);
        session.line(line.add(", for condition: ").add(code).c_str());
      });
  return true;
}

bool buildConditionsAndIntervals(const PresentationLog& log, ProtocolRecord& record, std::int32_t durationRule) {
  HostSession* session = inRun();
  return session != nullptr && buildConditionsAndIntervals(*session, log, record, durationRule);
}

void setProtocolAppearance(ProtocolRecord& record) { setAppearance(record, createdProtocolAppearance()); }

bool createProtocol(HostSession& session, const PresentationLog& log, [[maybe_unused]] std::int32_t tr,
                    std::int32_t durationRule) {
  // A millisecond protocol takes the TR into no computation.
  if (log.readFailed) {
    session.line("The Presentation log file could not be read: no protocol was created.");
    return false;
  }
  // The log is checked first, then the host functions, so an unreadable log is reported even when
  // functions are missing.
  if (!session.require(kCreationNeeds, kCreationTask)) return false;
  session.line("Creating new protocol...");
  const ProtocolNames names = protocolNamesFor(log.LogFilePath, &session);
  session.line("Creating protocol name:\n\n\t" + names.tagged + "\n");
  // Both names are checked before the empty log, and all three before canSaveAs. Every refusal
  // returns before the host's protocol is touched.
  if (refuseName(session, "protocol file name", names.saved, kFileNameCapacity) ||
      refuseName(session, "experiment name", log.ExperimentName, kExperimentNameCapacity) ||
      refuseEmptyOverExisting(session, log, names.saved)) {
    return false;
  }
  if (!session.canSaveAs(names.saved)) {
    session.line(kCreationFailed);
    return false;
  }

  // The clearing comes after every check, so a refused creation keeps the protocol the host
  // already held.
  startFromEmptyProtocol(session);
  ProtocolRecord& record = session.keepProtocolRecord();
  // The header is set to milliseconds before conditions and intervals are built into it.
  record.TimeResolution = static_cast<std::int32_t>(TimeResolution::kMilliseconds);
  if (!buildConditionsAndIntervals(session, log, record, durationRule)) {
    session.line(kCreationFailed);
    return false;
  }
  session.line("Adding experiment name...");
  writeExperimentName(record, log.ExperimentName);
  session.line("Setting colors and pen thickness...");
  setProtocolAppearance(record);
  writeText(record.FileName, names.saved);
  // The host saves the protocol it holds, so it must hold the new header first.
  session.setProtocol(record);
  // A failed save still leaves the new protocol held by the host, since setProtocol ran first.
  if (!session.saveProtocolChecked(names.saved)) {
    session.line(kCreationFailed);
    return false;
  }
  session.line("Protocol generated from Presentation Log file.");
  return true;
}

bool createProtocol(const PresentationLog& log, std::int32_t tr, std::int32_t durationRule) {
  HostSession* session = inRun();
  return session != nullptr && createProtocol(*session, log, tr, durationRule);
}

PresentationLog readPresentationLog(std::string_view path, bool hasSubjectColumn) {
  if (HostSession* session = inRun()) return readPresentationLog(*session, path, hasSubjectColumn);
  // With no session the log is read straight from the file, and every message the reader writes is
  // dropped.
  DiscardLines nowhere;
  return readPresentationLogFile(std::string(path), LogReadOptions{hasSubjectColumn, {}}, nowhere);
}

}  // namespace stimloom
