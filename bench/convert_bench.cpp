// How fast a Presentation log becomes a protocol, against the practical limit
// of merely reading the file's lines, against pandas reading the same table,
// and how fast the same log becomes a BIDS events file.
//
//   stimloom-bench [EVENTS...]        (default: 100000 1000000)
//   stimloom-bench --once LOG         one conversion of LOG (with a Subject
//                                     column) in this process, for a profiler
//   stimloom-bench --check [EVENTS]   only the design check's row (default 5000)
//
// For each size and each of the generator's two shapes it writes a log, then
// measures, each run in a child process of its own, five runs, the median:
//   (a) reading the file's lines into memory;
//   (b) operation 1 end to end through the stand-in host, log pane discarded,
//       with the child's peak resident memory;
//   (c) pandas.read_csv (dtype=str, C engine) and the filter to the kept event
//       types, timed inside Debian's python3 (its start and import not
//       counted), run in turn with (b): the ratio of each pair, the median;
//   (d) stimloom-host export of the same log to a BIDS events file, with the
//       child's peak resident memory;
//   (e) the whole command as a user runs it, `stimloom-host convert
//       --log-pane /dev/null LOG` in a process of its own, from its start to
//       its exit: loading the plug-in, writing every pane line and the protocol.
// Then one row for the design check: `stimloom check --report` of a run of
// 5000 events, each with a code of its own, five runs in child processes, the
// median.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/log_generator.h"
#include "console/check_command.h"
#include "console/export_command.h"
#include "plugin/menu.h"
#include "standin/scripted_runs.h"
#include "standin/standin_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using stimloom::bench::LogShape;

constexpr int kRuns = 5;
constexpr const char* kPython = "/usr/bin/python3";

struct Measurement {
  double seconds = 0;
  long peakKiB = 0;
};

// (a) The file's bytes into memory, split into lines.
std::size_t readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content;
  in.seekg(0, std::ios::end);
  content.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.emplace_back(content.data() + start, end - start);
  }
  if (start < content.size()) lines.emplace_back(content.data() + start, content.size() - start);
  return lines.size();
}

// (b) Operation 1 through the stand-in host, as a user runs it.
std::size_t convert(const std::string& path, bool subjectColumn) {
  standin::resetHost();
  standin::HostState& host = standin::host();
  host.recordCalls = false;
  host.keepLogPane = false;
  standin::scriptAnswers(standin::conversionAnswers(path, subjectColumn));
  if (!stimloom::runMenu() || host.savedPaths.empty()) {
    std::fprintf(stderr, "conversion of %s failed\n", path.c_str());
    std::exit(3);
  }
  std::size_t intervals = 0;
  for (const auto& condition : host.protocol.conditions) intervals += condition.starts.size();
  return intervals;
}

// (d) The export command, as a user runs it.
std::size_t exportBids(const std::string& path, const std::string& folder) {
  console::Options options;
  options.command = console::Command::kExport;
  options.run.inputs = {path};
  options.run.outDir = folder;
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  const int status = console::exportRuns(options, nowhere, nowhere);
  std::fclose(nowhere);
  if (status != 0) {
    std::fprintf(stderr, "export of %s failed\n", path.c_str());
    std::exit(3);
  }
  return 1;
}

// The design check of `path`, its report written into `folder`.
std::size_t checkWithReport(const std::string& path, const std::string& folder) {
  console::Options options;
  options.command = console::Command::kCheck;
  options.run.inputs = {path};
  options.check.reportPath = folder + "/report.html";
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  const int status = console::checkRuns(options, nowhere, nowhere);
  std::fclose(nowhere);
  if (status != 0) {
    std::fprintf(stderr, "the check of %s failed or found an error\n", path.c_str());
    std::exit(3);
  }
  return 1;
}

// (e) The whole command, timed from before its process starts to its exit.
double commandSeconds(const std::string& path) {
#ifdef STIMLOOM_HOST_PATH
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    if (quiet == nullptr) _exit(5);
    execl(STIMLOOM_HOST_PATH, STIMLOOM_HOST_PATH, "convert", "--log-pane", "/dev/null", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(6);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "stimloom-host convert %s failed\n", path.c_str());
    std::exit(3);
  }
  return seconds;
#else
  (void)path;
  return -1;
#endif
}

template <class Work>
Measurement inChild(Work work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  // Else a child would write the table's lines still buffered again when its output is a file.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    Measurement measured;
    const auto start = Clock::now();
    const std::size_t result = work();
    measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (write(pipeEnds[1], &measured, sizeof measured) != sizeof measured || result == 0) _exit(4);
    _exit(0);
  }
  close(pipeEnds[1]);
  Measurement measurement;
  if (read(pipeEnds[0], &measurement, sizeof measurement) != sizeof measurement) {
    std::fprintf(stderr, "a measurement failed\n");
    std::exit(2);
  }
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
  measurement.peakKiB = usage.ru_maxrss;
  return measurement;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// pandas' own time for the table, or a negative number when python3 with
// pandas is not at hand.
double pandasSeconds(const std::string& path, const std::filesystem::path& folder) {
  const auto script = folder / "read_table.py";
  const auto result = folder / "pandas.txt";
  {
    std::ofstream out(script);
    out << "import sys, time\n"
           "import pandas\n"
           "start = time.perf_counter()\n"
           "table = pandas.read_csv(sys.argv[1], sep='\\t', skiprows=3, dtype=str, engine='c',\n"
           "                        on_bad_lines='skip')\n"
           "kept = table[table['Event Type'].isin(['Picture', 'Sound', 'Video', 'Response'])]\n"
           "print(time.perf_counter() - start, len(kept))\n";
  }
  const std::string command =
      std::string(kPython) + " '" + script.string() + "' '" + path + "' > '" + result.string() + "' 2> /dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream in(result);
  double seconds = -1;
  in >> seconds;
  return seconds;
}

bool pandasAtHand() {
  return std::system((std::string(kPython) + " -c 'import pandas' > /dev/null 2>&1").c_str()) == 0;
}

std::string writeLog(const std::filesystem::path& folder, std::size_t events, LogShape shape, double& megabytes) {
  const char* name = shape == LogShape::kPlainLf ? "plain-lf" : "subject-crlf";
  const std::string path = (folder / (std::string(name) + "-" + std::to_string(events) + ".log")).string();
  const std::string log = stimloom::bench::generatePresentationLog(events, 20261208, shape);
  std::ofstream(path, std::ios::binary).write(log.data(), static_cast<std::streamsize>(log.size()));
  megabytes = static_cast<double>(log.size()) / 1e6;
  return path;
}

std::filesystem::path benchFolder() {
  const auto folder = std::filesystem::temp_directory_path() / ("stimloom-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// A run of `events` trials 2 s apart, each with a code of its own, on pulses
// every 2 s: every trial is a condition.
std::string writeCheckLog(const std::filesystem::path& folder, std::size_t events) {
  std::string log =
      "Scenario - one code a trial\nLogfile written - 01/02/2026 09:00:00\n\n"
      "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n";
  std::size_t trial = 0;
  const auto line = [&](const char* type, const std::string& code, std::size_t tenths, const char* duration) {
    log += std::to_string(++trial) + "\t" + type + "\t" + code + "\t" + std::to_string(tenths) + "\t0\t1\t" + duration +
           "\n";
  };
  for (std::size_t k = 0; k < events + 5; ++k) {
    line("Pulse", "99", 100000 + 20000 * k, "");
    // Trials 1.1 s after a pulse, moved by up to 0.4 s, 0.5 s long.
    if (k < events) line("Picture", "trial " + std::to_string(k + 1), 111000 + 20000 * k + 1000 * (k % 5), "5000");
  }
  const std::string path = (folder / ("one-code-a-trial-" + std::to_string(events) + ".log")).string();
  std::ofstream(path, std::ios::binary).write(log.data(), static_cast<std::streamsize>(log.size()));
  return path;
}

int checkRow(const std::filesystem::path& folder, std::size_t events) {
  const std::string path = writeCheckLog(folder, events);
  std::vector<double> seconds, peaks;
  for (int run = 0; run < kRuns; ++run) {
    const Measurement measured = inChild([&] { return checkWithReport(path, folder.string()); });
    seconds.push_back(measured.seconds);
    peaks.push_back(static_cast<double>(measured.peakKiB) * 1024 / 1e6);
  }
  std::printf("%-22s %8s %8s %9s %8s\n", "check --report", "events", "codes", "seconds", "peak MB");
  std::printf("%-22s %8zu %8zu %9.4f %8.1f\n", "one code a trial", events, events, median(seconds), median(peaks));
  return 0;
}

int convertOnce(const std::string& path) {
  const auto start = Clock::now();
  const std::size_t intervals = convert(path, true);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s: %zu intervals in %.4f s\n", path.c_str(), intervals, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--once") return convertOnce(argv[2]);
  if (argc >= 2 && std::string_view(argv[1]) == "--check") {
    const auto folder = benchFolder();
    const int status = checkRow(folder, argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 5000);
    std::filesystem::remove_all(folder);
    return status;
  }
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100000, 1000000};

  const auto folder = benchFolder();
  const bool withPandas = pandasAtHand();
  if (!withPandas) {
    std::printf("pandas: not measured, as %s cannot import pandas (Debian's python3-pandas)\n", kPython);
  }
  std::printf("%-13s %8s %6s %8s %9s %8s %8s %9s %9s %9s %9s %9s %9s %8s\n", "shape", "events", "MB", "read s",
              "convert s", "peak MB", "pandas s", "/pandas", "export s", "/convert", "export MB", "command s",
              "/convert", "growth");
  for (const LogShape shape : {LogShape::kSubjectCrlf, LogShape::kPlainLf}) {
    const bool subject = shape == LogShape::kSubjectCrlf;
    double previousSeconds = 0;
    std::size_t previousEvents = 0;
    for (const std::size_t events : sizes) {
      double megabytes = 0;
      const std::string path = writeLog(folder, events, shape, megabytes);
      std::vector<double> reads, converts, peaks, pandas, ratios, exports, exportPeaks, commands, commandRatios;
      for (int run = 0; run < kRuns; ++run) {
        reads.push_back(inChild([&] { return readLines(path); }).seconds);
        const Measurement converted = inChild([&] { return convert(path, subject); });
        converts.push_back(converted.seconds);
        peaks.push_back(static_cast<double>(converted.peakKiB) * 1024 / 1e6);
        if (withPandas) {
          const double seconds = pandasSeconds(path, folder);
          pandas.push_back(seconds);
          ratios.push_back(converted.seconds / seconds);
        }
        const Measurement exported = inChild([&] { return exportBids(path, (folder / "events").string()); });
        exports.push_back(exported.seconds);
        exportPeaks.push_back(static_cast<double>(exported.peakKiB) * 1024 / 1e6);
        commands.push_back(commandSeconds(path));
        commandRatios.push_back(commands.back() / converted.seconds);
      }
      const double convertSeconds = median(converts);
      const double exportRatio = median(exports) / convertSeconds;
      char growth[16] = "";
      if (previousEvents != 0) {
        std::snprintf(growth, sizeof growth, "%.1fx", convertSeconds / previousSeconds);
      }
      std::printf("%-13s %8zu %6.1f %8.4f %9.4f %8.1f %8s %9s %9.4f %9.2f %9.1f %9.4f %9.2f %8s\n",
                  subject ? "subject-crlf" : "plain-lf", events, megabytes, median(reads), convertSeconds,
                  median(peaks), withPandas ? std::to_string(median(pandas)).substr(0, 6).c_str() : "-",
                  withPandas ? std::to_string(median(ratios)).substr(0, 5).c_str() : "-", median(exports), exportRatio,
                  median(exportPeaks), median(commands), median(commandRatios), growth);
      previousEvents = events;
      previousSeconds = convertSeconds;
      std::filesystem::remove(path);
    }
  }
  std::printf("\n");
  checkRow(folder, 5000);
  std::filesystem::remove_all(folder);
  return 0;
}
