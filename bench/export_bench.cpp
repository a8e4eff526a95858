// The analysis program's export of a generated log, stage by stage, with
// Google Benchmark: reading the log as the export reads it (the trial facts,
// no trace), making its run, writing its BIDS events file, and the whole
// command on a file. Each size is run for both of the generator's shapes.
// Beside them, the check of one run, whose design's decompositions grow with
// its scans and conditions.
//
//   stimloom-export-bench [--benchmark_filter=REGEX] [Google Benchmark's options]
//
// The counters give the events a second and, for the run, the bytes it holds
// per event (its events and their cells; the texts held once are left out).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/log_generator.h"
#include "console/command_line.h"
#include "console/export_command.h"
#include "design/study_check.h"
#include "export/bids_events.h"
#include "log/presentation_log.h"
#include "run/log_run.h"
#include "util/line_sink.h"

namespace {

using stimloom::bench::LogShape;

constexpr std::uint64_t kSeed = 7;

// The generated logs, each made once.
const std::string& logOf(std::size_t events, LogShape shape) {
  static std::map<std::pair<std::size_t, LogShape>, std::string> texts;
  std::string& text = texts[{events, shape}];
  if (text.empty()) text = stimloom::bench::generatePresentationLog(events, kSeed, shape);
  return text;
}

class Nowhere final : public stimloom::LineSink {
 public:
  void line(const char*) override {}
  using LineSink::line;
};

stimloom::LogReadOptions exportReading(LogShape shape) {
  stimloom::LogReadOptions read;
  read.hasSubjectColumn = shape == LogShape::kSubjectCrlf;
  read.trace = false;
  read.trialFacts = true;
  read.videoSummary = true;
  return read;
}

stimloom::PresentationLog readLog(std::size_t events, LogShape shape) {
  Nowhere nowhere;
  return stimloom::readPresentationLogText("bench.log", logOf(events, shape), exportReading(shape), nowhere);
}

stimloom::RunEvents runOf(const stimloom::PresentationLog& log) {
  std::string error;
  auto run = stimloom::runEventsOfLog(log, stimloom::RunOptions{}, "bench.log", error);
  if (!run) std::fprintf(stderr, "no run: %s\n", error.c_str());
  return run ? std::move(*run) : stimloom::RunEvents{};
}

LogShape shapeOf(const benchmark::State& state) {
  return state.range(1) == 0 ? LogShape::kSubjectCrlf : LogShape::kPlainLf;
}

void perEvent(benchmark::State& state, std::size_t events) {
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate);
}

void ReadLogForExport(benchmark::State& state) {
  const auto events = static_cast<std::size_t>(state.range(0));
  const LogShape shape = shapeOf(state);
  logOf(events, shape);
  for (auto _ : state) benchmark::DoNotOptimize(readLog(events, shape).Events.size());
  perEvent(state, events);
}

void MakeRun(benchmark::State& state) {
  const auto events = static_cast<std::size_t>(state.range(0));
  const stimloom::PresentationLog log = readLog(events, shapeOf(state));
  std::size_t held = 0, rows = 0;
  for (auto _ : state) {
    const stimloom::RunEvents run = runOf(log);
    rows = run.events.size();
    held = rows * sizeof(stimloom::RunEvent);
    for (const stimloom::EventColumn& column : run.columns) held += column.cells.size() * sizeof(std::uint32_t);
  }
  perEvent(state, events);
  state.counters["bytes/event"] = rows == 0 ? 0.0 : static_cast<double>(held) / static_cast<double>(rows);
}

void WriteBidsEvents(benchmark::State& state) {
  const auto events = static_cast<std::size_t>(state.range(0));
  const stimloom::RunEvents run = runOf(readLog(events, shapeOf(state)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    stimloom::writeBidsEventsTsv(run, [&bytes](std::string_view piece) { bytes += piece.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  perEvent(state, events);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The whole command on a file, as `stimloom export --out DIR LOG` runs it.
void ExportCommand(benchmark::State& state) {
  const auto events = static_cast<std::size_t>(state.range(0));
  const LogShape shape = shapeOf(state);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "stimloom-export-bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "bench.log").string();
  std::ofstream(path, std::ios::binary) << logOf(events, shape);
  console::Options options;
  options.command = console::Command::kExport;
  options.run.inputs = {path};
  options.run.outDir = (folder / "events").string();
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (console::exportRuns(options, nowhere, nowhere) != 0) state.SkipWithError("the export failed");
  }
  std::fclose(nowhere);
  std::filesystem::remove_all(folder);
  perEvent(state, events);
}

// The check of one run, as `stimloom check LOG` makes it: its findings and
// its design, decomposed for the figures, 20 conditions over 3,000 scans.
void CheckOneRun(benchmark::State& state) {
  const auto events = static_cast<std::size_t>(state.range(0));
  std::vector<stimloom::CheckRun> runs(1);
  runs[0].source = "bench.log";
  runs[0].events = runOf(readLog(events, LogShape::kPlainLf));
  const stimloom::CheckOptions checking;
  for (auto _ : state) benchmark::DoNotOptimize(stimloom::checkStudy(runs, checking).hasErrors());
  perEvent(state, events);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"events", "plain_lf"});
  for (const std::int64_t events : {100000, 1000000}) {
    for (const std::int64_t shape : {0, 1}) benchmark->Args({events, shape});
  }
  benchmark->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ReadLogForExport)->Apply(Sizes);
BENCHMARK(MakeRun)->Apply(Sizes);
BENCHMARK(WriteBidsEvents)->Apply(Sizes);
BENCHMARK(ExportCommand)->Apply(Sizes);
BENCHMARK(CheckOneRun)->ArgName("events")->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
