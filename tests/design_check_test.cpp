// The design check's pure parts on values: NIfTI headers as bytes, the
// grid's rules, the quantiles, and the event findings at their edges. The
// figures and the whole command are checked against numpy, nibabel and
// chromium in tests/check_study_test.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "design/check_report.h"
#include "design/design_matrix.h"
#include "design/nifti_header.h"
#include "design/study_check.h"

namespace stimloom {
namespace {

// ---- NIfTI headers --------------------------------------------------------------

// A header's bytes laid out by hand at the format's offsets.
class HeaderBytes {
 public:
  // The NIfTI-1 header is 348 bytes and the NIfTI-2 header 540 bytes, and sizeof_hdr at offset 0
  // holds that size. The magic is 4 bytes at 344 in version 1 and 8 bytes at 4 in version 2. All
  // other bytes stay zero until put, dims or tr write them.
  HeaderBytes(int version, bool bigEndian) : bytes_(version == 1 ? 348 : 540, '\0'), big_(bigEndian) {
    put<std::int32_t>(0, version == 1 ? 348 : 540);
    if (version == 1) {
      std::memcpy(bytes_.data() + 344, "n+1\0", 4);
    } else {
      std::memcpy(bytes_.data() + 4, "n+2\0\r\n\032\n", 8);
    }
    version_ = version;
  }
  // Copies the value's native bytes and reverses them when the requested order differs from the
  // machine's. For example, an int32 of 348 is 5C 01 00 00 little-endian and 00 00 01 5C
  // big-endian.
  template <typename T>
  void put(std::size_t offset, T value) {
    std::array<char, sizeof(T)> raw{};
    std::memcpy(raw.data(), &value, sizeof(T));
    if (big_ != (std::endian::native == std::endian::big)) std::reverse(raw.begin(), raw.end());
    std::memcpy(bytes_.data() + offset, raw.data(), sizeof(T));
  }
  // dim[0] is the count of dimensions, so {4, 64, 64, 30, 240} is a 4-D series of 240 volumes. It
  // is written as int16 from offset 40 in version 1 and as int64 from offset 16 in version 2.
  HeaderBytes& dims(std::vector<std::int64_t> dims) {
    for (std::size_t i = 0; i < dims.size(); ++i) {
      if (version_ == 1) {
        put<std::int16_t>(40 + 2 * i, static_cast<std::int16_t>(dims[i]));
      } else {
        put<std::int64_t>(16 + 8 * i, dims[i]);
      }
    }
    return *this;
  }
  // The TR is pixdim[4]: four floats past offset 76 (92) in version 1, or four doubles past 104
  // (136) in version 2. xyzt_units is one byte at 123 in version 1 and an int32 at 500 in version
  // 2.
  HeaderBytes& tr(double value, int units) {
    if (version_ == 1) {
      put<float>(76 + 16, static_cast<float>(value));
      bytes_[123] = static_cast<char>(units);
    } else {
      put<double>(104 + 32, value);
      put<std::int32_t>(500, units);
    }
    return *this;
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  bool big_;
  int version_ = 1;
};

TEST(NiftiHeader, ReadsVolumesAndTimeInBothVersionsAndByteOrders) {
  for (const int version : {1, 2}) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE("NIfTI-" + std::to_string(version) + (big ? " big-endian" : " little-endian"));
      std::string error;
      // Units 2 | 8 are the standard's millimetres and seconds, so the TR of 1.5 is read as
      // seconds.
      const auto header = parseNiftiHeader(HeaderBytes(version, big).dims({4, 64, 64, 30, 240}).tr(1.5, 2 | 8).bytes(),
                                           "bold.nii", error);
      ASSERT_TRUE(header) << error;
      EXPECT_EQ(header->version, version);
      EXPECT_EQ(header->bigEndian, big);
      EXPECT_EQ(header->volumes(), 240);
      EXPECT_EQ(header->repetitionSeconds(), 1.5);
      EXPECT_EQ(header->timeUnit(), "s");
    }
  }
}

// Milliseconds and microseconds are divided into seconds (2000 ms is 2 s, 800000 us is 0.8 s), and
// unset units are taken as seconds. Hz, or a TR of 0 or below, still parses but gives no TR.
TEST(NiftiHeader, ConvertsTheTimeUnitAndRefusesOneThatIsNoTime) {
  const struct {
    int units;
    double pixdim;
    std::optional<double> seconds;
    const char* unit;
  } cases[] = {{16, 2000, 2.0, "ms"},       {24, 800000, 0.8, "us"},   {0, 2, 2.0, "unset"},
               {32, 2, std::nullopt, "Hz"}, {8, 0, std::nullopt, "s"}, {8, -2, std::nullopt, "s"}};
  for (const auto& c : cases) {
    std::string error;
    const auto header =
        parseNiftiHeader(HeaderBytes(1, false).dims({4, 2, 2, 2, 10}).tr(c.pixdim, c.units).bytes(), "bold.nii", error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->timeUnit(), c.unit);
    if (c.seconds) {
      ASSERT_TRUE(header->repetitionSeconds());
      EXPECT_NEAR(*header->repetitionSeconds(), *c.seconds, 1e-12) << c.unit;
    } else {
      EXPECT_FALSE(header->repetitionSeconds()) << c.unit << " " << c.pixdim;
    }
  }
}

// The smallest double, as milliseconds or microseconds, divides to 0 seconds:
// a TR of 0 would reach the design's grid as a step of 0.
TEST(NiftiHeader, ATimeTooSmallToBeSecondsIsNoTr) {
  // denorm_min divided by 1000 or 1e6 underflows to 0, which is refused as a TR. The same value
  // given in seconds is kept as it is.
  for (const int units : {16, 24}) {
    std::string error;
    const auto header = parseNiftiHeader(
        HeaderBytes(2, false).dims({4, 2, 2, 2, 10}).tr(std::numeric_limits<double>::denorm_min(), units).bytes(),
        "bold.nii", error);
    ASSERT_TRUE(header) << error;
    EXPECT_FALSE(header->repetitionSeconds()) << units;
  }
  std::string error;
  const auto seconds = parseNiftiHeader(
      HeaderBytes(2, false).dims({4, 2, 2, 2, 10}).tr(std::numeric_limits<double>::denorm_min(), 8).bytes(), "bold.nii",
      error);
  ASSERT_TRUE(seconds) << error;
  EXPECT_EQ(seconds->repetitionSeconds(), std::numeric_limits<double>::denorm_min());
}

TEST(NiftiHeader, RefusesWhatIsNoBoldSeriesNamingTheFile) {
  std::string wrongMagic = HeaderBytes(1, false).dims({4, 2, 2, 2, 10}).bytes();
  // Byte 345 is the '+' of "n+1", so only the magic is wrong.
  wrongMagic[345] = 'x';
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {
      {"", "is not a NIfTI image"},
      {std::string(348, 'a'), "is not a NIfTI image"},
      {wrongMagic, "no NIfTI-1 magic"},
      {HeaderBytes(1, false).dims({4, 2, 2, 2, 10}).bytes().substr(0, 300), "is truncated"},
      {HeaderBytes(2, true).dims({4, 2, 2, 2, 10}).bytes().substr(0, 400), "is truncated"},
      {HeaderBytes(1, false).dims({3, 2, 2, 2}).bytes(), "3 dimensions"},
      {HeaderBytes(2, false).dims({4, 2, 2, 2, 0}).bytes(), "0 volumes"},
      {HeaderBytes(1, true).dims({9, 2, 2, 2, 2}).bytes(), "at most 7"},
  };
  // Every refusal starts with the file's name and ": ", whatever is wrong.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseNiftiHeader(c.bytes, "sub-01_bold.nii.gz", error));
    EXPECT_TRUE(error.starts_with("sub-01_bold.nii.gz: ")) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(NiftiHeader, PromisesVoxOffsetPlusTheVoxelsBytesCountedIn64Bits) {
  // 64 x 64 x 30 x 240 voxels of 16 bits after a header of 352 bytes.
  for (const int version : {1, 2}) {
    HeaderBytes bytes(version, false);
    bytes.dims({4, 64, 64, 30, 240}).tr(2, 8);
    // bitpix is an int16 at 72 in version 1 and at 14 in version 2. vox_offset is a float at 108
    // in version 1 and an int64 at 168 in version 2.
    if (version == 1) {
      bytes.put<std::int16_t>(72, 16);
      bytes.put<float>(108, 352);
    } else {
      bytes.put<std::int16_t>(14, 16);
      bytes.put<std::int64_t>(168, 544);
    }
    std::string error;
    const auto header = parseNiftiHeader(bytes.bytes(), "bold.nii", error);
    ASSERT_TRUE(header) << error;
    EXPECT_TRUE(header->dataInFile);
    // 64 * 64 * 30 * 240 voxels * 2 bytes = 58982400, so version 1 ends at 58982752.
    EXPECT_EQ(header->dataEnd, (version == 1 ? 352 : 544) + 64LL * 64 * 30 * 240 * 2);
  }
  // More than 2^32 bytes of voxels, which a 32-bit size would wrap.
  HeaderBytes large(2, false);
  // 1024 * 1024 * 64 * 100 * 4 bytes = 26843545600, more than six times 2^32.
  large.dims({4, 1024, 1024, 64, 100}).tr(2, 8);
  large.put<std::int16_t>(14, 32);
  large.put<std::int64_t>(168, 544);
  std::string error;
  const auto header = parseNiftiHeader(large.bytes(), "large.nii", error);
  ASSERT_TRUE(header) << error;
  EXPECT_EQ(header->dataEnd, 544 + 1024LL * 1024 * 64 * 100 * 4);
  // A header whose data lives in another file (.hdr and .img) promises none.
  std::string pair = HeaderBytes(1, false).dims({4, 2, 2, 2, 10}).bytes();
  // The "ni1" magic marks a header whose voxels are in a separate file, so no data end is
  // promised.
  std::memcpy(pair.data() + 344, "ni1\0", 4);
  const auto paired = parseNiftiHeader(pair, "bold.hdr", error);
  ASSERT_TRUE(paired) << error;
  EXPECT_FALSE(paired->dataInFile);
}

TEST(NiftiHeader, RefusesDimensionsTooLargeToCountNamingTheDimension) {
  // Builds a version 2 header with a given bitpix and a vox_offset of 544, so only the dimensions
  // differ between cases.
  const auto withBits = [](std::vector<std::int64_t> dims, std::int16_t bitpix) {
    HeaderBytes bytes(2, false);
    bytes.dims(std::move(dims));
    bytes.put<std::int16_t>(14, bitpix);
    bytes.put<std::int64_t>(168, 544);
    return bytes.bytes();
  };
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {
      // 2^60 volumes: the grid's 16 bins a volume would pass 2^63.
      {withBits({4, 1, 1, 1, std::int64_t{1} << 60}, 8), "has 1152921504606846976 volumes in its header (dim[4])"},
      // 2^40 x 2^20 voxels of 16 bits pass 2^63 bits at the second dimension.
      {withBits({4, std::int64_t{1} << 40, std::int64_t{1} << 20, 1, 10}, 16), "its dim[2], 1048576, takes it past"},
      {withBits({4, 2, 2, 2, std::int64_t{1} << 58}, 64), "its dim[4], 288230376151711744, takes it past"},
      {withBits({4, 2, -2, 2, 10}, 16), "has dim[2] -2 in its header, below 0"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseNiftiHeader(c.bytes, "huge.nii", error));
    EXPECT_TRUE(error.starts_with("huge.nii: ")) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // The voxels fit; vox_offset then takes the end past 2^63 - 1.
  HeaderBytes edge(2, false);
  // 1024 * 10 one-byte voxels fit easily, but added to the largest int64 offset they overflow.
  edge.dims({4, 1024, 1, 1, 10});
  edge.put<std::int16_t>(14, 8);
  edge.put<std::int64_t>(168, std::numeric_limits<std::int64_t>::max());
  std::string error;
  EXPECT_FALSE(parseNiftiHeader(edge.bytes(), "huge.nii", error));
  EXPECT_NE(error.find("vox_offset and data pass"), std::string::npos) << error;
}

TEST(NiftiHeader, ATruncatedInflatedHeaderGivesTheSizeOnDiskAndInflated) {
  const std::string bytes = HeaderBytes(1, false).dims({4, 2, 2, 2, 10}).bytes().substr(0, 93);
  std::string error;
  // The fourth argument is the file's size on disk, reported next to the 93 bytes left after
  // inflating.
  EXPECT_FALSE(parseNiftiHeader(bytes, "bold.nii.gz", error, 100));
  EXPECT_EQ(error,
            "bold.nii.gz: is truncated: its NIfTI-1 header needs 348 bytes, the file holds 100 bytes, 93 after "
            "inflating");
}

// ---- The grid ---------------------------------------------------------------------

using Bins = std::pair<std::int64_t, std::int64_t>;

TEST(DesignGrid, AnEventFillsFromItsOnsetsBinToTheLastItReaches) {
  // 0.125 s is TR 2 s split into 16 bins.
  const double dt = 0.125;  // TR 2 s
  // The onset is 1.0 / 0.125 = bin 8, and the end is 1.5 / 0.125 = 12, so ceil(12) - 1 gives 11.
  // Bins are closed at both ends.
  EXPECT_EQ(eventBins(1.0, 0.5, dt), Bins(8, 11));
  EXPECT_EQ(eventBins(1.01, 0.5, dt), Bins(8, 12));  // ceil(12.08) - 1
  EXPECT_EQ(eventBins(1.0, 0.0, dt), Bins(8, 8));    // at least its bin
  // floor(-0.3 / 0.125) = -3 and ceil(0.2 / 0.125) - 1 = 1, so an event can reach bins before the
  // scan.
  EXPECT_EQ(eventBins(-0.3, 0.5, dt), Bins(-3, 1));
}

TEST(DesignGrid, TheResponseSumsToOneAndPeaksNearFiveSeconds) {
  const std::vector<double> h = sampledResponse(0.125);
  // 32 s / 0.125 = 256 steps, plus the sample at t = 0.
  ASSERT_EQ(h.size(), 257u);  // t = 0 .. 32 s
  EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-12);
  EXPECT_EQ(h.front(), 0.0);
  const auto peak = static_cast<std::size_t>(std::max_element(h.begin(), h.end()) - h.begin());
  EXPECT_EQ(peak, 40u);                                   // t^5 e^-t peaks at t = 5
  EXPECT_LT(*std::min_element(h.begin(), h.end()), 0.0);  // the undershoot
}

TEST(DesignGrid, ConditionsWithoutABinInTheScanGetNoColumn) {
  // The events are condition index, onset and duration, then the names, then TR, scans and
  // high-pass cut-off. "before" ends at -3 s, and "after" starts at 40 s, when 20 scans * 2 s have
  // ended.
  const DesignMatrix x = designMatrix({{1, 3.0, 1.0}, {0, 5.0, 1.0}, {2, -4.0, 1.0}, {3, 40.0, 1.0}},
                                      {"late", "early", "before", "after"}, {2.0, 20, 128});
  EXPECT_EQ(x.conditions, (std::vector<std::string>{"early", "late"}));  // by first onset, not by name's place
  EXPECT_EQ(x.outsideTheScan, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(x.drifts, 0u);  // floor(2 * 20 * 2 / 128)
  EXPECT_EQ(x.columns(), 3u);
}

// ---- Quantiles and figures' texts -------------------------------------------------

TEST(DesignGrid, ScanCountsBeyondTheModelAreRefusedBeforeTheyAreCounted) {
  // 2^60 scans would wrap when counted in 16 bins each, and a 32-bit size
  // would keep only their low bits (0 here).
  for (const std::int64_t scans :
       {std::int64_t{1} << 60, std::int64_t{1} << 32, std::int64_t{30000000}, std::int64_t{100001}}) {
    // 100001 is one past the 100000 scans modelled in the next test. Each count is refused with
    // std::invalid_argument naming the count.
    try {
      designMatrix({{0, 1.0, 1.0}}, {"a"}, {2.0, scans, 128});
      ADD_FAILURE() << scans << " scans were modelled";
    } catch (const std::invalid_argument& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "the design would hold " + std::to_string(scans) + " scans, more than the check models");
    }
  }
}

TEST(DesignGrid, AHundredThousandScansAreModelled) {
  // No drift: a cut-off far beyond the run's 200000 s.
  const DesignMatrix x = designMatrix({{0, 1.0, 1.0}}, {"a"}, {2.0, 100000, 1e300});
  EXPECT_EQ(x.rows, 100000u);
  EXPECT_EQ(x.columns(), 2u);
  EXPECT_EQ(x.values.size(), 200000u);
}

TEST(DesignGrid, DriftCountsBeyondAnIntegerAreRefusedAndSaidInFigures) {
  // floor(2 * 200 * TR / 128) drifts, the intercept and "a": 312502 columns of 200
  // scans for a TR of 1e5 s, 3.125e60 for 1e60 s, which no integer holds.
  const std::pair<double, std::string> cases[] = {{1e5, "312502"}, {1e60, "3.125e60"}};
  for (const auto& [tr, columns] : cases) {
    try {
      designMatrix({{0, 1.0, 1.0}}, {"a"}, {tr, 200, 128});
      ADD_FAILURE() << "a TR of " << tr << " s was modelled";
    } catch (const std::invalid_argument& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "the design would hold " + columns + " columns of 200 scans, more than the check models");
    }
  }
}

// Found by fuzzing: a TR just short of half the cut-off asks for nearly as
// many drifts as scans, and each of the figures' decompositions then took
// minutes.
TEST(DesignGrid, DesignsTooWideToDecomposeInTimeAreRefused) {
  // floor(2 * 2000 * 60 / 128) = 1875 drifts, the intercept and "a".
  try {
    // The drift count fits an integer, but 1877 columns against 2000 rows is refused for width.
    designMatrix({{0, 1.0, 1.0}}, {"a"}, {60.0, 2000, 128});
    ADD_FAILURE() << "the design was modelled";
  } catch (const std::invalid_argument& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "the design would hold 1877 columns of 2000 scans, more than the check models");
  }
  // An hour at a TR of 0.3 s: 12000 scans, 56 drifts.
  const DesignMatrix hour = designMatrix({{0, 1.0, 1.0}}, {"a"}, {0.3, 12000, 128});
  // floor(2 * 12000 * 0.3 / 128) = floor(56.25) = 56 drifts, plus "a" and the intercept.
  EXPECT_EQ(hour.columns(), 58u);
}

TEST(DesignGrid, MoreConditionColumnsThanTheLimitAreNamedButNotBuilt) {
  for (const std::size_t count : {kMostConditionColumns, kMostConditionColumns + 1}) {
    std::vector<DesignEvent> events;
    std::vector<std::string> names;
    // Interleaved: the events of each condition are spread over the run.
    for (std::size_t k = 0; k < 2 * count; ++k) {
      // The last onset, 1 + 0.5 * (2 * count - 1) s, stays within the 700 s run, so every
      // condition has a column. Names and order are kept even when the matrix is not built.
      events.push_back({k % count, 1.0 + 0.5 * static_cast<double>(k), 0.2});
      if (k < count) names.push_back("code " + std::to_string(k));
    }
    const DesignMatrix x = designMatrix(events, names, {1.0, 700, 128});
    EXPECT_EQ(x.conditions.size(), count);
    EXPECT_EQ(x.conditions.front(), "code 0");
    EXPECT_EQ(x.built(), count <= kMostConditionColumns) << count;
    if (!x.built()) {
      EXPECT_TRUE(designFigures(x).vif.empty());
    }
  }
}

TEST(DesignFigures, TheConditionNumberScalesColumnsToUnitLength) {
  // Orthogonal columns of different lengths: scaled, every singular value is 1.
  DesignMatrix orthogonal;
  // The values are column by column: condition a, the intercept, then the drift. Their lengths are
  // 6, 2 and 1, and each pair has a dot product of 0.
  orthogonal.rows = 4;
  orthogonal.conditions = {"a"};
  orthogonal.drifts = 1;
  orthogonal.values = {3, -3, 3, -3, /* intercept */ 1, 1, 1, 1, /* drift */ 0.5, 0.5, -0.5, -0.5};
  EXPECT_NEAR(designFigures(orthogonal).conditionNumber, 1.0, 1e-12);
  // (5, 0) and (1, 1) scaled to (1, 0) and (1, 1)/sqrt 2: the Gram matrix has
  // eigenvalues 1 +- 1/sqrt 2, so the ratio of singular values is 1 + sqrt 2.
  DesignMatrix leaning;
  // The Gram matrix [[1, 1/sqrt 2], [1/sqrt 2, 1]] gives sqrt((1 + 1/sqrt 2) / (1 - 1/sqrt 2)) = 1
  // + sqrt 2.
  leaning.rows = 2;
  leaning.conditions = {"a"};
  leaning.values = {5, 0, 1, 1};
  EXPECT_NEAR(designFigures(leaning).conditionNumber, 1 + std::sqrt(2.0), 1e-12);
  // Two equal conditions: rank deficient, and no finite number.
  DesignMatrix twice;
  // Columns a and b are both (1, 2, 0) beside the intercept (1, 1, 1), so the rank is 2 of 3.
  twice.rows = 3;
  twice.conditions = {"a", "b"};
  twice.values = {1, 2, 0, 1, 2, 0, 1, 1, 1};
  const DesignFigures figures = designFigures(twice);
  EXPECT_EQ(figures.rank, 2u);
  EXPECT_TRUE(std::isinf(figures.conditionNumber));
}

TEST(DesignFigures, TheConditionNumberIsRatedAtItsFourLimits) {
  // Each limit (20, 400, 8000, 160000) is 20 times the one before and belongs to the worse rating.
  // NaN falls to "beware".
  const std::pair<double, const char*> cases[] = {
      {1, "very good"},   {19.99, "very good"}, {20, "good"},           {399.9, "good"},
      {400, "OK"},        {7999, "OK"},         {8000, "a little big"}, {159999, "a little big"},
      {160000, "beware"}, {INFINITY, "beware"}, {NAN, "beware"},
  };
  for (const auto& [number, words] : cases) EXPECT_EQ(conditionNumberRating(number), words) << number;
}

TEST(Responses, QuantilesInterpolateAsNumpysDefault) {
  // numpy.quantile([1, 2, 3, 4], [0.25, 0.5, 0.75]) -> 1.75, 2.5, 3.25
  EXPECT_DOUBLE_EQ(linearQuantile({1, 2, 3, 4}, 0.25), 1.75);
  EXPECT_DOUBLE_EQ(linearQuantile({1, 2, 3, 4}, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(linearQuantile({1, 2, 3, 4}, 0.75), 3.25);
  EXPECT_DOUBLE_EQ(linearQuantile({0.4}, 0.25), 0.4);
}

// ---- Findings on values ------------------------------------------------------------

// A run timed from zero 0, its events "condition onset duration" in seconds.
CheckRun run(const std::string& source, const std::vector<std::string>& conditions,
             const std::vector<std::tuple<std::uint32_t, double, double>>& events) {
  CheckRun input;
  input.source = source;
  input.events.conditions = conditions;
  for (const auto& [condition, onset, duration] : events) {
    RunEvent event;
    // Times are kept in ten-thousandths of a second, so an onset of 1.96 s is 19600. The duration
    // is measured from the onset.
    event.time = std::round(onset * 10000);
    event.durationFrom = event.time;
    event.durationTo = event.time + std::round(duration * 10000);
    event.condition = condition;
    input.events.events.push_back(event);
  }
  return input;
}

std::vector<std::string> lines(const StudyCheck& check) {
  std::vector<std::string> all;
  for (const Finding& finding : check.findings) all.push_back(findingLine(finding));
  return all;
}

TEST(Findings, DuplicatesAreNotOverlapsAndStemsDoNotOverlap) {
  const StudyCheck check =
      checkStudy({run("a.log", {"x", "y"}, {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {1, 5, 0}, {1, 5, 0}, {1, 5, 1}})}, {});
  const std::vector<std::string> expected = {
      "a.log: error: \"x\": 1 exact duplicate (the same onset and duration as an earlier event), the first at 1 s",
      "a.log: error: \"y\": 1 exact duplicate (the same onset and duration as an earlier event), the first at 5 s",
      "a.log: warning: \"x\": 1 event begins before an earlier event of the condition ends, the first at 2 s",
      "a.log: note: the design is not modelled: no TR: give --tr, a BOLD image with --bold, or a log with pulses"};
  // The duplicates are errors and the overlap a warning. A duplicate is not also counted as an
  // overlap.
  EXPECT_EQ(lines(check), expected);  // y's 1 s event at 5 s begins as the stems end: no overlap
  EXPECT_TRUE(check.hasErrors());
}

TEST(Findings, ARunOfMoreConditionsThanTheFiguresTakeIsNotModelledWithANote) {
  std::vector<std::string> codes;
  std::vector<std::tuple<std::uint32_t, double, double>> events;
  for (std::uint32_t k = 0; k < 250; ++k) {
    codes.push_back("trial " + std::to_string(k));
    // The last onset is 2 + 1.5 * 249 = 375.5 s, inside 200 volumes * 2 s = 400 s, so all 250
    // conditions get a column.
    events.emplace_back(k, 2.0 + 1.5 * k, 0.5);
  }
  CheckRun input = run("many.log", codes, events);
  // The fields are file name, volumes, TR, time unit, and where the TR came from (empty means the
  // header).
  input.bold = ScanImage{"bold.nii", 200, 2.0, "s", {}};
  const StudyCheck check = checkStudy({input}, {});
  const auto all = lines(check);
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "many.log: note: the design figures are skipped: 250 conditions have a column, more than the 200 "
                      "the figures are computed for; group the codes into fewer conditions with --conditions, or make "
                      "them one condition that a --modulator varies"),
            all.end())
      << ::testing::PrintToString(all);
  ASSERT_EQ(check.designs.size(), 1u);
  EXPECT_FALSE(check.designs[0].skipped.empty());
  EXPECT_NE(checkReportHtml({input}, check, {}).find("The design is not modelled: 250 conditions have a column"),
            std::string::npos);
}

TEST(Findings, ATrNoScannerHasIsRefusedWithAnErrorNamingItAndItsSource) {
  struct Case {
    std::optional<double> optionTr;
    std::optional<double> headerTr;
    std::string trFrom;
    std::string refusal;  // empty: the design is modelled
  };
  // The floor of 0.05 s is inclusive. A --tr, when given, is used instead of the header's TR. The
  // cut-off must exceed twice the TR: 64 s gives 128, which is refused, while 63 s gives 126,
  // which is modelled.
  const Case cases[] = {
      {std::nullopt, 0.000072, "",
       "a.log: error: the design is not modelled: the TR of 7.2e-5 s (from the header of bold.nii) is below 0.05 s, "
       "shorter than any scanner's"},
      {0.049, 2.0, "",
       "a.log: error: the design is not modelled: the TR of 0.049 s (from --tr) is below 0.05 s, shorter than any "
       "scanner's"},
      {std::nullopt, 0.0125, "RepetitionTime in task-x_bold.json",
       "a.log: error: the design is not modelled: the TR of 0.0125 s (from RepetitionTime in task-x_bold.json) is "
       "below 0.05 s, shorter than any scanner's"},
      {0.05, 2.0, "", ""},  // the floor itself is modelled
      {std::nullopt, 0.1, "", ""},
      // A cut-off of 128 s filters out all a TR of 64 s or more can hold.
      {64.0, 2.0, "",
       "a.log: error: the design is not modelled: the high-pass cut-off of 128 s is not above twice the TR of 64 s "
       "(from --tr): it would remove every frequency the scans hold"},
      {std::nullopt, 1.4e300, "",
       "a.log: error: the design is not modelled: the high-pass cut-off of 128 s is not above twice the TR of "
       "1.4e300 s (from the header of bold.nii): it would remove every frequency the scans hold"},
      {63.0, 2.0, "", ""},
  };
  for (const Case& c : cases) {
    CheckRun input = run("a.log", {"x", "y"}, {{0, 0.2, 0.1}, {1, 0.5, 0.1}, {0, 1.1, 0.1}, {1, 1.6, 0.1}});
    input.bold = ScanImage{"bold.nii", 40, c.headerTr, "s", c.trFrom};
    CheckOptions options;
    options.tr = c.optionTr;
    const StudyCheck check = checkStudy({input}, options);
    const auto all = lines(check);
    ASSERT_EQ(check.designs.size(), 1u);
    const bool refused = std::find(all.begin(), all.end(), c.refusal) != all.end();
    if (c.refusal.empty()) {
      EXPECT_TRUE(check.designs[0].skipped.empty()) << check.designs[0].skipped;
      EXPECT_EQ(check.designs[0].matrix.rows, 40u);
    } else {
      EXPECT_TRUE(refused) << ::testing::PrintToString(all);
      EXPECT_TRUE(check.hasErrors());
      EXPECT_FALSE(check.designs[0].matrix.built());
      // The summary's last 11 characters are "; no design" whenever the design is refused.
      EXPECT_EQ(check.summaries[0].substr(check.summaries[0].size() - 11), "; no design");
    }
  }
}

TEST(Findings, LockedPhasesWrapAroundTheTrAndSpanRuns) {
  CheckOptions options;
  options.tr = 2;
  // Phases 0.98 and 0.03 of the TR lie 5% apart across the wrap; z's do not.
  const StudyCheck check = checkStudy(
      {run("r1.log", {"x", "z"}, {{0, 1.96, 1}, {1, 3, 1}, {1, 6.6, 1}}), run("r2.log", {"x"}, {{0, 10.06, 1}})},
      options);
  const auto all = lines(check);
  EXPECT_NE(
      std::find(all.begin(), all.end(),
                "r1.log: note: \"x\" is locked to the TR: its 2 onsets in r1.log, r2.log all come between 2% of a "
                "TR before and 3% after a volume begins, so the response is sampled at one phase only"),
      all.end())
      << ::testing::PrintToString(all);
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "r2.log: note: \"z\" has no event in this run; it is missing from r2.log (1 of 2 runs)"),
            all.end());
  for (const std::string& line : all) EXPECT_EQ(line.find("\"z\" is locked"), std::string::npos) << line;
}

TEST(Findings, ALockedArcIsSaidByItsEndsFromTheNearestVolumeStart) {
  CheckOptions options;
  options.tr = 2;
  // Each end is measured from its nearest volume start. 1.9 s and 3.94 s are 5% and 3% before, and
  // 1.0 s and 3.18 s are 50% and 41% before, so a half-TR phase is said as before. One phase gives
  // a single percentage.
  const std::pair<std::vector<double>, std::string> cases[] = {
      {{1.96, 10.06}, "between 2% of a TR before and 3% after a volume begins"},
      {{0.5, 2.52, 4.51}, "between 25% and 26% of a TR after a volume begins"},
      {{1.9, 3.94}, "between 5% and 3% of a TR before a volume begins"},
      {{0.5, 2.5, 8.5}, "25% of a TR after a volume begins"},
      {{1.0, 3.18}, "between 50% and 41% of a TR before a volume begins"},
      {{0.0, 2.0, 4.0}, "0% of a TR after a volume begins"},
  };
  for (const auto& [onsets, place] : cases) {
    std::vector<std::tuple<std::uint32_t, double, double>> events;
    for (const double onset : onsets) events.emplace_back(0, onset, 0.5);
    const auto all = lines(checkStudy({run("a.log", {"x"}, events)}, options));
    const std::string expected = "a.log: note: \"x\" is locked to the TR: its " + std::to_string(onsets.size()) +
                                 " onsets in a.log all come " + place +
                                 ", so the response is sampled at one phase only";
    EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << ::testing::PrintToString(all);
  }
}

// ---- The scanner's pulses against the TR and the image -------------------------------

// A summary line without its condition number, whose value is checked against
// numpy in tests/check_study_test.py: here only that it is there, rated.
std::vector<std::string> withoutConditionNumber(std::vector<std::string> lines) {
  // Cuts "; condition number N (rating)" from a line's end only when N is digits and points and
  // the rating is one of the five words. Any other tail stays, so a wrong rating still fails the
  // comparison.
  constexpr std::string_view kLead = "; condition number ";
  const auto rated = [](std::string_view rest) {
    const std::size_t digits = rest.find_first_not_of("0123456789.");
    if (digits == 0 || digits == std::string_view::npos || rest.substr(digits, 2) != " (") return false;
    for (const std::string_view rating : {"very good", "good", "OK", "a little big", "beware"}) {
      if (rest.substr(digits + 2) == std::string(rating) + ")") return true;
    }
    return false;
  };
  for (std::string& line : lines) {
    const std::size_t at = line.rfind(kLead);
    if (at != std::string::npos && rated(std::string_view(line).substr(at + kLead.size()))) line.erase(at);
  }
  return lines;
}

// A run whose pulses come at these seconds, time zero at the first; its
// events at 3 s, 10.7 s, 17.1 s, ... (no phase of the TR held).
CheckRun pulsed(const std::string& source, const std::vector<double>& pulseSeconds) {
  std::vector<std::tuple<std::uint32_t, double, double>> events;
  // The six events alternate their spacing, so their onsets fall at different phases of every TR
  // tried below.
  for (int k = 0; k < 6; ++k) events.emplace_back(0, 3 + 7.7 * k - (k % 2) * 1.3, 1);
  CheckRun input = run(source, {"x"}, events);
  // Pulses use the same ten-thousandths of a second as the events, and checkPulses runs on them as
  // it would on a read log.
  for (const double second : pulseSeconds) input.events.pulses.push_back(std::round(second * 10000));
  input.events.pulseCheck = checkPulses(input.events.pulses);
  return input;
}

std::vector<double> every(double interval, int count, std::vector<int> left_out = {}) {
  // k * interval for each k below count, except the indices in left_out. every(2.0, 31, {12})
  // gives 30 pulses with one gap at 24 s.
  std::vector<double> times;
  for (int k = 0; k < count; ++k) {
    if (std::find(left_out.begin(), left_out.end(), k) == left_out.end()) times.push_back(k * interval);
  }
  return times;
}

TEST(Pulses, TrDoubtsAndPulsesOnePerSeveralVolumes) {
  struct Case {
    const char* what;
    std::vector<double> pulses;
    std::optional<double> tr;                             // --tr
    std::optional<std::pair<std::int64_t, double>> bold;  // volumes, TR
    std::string summary;
    std::vector<std::string> expected;  // findings that must be there
    std::vector<std::string> absent;    // words no finding may hold
  };
  // 17.85 s is outside 0.3 to 5 s, so only a warning is given. 2.5 against 2 is 25% off. 6.015 is
  // 3 TRs of 2 s give or take 0.015 s, within 1% of one TR. In the missed-pulse cases, 1 missing
  // pulse accounts for 31 volumes but not 33.
  const Case cases[] = {
      {"a pulse per block",
       every(17.85, 10),
       {},
       {},
       "p.log: 10 pulses, median interval 17850 ms; TR 17.85 s (from the pulses); 10 scans (from the pulses); "
       "4 columns, rank 4",
       {"p.log: warning: the TR taken from the pulses, their median interval of 17.85 s, is outside 0.3-5 s: the "
        "pulses may not come one per volume, so pass --tr and --bold"},
       {"error"}},
      {"--tr against the pulses",
       every(2.5, 40),
       2.0,
       {},
       "",
       {"p.log: error: the median pulse interval, 2.5 s, is more than 1% from the TR of --tr, 2 s"},
       {"outside 0.3-5 s"}},
      {"--tr 1% from the pulses", every(2.0, 40), 2.02, {}, "", {}, {"error", "TRs of"}},
      // 17.85 s is 0.8% from 9 TRs of 2 s, but 7.5% of a TR: no scanner's rhythm.
      {"pulses no whole multiple of --tr",
       every(17.85, 10),
       2.0,
       {},
       "",
       {"p.log: error: the median pulse interval, 17.85 s, is more than 1% from the TR of --tr, 2 s"},
       {"TRs of"}},
      {"one pulse per three volumes, within 1% of a TR",
       every(6.015, 10),
       2.0,
       {},
       "",
       {"p.log: note: the median pulse interval, 6.015 s, is 3 TRs of 2 s (--tr), so the pulses count one per 3 "
        "volumes"},
       {"error"}},
      {"one pulse per two volumes",
       every(4.0, 10),
       2.0,
       {},
       "p.log: 10 pulses, median interval 4000 ms; TR 2 s (from --tr); 20 scans (from the pulses, one per 2 "
       "volumes); 2 columns, rank 2",
       {"p.log: note: the median pulse interval, 4 s, is 2 TRs of 2 s (--tr), so the pulses count one per 2 volumes"},
       {"error", "more than 1%"}},
      {"one pulse per three volumes of the header",
       every(3.0, 10),
       {},
       std::pair<std::int64_t, double>{30, 1.0},
       "p.log: 10 pulses, median interval 3000 ms; TR 1 s (from the header of b.nii); 30 scans (from the header of "
       "b.nii); 2 columns, rank 2",
       {"p.log: note: the median pulse interval, 3 s, is 3 TRs of 1 s (b.nii), so the pulses count one per 3 volumes"},
       {"error"}},
      {"a missed pulse explains the volumes",
       every(2.0, 31, {12}),
       {},
       std::pair<std::int64_t, double>{31, 2.0},
       "",
       {"p.log: error: 30 pulses from time zero on, but b.nii holds 31 volumes; the pulses missing (1) and extra "
        "(0) explain the difference"},
       {}},
      {"a missed pulse that does not",
       every(2.0, 31, {12}),
       {},
       std::pair<std::int64_t, double>{33, 2.0},
       "",
       {"p.log: error: 30 pulses from time zero on, but b.nii holds 33 volumes; the pulses missing (1) and extra "
        "(0) do not explain the difference"},
       {}},
      {"pulses without a fault",
       every(2.0, 30),
       {},
       std::pair<std::int64_t, double>{31, 2.0},
       "",
       {"p.log: error: 30 pulses from time zero on, but b.nii holds 31 volumes; no pulse is missing or extra "
        "between the first and the last"},
       {}},
  };
  for (const Case& c : cases) {
    CheckRun input = pulsed("p.log", c.pulses);
    if (c.bold) input.bold = ScanImage{"b.nii", c.bold->first, c.bold->second, "s", {}};
    CheckOptions options;
    options.tr = c.tr;
    const StudyCheck check = checkStudy({input}, options);
    const auto all = lines(check);
    if (!c.summary.empty()) {
      EXPECT_EQ(withoutConditionNumber(check.summaries), std::vector<std::string>{c.summary}) << c.what;
      // The full summary differs from the stripped one, so the condition number was there to
      // strip.
      EXPECT_NE(check.summaries.front(), c.summary) << "the condition number is given";
    }
    for (const std::string& line : c.expected) {
      EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << c.what << ": " << ::testing::PrintToString(all);
    }
    for (const std::string& words : c.absent) {
      for (const std::string& line : all) EXPECT_EQ(line.find(words), std::string::npos) << c.what << ": " << line;
    }
  }
}

TEST(Summary, EachRunIsSummedUpFirstAndAStudyWithoutFindingsSaysSo) {
  CheckRun clean = pulsed("a.log", every(2.0, 30));
  CheckRun unread;
  unread.source = "gone.log";
  unread.failure = "cannot be opened";
  // One run's summary comes first, then the findings, and "no findings" replaces an empty list. 30
  // scans at TR 2 s give floor(120 / 128) = 0 drifts, so there are 2 columns.
  EXPECT_EQ(withoutConditionNumber(checkLines(checkStudy({clean}, {}))),
            (std::vector<std::string>{"a.log: 30 pulses, median interval 2000 ms; TR 2 s (from the pulses); 30 scans "
                                      "(from the pulses); 2 columns, rank 2",
                                      "no findings"}));
  // An unread run still gets a summary line in its place, and its failure comes after every
  // summary as an error.
  EXPECT_EQ(withoutConditionNumber(checkLines(checkStudy({unread, clean}, {}))),
            (std::vector<std::string>{"gone.log: not read",
                                      "a.log: 30 pulses, median interval 2000 ms; TR 2 s (from the pulses); 30 scans "
                                      "(from the pulses); 2 columns, rank 2",
                                      "gone.log: error: cannot be opened"}));
  const CheckRun bare = run("b.log", {"x"}, {{0, 1, 1}, {0, 5, 1}});
  EXPECT_EQ(checkStudy({bare}, {}).summaries,
            std::vector<std::string>{"b.log: no scanner pulse; no TR; no scan count; no design"});
}

TEST(Report, EscapesNamesAndKeepsEachTimelinesClipPathItsOwn) {
  CheckOptions options;
  options.tr = 2;
  std::vector<CheckRun> runs = {run("a<b>.log", {"x & \"y\""}, {{0, 1, 1}}), run("c.log", {"x & \"y\""}, {{0, 1, 1}})};
  const std::string page = checkReportHtml(runs, checkStudy(runs, options), options);
  // The file name and the condition name reach the page only as HTML entities.
  EXPECT_NE(page.find("a&lt;b&gt;.log"), std::string::npos);
  EXPECT_EQ(page.find("a<b>"), std::string::npos);
  EXPECT_NE(page.find("x &amp; &quot;y&quot;"), std::string::npos);
  // Each timeline's clip path id is prefixed with its run's number, so two SVGs in one page do not
  // share an id.
  EXPECT_NE(page.find("id=\"run1-label-column\""), std::string::npos);
  EXPECT_NE(page.find("url(#run2-label-column)"), std::string::npos);
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
}

// The timeline was once fitted into the page by replacing texts in the
// whole drawing, a condition's name with them.
TEST(Report, ANameThatSpellsTheClipPathsReferenceIsShownAsItIs) {
  // A condition named like the clip path's reference must stay as its own text. The run's
  // reference appears only as a clip-path attribute value.
  CheckOptions options;
  options.tr = 2;
  std::vector<CheckRun> runs = {run("a.log", {"url(#label-column)"}, {{0, 1, 1}})};
  const std::string page = checkReportHtml(runs, checkStudy(runs, options), options);
  EXPECT_NE(page.find("data-condition=\"url(#label-column)\""), std::string::npos);
  EXPECT_EQ(page.find("url(#run1-label-column)\" "), std::string::npos);
  EXPECT_NE(page.find("clip-path=\"url(#run1-label-column)\""), std::string::npos);
}

}  // namespace
}  // namespace stimloom
