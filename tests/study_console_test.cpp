// stimloom-host export --format fsl|afni|spm run as a program on whole
// studies: the files checked against each format's rules and against the
// BIDS export of the same runs, SPM's read back with scipy, and runs that fail.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "bench/log_generator.h"
#include "tests/program_run.h"
#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

using testing::readFile;
using testing::TempDir;

using testing::Outcome;
using testing::quoted;

// Cuts text at every separator and keeps empty pieces: split("a\t\tb", '\t') gives {"a", "", "b"},
// and an empty text gives one empty piece, never none. The loop ends only when find reports npos,
// so the last piece runs to the end of the text.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

// The lines of a text that ends with a line end; a text without one fails.
std::vector<std::string> linesOf(const std::string& text) {
  // Both checks report a failure without stopping the test, so a malformed file still yields lines
  // for the later checks to compare.
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "no final line end: " << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
  if (text.empty()) return {};
  // The final line end is cut off before splitting so that no empty last line appears: "x\ny\n"
  // gives {"x", "y"}, and "\n" alone gives one empty line.
  return split(text.substr(0, text.size() - 1), '\n');
}

// Each line becomes its fields, empty fields included, so a row's width is its tab count plus one.
std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : linesOf(text)) rows.push_back(split(line, '\t'));
  return rows;
}

// The files in a folder, sorted; none when it does not exist.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The error_code overload makes a missing folder yield an empty range instead of throwing, which
  // lets later checks show that a folder was never made.
  std::error_code status;
  for (const auto& entry : std::filesystem::directory_iterator(folder, status)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so the result can be compared with fixed lists whatever order the file system returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Accepts only digits with at most one inner point, plus one leading minus when allowed: "-1.5"
// passes with mayBeNegative, while ".5", "5.", "1e3" and "-" fail. The format files are held to
// this, so no exponent or stray sign gets into them.
bool plainDecimal(const std::string& number, bool mayBeNegative) {
  const std::string body = mayBeNegative && number.starts_with('-') ? number.substr(1) : number;
  return !body.empty() && body.find_first_not_of("0123456789.") == std::string::npos &&
         std::count(body.begin(), body.end(), '.') <= 1 && body.front() != '.' && body.back() != '.';
}

// A log without a Subject column, one event "type code time [duration]" a line.
std::string logText(const std::vector<std::string>& events) {
  // The header has no Subject column, which the host reports as the log's layout, and a blank line
  // comes after the column header.
  std::string text =
      "Scenario - study\nLogfile written - 01/02/2026 09:00:00\n\n"
      "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n";
  int trial = 0;
  // Trials are numbered from 1 in the order the events are given; they are not sorted by time.
  for (const std::string& event : events) text += std::to_string(++trial) + "\t" + event + "\n";
  return text;
}
// A Picture row with TTime 0, Uncertainty 1 and the given Duration. Times are in tenths of a
// millisecond, as the worked test shows: 125000 against time zero 120000 gives onset 0.5 s.
std::string picture(const std::string& code, const std::string& time, const std::string& duration) {
  return "Picture\t" + code + "\t" + time + "\t0\t1\t" + duration;
}
// A Pulse row has code 99 and no Duration field; the pulses fix the scanner's time zero.
std::string pulse(const std::string& time) { return "Pulse\t99\t" + time + "\t0\t1"; }

// The study of docs/exporting.md: with one dummy volume, time zero is 12 s in
// both runs, so run 1's cue falls before it; run 2 shows no house.
const std::vector<std::string> kRun1 = {
    pulse("100000"), picture("cue", "110000", "5000"),   pulse("120000"), picture("face", "125000", "5000"),
    pulse("140000"), picture("house", "142500", "5000"), pulse("160000"), picture("face", "160000", "10000")};
// With one dummy volume, zero is at 120000, so face is at 1 s and cue at 3 s; house, a condition
// of the study through run 1, has no event here.
const std::vector<std::string> kRun2 = {pulse("100000"),
                                        pulse("120000"),
                                        picture("face", "130000", "5000"),
                                        pulse("140000"),
                                        picture("cue", "150000", "2000"),
                                        pulse("160000")};

// One run of a study as the BIDS export gives it: the reference for the others.
struct BidsRun {
  // The BIDS events file without its header; only the first three columns are read, so every row
  // must have at least three.
  std::vector<std::vector<std::string>> rows;  // onset, duration, trial_type, value, event_type
  // Returns "onset<separator>duration" for one condition, exactly as BIDS wrote it, e.g.
  // "0.5\t1.75" or "0.5:1.75". With fromZeroOnly, rows whose onset text starts with a minus are
  // skipped, as FSL and AFNI leave out events before zero.
  std::vector<std::string> rowsOf(const std::string& condition, bool fromZeroOnly, char separator) const {
    std::vector<std::string> kept;
    for (const auto& row : rows) {
      if (row[2] != condition || (fromZeroOnly && row[0].starts_with('-'))) continue;
      kept.push_back(row[0] + separator + row[1]);
    }
    return kept;
  }
  // Counts the rows of one condition whose onset is negative; the FSL and AFNI lists report this
  // count as left_out_before_zero.
  std::size_t beforeZero(const std::string& condition) const {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [&](const auto& row) { return row[2] == condition && row[0].starts_with('-'); }));
  }
};

// What the scipy reader reports of one .mat: the condition names, and one onset vector and one
// duration vector per condition, in the same order.
struct ReadMat {
  std::vector<std::string> names;
  std::vector<std::vector<double>> onsets, durations;
};

// Each test has its own temporary folder, dir_, in which the host runs and all inputs and outputs
// are kept.
class StudyExport : public ::testing::Test {
 protected:
  Outcome host(const std::vector<std::string>& arguments) {
    // STIMLOOM_HOST_PATH is a macro naming the host program; the outcome holds its exit status and
    // both output streams.
    return testing::runProgram(dir_, STIMLOOM_HOST_PATH, arguments);
  }
  std::string write(const std::string& name, const std::string& text) {
    // Parent folders are made first because inputs such as "a/run1.log" sit in subfolders; the
    // written file's full path is returned.
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    return dir_.write(name, text);
  }
  // The runs exported as BIDS events, and the study's conditions from them,
  // in order of first appearance.
  std::vector<BidsRun> bidsOf(const std::vector<std::string>& inputs, const std::vector<std::string>& options,
                              std::vector<std::string>& conditions) {
    // The BIDS export gets the same options as the format under test, so its rows are the
    // reference the other formats must reproduce.
    std::vector<std::string> arguments = {"export", "--format", "bids", "--out", dir_.file("bids")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const Outcome outcome = host(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<BidsRun> runs;
    // Each input's events file is named after its stem, so "logs/gen40.log" is read back as
    // "bids/gen40_events.tsv".
    for (const std::string& input : inputs) {
      const std::string stem = std::filesystem::path(input).stem().string();
      auto rows = tsvRows(readFile(dir_.file("bids/" + stem + "_events.tsv")));
      // Drops the header row, so only events remain.
      rows.erase(rows.begin());
      for (const auto& row : rows) {
        // conditions is appended to and never cleared, so callers pass an empty vector; a
        // condition first seen in run 2 comes after all of run 1's.
        if (std::find(conditions.begin(), conditions.end(), row[2]) == conditions.end()) conditions.push_back(row[2]);
      }
      runs.push_back({rows});
    }
    return runs;
  }
  nlohmann::json readMatJson(const std::string& path) {
    // The two macros are string literals joined at compile time, the Python interpreter and the
    // reader script, followed by the path quoted for the shell.
    const std::string command = std::string(STIMLOOM_CHECKER_PYTHON " " STIMLOOM_READ_MAT_SCRIPT " ") + quoted(path);
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string output;
    // The script's whole standard output is read before pclose, which waits for the script to end.
    for (int ch; (ch = std::fgetc(pipe)) != EOF;) output.push_back(static_cast<char>(ch));
    // A nonzero exit of the script fails the test and prints the command and what it wrote.
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    // Parsed without exceptions: bad output gives a discarded value, which is reported here and
    // returned as null so callers see an empty result.
    const auto read = nlohmann::json::parse(output, nullptr, false);
    EXPECT_FALSE(read.is_discarded()) << output;
    return read.is_discarded() ? nlohmann::json() : read;
  }
  ReadMat readMat(const std::string& path) {
    const nlohmann::json read = readMatJson(path);
    ReadMat mat;
    // A failed read leaves ReadMat empty, which the comparisons then report.
    if (read.is_null()) return mat;
    for (const auto& name : read["names"]) mat.names.push_back(name["text"]);
    // Onsets and durations take one path: each JSON column becomes one vector in the matching
    // member.
    for (const auto& [key, into] : {std::pair{"onsets", &mat.onsets}, std::pair{"durations", &mat.durations}}) {
      for (const auto& column : read[key]) {
        // SPM's cell entries must be n-by-1 column vectors.
        EXPECT_EQ(column["shape"][1], 1) << "a column vector";
        into->emplace_back();
        // Values come as decimal texts; from_chars turns each into the nearest double, so they can
        // be compared bit for bit with numbers parsed from the BIDS texts.
        for (const std::string text : column["values"]) {
          double value = 0;
          std::from_chars(text.data(), text.data() + text.size(), value);
          into->back().push_back(value);
        }
      }
    }
    return mat;
  }
  TempDir dir_;
};

// Parses the whole text to its nearest double; trailing characters or a range error fail the test.
// SPM's expected values are built from the BIDS texts with it.
double nearest(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << text;
  return value;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (const double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value));
  return bits;
}

// FSL's files of one run, by the format's rules and against the run's BIDS
// rows. Returns the condition files' names with the stem taken off, which
// must be the same in every run.
std::vector<std::string> expectFslRun(const std::string& folder, const std::string& stem, const BidsRun& bids,
                                      const std::vector<std::string>& conditions) {
  // The list has a header and one row per condition of the study, so conditions with no event in
  // this run are listed too.
  const auto list = tsvRows(readFile(folder + "/" + stem + "_fsl_conditions.tsv"));
  EXPECT_EQ(list.size(), conditions.size() + 1) << "every condition of the study, in every run";
  // Returns before list[c + 1] could index past the end.
  if (list.size() != conditions.size() + 1) return {};
  EXPECT_EQ(list[0], (std::vector<std::string>{"file", "condition", "events", "left_out_before_zero"}));
  std::vector<std::string> evNames;
  for (std::size_t c = 0; c < conditions.size(); ++c) {
    const auto& row = list[c + 1];
    SCOPED_TRACE(stem + ": " + conditions[c]);
    EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1], conditions[c]) << "in order of first appearance";
    const std::string& file = row[0];
    EXPECT_TRUE(file.starts_with(stem + "_") && file.ends_with(".txt")) << file;
    // Cuts the stem, its underscore and ".txt": for stem "gen40" and "gen40_cue.txt", 13
    // characters, it takes 3 from index 6, "cue".
    evNames.push_back(file.substr(stem.size() + 1, file.size() - stem.size() - 5));
    const std::vector<std::string> lines = linesOf(readFile(folder + "/" + file));
    EXPECT_FALSE(lines.empty()) << "no EV file is empty";
    // "0\t0\t0" stands for a condition with no event from zero on, so when present it must be the
    // only line.
    if (std::find(lines.begin(), lines.end(), "0\t0\t0") != lines.end()) {
      EXPECT_EQ(lines.size(), 1u) << "0 0 0 stands alone";
    }
    std::vector<std::string> timings;
    for (const std::string& line : lines) {
      if (line == "0\t0\t0") continue;
      const auto fields = split(line, '\t');
      EXPECT_EQ(fields.size(), 3u) << line;
      if (fields.size() != 3) continue;
      // Onsets and durations are never negative here, as events before zero are left out; the
      // third column, the weight, is always "1".
      EXPECT_TRUE(plainDecimal(fields[0], false) && plainDecimal(fields[1], false)) << line;
      EXPECT_EQ(fields[2], "1") << line;
      timings.push_back(fields[0] + "\t" + fields[1]);
    }
    // The texts must equal the BIDS rows from zero on, so FSL must write each number exactly as
    // BIDS does.
    EXPECT_EQ(timings, bids.rowsOf(conditions[c], true, '\t')) << "the BIDS rows from time zero on";
    // The events column counts timing lines, which makes it 0 for a "0 0 0" file.
    EXPECT_EQ(row[2], std::to_string(timings.size()));
    EXPECT_EQ(row[3], std::to_string(bids.beforeZero(conditions[c])));
  }
  return evNames;
}

// File names of safe bytes, unique even where letter case is ignored.
void expectSafeUniqueNames(const std::vector<std::string>& names) {
  // Each name is taken by value so it can be lowered in place and added to folded.
  std::set<std::string> folded;
  for (std::string name : names) {
    // Only ASCII letters, digits, point, underscore and minus may appear.
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
              std::string::npos)
        << name;
    // Lowers ASCII letters only; "Target" and "target" both become "target", so the host must give
    // such conditions different file names.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    EXPECT_TRUE(folded.insert(name).second) << "collides: " << name;
  }
}

// AFNI's files, by the format's rules and against every run's BIDS rows.
void expectAfniFiles(const std::string& folder, const std::string& prefix, const std::vector<BidsRun>& bids,
                     const std::vector<std::string>& conditions) {
  // One row per condition of the study, under a header of five columns.
  const auto list = tsvRows(readFile(folder + "/" + prefix + "_afni_conditions.tsv"));
  // An ASSERT here ends only this function, which keeps the loop from indexing a list of the wrong
  // size.
  ASSERT_EQ(list.size(), conditions.size() + 1);
  EXPECT_EQ(list[0],
            (std::vector<std::string>{"file", "condition", "events", "left_out_before_zero", "events_per_run"}));
  std::vector<std::string> names;
  for (std::size_t c = 0; c < conditions.size(); ++c) {
    const auto& row = list[c + 1];
    SCOPED_TRACE(conditions[c]);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], conditions[c]);
    EXPECT_TRUE(row[0].starts_with(prefix + "_") && row[0].ends_with(".1D")) << row[0];
    // For prefix "gen" and "gen_cue.1D", 10 characters, this takes 3 from index 4, "cue".
    names.push_back(row[0].substr(prefix.size() + 1, row[0].size() - prefix.size() - 4));
    const std::vector<std::string> lines = linesOf(readFile(folder + "/" + row[0]));
    // Each .1D file holds one line per run in input order, so its line r is compared with bids[r].
    ASSERT_EQ(lines.size(), bids.size()) << "one line per run";
    std::size_t total = 0, beforeZero = 0;
    std::string perRun;
    for (std::size_t r = 0; r < lines.size(); ++r) {
      std::vector<std::string> pairs = split(lines[r], ' ');
      // A run without events is "*" alone and a run with one event ends in " *", as in "3:0.2 *";
      // once the star is removed, none or one pair is left. A line without a star must hold two
      // pairs or more.
      if (pairs.back() == "*") {
        pairs.pop_back();
        EXPECT_LE(pairs.size(), 1u) << "a '*' stands alone or after a run's only event: " << lines[r];
      } else {
        EXPECT_GE(pairs.size(), 2u) << "a run of one event ends in ' *': " << lines[r];
      }
      for (const std::string& pair : pairs) {
        // Each pair is onset:duration joined by one colon.
        const auto married = split(pair, ':');
        ASSERT_EQ(married.size(), 2u) << pair;
        EXPECT_TRUE(plainDecimal(married[0], false) && plainDecimal(married[1], false)) << pair;
      }
      EXPECT_EQ(pairs, bids[r].rowsOf(conditions[c], true, ':')) << "run " << r + 1;
      total += pairs.size();
      beforeZero += bids[r].beforeZero(conditions[c]);
      // events_per_run lists the runs' counts separated by spaces, "0 1" for cue in the worked
      // example.
      perRun += (r > 0 ? " " : "") + std::to_string(pairs.size());
    }
    EXPECT_EQ(row[2], std::to_string(total));
    EXPECT_EQ(row[3], std::to_string(beforeZero));
    EXPECT_EQ(row[4], perRun);
  }
  // The names are checked together once all rows have been read, so clashes across conditions are
  // caught.
  expectSafeUniqueNames(names);
}

// SPM's file of one run, read by scipy: the conditions with events, in the
// study's order, with the nearest doubles of the BIDS export's texts.
void expectSpmRun(const ReadMat& mat, const BidsRun& bids, const std::vector<std::string>& conditions) {
  std::vector<std::string> expectedNames;
  std::vector<std::vector<double>> onsets, durations;
  for (const std::string& condition : conditions) {
    // SPM keeps events before zero, so every BIDS row counts, negative onsets included.
    const std::vector<std::string> rows = bids.rowsOf(condition, false, '\t');
    // A condition with no event in this run is missing from the .mat altogether, not written as an
    // empty vector.
    if (rows.empty()) continue;
    expectedNames.push_back(condition);
    onsets.emplace_back();
    durations.emplace_back();
    for (const std::string& row : rows) {
      // The row is split at its tab: the onset before it, the duration after.
      onsets.back().push_back(nearest(row.substr(0, row.find('\t'))));
      durations.back().push_back(nearest(row.substr(row.find('\t') + 1)));
    }
  }
  EXPECT_EQ(mat.names, expectedNames);
  // Both sizes are asserted before the loop indexes mat by c.
  ASSERT_EQ(mat.onsets.size(), onsets.size());
  ASSERT_EQ(mat.durations.size(), durations.size());
  for (std::size_t c = 0; c < onsets.size(); ++c) {
    EXPECT_EQ(bitsOf(mat.onsets[c]), bitsOf(onsets[c])) << expectedNames[c];
    EXPECT_EQ(bitsOf(mat.durations[c]), bitsOf(durations[c])) << expectedNames[c];
  }
}

TEST_F(StudyExport, TheWorkedExampleGivesTheseFilesBesideEachInput) {
  // The two runs sit in different folders, so the paths show where each format puts its files.
  const std::string run1 = write("a/run1.log", logText(kRun1));
  const std::string run2 = write("b/run2.log", logText(kRun2));
  const std::string a = dir_.file("a"), b = dir_.file("b");

  // The expected durations under rule 1 are gaps to the next Picture, the last Picture keeping its
  // own Duration: face at 125000 to house at 142500 is 1.75 s, and the last face keeps 10000, 1 s.
  // One dummy volume puts zero at the second pulse, 120000.
  const Outcome fsl = host({"export", "--format", "fsl", "--duration-rule", "1", "--dummy-volumes", "1", run1, run2});
  ASSERT_EQ(fsl.status, 0) << fsl.err;
  // Run 1's cue at 110000 is at -1 s, before zero, so its file is "0 0 0" and the list counts it
  // as left out; run 2 has no house, so house is "0 0 0" there.
  const std::map<std::string, std::string> fslFiles = {
      {a + "/run1_cue.txt", "0\t0\t0\n"},
      {a + "/run1_face.txt", "0.5\t1.75\t1\n4\t1\t1\n"},
      {a + "/run1_house.txt", "2.25\t1.75\t1\n"},
      {a + "/run1_fsl_conditions.tsv",
       "file\tcondition\tevents\tleft_out_before_zero\nrun1_cue.txt\tcue\t0\t1\nrun1_face.txt\tface\t2\t0\n"
       "run1_house.txt\thouse\t1\t0\n"},
      {b + "/run2_cue.txt", "3\t0.2\t1\n"},
      {b + "/run2_face.txt", "1\t2\t1\n"},
      {b + "/run2_house.txt", "0\t0\t0\n"},
  };
  // Without --out, FSL writes each run's files beside its own input.
  for (const auto& [path, bytes] : fslFiles) EXPECT_EQ(readFile(path), bytes) << path;
  // Both runs share this pulse summary: four pulses 2000 ms apart, from 10000 to 16000 ms.
  const std::string pulses =
      " pulses from 10000 ms to 16000 ms, intervals: median 2000 ms, smallest 2000 ms, largest "
      "2000 ms\n";
  // Standard output must match exactly: per run, one line naming its files and its "0 0 0"
  // conditions, then one pulse summary.
  EXPECT_EQ(fsl.out, "exported " + run1 +
                         ": 3 events in 2 of 3 conditions (0 0 0: cue), 1 event before zero left out, layout: no "
                         "Subject column (its column header, line 4) -> " +
                         a + "/run1_cue.txt, " + a + "/run1_face.txt, " + a + "/run1_house.txt, " + a +
                         "/run1_fsl_conditions.tsv\npulses of " + run1 + ": 4" + pulses + "exported " + run2 +
                         ": 2 events in 2 of 3 conditions (0 0 0: house), layout: no Subject column (its column "
                         "header, line 4) -> " +
                         b + "/run2_cue.txt, " + b + "/run2_face.txt, " + b + "/run2_house.txt, " + b +
                         "/run2_fsl_conditions.tsv\npulses of " + run2 + ": 4" + pulses);
  EXPECT_EQ(fsl.err, "");

  const Outcome afni = host({"export", "--format", "afni", "--duration-rule", "1", "--dummy-volumes", "1", run1, run2});
  ASSERT_EQ(afni.status, 0) << afni.err;
  // The first line of each file is run 1, the second run 2: cue has no event from zero in run 1,
  // "*", and one in run 2, "3:0.2 *".
  EXPECT_EQ(readFile(a + "/run1_cue.1D"), "*\n3:0.2 *\n");
  EXPECT_EQ(readFile(a + "/run1_face.1D"), "0.5:1.75 4:1\n1:2 *\n");
  EXPECT_EQ(readFile(a + "/run1_house.1D"), "2.25:1.75 *\n*\n");
  // The FSL list written earlier must be unchanged after the AFNI export.
  EXPECT_EQ(readFile(a + "/run1_fsl_conditions.tsv"), fslFiles.at(a + "/run1_fsl_conditions.tsv"))
      << "AFNI's list is a file of its own, beside FSL's";
  EXPECT_EQ(readFile(a + "/run1_afni_conditions.tsv"),
            "file\tcondition\tevents\tleft_out_before_zero\tevents_per_run\nrun1_cue.1D\tcue\t1\t1\t0 1\n"
            "run1_face.1D\tface\t3\t0\t2 1\nrun1_house.1D\thouse\t1\t0\t1 0\n");
  // Without --out or --prefix, AFNI's files take the first input's stem and folder.
  EXPECT_FALSE(std::filesystem::exists(b + "/run2_cue.1D")) << "AFNI's files go beside the first input";
  // Each line is only searched for, so the other lines and their order are not fixed here.
  for (const std::string& line :
       {std::string("-> line 2 of each .1D file\n"),
        "exported \"cue\": 1 event in 1 of 2 runs, 1 event before zero left out -> " + a + "/run1_cue.1D\n",
        "exported \"house\": 1 event in 1 of 2 runs -> " + a + "/run1_house.1D\n",
        "listed 3 AFNI files -> " + a + "/run1_afni_conditions.tsv\n"}) {
    EXPECT_NE(afni.out.find(line), std::string::npos) << line << "\nin:\n" << afni.out;
  }

  // SPM into a folder that is made for it.
  const std::string out = dir_.file("glm/spm");
  // The nested folder glm/spm does not exist beforehand; --prefix is passed, yet the expected
  // names come from each input's stem.
  const Outcome spm = host({"export", "--format", "spm", "--duration-rule", "1", "--dummy-volumes", "1", "--prefix",
                            "ignored", "--out", out, run1, run2});
  ASSERT_EQ(spm.status, 0) << spm.err;
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"run1_conditions.mat", "run2_conditions.mat"}));
  // SPM keeps run 1's cue at -1 s, so run 1 counts all 4 events.
  EXPECT_NE(spm.out.find(": 4 events in 3 of 3 conditions, 1 event before zero kept, "), std::string::npos) << spm.out;
  EXPECT_NE(spm.out.find(": 2 events in 2 of 3 conditions (left out, as they have no events: house), "),
            std::string::npos);
  // Cue keeps onset -1.0 and duration 1.5 s, its gap to face at 125000; the others have FSL's
  // rule-1 values.
  const ReadMat first = readMat(out + "/run1_conditions.mat");
  EXPECT_EQ(first.names, (std::vector<std::string>{"cue", "face", "house"}));
  EXPECT_EQ(first.onsets, (std::vector<std::vector<double>>{{-1.0}, {0.5, 4.0}, {2.25}}));
  EXPECT_EQ(first.durations, (std::vector<std::vector<double>>{{1.5}, {1.75, 1.0}, {1.75}}));
  const ReadMat second = readMat(out + "/run2_conditions.mat");
  // Run 2's .mat names only cue and face, as house has no event there.
  EXPECT_EQ(second.names, (std::vector<std::string>{"cue", "face"}));
  EXPECT_EQ(second.onsets, (std::vector<std::vector<double>>{{3.0}, {1.0}}));
  EXPECT_EQ(second.durations, (std::vector<std::vector<double>>{{0.2}, {2.0}}));
}

// Generated logs: many codes, so conditions missing from some runs, names
// with spaces and colons, "target" beside "Target", and events before zero
// once two dummy volumes are skipped.
TEST_F(StudyExport, AGeneratedStudyFollowsEachFormatsRulesAndAgreesWithItsBidsExport) {
  std::vector<std::string> inputs;
  // Three logs of 40, 25 and 60 events; the second argument to the generator varies with the
  // count, so the logs differ.
  for (const std::size_t events : {std::size_t{40}, std::size_t{25}, std::size_t{60}}) {
    inputs.push_back(
        write("logs/gen" + std::to_string(events) + ".log", bench::generatePresentationLog(events, 20261208 + events)));
  }
  // Two dummy volumes put events before zero; the same options go to the BIDS reference and to
  // every format.
  const std::vector<std::string> options = {"--dummy-volumes", "2", "--duration-rule", "2"};
  std::vector<std::string> conditions;
  const std::vector<BidsRun> bids = bidsOf(inputs, options, conditions);
  ASSERT_EQ(bids.size(), inputs.size());
  // What this study is meant to cover.
  std::size_t missing = 0, beforeZero = 0;
  for (const BidsRun& run : bids) {
    for (const std::string& condition : conditions) {
      if (run.rowsOf(condition, false, ':').empty()) ++missing;
      beforeZero += run.beforeZero(condition);
    }
  }
  ASSERT_GT(missing, 0u);
  ASSERT_GT(beforeZero, 0u);
  ASSERT_NE(std::find(conditions.begin(), conditions.end(), "Target"), conditions.end());
  ASSERT_NE(std::find(conditions.begin(), conditions.end(), "target"), conditions.end());

  // --prefix "gen" names AFNI's files; FSL and SPM files are expected under each input's stem.
  const auto exportAs = [&](const std::string& format, const std::string& folder) {
    std::vector<std::string> arguments = {"export", "--format", format, "--out", dir_.file(folder), "--prefix", "gen"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const Outcome outcome = host(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const std::string& input : inputs) {
      // Each run must report its export and its pulses; the rest of the output is not fixed here.
      EXPECT_NE(outcome.out.find("exported " + input + ": "), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("pulses of " + input + ": "), std::string::npos);
    }
  };

  exportAs("fsl", "fsl");
  std::vector<std::string> firstRunsNames;
  std::size_t listed = 0;
  // Each run's FSL files are compared with that run's own BIDS rows.
  for (std::size_t r = 0; r < inputs.size(); ++r) {
    const std::string stem = std::filesystem::path(inputs[r]).stem().string();
    SCOPED_TRACE(stem);
    const std::vector<std::string> names = expectFslRun(dir_.file("fsl"), stem, bids[r], conditions);
    if (r == 0) firstRunsNames = names;
    // The names must equal run 1's, so a condition has the same file name in every run of the
    // study.
    EXPECT_EQ(names, firstRunsNames) << "every run names its EV files alike";
    expectSafeUniqueNames(names);
    // Each run adds its EV files and its conditions list.
    listed += names.size() + 1;
  }
  // filesIn counts every entry, so a leftover temporary or an unlisted file would change the
  // count.
  EXPECT_EQ(filesIn(dir_.file("fsl")).size(), listed) << "nothing but the listed files";

  exportAs("afni", "afni");
  expectAfniFiles(dir_.file("afni"), "gen", bids, conditions);
  // AFNI writes one .1D per condition plus its list, whatever the number of runs.
  EXPECT_EQ(filesIn(dir_.file("afni")).size(), conditions.size() + 1);

  exportAs("spm", "spm");
  for (std::size_t r = 0; r < inputs.size(); ++r) {
    const std::string stem = std::filesystem::path(inputs[r]).stem().string();
    SCOPED_TRACE(stem);
    expectSpmRun(readMat(dir_.file("spm/" + stem + "_conditions.mat")), bids[r], conditions);
  }
}

// A run without a pulse: AFNI, whose every file holds every run, writes
// nothing; FSL and SPM write the other runs' files.
TEST_F(StudyExport, ARunThatFailsFailsAfniWholeAndOnlyItselfForFslAndSpm) {
  const std::string run1 = write("run1.log", logText(kRun1));
  // One Picture and no Pulse, so this log has no time zero and cannot be exported.
  const std::string bad = write("nopulse.log", logText({picture("face", "10000", "100")}));
  const std::string run2 = write("run2.log", logText(kRun2));
  // Searched for in stderr, so other lines may come with it.
  const std::string failure = "stimloom-host: not exported: " + bad + ": the log holds no scanner pulse";
  struct Case {
    std::string format;
    std::vector<std::string> files;  // what the folder holds afterwards
  };
  // The lists are sorted, as filesIn returns them; AFNI's is empty because its folder is never
  // made.
  const std::vector<Case> cases = {
      {"fsl",
       {"run1_cue.txt", "run1_face.txt", "run1_fsl_conditions.tsv", "run1_house.txt", "run2_cue.txt", "run2_face.txt",
        "run2_fsl_conditions.tsv", "run2_house.txt"}},
      {"spm", {"run1_conditions.mat", "run2_conditions.mat"}},
      {"afni", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string out = dir_.file("out-" + c.format);
    // The bad run sits between the good ones, so files written before or after it both show.
    const Outcome outcome = host({"export", "--format", c.format, "--out", out, run1, bad, run2});
    // Status 1 even when the other runs were written.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(failure), std::string::npos) << outcome.err;
    EXPECT_EQ(filesIn(out), c.files) << "no file of the failed run, no temporary";
    EXPECT_EQ(outcome.out.find(bad), std::string::npos) << outcome.out;
    // Each AFNI line needs every run, so one failure leaves no folder and no stdout, and the
    // message counts 1 of the 3 runs.
    if (c.format == "afni") {
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_EQ(outcome.out, "");
      EXPECT_NE(outcome.err.find("no AFNI file was written: each holds a line for every run, and 1 of the 3 runs "
                                 "could not be read (" +
                                 bad + ")"),
                std::string::npos)
          << outcome.err;
    } else {
      // FSL and SPM still report both good runs.
      EXPECT_NE(outcome.out.find("exported " + run1 + ": "), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("exported " + run2 + ": "), std::string::npos) << outcome.out;
    }
  }
  // The conditions are those of the runs that were read: the failed run's own
  // condition is not among them.
  EXPECT_EQ(readFile(dir_.file("out-fsl/run2_house.txt")), "0\t0\t0\n");
}

TEST_F(StudyExport, FilesThatCannotBeWrittenFailTheRunsNamedAndNothingIsOverwritten) {
  const std::string run1 = write("a/run1.log", logText(kRun1));
  // Both inputs have the stem run1, in different folders.
  const std::string same = write("b/run1.log", logText(kRun2));
  // A plain file given as --out, which cannot hold files.
  const std::string notAFolder = write("plain.txt", "x");
  for (const std::string format : {"fsl", "spm", "afni"}) {
    SCOPED_TRACE(format);
    // The refusal names the run and the --out path, and stdout stays empty.
    const Outcome blocked = host({"export", "--format", format, "--out", notAFolder, run1});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("not exported: " + run1 + ": " + notAFolder + ": is not a folder"), std::string::npos)
        << blocked.err;
    EXPECT_EQ(blocked.out, "");

    // Two runs of one name into one folder: FSL's and SPM's second would
    // replace the first's files; AFNI's files are per condition.
    const std::string out = dir_.file("same-" + format);
    // Without --prefix, both runs would be named run1_*.
    const Outcome twice = host({"export", "--format", format, "--out", out, run1, same});
    // AFNI's files are per condition with a line per run, so two runs of one stem do not clash:
    // house is "4.25:0.5 *" for run 1 (142500 against zero at the first pulse, 100000) and "*" for
    // run 2.
    if (format == "afni") {
      EXPECT_EQ(twice.status, 0) << twice.err;
      EXPECT_EQ(readFile(out + "/run1_house.1D"), "4.25:0.5 *\n*\n") << "the house's own Duration, 5000";
      continue;
    }
    // FSL and SPM refuse the second run rather than overwrite the first's files.
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("not exported: " + same + ": its files would replace those of " + run1), std::string::npos)
        << twice.err;
    EXPECT_EQ(twice.out.find(same), std::string::npos);
  }
  // Run 1's cue at 110000 is 1 s with its Duration 5000, 0.5 s; run 2's cue would give 5 s and 0.2
  // s, so this shows the first run's file stayed.
  EXPECT_EQ(readFile(dir_.file("same-fsl/run1_cue.txt")), "1\t0.5\t1\n") << "run 1's files, not run 2's";
}

// A conditions file that matches nothing of a run: that run is refused, and
// SPM still writes the others; FSL and AFNI refuse the call when no run has
// an event left from time zero on, and write nothing.
TEST_F(StudyExport, ARunLeftWithNoConditionIsNotWritten) {
  const std::string run1 = write("run1.log", logText(kRun1));
  const std::string run2 = write("run2.log", logText(kRun2));
  // Maps only the code house, to the condition scene: run 1 has a house, run 2 has none.
  const std::string houses = write("houses.tsv", "code\tcondition\nhouse\tscene\n");
  // Maps only the code cue; FSL and AFNI get it below.
  const std::string cues = write("cues.tsv", "code\tcondition\ncue\tcue\n");

  const std::string spmOut = dir_.file("spm");
  // One dummy volume puts zero at 120000 in both runs.
  const Outcome spm =
      host({"export", "--format", "spm", "--dummy-volumes", "1", "--conditions", houses, "--out", spmOut, run1, run2});
  EXPECT_EQ(spm.status, 1);
  // Run 1 is written with its one house; run 2 matches no row and gets no file.
  EXPECT_EQ(filesIn(spmOut), std::vector<std::string>{"run1_conditions.mat"});
  // The message counts run 2's Pictures, 2, names their codes, and quotes the default event types.
  EXPECT_EQ(spm.err, "stimloom-host: not exported: " + run2 +
                         ": the choices keep none of its events: it holds 2 Picture; the event types exported by "
                         "default (Picture, Sound, Video, Response) keep 2 events (codes face, cue), and no row of " +
                         houses + " matches them\n");
  // The one event is the house, in its one condition, scene.
  EXPECT_NE(spm.out.find("exported " + run1 + ": 1 event in 1 of 1 condition, "), std::string::npos) << spm.out;
  EXPECT_EQ(spm.out.find(run2), std::string::npos) << spm.out;

  // Both runs' cues are before zero: FSL and AFNI hold nothing of either run.
  const std::string early = write("early.log", logText({picture("cue", "90000", "100"), pulse("100000"),
                                                        picture("face", "110000", "100"), pulse("120000")}));
  // early's cue at 90000 and run 1's cue at 110000 both fall before zero at 120000, so no run has
  // a cue from zero on.
  for (const std::string format : {"fsl", "afni"}) {
    SCOPED_TRACE(format);
    const std::string out = dir_.file("out-" + format);
    const Outcome refused =
        host({"export", "--format", format, "--dummy-volumes", "1", "--conditions", cues, "--out", out, run1, early});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const std::string written = format == "fsl" ? "FSL" : "AFNI";
    // Each run gets its own refusal: run 1 leaves out face, house and face, which cues.tsv does
    // not map, and has its cue before zero; early leaves out its face and has its cue before zero.
    EXPECT_EQ(refused.err, "stimloom-host: not exported: " + run1 + ": no run has an event in a condition of " + cues +
                               " from time zero on (this run: 3 events left out, 1 event before zero), so no " +
                               written + " file is written\nstimloom-host: not exported: " + early +
                               ": no run has an event in a condition of " + cues +
                               " from time zero on (this run: 1 event left out, 1 event before zero), so no " +
                               written + " file is written\n");
    // Not even the folder is made.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A run with no event at all, and no conditions file.
  const std::string empty = write("empty.log", logText({pulse("100000")}));
  // spmOut already holds run1_conditions.mat from above; the message alone is checked here.
  const Outcome none = host({"export", "--format", "spm", "--out", spmOut, empty});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "stimloom-host: not exported: " + empty +
                          ": the run has no event, and SPM cannot take a file without a condition, so none is "
                          "written\n");
}

// A modulator the events do not carry is refused before anything is written;
// the BIDS export takes the option and writes what it always writes.
TEST_F(StudyExport, AModulatorTheEventsDoNotCarryIsRefusedAndBidsIgnoresTheOption) {
  const std::string run1 = write("run1.log", logText(kRun1));
  for (const std::string format : {"fsl", "afni", "spm"}) {
    SCOPED_TRACE(format);
    const std::string out = dir_.file("out-" + format);
    // No log here has a temperature column.
    const Outcome refused = host({"export", "--format", format, "--modulator", "temperature", "--out", out, run1});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // The message offers no names, as the events carry no numeric column.
    EXPECT_EQ(refused.err,
              "stimloom-host: --modulator: the modulator temperature: no exported event carries a value of that name; "
              "the exported events carry no numeric column; nothing was exported\n");
    // Refused before anything is written, so the folder does not exist.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Without --format the export writes BIDS files; one export runs without the option and one with
  // it.
  const Outcome plain = host({"export", "--out", dir_.file("plain"), run1});
  const Outcome asked = host({"export", "--modulator", "temperature", "--out", dir_.file("asked"), run1});
  ASSERT_EQ(asked.status, 0) << asked.err;
  // The option adds no message to stderr.
  EXPECT_EQ(asked.err, plain.err);
  // Both files must be byte for byte the same with and without the option.
  for (const std::string name : {"/run1_events.tsv", "/run1_events.json"}) {
    EXPECT_EQ(readFile(dir_.file("asked") + name), readFile(dir_.file("plain") + name)) << name;
  }
}

// Two runs of a heat study whose logs carry a temperature property and
// responses paired by Pair Index. Only the Pictures are mapped to conditions,
// and each lasts its own 2 s. Run 1: warm at 1 s (temperature 46, response
// after 0.4 s), hot at 3 s (48, 0.6 s), warm at 5 s (no temperature, no
// response), warm at 7 s (47, 0.5 s). Run 2, without hot: warm at 2 s (45,
// 0.3 s) and at 4 s (49, no response).
std::string heatLog(const std::vector<std::string>& table) {
  // The header has a Subject column, a text property Event(str), a numeric property
  // Temperature(num), and Stim Type and Pair Index after the duration columns; a second table
  // follows after two blank lines.
  std::string text =
      "Scenario - heat\nLogfile written - 01/02/2026 09:00:00\n\n"
      "Subject\tTrial\tEvent Type\tCode\tEvent(str)\tTemperature(num)\tTime\tTTime\tUncertainty\tDuration\t"
      "Uncertainty\tReqTime\tReqDur\tStim Type\tPair Index\n\n";
  // Rows are written as given, Subject first.
  for (const std::string& row : table) text += row + "\n";
  return text + "\n\nEvent Type\tCode\tType\tResponse\n";
}
// Against the pulse at 100000: warm at 110000 is at 1 s, its Duration 20000 is 2 s, and its
// response's TTime 4000 is 0.4 s. The third warm leaves Temperature empty.
const std::vector<std::string> kHeat1 = {
    "s1\t1\tPulse\t99\t\t\t100000\t0\t1",
    "s1\t1\tPicture\twarm\tpad\t46\t110000\t0\t1\t20000\t1\t0\t20000\thit\t3",
    "s1\t1\tResponse\t1\t\t\t114000\t4000\t1",
    "s1\t2\tPicture\thot\tpad\t48\t130000\t0\t1\t20000\t1\t0\t20000\thit\t5",
    "s1\t2\tResponse\t1\t\t\t136000\t6000\t1",
    "s1\t3\tPicture\twarm\tpad\t\t150000\t0\t1\t20000\t1\t0\t20000\tmiss\t0",
    "s1\t4\tPicture\twarm\tpad\t47\t170000\t0\t1\t20000\t1\t0\t20000\thit\t8",
    "s1\t4\tResponse\t1\t\t\t175000\t5000\t1",
};
// Zero is the pulse at 100000: warm at 120000 is at 2 s, with response TTime 3000, 0.3 s; the warm
// at 140000 has no response.
const std::vector<std::string> kHeat2 = {
    "s1\t1\tPulse\t99\t\t\t100000\t0\t1",
    "s1\t1\tPicture\twarm\tpad\t45\t120000\t0\t1\t20000\t1\t0\t20000\thit\t3",
    "s1\t1\tResponse\t1\t\t\t123000\t3000\t1",
    "s1\t2\tPicture\twarm\tpad\t49\t140000\t0\t1\t20000\t1\t0\t20000\tmiss\t0",
};

TEST_F(StudyExport, ModulatorsFromTheLogsColumnsReachEachTool) {
  const std::string heat1 = write("heat1.log", heatLog(kHeat1));
  const std::string heat2 = write("heat2.log", heatLog(kHeat2));
  const std::string map = write("heat.tsv", "code\tcondition\nwarm\twarm\nhot\thot\n");
  // Every export uses duration rule 2, heat.tsv and prefix heat; each modulator becomes its own
  // --modulator option, in the given order.
  const auto exportAs = [&](const std::string& format, const std::vector<std::string>& modulators) {
    std::vector<std::string> arguments = {"export",   "--format", format,  "--duration-rule", "2", "--conditions", map,
                                          "--prefix", "heat",     "--out", dir_.file(format)};
    for (const std::string& name : modulators) arguments.insert(arguments.end(), {"--modulator", name});
    arguments.insert(arguments.end(), {heat1, heat2});
    return host(arguments);
  };
  const std::vector<std::string> both = {"response_time", "temperature"};

  // FSL, per run: warm's response times 0.4, n/a, 0.5 about 0.45 and
  // temperatures 46, n/a, 47 about 46.5; run 2's one response time is none,
  // its temperatures 45 and 49 about 47. The single hot event is no modulator.
  const Outcome fsl = exportAs("fsl", both);
  ASSERT_EQ(fsl.status, 0) << fsl.err;
  const std::string f = dir_.file("fsl") + "/";
  // Only warm gets modulator files; hot's one event gives none.
  EXPECT_EQ(filesIn(dir_.file("fsl")),
            (std::vector<std::string>{"heat1_fsl_conditions.tsv", "heat1_hot.txt", "heat1_warm.txt",
                                      "heat1_warm_response_time.txt", "heat1_warm_temperature.txt",
                                      "heat2_fsl_conditions.tsv", "heat2_hot.txt", "heat2_warm.txt",
                                      "heat2_warm_response_time.txt", "heat2_warm_temperature.txt"}));
  // Centred on 0.45: 0.4 gives -0.05, the missing value takes the mean and gives 0, and 0.5 gives
  // 0.05.
  EXPECT_EQ(readFile(f + "heat1_warm_response_time.txt"), "1\t2\t-0.05\n5\t2\t0\n7\t2\t0.05\n");
  // 46, the filled-in mean and 47, centred on 46.5, give -0.5, 0 and 0.5.
  EXPECT_EQ(readFile(f + "heat1_warm_temperature.txt"), "1\t2\t-0.5\n5\t2\t0\n7\t2\t0.5\n");
  // The one response time, 0.3, and a mean-filled second centre to zeros, so the file is "0 0 0"
  // and the list counts 0 events for it.
  EXPECT_EQ(readFile(f + "heat2_warm_response_time.txt"), "0\t0\t0\n");
  // 45 and 49 centred on 47 give -2 and 2.
  EXPECT_EQ(readFile(f + "heat2_warm_temperature.txt"), "2\t2\t-2\n4\t2\t2\n");
  // Plain conditions have n/a as modulator; hot is listed with 0 events, as it has none in run 2.
  EXPECT_EQ(readFile(f + "heat2_fsl_conditions.tsv"),
            "file\tcondition\tevents\tleft_out_before_zero\tmodulator\n"
            "heat2_warm.txt\twarm\t2\t0\tn/a\nheat2_hot.txt\thot\t0\t0\tn/a\n"
            "heat2_warm_response_time.txt\twarm\t0\t0\tresponse_time\n"
            "heat2_warm_temperature.txt\twarm\t2\t0\ttemperature\n");
  // Each warning names the input, the condition, the modulator and the values behind it.
  for (const std::string& warning :
       {"stimloom-host: warning: " + heat1 +
            ": condition \"warm\", modulator response_time: 1 of 3 events have no value and take the mean of the "
            "others, 0.45\n",
        "stimloom-host: warning: " + heat1 +
            ": condition \"hot\", modulator temperature: its one event has the value 48, so centred it would be "
            "all zeros: there is no modulator\n"}) {
    EXPECT_NE(fsl.err.find(warning), std::string::npos) << warning << "\nin:\n" << fsl.err;
  }

  // AFNI, over both runs: response times 0.4, 0.5 and 0.3 about 0.4,
  // temperatures 46, 47, 45 and 49 about 46.75; raw values, married.
  const Outcome afni = exportAs("afni", both);
  ASSERT_EQ(afni.status, 0) << afni.err;
  // Each event is onset*response_time,temperature:duration with raw values; missing ones take the
  // mean over both runs, so warm at 5 s gets 0.4 and 46.75, and run 2's warm at 4 s gets 0.4.
  EXPECT_EQ(readFile(dir_.file("afni") + "/heat_warm_AM.1D"),
            "1*0.4,46:2 5*0.4,46.75:2 7*0.5,47:2\n2*0.3,45:2 4*0.4,49:2\n");
  // The plain file holds the same events without modulators.
  EXPECT_EQ(readFile(dir_.file("afni") + "/heat_warm.1D"), "1:2 5:2 7:2\n2:2 4:2\n");
  // As in FSL, hot gets no modulator file.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("afni") + "/heat_hot_AM.1D"));
  EXPECT_NE(afni.out.find("exported modulators -> " + dir_.file("afni") + "/heat_warm_AM.1D\n"), std::string::npos)
      << afni.out;

  // SPM, read back by scipy: pmod per condition in the order of names.
  const Outcome spm = exportAs("spm", {"temperature", "response_time"});
  ASSERT_EQ(spm.status, 0) << spm.err;
  using Modulators = std::vector<std::pair<std::string, std::vector<std::string>>>;  // names and param values
  // heat1's warm gets temperature, then response_time, raw with a missing value filled by the
  // run's mean, 46.5 and 0.45; hot gets none. heat2 has only warm, as hot has no event there, and
  // only temperature, as its one response time gives no modulator.
  const std::vector<std::pair<std::string, std::vector<Modulators>>> expected = {
      {"heat1", {{{"temperature", {"46.0", "46.5", "47.0"}}, {"response_time", {"0.4", "0.45", "0.5"}}}, {}}},
      {"heat2", {{{"temperature", {"45.0", "49.0"}}}}},
  };
  for (const auto& [stem, pmod] : expected) {
    SCOPED_TRACE(stem);
    const nlohmann::json read = readMatJson(dir_.file("spm/" + stem + "_conditions.mat"));
    // The pmod struct must have these three fields, in this order.
    EXPECT_EQ(read["pmod_fields"], nlohmann::json({"name", "param", "poly"}));
    // One pmod entry per condition of the .mat.
    ASSERT_EQ(read["pmod"].size(), pmod.size());
    for (std::size_t c = 0; c < pmod.size(); ++c) {
      const nlohmann::json& element = read["pmod"][c];
      // A condition without modulators has 0-by-0 fields; otherwise each field is a 1-by-n cell, n
      // being its modulator count.
      const nlohmann::json shape = pmod[c].empty() ? nlohmann::json({0, 0}) : nlohmann::json({1, pmod[c].size()});
      for (const char* field : {"name", "param", "poly"}) EXPECT_EQ(element[field]["shape"], shape) << field;
      ASSERT_EQ(element["param"]["elements"].size(), pmod[c].size());
      for (std::size_t k = 0; k < pmod[c].size(); ++k) {
        EXPECT_EQ(element["name"]["elements"][k]["text"], pmod[c][k].first);
        EXPECT_EQ(element["param"]["elements"][k]["values"], nlohmann::json(pmod[c][k].second));
        // Each param vector must be as long as that condition's onsets.
        EXPECT_EQ(element["param"]["elements"][k]["values"].size(), read["onsets"][c]["values"].size());
      }
    }
  }

  // Refused, with the names the export offers: a text property, an unknown name.
  for (const auto& [name, why] : {std::pair{"event", " is a text column, not a number"},
                                  std::pair{"rating", ": no exported event carries a value of that name"}}) {
    const Outcome refused = exportAs("fsl", {name});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("stimloom-host: --modulator: the modulator ") + name + why +
                               "; the export offers response_time, temperature; nothing was exported\n");
  }
}

}  // namespace
}  // namespace stimloom

namespace stimloom {
namespace {

// The ESC key typed into a text input is a code of its own: every file and
// every line on the terminal shows it as its control picture, U+241B.
TEST_F(StudyExport, AnEscInACodeIsWrittenAsItsControlPictureEverywhere) {
  const std::string esc = "\x1B", picture_ = "\xE2\x90\x9B";
  // Durations equal to the gap to the next event, so every duration rule agrees.
  const std::string log = write("esc.log", logText({pulse("100000"), picture("key" + esc, "110000", "15000"),
                                                    picture("face", "125000", "5000"), pulse("120000")}));
  // The second event type holds an ESC too, so the warning that no input has it must show the
  // picture as well.
  const Outcome bids = host({"export", "--event-types", "Picture,Sou" + esc + "nd", "--out", dir_.file("bids"), log});
  ASSERT_EQ(bids.status, 0) << bids.err;
  // Key at 110000 is at 1 s with 1.5 s, face at 125000 at 2.5 s with 0.5 s; trial_type and value
  // both carry the picture.
  EXPECT_EQ(readFile(dir_.file("bids/esc_events.tsv")), "onset\tduration\ttrial_type\tvalue\tevent_type\n1\t1.5\tkey" +
                                                            picture_ + "\tkey" + picture_ +
                                                            "\tPicture\n2.5\t0.5\tface\tface\tPicture\n");
  const auto sidecar = nlohmann::json::parse(readFile(dir_.file("bids/esc_events.json")));
  // The sidecar's Levels are keyed by the picture form of the code.
  EXPECT_EQ(sidecar["trial_type"]["Levels"], (nlohmann::json{{"key" + picture_, "Presentation code key" + picture_},
                                                             {"face", "Presentation code face"}}));
  // value() returns "" when the key is missing, and then the find fails.
  EXPECT_NE(sidecar["StimloomExport"].value("ControlCharacters", "").find("ESC as " + picture_), std::string::npos)
      << sidecar.dump(2);
  EXPECT_NE(bids.err.find("no input holds events of type \"Sou" + picture_ + "nd\""), std::string::npos) << bids.err;

  const Outcome fsl = host({"export", "--format", "fsl", "--out", dir_.file("fsl"), log});
  ASSERT_EQ(fsl.status, 0) << fsl.err;
  // The file name has "_" where the code has the ESC, esc_key_.txt, while the condition column
  // holds the picture.
  EXPECT_EQ(readFile(dir_.file("fsl/esc_fsl_conditions.tsv")),
            "file\tcondition\tevents\tleft_out_before_zero\nesc_key_.txt\tkey" + picture_ +
                "\t1\t0\nesc_face.txt\tface\t1\t0\n");
  const Outcome afni = host({"export", "--format", "afni", "--out", dir_.file("afni"), log});
  ASSERT_EQ(afni.status, 0) << afni.err;
  EXPECT_EQ(readFile(dir_.file("afni/esc_afni_conditions.tsv")),
            "file\tcondition\tevents\tleft_out_before_zero\tevents_per_run\nesc_key_.1D\tkey" + picture_ +
                "\t1\t0\t1\nesc_face.1D\tface\t1\t0\t1\n");
  EXPECT_NE(afni.out.find("exported \"key" + picture_ + "\": 1 event in 1 of 1 run -> "), std::string::npos)
      << afni.out;

  // The plot and check commands read the same log; check's status is not tested, only what it
  // writes.
  const Outcome plot = host({"plot", "--out", dir_.file("plot"), log});
  ASSERT_EQ(plot.status, 0) << plot.err;
  const Outcome check = host({"check", "--report", dir_.file("report.html"), log});
  const std::string svg = readFile(dir_.file("plot/esc.svg")), html = readFile(dir_.file("report.html"));
  EXPECT_NE(svg.find("data-condition=\"key" + picture_ + "\""), std::string::npos);
  EXPECT_NE(html.find("key" + picture_), std::string::npos);

  // Every written file and all terminal output from the five runs of the host.
  const std::vector<std::pair<std::string, std::string>> written = {
      {"the events file", readFile(dir_.file("bids/esc_events.tsv"))},
      {"the sidecar", readFile(dir_.file("bids/esc_events.json"))},
      {"FSL's list", readFile(dir_.file("fsl/esc_fsl_conditions.tsv"))},
      {"AFNI's list", readFile(dir_.file("afni/esc_afni_conditions.tsv"))},
      {"the picture", svg},
      {"the report", html},
      {"the terminal",
       bids.out + bids.err + fsl.out + fsl.err + afni.out + afni.err + plot.out + plot.err + check.out + check.err}};
  // No raw ESC byte may appear in any of them.
  for (const auto& [what, text] : written) EXPECT_EQ(text.find(esc), std::string::npos) << what;

  // A run without control characters says nothing of them.
  const std::string plain = write("plain.log", logText(kRun1));
  // Written into the same bids folder as before; this sidecar must lack the ControlCharacters key.
  ASSERT_EQ(host({"export", "--out", dir_.file("bids"), plain}).status, 0);
  EXPECT_FALSE(nlohmann::json::parse(readFile(dir_.file("bids/plain_events.json")))["StimloomExport"].contains(
      "ControlCharacters"));
}

// Counts the lines of text that begin with start; the text is split at every line end, and a
// trailing empty piece never counts.
std::size_t linesBeginning(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  for (const std::string& line : split(text, '\n')) count += line.starts_with(start) ? 1u : 0u;
  return count;
}

// One file given twice is one run, by whatever path it is named: AFNI, whose
// files hold a line per run, writes nothing; the other formats write it once.
TEST_F(StudyExport, TheSameFileTwiceIsRefusedByEveryFormat) {
  const std::string run1 = write("study/run1.log", logText(kRun1));
  const std::string run2 = write("study/run2.log", logText(kRun2));
  // run1 named through "./" and through a symlink; both must be found to be the same file as run1.
  const std::string viaDot = dir_.file("study/./run1.log");
  const std::string link = dir_.file("study/link.log");
  std::filesystem::create_symlink(run1, link);
  for (const std::string& again : {run1, viaDot, link}) {
    SCOPED_TRACE(again);
    // The refusal names the later path and run1, which came first.
    const std::string refusal = "stimloom-host: not exported: " + again + ": the same file as " + run1 +
                                ", given before it; give each run once\n";
    const std::string afniOut = dir_.file("afni");
    // Here the repeat comes last; AFNI then refuses the whole export, with no stdout and no
    // folder.
    const Outcome afni = host({"export", "--format", "afni", "--out", afniOut, run1, run2, again});
    EXPECT_EQ(afni.status, 1);
    EXPECT_EQ(afni.out, "");
    EXPECT_EQ(afni.err, refusal +
                            "stimloom-host: no AFNI file was written: each holds a line for every run, and a file "
                            "cannot be two runs\n");
    EXPECT_FALSE(std::filesystem::exists(afniOut));

    for (const std::string format : {"bids", "fsl", "spm"}) {
      SCOPED_TRACE(format);
      const std::string out = dir_.file("out-" + format);
      // Cleared so the previous iteration's files do not count.
      std::filesystem::remove_all(out);
      // run1 is exported, the repeat refused and run2 still exported, and the refusal makes the
      // status 1.
      const Outcome outcome = host({"export", "--format", format, "--out", out, run1, again, run2});
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.err.find(refusal), std::string::npos) << outcome.err;
      EXPECT_NE(outcome.out.find("exported " + run1 + ": "), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("exported " + run2 + ": "), std::string::npos) << outcome.out;
      // Exactly two runs are reported as exported.
      EXPECT_EQ(linesBeginning(outcome.out, "exported "), 2u) << outcome.out;
      // BIDS writes a .tsv and a .json per run, 4; SPM one .mat per run, 2; FSL three condition
      // files and a list per run, 8.
      EXPECT_EQ(filesIn(out).size(), format == "bids" ? 4u : format == "spm" ? 2u : 8u);
    }
  }
}

// A folder the user cannot write: the message names the file asked for and
// the system's reason, and no temporary stays.
TEST_F(StudyExport, AFolderTheUserCannotWriteNamesTheFileAndTheSystemsReason) {
  const std::string run1 = write("run1.log", logText(kRun1));
  const std::string locked = dir_.file("locked");
  std::filesystem::create_directory(locked);
  // Owner and others lose write on locked, so creating files in it is denied.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write | std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  // Others get full access to the test folder so the unprivileged user can read the log.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_all, std::filesystem::perm_options::add);
  // Root writes anywhere: the program then runs as the unprivileged user nobody.
  const std::string asNobody = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // Each format with the first file it would write.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bids", "run1_events.tsv"}, {"fsl", "run1_cue.txt"}, {"afni", "run1_cue.1D"}, {"spm", "run1_conditions.mat"}};
  for (const auto& [format, first] : cases) {
    SCOPED_TRACE(format);
    // asNobody is passed as well, so when the test runs as root the host runs through setpriv.
    const Outcome outcome = testing::runProgram(dir_, STIMLOOM_HOST_PATH,
                                                {"export", "--format", format, "--out", locked, run1}, "", asNobody);
    EXPECT_EQ(outcome.status, 1);
    // The message names the file asked for and the system's text for the error.
    EXPECT_NE(outcome.err.find("cannot write " + locked + "/" + first + ": Permission denied"), std::string::npos)
        << outcome.err;
    // No temporary name ending in ".saving" may appear in the messages.
    EXPECT_EQ(outcome.err.find(".saving"), std::string::npos) << outcome.err;
    // No run is reported as exported.
    EXPECT_EQ(outcome.out.find("exported"), std::string::npos) << outcome.out;
  }
  // Owner write is given back; the folder must still be empty, so no temporary or partial file was
  // left.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(filesIn(locked), std::vector<std::string>{});
}

}  // namespace
}  // namespace stimloom
