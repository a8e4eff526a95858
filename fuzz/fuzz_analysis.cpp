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
#include "fuzz/text_properties.h"
#include "log/presentation_log.h"
#include "plot/run_timeline.h"
#include "plot/timeline_svg.h"
#include "run/log_run.h"
#include "run/study.h"
#include "util/line_sink.h"

namespace {

constexpr std::string_view kSource = "run1.log";

struct Written {
  std::size_t bytes = 0;
  void text(const std::string& content, bool tabs) {
    bytes += content.size();
    if (fuzzing::rawControl(content, tabs)) __builtin_trap();
  }
};

// The run, as a study of one.
void writeStudyFiles(const std::vector<stimloom::RunEvents>& runs, Written& written) {
  const stimloom::RunEvents& run = runs.front();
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
  if (!fuzzing::wellFormedEvents(tsv)) __builtin_trap();
  if (tsv.size() > 0 && std::count(tsv.begin(), tsv.end(), '\n') != static_cast<long>(run->events.size()) + 1) {
    __builtin_trap();
  }
  written.text(tsv, true);
  stimloom::ExportSettings settings;
  settings.source = kSource;
  settings.options = options;
  written.text(stimloom::bidsEventsJson(*run, settings), false);
  std::vector<stimloom::RunEvents> study;
  study.push_back(std::move(*run));
  writeStudyFiles(study, written);
  run = std::move(study.front());

  const std::string svg = stimloom::timelineSvg(
      stimloom::runTimeline(*run, std::string(kSource), fromLogZero ? "No scanner pulse:\ntimes from the log" : ""));
  if (!fuzzing::wellFormed(svg, false)) __builtin_trap();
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
  if (!fuzzing::wellFormed(html, true)) __builtin_trap();
  written.text(html, true);

  // A fixed allowance for the report's page and the files' headers, and
  // then a bounded number of bytes per input byte.
  constexpr std::size_t kAllowance = 1 << 20;
  constexpr std::size_t kPerInputByte = 4096;
  if (written.bytes > kAllowance + kPerInputByte * size) __builtin_trap();
  return 0;
}
