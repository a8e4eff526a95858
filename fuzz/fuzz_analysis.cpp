// One log on arbitrary bytes, analysed in memory as the analysis program
// does it: read and timed as a run, then written in the four formats (the
// BIDS events file and its sidecar, FSL's and AFNI's files, SPM's MAT-file,
// each with the modulators the run carries), drawn as a picture, and
// checked, with the check's HTML report.
//
// The first byte chooses the options: bits 0-1 the duration rule (1, 2,
// logged), bit 2 time zero at the log's own zero, bits 3-4 the dummy
// volumes, bit 5 Sound and Response events kept too, bit 6 the layout asked
// (bit 7: no Subject column, else a Subject column) instead of read from the
// log's header. The log is the rest.
//
// Properties:
//  - the events file has one header line, every line has the header's
//    columns, and every onset and duration is a number;
//  - no text written holds a raw control character, but the tab and the line
//    feed where the format uses them (the MAT-file, being binary, aside);
//  - the SVG picture and the HTML report are well-formed: tags balanced,
//    attributes quoted, each & an entity and no < but a tag's;
//  - what is written grows no faster than the input does: a fixed allowance
//    and a fixed number of bytes per input byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/check_report.h"
#include "design/study_check.h"
#include "export/bids_events.h"
#include "export/modulators.h"
#include "export/study_exports.h"
#include "log/presentation_log.h"
#include "plot/run_timeline.h"
#include "plot/timeline_svg.h"
#include "run/log_run.h"
#include "run/study.h"
#include "util/control_pictures.h"
#include "util/line_sink.h"

// The harness's own checks are no code under test: left out of the
// coverage, so that their comparisons neither slow the run nor steer it.
#define NOT_FUZZED __attribute__((no_sanitize("coverage")))

namespace {

constexpr std::string_view kSource = "run1.log";

// ---- Properties of texts -----------------------------------------------------

NOT_FUZZED bool rawControl(std::string_view text, bool tabs) {
  for (const char c : text) {
    if (c == '\n' || (tabs && c == '\t')) continue;
    if (stimloom::isPicturedControl(c) || c == '\t') return true;
  }
  return false;
}

NOT_FUZZED bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

// An entity or character reference at `at` (an '&'): "&amp;", "&#8230;",
// "&#x2026;". Its length, or 0 when it is none.
NOT_FUZZED std::size_t entityLength(std::string_view text, std::size_t at) {
  const std::size_t semicolon = text.find(';', at);
  if (semicolon == std::string_view::npos || semicolon - at < 2 || semicolon - at > 12) return 0;
  std::string_view name = text.substr(at + 1, semicolon - at - 1);
  if (name.front() == '#') {
    name.remove_prefix(1);
    const bool hex = !name.empty() && (name.front() == 'x' || name.front() == 'X');
    if (hex) name.remove_prefix(1);
    if (name.empty()) return 0;
    for (const char c : name) {
      const bool digit = c >= '0' && c <= '9';
      const bool hexDigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!(hex ? hexDigit : digit)) return 0;
    }
  } else {
    for (const char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
  }
  return semicolon - at + 1;
}

NOT_FUZZED bool voidHtmlElement(std::string_view name) {
  return name == "meta" || name == "br" || name == "hr" || name == "img" || name == "link" || name == "input" ||
         name == "col" || name == "wbr";
}

// Well-formed markup: every tag closed in order (an HTML page may leave its
// void elements open), every attribute's value quoted, every '&' an entity,
// and every '<' a tag's, a comment's, a declaration's or a processing
// instruction's. A style sheet's text is taken as it is up to its end tag.
NOT_FUZZED bool wellFormed(std::string_view text, bool html) {
  std::vector<std::string_view> open;
  bool root = false;
  std::size_t at = 0;
  const auto closes = [&](std::string_view what) -> bool {
    const std::size_t end = text.find(what, at);
    if (end == std::string_view::npos) return false;
    at = end + what.size();
    return true;
  };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '&') {
      const std::size_t length = entityLength(text, at);
      if (length == 0) return false;
      at += length;
      continue;
    }
    if (c != '<') {
      ++at;
      continue;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      if (!closes("-->")) return false;
      continue;
    }
    if (rest.starts_with("<?")) {
      if (!open.empty() || !closes("?>")) return false;
      continue;
    }
    if (rest.starts_with("<!")) {
      if (!open.empty() || !closes(">")) return false;
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    std::size_t p = at + (closing ? 2 : 1);
    const std::size_t nameStart = p;
    while (p < text.size() && nameCharacter(text[p])) ++p;
    const std::string_view name = text.substr(nameStart, p - nameStart);
    if (name.empty()) return false;
    if (closing) {
      while (p < text.size() && text[p] == ' ') ++p;
      if (p >= text.size() || text[p] != '>' || open.empty() || open.back() != name) return false;
      open.pop_back();
      at = p + 1;
      continue;
    }
    if (open.empty()) {
      if (root) return false;  // one root element
      root = true;
    }
    bool selfClosed = false;
    for (;;) {
      const std::size_t space = p;
      while (p < text.size() && (text[p] == ' ' || text[p] == '\n')) ++p;
      if (p >= text.size()) return false;
      if (text[p] == '>') break;
      if (text.substr(p).starts_with("/>")) {
        selfClosed = true;
        ++p;
        break;
      }
      if (p == space) return false;  // attributes are apart from the name and each other
      const std::size_t attributeStart = p;
      while (p < text.size() && nameCharacter(text[p])) ++p;
      if (p == attributeStart || p + 1 >= text.size() || text[p] != '=') return false;
      const char quote = text[p + 1];
      if (quote != '"' && quote != '\'') return false;
      p += 2;
      while (p < text.size() && text[p] != quote) {
        if (text[p] == '<') return false;
        if (text[p] == '&') {
          const std::size_t length = entityLength(text, p);
          if (length == 0) return false;
          p += length;
        } else {
          ++p;
        }
      }
      if (p >= text.size()) return false;
      ++p;
    }
    at = p + 1;
    if (selfClosed || (html && voidHtmlElement(name))) continue;
    if (html && (name == "style" || name == "script")) {
      if (!closes("</" + std::string(name) + ">")) return false;
      continue;
    }
    open.push_back(name);
  }
  return open.empty() && root;
}

NOT_FUZZED bool isNumber(std::string_view field) {
  if (field.empty() || field.size() > 64) return false;
  const std::string copy(field);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && field.find_first_of(" \t") == std::string_view::npos;
}

// One header line, every line the header's columns, LF line ends, and
// numbers in onset and duration.
NOT_FUZZED bool wellFormedEvents(std::string_view tsv) {
  if (tsv.empty() || tsv.back() != '\n') return false;
  std::size_t columns = 0;
  std::size_t lines = 0;
  std::vector<std::string_view> cells;
  for (std::size_t start = 0; start < tsv.size();) {
    const std::size_t end = tsv.find('\n', start);
    const std::string_view line = tsv.substr(start, end - start);
    start = end + 1;
    cells.clear();
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (++lines == 1) {
      if (cells.size() < 5 || cells[0] != "onset" || cells[1] != "duration") return false;
      columns = cells.size();
      continue;
    }
    if (cells.size() != columns || !isNumber(cells[0]) || !isNumber(cells[1])) return false;
    if (cells[0] == "onset") return false;  // a second header
  }
  return true;
}

// ---- The analysis --------------------------------------------------------------

struct Written {
  std::size_t bytes = 0;
  void text(const std::string& content, bool tabs) {
    bytes += content.size();
    if (rawControl(content, tabs)) __builtin_trap();
  }
};

void writeStudyFiles(const stimloom::RunEvents& run, Written& written) {
  const std::vector<stimloom::RunEvents> runs{run};
  const std::vector<std::string> sources{std::string(kSource)};
  const stimloom::StudyConditions study = stimloom::studyConditions(runs);
  const std::vector<std::string> names = stimloom::modulatorNames(runs);
  std::vector<std::string> numeric;
  if (stimloom::modulatorRefusal(runs, names).empty()) numeric = names;

  std::optional<stimloom::FslModulators> fsl;
  std::optional<stimloom::AfniModulators> afni;
  std::optional<stimloom::SpmModulators> spm;
  if (!numeric.empty()) {
    fsl = stimloom::fslModulators(runs, sources, study, numeric);
    afni = stimloom::afniModulators(runs, sources, study, numeric);
    spm = stimloom::spmModulators(run, sources[0], numeric);
  }
  for (const auto& file : stimloom::fslRunFiles(run, study, "run1", fsl ? &*fsl : nullptr, 0).files) {
    written.text(file.bytes, true);
  }
  for (const auto& file : stimloom::afniFiles(runs, study, "study", afni ? &*afni : nullptr).files) {
    written.text(file.bytes, true);
  }
  const stimloom::SpmRunFile mat = stimloom::spmRunFile(run, study, "run1", spm ? &*spm : nullptr);
  written.bytes += mat.file.bytes.size();
  if (mat.file.bytes.size() < 128 || mat.file.bytes.size() % 8 != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choices = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  stimloom::RunOptions options;
  const int rule = choices & 3;
  options.durationRule = rule == 1   ? stimloom::DurationRule::kOwnDuration
                         : rule == 2 ? stimloom::DurationRule::kLogged
                                     : stimloom::DurationRule::kUntilNextEvent;
  options.zero = (choices & 4) != 0 ? stimloom::TimeZero::kLog : stimloom::TimeZero::kFirstPulse;
  options.dummyVolumes = (choices >> 3) & 3;
  if ((choices & 32) != 0) options.eventTypes.insert(options.eventTypes.end(), {"Sound", "Response"});

  stimloom::LogReadOptions read;
  read.trace = false;
  read.keptTypes = options.eventTypes;
  read.trialFacts = true;
  read.videoSummary = options.durationRule == stimloom::DurationRule::kLogged;
  const std::optional<bool> asked =
      (choices & 64) != 0 ? std::optional<bool>((choices & 128) == 0) : std::optional<bool>();
  read.hasSubjectColumn = stimloom::decideLayout(stimloom::findColumnHeader(text), asked).hasSubjectColumn;
  stimloom::DiscardLines nowhere;
  const stimloom::PresentationLog log = stimloom::readPresentationLogText(kSource, text, read, nowhere);
  if (log.readFailed) return 0;

  std::string error;
  bool fromLogZero = false;
  auto run = stimloom::runEventsOfLog(log, options, std::string(kSource), error);
  if (!run && log.Pulses.empty()) {
    options.zero = stimloom::TimeZero::kLog;
    run = stimloom::runEventsOfLog(log, options, std::string(kSource), error);
    fromLogZero = true;
  }
  if (!run) {
    if (!error.starts_with(std::string(kSource) + ": ")) __builtin_trap();
    return 0;
  }

  Written written;
  const std::string tsv = stimloom::bidsEventsTsv(*run);
  if (!wellFormedEvents(tsv)) __builtin_trap();
  if (tsv.size() > 0 && std::count(tsv.begin(), tsv.end(), '\n') != static_cast<long>(run->events.size()) + 1) {
    __builtin_trap();
  }
  written.text(tsv, true);
  stimloom::ExportSettings settings;
  settings.source = kSource;
  settings.options = options;
  written.text(stimloom::bidsEventsJson(*run, settings), false);
  writeStudyFiles(*run, written);

  const std::string svg = stimloom::timelineSvg(
      stimloom::runTimeline(*run, std::string(kSource), fromLogZero ? "No scanner pulse:\ntimes from the log" : ""));
  if (!wellFormed(svg, false)) __builtin_trap();
  written.text(svg, true);

  std::vector<stimloom::CheckRun> runs(1);
  runs[0].source = kSource;
  runs[0].timedFromLogZero = fromLogZero;
  runs[0].events = std::move(*run);
  const stimloom::CheckOptions checking;
  const stimloom::StudyCheck check = stimloom::checkStudy(runs, checking);
  // The lines are values: the console shows their control characters as
  // pictures as it prints them.
  for (const std::string& line : stimloom::checkLines(check)) written.bytes += line.size();
  const std::string html = stimloom::checkReportHtml(runs, check, checking);
  if (!wellFormed(html, true)) __builtin_trap();
  written.text(html, true);

  // A fixed allowance for the report's page and the files' headers, and
  // then a bounded number of bytes per input byte.
  constexpr std::size_t kAllowance = 1 << 20;
  constexpr std::size_t kPerInputByte = 4096;
  if (written.bytes > kAllowance + kPerInputByte * size) __builtin_trap();
  return 0;
}
