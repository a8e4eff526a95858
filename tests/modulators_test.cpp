// Parametric modulators as values: exact decimal means, and the FSL, AFNI
// and SPM forms of a small study whose every number is worked by hand (it is
// the worked example of docs/exporting.md).

#include "export/modulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/study_exports.h"
#include "log/presentation_log.h"
#include "tests/scipy_reads.h"
#include "tests/standin_fixture.h"
#include "tests/study_runs.h"
#include "util/decimal.h"

namespace stimloom {
namespace {

// Each accepted text must come back in its plain form: a leading plus and surplus zeros dropped,
// the exponent worked into the digits and a negative zero written as 0, so "1.5e-3" moves the
// point three places to 0.0015 and "042.10" becomes 42.1.
TEST(ExactDecimal, ReadsDecimalTextsAndRefusesTheRest) {
  const std::vector<std::pair<std::string, std::string>> read = {
      {"12", "12"},     {"-0.4521", "-0.4521"}, {"+3.", "3"},       {".5", "0.5"},   {"1.5e-3", "0.0015"},
      {"2E4", "20000"}, {"-0.000", "0"},        {"042.10", "42.1"}, {"1e+2", "100"},
  };
  for (const auto& [text, plain] : read) {
    const auto value = ExactDecimal::parse(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(value->text(), plain) << text;
  }
  // The refusals cover an empty or sign-only text, a lone or second point, a space on either side,
  // words, a hex prefix, an exponent with no digits, a comma for the point, and an exponent far
  // beyond what a double holds.
  for (const std::string text :
       {"", "-", ".", "1.2.3", " 1", "1 ", "inf", "nan", "0x10", "1e", "1e+", "1e401", "1,5"}) {
    EXPECT_FALSE(ExactDecimal::parse(text)) << text;
  }
}

// A double holds no value at or past 1e308, nor below 1e-307 as a normal
// number; and no one writes 41 significant digits of a measurement.
TEST(ExactDecimal, RefusesValuesNoDoubleHoldsAndOverlongDigitStrings) {
  // Forty significant digits is the most accepted: one more, whether before or after the point, is
  // refused, and so is a text of 400000 zeros after the point.
  const std::string forty = "1234567890123456789012345678901234567890";
  for (const std::string& text :
       {std::string("1e400"), std::string("-1e400"), std::string("1e308"), std::string("1e-400"),
        std::string("9.9e-308"), forty + "1", "0." + forty + "1", "0." + std::string(400000, '0') + "1"}) {
    // Only the first 50 characters are printed, so the 400000-zero text does not flood the failure
    // message.
    EXPECT_FALSE(ExactDecimal::parse(text)) << text.substr(0, 50);
  }
  // These sit just inside the limits: 9.99e307 below 1e308, 1e-307 the smallest normal accepted,
  // trailing zeros and zeros after the point that do not count as significant, and forty digits
  // scaled by e-300, about 1.2e-261; each must give a finite, nonzero double.
  for (const std::string& text :
       {std::string("9.99e307"), std::string("1e-307"), forty, forty + "000", "0.000" + forty, "-" + forty + "e-300"}) {
    const auto value = ExactDecimal::parse(text);
    ASSERT_TRUE(value) << text;
    EXPECT_TRUE(std::isfinite(value->nearestDouble())) << text;
    EXPECT_NE(value->nearestDouble(), 0) << text;
  }
  // decimalTextValue answers NaN for any text parse refuses, whether out of range or followed by
  // other characters, so a missing value can never pass for a real 0.
  EXPECT_TRUE(std::isnan(decimalTextValue("1e400"))) << "out of range is no value, never 0";
  EXPECT_TRUE(std::isnan(decimalTextValue("12abc")));
}

TEST(ExactDecimal, SumsAndMeansAreExactAndRoundAHalfAwayFromZero) {
  // The optional is unwrapped unchecked, so every literal given to d must be one that parses.
  const auto d = [](const char* text) { return *ExactDecimal::parse(text); };
  // Exact decimal arithmetic gives 0.3 exactly, where binary doubles would not.
  EXPECT_EQ((d("0.1") + d("0.2")).text(), "0.3");
  EXPECT_EQ((d("0.5") - d("0.65")).text(), "-0.15");
  // A sum that cancels to zero compares equal to a default-constructed ExactDecimal.
  EXPECT_EQ((d("-2.5") + d("2.5")), ExactDecimal());
  // One division case: the sum, the count it is divided by, the decimal places kept, and the
  // expected text.
  struct Mean {
    const char* sum;
    std::uint32_t count;
    int places;
    const char* mean;
  };
  // Worked: 126.5 / 3 = 42.1666... kept to 6 places is 42.166667; 1 / 8 = 0.125 at 2 places is a
  // half, which goes away from zero to 0.13 and -0.13; 9.9999996 rounds up to 10.000000, printed
  // 10; 1e-300 / 7 rounds to 0; and 12345678901234567890.5 / 5 stays exact beyond what a double
  // can hold.
  for (const Mean& c : std::vector<Mean>{{"126.5", 3, 6, "42.166667"},
                                         {"2", 3, 6, "0.666667"},
                                         {"-2", 3, 6, "-0.666667"},
                                         {"1", 8, 2, "0.13"},  // 0.125: the half goes up
                                         {"-1", 8, 2, "-0.13"},
                                         {"1", 8, 3, "0.125"},
                                         {"0.0000004", 1, 6, "0"},
                                         {"0.0000005", 1, 6, "0.000001"},
                                         {"9.9999996", 1, 6, "10"},
                                         {"12345678901234567890.5", 5, 6, "2469135780246913578.1"},
                                         {"1e-300", 7, 6, "0"},
                                         {"0", 4, 6, "0"}}) {
    // text() drops trailing zeros, so a mean kept to 6 places can print as "10" or "0.13".
    EXPECT_EQ(d(c.sum).dividedBy(c.count, c.places).text(), c.mean) << c.sum << " / " << c.count;
  }
  // nearestDouble of 0.575 must be the very double the literal 0.575 gives, the one nearest the
  // decimal.
  EXPECT_EQ(d("0.575").nearestDouble(), 0.575);
}

using testing::picture;
using testing::pulse;
using testing::runOf;

// The column as the events of the run carry it, in their order; "" is n/a.
EventColumn columnOf(const std::string& name, bool numeric, const std::vector<std::string>& values) {
  EventColumn column;
  column.name = name;
  column.numeric = numeric;
  // One cell is made per value, so each list must hold exactly one entry per event of its run, in
  // event order, with "" for n/a.
  for (const std::string& value : values) {
    column.cells.push_back(value.empty() ? 0 : static_cast<std::uint32_t>(column.texts.size()));
    if (!value.empty()) column.texts.push_back(value);
  }
  return column;
}

// Two runs timed from a pulse at 10 s. Run 1: a cue before zero, faces at 1,
// 5 and 7 s, houses at 3 and 9 s; run 2: faces at 2 and 4 s, a cue at 6 s,
// no house. Each event lasts until the next; the last its own Duration.
std::vector<RunEvents> studyRuns() {
  // Times count ten thousand to the second: the pulse at 100000 is 10 s, so a face at 110000 has
  // onset 1 s, and a last Duration of 10000 lasts 1 s, as the house at 9 s shows in the expected
  // files.
  std::vector<RunEvents> runs = {
      runOf({picture("cue", "90000"), pulse("100000"), picture("face", "110000"), picture("house", "130000"),
             picture("face", "150000"), picture("face", "170000"), picture("house", "190000", "10000")}),
      runOf({pulse("100000"), picture("face", "120000"), picture("face", "140000"), picture("cue", "160000", "5000")}),
  };
  // cue, face, house, face, face, house
  runs[0].columns = {columnOf("response_time", true, {"0.9", "0.5", "0.7", "", "0.8", "0.6"}),
                     columnOf("response", false, {"1", "1", "2", "", "1", "2"}),
                     columnOf("temperature", true, {"", "40", "", "42", "44.5", "41"})};
  // face, face, cue
  runs[1].columns = {columnOf("response_time", true, {"0.45", "0.55", ""}),
                     columnOf("temperature", true, {"43", "", ""})};
  // Each column lists one value per picture, the pulse excluded, so run 1's cue before zero still
  // carries a response time, 0.9, which the SPM test meets again; run 2 has no "response" column.
  return runs;
}

// The sources name each run in the warnings, one per run in run order; kAsked are the modulators
// requested for every export below.
const std::vector<std::string> kSources = {"run1.log", "run2.log"};
const std::vector<std::string> kAsked = {"response_time", "temperature"};

std::vector<std::string> namesOf(const std::vector<ExportFile>& files) {
  std::vector<std::string> names;
  for (const ExportFile& file : files) names.push_back(file.name);
  return names;
}

TEST(Modulators, FslCentresEachRunsConditionOnItsMeanAndFillsTheOtherRunsWithEmptyEvs) {
  const std::vector<RunEvents> runs = studyRuns();
  // All three conditions are named, cue included, though run 1's cue falls before zero and is left
  // out.
  const StudyConditions study = studyConditions(runs);
  ASSERT_EQ(study.names, (std::vector<std::string>{"cue", "face", "house"}));
  // The modulators are worked out once over all runs; each run's files then pick theirs by the run
  // index passed last to fslRunFiles.
  const FslModulators modulators = fslModulators(runs, kSources, study, kAsked);

  const FslRunFiles first = fslRunFiles(runs[0], study, "run1", &modulators, 0);
  // One plain file per condition, then one per condition and modulator that survives, then the
  // table; there is no house temperature file because run 1's only house temperature is 41, and
  // the cue has none because its one event lies before zero.
  EXPECT_EQ(namesOf(first.files),
            (std::vector<std::string>{"run1_cue.txt", "run1_face.txt", "run1_house.txt", "run1_face_response_time.txt",
                                      "run1_face_temperature.txt", "run1_house_response_time.txt",
                                      "run1_fsl_conditions.tsv"}));
  // Faces: response times 0.5, n/a, 0.8, mean 0.65; temperatures 40, 42,
  // 44.5, mean 126.5 / 3 = 42.1666..., 42.166667. Houses: 0.7 and 0.6.
  EXPECT_EQ(first.files[3].bytes, "1\t2\t-0.15\n5\t2\t0\n7\t2\t0.15\n");
  // Worked: 40 - 42.166667 = -2.166667, 42 - 42.166667 = -0.166667, 44.5 - 42.166667 = 2.333333;
  // each face lasts 2 s, up to the next event.
  EXPECT_EQ(first.files[4].bytes, "1\t2\t-2.166667\n5\t2\t-0.166667\n7\t2\t2.333333\n");
  // Mean 0.65, so 0.7 gives 0.05 and 0.6 gives -0.05; the last house lasts 1 s, its own Duration.
  EXPECT_EQ(first.files[5].bytes, "3\t2\t0.05\n9\t1\t-0.05\n");
  // The cue counts 0 events and 1 left out before zero; plain condition files have n/a for
  // modulator.
  EXPECT_EQ(first.files.back().bytes,
            "file\tcondition\tevents\tleft_out_before_zero\tmodulator\n"
            "run1_cue.txt\tcue\t0\t1\tn/a\n"
            "run1_face.txt\tface\t3\t0\tn/a\n"
            "run1_house.txt\thouse\t2\t0\tn/a\n"
            "run1_face_response_time.txt\tface\t3\t0\tresponse_time\n"
            "run1_face_temperature.txt\tface\t3\t0\ttemperature\n"
            "run1_house_response_time.txt\thouse\t2\t0\tresponse_time\n");

  // Run 2's faces: 0.45 and 0.55 about 0.5; one temperature only, so none;
  // no house at all.
  const FslRunFiles second = fslRunFiles(runs[1], study, "run2", &modulators, 1);
  // Faces at 2 and 4 s, 0.45 and 0.55 about their mean 0.5.
  EXPECT_EQ(second.files[3].bytes, "2\t2\t-0.05\n4\t2\t0.05\n");
  EXPECT_EQ(second.files[4].bytes, "0\t0\t0\n");
  // Run 2 has no house, so its house response time file holds only the 0 0 0 line.
  EXPECT_EQ(second.files[5].bytes, "0\t0\t0\n");

  // The warnings come per run and name the source: a filled-in n/a is only warned of, while a
  // column that is constant or empty for a condition removes that modulator.
  EXPECT_EQ(modulators.warnings,
            (std::vector<std::string>{
                "run1.log: condition \"face\", modulator response_time: 1 of 3 events have no value and take the "
                "mean of the others, 0.65",
                "run1.log: condition \"house\", modulator temperature: every event has the value 41, so centred it "
                "would be all zeros: there is no modulator",
                "run2.log: condition \"cue\", modulator response_time: no event has a value, so there is no modulator",
                "run2.log: condition \"cue\", modulator temperature: no event has a value, so there is no modulator",
                "run2.log: condition \"face\", modulator temperature: every event has the value 43, so centred it "
                "would be all zeros: there is no modulator",
            }));
}

TEST(Modulators, AfniMarriesRawValuesOverAllRunsWithTheMeanForTheMissing) {
  const std::vector<RunEvents> runs = studyRuns();
  const StudyConditions study = studyConditions(runs);
  // AFNI pools the runs, so each condition and modulator has one mean over all runs, unlike FSL's
  // per-run means.
  const AfniModulators modulators = afniModulators(runs, kSources, study, kAsked);
  const AfniFiles files = afniFiles(runs, study, "study", &modulators);
  EXPECT_EQ(namesOf(files.files),
            (std::vector<std::string>{"study_cue.1D", "study_face.1D", "study_house.1D", "study_face_AM.1D",
                                      "study_house_AM.1D", "study_afni_conditions.tsv"}));
  // One line per run of onset:duration pairs, unchanged by the modulators.
  EXPECT_EQ(files.files[1].bytes, "1:2 5:2 7:2\n2:2 4:2\n") << "the plain file as without modulators";
  // Faces over both runs: response times 0.5, n/a, 0.8, 0.45, 0.55, mean
  // 2.3 / 4 = 0.575; temperatures 40, 42, 44.5, 43, n/a, mean 169.5 / 4 = 42.375.
  EXPECT_EQ(files.files[3].bytes, "1*0.5,40:2 5*0.575,42:2 7*0.8,44.5:2\n2*0.45,43:2 4*0.55,42.375:2\n");
  // Houses: one temperature only, so response times alone; no house in run 2.
  EXPECT_EQ(files.files[4].bytes, "3*0.7:2 9*0.6:1\n*\n");
  // events_per_run gives each run's count in order: the cue's one event is run 2's at 6 s, run 1's
  // cue being left out before zero.
  EXPECT_EQ(files.files.back().bytes,
            "file\tcondition\tevents\tleft_out_before_zero\tevents_per_run\tmodulators\n"
            "study_cue.1D\tcue\t1\t1\t0 1\tn/a\n"
            "study_face.1D\tface\t5\t0\t3 2\tn/a\n"
            "study_house.1D\thouse\t2\t0\t2 0\tn/a\n"
            "study_face_AM.1D\tface\t5\t0\t3 2\tresponse_time,temperature\n"
            "study_house_AM.1D\thouse\t2\t0\t2 0\tresponse_time\n");
  // These warnings are named "all runs" because the means are pooled; no warning is expected for
  // house response time, which has all its values.
  EXPECT_EQ(modulators.warnings,
            (std::vector<std::string>{
                "all runs: condition \"cue\", modulator response_time: no event has a value, so there is no modulator",
                "all runs: condition \"cue\", modulator temperature: no event has a value, so there is no modulator",
                "all runs: condition \"face\", modulator response_time: 1 of 5 events have no value and take the "
                "mean of the others, 0.575",
                "all runs: condition \"face\", modulator temperature: 1 of 5 events have no value and take the mean "
                "of the others, 42.375",
                "all runs: condition \"house\", modulator temperature: every event has the value 41, so centred it "
                "would be all zeros: there is no modulator",
            }));

  // A run of a single event keeps the trailing " *" in the married form.
  std::vector<RunEvents> single = {
      runOf({pulse("100000"), picture("face", "110000", "5000")}),
      runOf({pulse("100000"), picture("face", "120000"), picture("face", "140000", "5000")})};
  // Run 1 holds one face with 0.4; run 2 two faces, the second with no value.
  single[0].columns = {columnOf("response_time", true, {"0.4"})};
  single[1].columns = {columnOf("response_time", true, {"0.6", ""})};
  const StudyConditions singleStudy = studyConditions(single);
  // Only response_time is asked for here, so temperature plays no part.
  const AfniModulators singleModulators = afniModulators(single, kSources, singleStudy, {"response_time"});
  const AfniFiles singleFiles = afniFiles(single, singleStudy, "s", &singleModulators);
  ASSERT_EQ(namesOf(singleFiles.files),
            (std::vector<std::string>{"s_face.1D", "s_face_AM.1D", "s_afni_conditions.tsv"}));
  // The missing value takes 0.5, the mean of 0.4 and 0.6; the lone face of run 1 lasts its
  // Duration of 5000, 0.5 s, and its line ends with " *".
  EXPECT_EQ(singleFiles.files[1].bytes, "1*0.4:0.5 *\n2*0.6:2 4*0.5:0.5\n");
}

TEST(Modulators, AValueOutOfRangeHasNoValueAndIsNamedByItsLine) {
  std::vector<RunEvents> runs = studyRuns();
  // The face at 5 s now holds 1e400, which no double holds, and the last face 44 instead of 44.5.
  runs[0].columns[2] = columnOf("temperature", true, {"", "40", "", "1e400", "44", "41"});
  const StudyConditions study = studyConditions(runs);
  const FslModulators modulators = fslModulators(runs, kSources, study, {"temperature"});
  // The warning names the log line of the event, so the expected text takes the line from the
  // event rather than a fixed number.
  const std::int64_t line = runs[0].events[3].line;
  ASSERT_GT(line, 0);
  EXPECT_NE(std::find(modulators.warnings.begin(), modulators.warnings.end(),
                      "run1.log:" + std::to_string(line) +
                          ": temperature \"1e400\" is not a number, so the event has no value"),
            modulators.warnings.end())
      << ::testing::PrintToString(modulators.warnings);
  // Faces 40, none, 44: the one without a value takes the mean, 42.
  const FslRunFiles first = fslRunFiles(runs[0], study, "run1", &modulators, 0);
  ASSERT_EQ(first.files[3].name, "run1_face_temperature.txt");
  // Faces 40, filled 42, 44 about their mean 42 give -2, 0 and 2.
  EXPECT_EQ(first.files[3].bytes, "1\t2\t-2\n5\t2\t0\n7\t2\t2\n");
}

// What scipy reads from these bytes.
nlohmann::json scipyReads(const std::string& bytes) {
  // The bytes are written into a temporary folder that lives only for this call, and the result is
  // what the scipy reader reports, as JSON.
  testing::TempDir dir;
  return testing::scipyReads(dir, bytes);
}

// pmod, as scipy reads it: per condition, each modulator's name and values.
std::vector<std::vector<std::pair<std::string, std::vector<std::string>>>> pmodOf(const nlohmann::json& read) {
  std::vector<std::vector<std::pair<std::string, std::vector<std::string>>>> conditions;
  for (std::size_t c = 0; c < read["pmod"].size(); ++c) {
    const nlohmann::json& element = read["pmod"][c];
    conditions.emplace_back();
    // Names, params and polys are read by the same index k, one per modulator of condition c.
    for (std::size_t k = 0; k < element["name"]["elements"].size(); ++k) {
      const nlohmann::json& param = element["param"]["elements"][k];
      // Each modulator must hold one value per onset of its condition, in an n-by-1 array.
      EXPECT_EQ(param["shape"], nlohmann::json({read["onsets"][c]["values"].size(), 1})) << "one value per onset";
      EXPECT_EQ(element["poly"]["elements"][k]["values"], nlohmann::json({"1.0"}));
      conditions.back().emplace_back(element["name"]["elements"][k]["text"], param["values"]);
    }
  }
  return conditions;
}

TEST(Modulators, SpmGivesRawValuesOfEachRunsConditionWithEventsBeforeZero) {
  const std::vector<RunEvents> runs = studyRuns();
  const StudyConditions study = studyConditions(runs);
  using Pmod = std::vector<std::vector<std::pair<std::string, std::vector<std::string>>>>;

  // SPM's modulators are worked per run, from that run alone, with no pooling over runs.
  const SpmModulators first = spmModulators(runs[0], "run1.log", kAsked);
  const nlohmann::json one = scipyReads(spmRunFile(runs[0], study, "run1", &first).file.bytes);
  // pmod is written as a struct with the fields name, param and poly, in that order.
  EXPECT_EQ(one["pmod_fields"], nlohmann::json({"name", "param", "poly"}));
  // The cue before zero is kept, alone: a single value is no modulator.
  EXPECT_EQ(pmodOf(one), (Pmod{{},
                               {{"response_time", {"0.5", "0.65", "0.8"}}, {"temperature", {"40.0", "42.0", "44.5"}}},
                               {{"response_time", {"0.7", "0.6"}}}}));
  // The cue's empty entry holds its names as a 0-by-0 array.
  EXPECT_EQ(one["pmod"][0]["name"]["shape"], nlohmann::json({0, 0}));
  // The cue's warning is the first expected, naming its one value, 0.9.
  EXPECT_EQ(first.warnings[0],
            "run1.log: condition \"cue\", modulator response_time: its one event has the value 0.9, so centred it "
            "would be all zeros: there is no modulator");

  const SpmModulators second = spmModulators(runs[1], "run2.log", kAsked);
  const nlohmann::json two = scipyReads(spmRunFile(runs[1], study, "run2", &second).file.bytes);
  // Run 2's face temperature is dropped, being 43 throughout once filled in.
  EXPECT_EQ(pmodOf(two), (Pmod{{}, {{"response_time", {"0.45", "0.55"}}}})) << "cue, face; no house";
  // Without modulators, the file holds no pmod field at all.
  EXPECT_FALSE(scipyReads(spmRunFile(runs[1], study, "run2").file.bytes).contains("pmod"));
}

// The offered names are the numeric columns that at least one exported event carries a value of.
TEST(Modulators, NamesMustBeNumericColumnsThatTheEventsCarry) {
  std::vector<RunEvents> runs = studyRuns();
  runs[1].columns.push_back(columnOf("rating", true, {"", "", ""}));  // carried by no exported event
  // rating is excluded because no event has a value, and response because it is a text column.
  EXPECT_EQ(modulatorNames(runs), (std::vector<std::string>{"response_time", "temperature"}));
  const std::string offer = "; the export offers response_time, temperature";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"temperature", "response_time"}, ""},
      {{"temp"}, "the modulator temp: no exported event carries a value of that name" + offer},
      {{"response"}, "the modulator response is a text column, not a number" + offer},
      {{"rating"}, "the modulator rating: no exported event carries a value of that name" + offer},
      {{"temperature", "temperature"}, "the modulator temperature is asked for twice"},
  };
  // An empty refusal means the names are accepted, in any order.
  for (const auto& [names, refusal] : cases) EXPECT_EQ(modulatorRefusal(runs, names), refusal);
  // A run with only a pulse has no exported events, so no numeric column can be offered.
  EXPECT_EQ(modulatorRefusal({runOf({pulse("1000")})}, {"response_time"}),
            "the modulator response_time: no exported event carries a value of that name; the exported events carry "
            "no numeric column");
}

}  // namespace
}  // namespace stimloom
