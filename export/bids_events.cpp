/*
 * Turns a run's events into a BIDS events TSV and its JSON sidecar, and writes a dataset
 * description. Every text cell goes through tsvField: "n/a" when empty, a tab as a space, other
 * control characters as their pictures. writeBidsEventsTsv turns each table entry into its field
 * once, builds the rows from indices into those tables, and hands the text to a callback in pieces
 * of about 1 MiB. The sidecar keys its trial_type, event_type and outcome levels with the same
 * tsvField forms, so its keys match the file's cells. How the columns are described, and which
 * export facts are written, follows the ExportSettings: the duration rule, the time zero and
 * whether the run came from a protocol.
 */
#include "export/bids_events.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "util/control_pictures.h"
#include "util/decimal.h"
#include "util/json_writer.h"

namespace stimloom {
namespace {

// Written for an empty text and for an event without a code or type, so the two read the same in
// the file.
constexpr std::string_view kNotAvailable = "n/a";

// A time in milliseconds as a JSON number, from its exact text as a JSON
// library reads and writes it back: "1000.5", "2000", "1e-05".
std::string milliseconds(double tenths) { return nlohmann::json::parse(exactQuotientText(tenths, 1)).dump(); }

JsonObject pulseFigures(const RunEvents& run) {
  JsonObject pulses;
  // Without a pulse check only "Count": 0 is written, with no first or last time.
  if (!run.pulseCheck) {
    pulses.count("Count", 0);
    return pulses;
  }
  const PulseCheck& check = *run.pulseCheck;
  pulses.count("Count", check.count)
      .number("FirstMs", milliseconds(check.first))
      .number("LastMs", milliseconds(check.last));
  // The smallest and largest intervals are dereferenced here without a check, so they must be set
  // whenever the median is.
  if (check.medianInterval) {
    pulses.number("MedianIntervalMs", milliseconds(*check.medianInterval))
        .number("SmallestIntervalMs", milliseconds(*check.smallestInterval))
        .number("LargestIntervalMs", milliseconds(*check.largestInterval));
  }
  return pulses;
}

// "Picture, Sound, Video or Response".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Traced: {"Picture","Sound","Video"} gives "Picture, Sound or Video", one item gives just
    // that item, and none gives "".
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// Presentation's scorings of a stimulus, and what each means.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOutcomes = {{
    {"hit", "the expected response in time"},
    {"miss", "no response when one was expected"},
    {"incorrect", "a response other than the expected one"},
    {"false_alarm", "a response when none was expected"},
    {"other", "no response was expected or none was scored"},
}};

JsonObject describeColumn(const EventColumn& column) {
  JsonObject described;
  // Built-in columns have no header and are told apart by name; a column with a header is a log
  // property.
  if (column.header.empty() && column.name == "response_time") {
    described.text("LongName", "Response time")
        .text("Description",
              "Time from the event to the Response its Pair Index names in the Presentation log; n/a without a "
              "pair and on Response rows")
        .text("Units", "s");
  } else if (column.header.empty() && column.name == "response") {
    described.text("LongName", "Response")
        .text("Description",
              "The Code of the Response the event's Pair Index names in the Presentation log; n/a "
              "without a pair");
  } else if (column.header.empty()) {
    JsonObject levels;
    // Every text but the first is some event's value.
    const auto present = [&column](std::string_view value) {
      return std::find(column.texts.begin() + 1, column.texts.end(), value) != column.texts.end();
    };
    // The known outcomes come first, in kOutcomes order. Only those some event has are listed, and
    // they are keyed as written because they contain no tab or control character.
    for (const auto& [value, meaning] : kOutcomes) {
      if (present(value)) levels.text(value, meaning);
    }
    // Other values not yet keyed are added in table order. For example, a Stim Type "catch" gets
    // "Stim Type catch as the Presentation log writes it".
    for (std::size_t t = 1; t < column.texts.size(); ++t) {
      const std::string& value = column.texts[t];
      const std::string field = tsvField(value);
      if (!levels.contains(field)) {
        levels.text(field, "Stim Type " + withControlPictures(value) + " as the Presentation log writes it");
      }
    }
    described.text("LongName", "Outcome")
        .text("Description",
              "Presentation's scoring of the stimulus, the Stim Type column of its log; n/a on "
              "Response rows")
        .object("Levels", levels);
  } else {
    // Control characters in the header are shown as pictures both in LongName and in Description.
    const std::string header = withControlPictures(column.header);
    described.text("LongName", header).text("Description", "Presentation event property " + header);
  }
  return described;
}

// What the duration column holds, by the rule that made it.
std::string durationDescription(const ExportSettings& settings) {
  // kUntilNextEvent breaks out of the switch to the text after it, which names the kept event
  // types.
  switch (settings.options.durationRule) {
    case DurationRule::kOwnDuration:
      return "The event's own Duration in the Presentation log; 0 when it gives none";
    case DurationRule::kLogged:
      if (settings.fromProtocol) return "By --duration-rule logged: the interval's own length in the protocol";
      return "By --duration-rule logged: the event's own Duration in the Presentation log; for a Video without one, "
             "its duration in the log's video summary; 0 for a Response, Pulse or Port Input, an instant, and for "
             "any other event the log gives no duration, an impulse";
    case DurationRule::kUntilNextEvent:
      break;
  }
  // With event types {"Picture","Sound"} this reads "Time until the next Picture or Sound event;
  // ...".
  return "Time until the next " + listed(settings.options.eventTypes) + " event; the last event lasts its own Duration";
}

// What a conditions file matches, eg: "code", "code and outcome", "code, event type and outcome".
std::string matchedColumns(const ConditionMap& map) {
  // The two flags give four wordings, with event type coming before outcome when both apply.
  if (map.matchesEventTypes()) return map.matchesOutcomes() ? "code, event type and outcome" : "code and event type";
  return map.matchesOutcomes() ? "code and outcome" : "code";
}

// Whether the events file writes a control character of the run's texts as
// its picture.
bool writesPicturedControl(const RunEvents& run) {
  // Each name of the run's tables is looked at once, not once an event.
  const auto flagged = [](const auto& names) {
    // Each table entry is flagged once, so the event loop below only does index lookups.
    std::vector<bool> flags(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) flags[i] = hasPicturedControl(names[i]);
    return flags;
  };
  const std::vector<bool> conditions = flagged(run.conditions);
  const std::vector<bool> codes = flagged(run.codes);
  const std::vector<bool> types = flagged(run.types);
  const auto any = [](const std::vector<bool>& flags) {
    return std::find(flags.begin(), flags.end(), true) != flags.end();
  };
  // Events are scanned only when some entry is flagged. A flagged name that no event uses does not
  // count.
  if (any(conditions) || any(codes) || any(types)) {
    for (const RunEvent& event : run.events) {
      if (conditions[event.condition] || (event.code && codes[*event.code]) || (event.type && types[*event.type])) {
        return true;
      }
    }
  }
  // A column's texts are checked from index 1, the values events hold.
  return std::any_of(run.columns.begin(), run.columns.end(), [](const EventColumn& column) {
    return std::any_of(column.texts.begin() + 1, column.texts.end(),
                       [](const std::string& value) { return hasPicturedControl(value); });
  });
}

// A field as tsvField gives it, appended to `out`: each tab a space, the
// other controls as their pictures.
void appendTsvField(std::string& out, std::string_view text) {
  // An empty text becomes "n/a", never an empty field, which would shift nothing but reads as
  // missing.
  if (text.empty()) {
    out += kNotAvailable;
    return;
  }
  // Traced: "a\tb\x01" appends "a", then a space, then "b" followed by the picture of \x01.
  for (std::size_t from = 0;;) {
    const std::size_t tab = text.find('\t', from);
    // When no tab is left, substr with npos takes the rest of the text.
    appendWithControlPictures(out, text.substr(from, tab == std::string_view::npos ? tab : tab - from));
    if (tab == std::string_view::npos) return;
    out += ' ';
    from = tab + 1;
  }
}

}  // namespace

std::string tsvField(std::string_view text) {
  std::string field;
  appendTsvField(field, text);
  return field;
}

void writeBidsEventsTsv(const RunEvents& run, const std::function<void(std::string_view piece)>& write) {
  // 1 MiB is the size at which the built text is handed to `write`.
  constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  std::vector<std::string> trialTypes;
  trialTypes.reserve(run.conditions.size());
  // Fields are made once per table entry; the rows below pick them by index.
  for (const std::string& name : run.conditions) trialTypes.push_back(tsvField(name));
  std::vector<std::string> values;
  values.reserve(run.codes.size());
  for (const std::string& code : run.codes) values.push_back(tsvField(code));

  std::vector<std::string> types;
  for (const std::string& type : run.types) types.push_back(tsvField(type));

  // Each value of a column as its field, once.
  std::vector<std::vector<std::string>> fields(run.columns.size());
  // Every text of a column, including index 0, gets its field, because rows whose cells run out
  // use index 0.
  for (std::size_t c = 0; c < run.columns.size(); ++c) {
    for (const std::string& value : run.columns[c].texts) fields[c].push_back(tsvField(value));
  }

  // The extra columns' names are appended as they are, not through tsvField.
  std::string text = "onset\tduration\ttrial_type\tvalue\tevent_type";
  for (const EventColumn& column : run.columns) text.append("\t").append(column.name);
  text += '\n';
  // Room for the rows up to a piece, as a row is seldom longer than this.
  constexpr std::size_t kRowBytes = 64;
  // Traced: 1000 events reserve 64000 + 4096 bytes; 100000 events are capped at 1 MiB + 4096.
  text.reserve(std::min(kPieceBytes, run.events.size() * kRowBytes) + 4096);
  for (std::size_t row = 0; row < run.events.size(); ++row) {
    const RunEvent& event = run.events[row];
    // Onset and duration text come from the run itself, which knows its zero and durations.
    run.appendOnsetText(text, event);
    text += '\t';
    run.appendDurationText(text, event);
    text.append("\t").append(trialTypes[event.condition]).append("\t");
    text.append(event.code ? std::string_view(values[*event.code]) : kNotAvailable).append("\t");
    text.append(event.type ? std::string_view(types[*event.type]) : kNotAvailable);
    for (std::size_t c = 0; c < run.columns.size(); ++c) {
      const std::vector<std::uint32_t>& cells = run.columns[c].cells;
      text += '\t';
      // A row past the end of a column's cells takes fields[c][0]; for example, with 5 cells, row
      // 7 gets text 0.
      text += fields[c][row < cells.size() ? cells[row] : 0];
    }
    text += '\n';
    // A piece can exceed 1 MiB by up to one row; clear keeps the reserved capacity for the next
    // piece.
    if (text.size() >= kPieceBytes) {
      write(text);
      text.clear();
    }
  }
  // Always called once more, so `write` may get an empty piece when the last row had just flushed.
  write(text);
}

std::string bidsEventsTsv(const RunEvents& run) {
  std::string text;
  // The TSV is collected whole by appending every piece in order.
  writeBidsEventsTsv(run, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

namespace {

// The trial_type levels: each condition, keyed as the events file writes it.
JsonObject conditionLevels(const RunEvents& run, const ExportSettings& settings) {
  JsonObject levels;
  const ConditionMap* map = settings.options.conditions;
  for (const std::string& condition : run.conditions) {
    const std::string shown = withControlPictures(condition);
    // With a conditions map, a level names the code patterns mapped to the condition; its key is
    // the tsvField form so it matches the trial_type cells.
    if (map != nullptr) {
      levels.text(tsvField(condition), "Presentation codes " + withControlPictures(map->patternsOf(condition)));
    } else {
      // Without a map, the condition is itself a code, or a protocol's condition name.
      levels.text(tsvField(condition),
                  settings.fromProtocol ? "The protocol's condition " + shown : "Presentation code " + shown);
    }
  }
  return levels;
}

// The event_type levels: each type some event has.
JsonObject typeLevels(const RunEvents& run) {
  std::vector<bool> present(run.types.size());
  for (const RunEvent& event : run.events) {
    // The bounds check keeps an out-of-range type index from writing past `present`, and only
    // types some event has get a level.
    if (event.type && *event.type < present.size()) present[*event.type] = true;
  }
  JsonObject types;
  for (std::size_t type = 0; type < run.types.size(); ++type) {
    if (present[type]) types.text(tsvField(run.types[type]), withControlPictures(run.types[type]) + " event");
  }
  return types;
}

bool timedFromPulse(const ExportSettings& settings) {
  // Pulse timing applies only to a log whose zero is the first pulse; a protocol always has its
  // own zero.
  return !settings.fromProtocol && settings.options.zero == TimeZero::kFirstPulse;
}

// The five columns every events file has.
void describeFirstColumns(JsonObject& sidecar, const RunEvents& run, const ExportSettings& settings) {
  const ConditionMap* map = settings.options.conditions;
  // The onset description follows the same three cases as TimeZero in exportFacts.
  sidecar.object(
      "onset",
      JsonObject()
          .text("LongName", "Event onset")
          .text("Description", timedFromPulse(settings) ? "Time of the event from the first stored volume: the first "
                                                          "scanner pulse after the dummy volumes"
                               : settings.fromProtocol  ? "Time of the event from the protocol's time zero"
                                                        : "Time of the event from the Presentation log's own zero")
          .text("Units", "s"));
  sidecar.object("duration", JsonObject()
                                 .text("LongName", "Event duration")
                                 .text("Description", durationDescription(settings))
                                 .text("Units", "s"));
  sidecar.object("trial_type",
                 JsonObject()
                     .text("LongName", "Condition")
                     .text("Description", map != nullptr ? "The condition of the event's " + matchedColumns(*map) +
                                                               ", from " + settings.conditionsFile
                                                         : "The event's code")
                     .object("Levels", conditionLevels(run, settings)));
  sidecar.object("value",
                 JsonObject()
                     .text("LongName", "Presentation code")
                     .text("Description", "The Code column of the Presentation log; n/a for a protocol's interval"));
  sidecar.object("event_type", JsonObject()
                                   .text("LongName", "Presentation event type")
                                   .text("Description",
                                         "The Event Type column of the Presentation log; n/a for a protocol's interval")
                                   .object("Levels", typeLevels(run)));
}

// How the file was made: the source, the rules and zero it was timed by, and the pulses.
JsonObject exportFacts(const RunEvents& run, const ExportSettings& settings, const DatasetSidecar* inDataset) {
  // An unset optional becomes a JSON null, so the key is always present.
  const auto textOrNull = [](JsonObject& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
      object.text(key, *value);
    } else {
      object.null(key);
    }
  };
  JsonObject exported;
  // Source is left out when the file belongs to a dataset.
  if (inDataset == nullptr) exported.text("Source", settings.source);
  // Any rule other than the two named here is labelled "logged".
  exported.text("DurationRule",
                settings.options.durationRule == DurationRule::kUntilNextEvent ? "1: until the next event"
                : settings.options.durationRule == DurationRule::kOwnDuration  ? "2: the event's own Duration"
                                                                               : "logged: the durations the log gives");
  // A protocol has no dummy volumes, pulse code, log zero or pulses, so none of these are written
  // for it.
  if (settings.fromProtocol) {
    exported.text("TimeZero", "the protocol's own zero");
  } else {
    exported.text("TimeZero", timedFromPulse(settings) ? "first pulse" : "log");
    exported.integer("DummyVolumes", settings.options.dummyVolumes);
    textOrNull(exported, "PulseCode", settings.pulseCode);
    exported.number("ZeroMs", milliseconds(run.zero));
  }
  // EventTypes is written only when the kept types differ from the defaults.
  if (settings.options.eventTypes != defaultKeptTypes()) exported.texts("EventTypes", settings.options.eventTypes);
  // An empty conditions file name becomes null rather than "".
  textOrNull(exported, "ConditionsFile",
             settings.conditionsFile.empty() ? std::nullopt : std::optional(settings.conditionsFile));
  exported.count("EventsLeftOutByConditions", run.leftOutByConditions);
  // The note is added only when some written text actually holds a pictured control character.
  if (writesPicturedControl(run)) {
    exported.text("ControlCharacters",
                  "A control character in a code or value is written as its Unicode control picture: U+2400 plus "
                  "its code (ESC as \u241B), and DEL as \u2421; a tab as a space");
  }
  if (!settings.fromProtocol) exported.object("Pulses", pulseFigures(run));
  return exported;
}

}  // namespace

std::string bidsEventsJson(const RunEvents& run, const ExportSettings& settings, const DatasetSidecar* inDataset) {
  JsonObject sidecar;
  describeFirstColumns(sidecar, run, settings);
  // Extra columns are keyed by the same name the TSV header uses.
  for (const EventColumn& column : run.columns) sidecar.object(column.name, describeColumn(column));
  JsonObject software;
  software.text("SoftwareName", "Presentation");
  // SoftwareVersion needs both a dataset and a non-empty version; otherwise only the name is
  // given.
  if (inDataset != nullptr && !inDataset->softwareVersion.empty()) {
    software.text("SoftwareVersion", inDataset->softwareVersion);
  }
  sidecar.object("StimulusPresentation", software);
  sidecar.object("StimloomExport", exportFacts(run, settings, inDataset));
  // A path (the source, the conditions file) need not be UTF-8: the writer
  // replaces a byte that is not.
  return sidecar.dump() + "\n";
}

std::string bidsDatasetDescription(const std::string& name, const std::string& version) {
  JsonObject generatedBy;
  generatedBy.text("Name", "stimloom").text("Version", version);
  JsonObject description;
  // A folder's name need not be UTF-8: the writer replaces a byte that is not.
  description.text("Name", withControlPictures(name))
      .text("BIDSVersion", "1.9.0")
      .text("DatasetType", "raw")
      .objects("GeneratedBy", {generatedBy});
  return description.dump() + "\n";
}

}  // namespace stimloom
