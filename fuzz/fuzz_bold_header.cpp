// A BOLD image's header on arbitrary bytes, read as the check reads a file:
// the bytes as they are (a .nii, or a gzip stream when they begin as one),
// and the same bytes gzipped in memory, through the inflating path. Whatever
// is accepted then goes into the design check of a small fixed study, so
// every dimension and time the reader lets through reaches the arithmetic
// that uses it.
//
// Properties: a refusal names the file; an accepted header has 4 to 7
// dimensions, at least one volume, no size below 0, and its data's end inside
// the file; the gzipped bytes give the same answer and the same header as the
// plain ones (but where gzip's trailer, which counts modulo 2^32, is taken at
// its word); the check models the scans the header gives, and its lines each
// name the run.
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/nifti_file.h"
#include "design/study_check.h"
#include "log/presentation_log.h"
#include "run/log_run.h"
#include "util/line_sink.h"

namespace {

constexpr std::string_view kPlainName = "sub-01_bold.nii";
constexpr std::string_view kPackedName = "sub-01_bold.nii.gz";
constexpr std::string_view kLogName = "run1.log";

// Ten pulses 2 s apart and two conditions between them.
stimloom::RunEvents fixedRun() {
  std::string text =
      "Scenario - fuzz\nLogfile written - 01/02/2026 09:00:00\n\n"
      "Trial\tEvent Type\tCode\tTime\tTTime\tUncertainty\tDuration\n\n";
  for (int pulse = 0; pulse < 10; ++pulse) {
    const int time = 10000 + pulse * 20000;
    text += std::to_string(2 * pulse + 1) + "\tPulse\t99\t" + std::to_string(time) + "\t0\t1\n";
    text += std::to_string(2 * pulse + 2) + "\tPicture\t" + (pulse % 2 == 0 ? "face" : "house") + "\t" +
            std::to_string(time + 500) + "\t0\t1\t15000\n";
  }
  stimloom::DiscardLines nowhere;
  const stimloom::PresentationLog log = stimloom::readPresentationLogText(kLogName, text, {}, nowhere);
  std::string error;
  auto run = stimloom::runEventsOfLog(log, {}, std::string(kLogName), error);
  if (!run || run->events.size() != 10) __builtin_trap();
  return *run;
}

// `bytes` as one gzip member, compressed in memory.
std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

bool sane(const stimloom::NiftiHeader& header, std::size_t fileBytes, bool packed) {
  if (header.version != 1 && header.version != 2) return false;
  if (header.dim[0] < 4 || header.dim[0] > 7 || header.dim[4] < 1) return false;
  for (std::int64_t i = 1; i <= header.dim[0]; ++i) {
    if (header.dim[static_cast<std::size_t>(i)] < 0) return false;
  }
  if (header.voxOffset < 0 || header.dataEnd < header.voxOffset) return false;
  // A plain file holds its data; a gzipped one may be taken at its trailer's word.
  if (!packed && header.dataInFile && static_cast<std::uint64_t>(header.dataEnd) > fileBytes) return false;
  const auto tr = header.repetitionSeconds();
  if (tr && !(std::isfinite(*tr) && *tr > 0)) return false;
  return true;
}

bool sameHeader(const stimloom::NiftiHeader& a, const stimloom::NiftiHeader& b) {
  for (std::size_t i = 0; i < 8; ++i) {
    if (a.dim[i] != b.dim[i]) return false;
    if (!(a.pixdim[i] == b.pixdim[i]) && !(std::isnan(a.pixdim[i]) && std::isnan(b.pixdim[i]))) return false;
  }
  return a.version == b.version && a.bigEndian == b.bigEndian && a.xyztUnits == b.xyztUnits && a.bitpix == b.bitpix &&
         a.voxOffset == b.voxOffset && a.dataInFile == b.dataInFile && a.dataEnd == b.dataEnd;
}

void check(const stimloom::NiftiHeader& header, std::string_view image) {
  static const stimloom::RunEvents run = fixedRun();
  std::vector<stimloom::CheckRun> runs(1);
  runs[0].source = kLogName;
  runs[0].events = run;
  runs[0].bold =
      stimloom::ScanImage{std::string(image), header.volumes(), header.repetitionSeconds(), header.timeUnit()};
  // A cut-off so long that no drift column joins the design, but for a TR far
  // beyond any scanner's: the design's size then grows with the volumes the
  // header gives, not with their square.
  stimloom::CheckOptions options;
  options.highPass = 1e300;
  const stimloom::StudyCheck study = stimloom::checkStudy(runs, options);
  if (study.designs.size() != 1) __builtin_trap();
  const stimloom::RunDesign& design = study.designs[0];
  if (!design.scans || *design.scans != header.volumes()) __builtin_trap();
  if (design.skipped.empty() && design.matrix.rows != static_cast<std::size_t>(header.volumes())) __builtin_trap();
  for (const stimloom::Finding& finding : study.findings) {
    if (finding.run != kLogName) __builtin_trap();
  }
  for (const std::string& line : stimloom::checkLines(study)) {
    if (line != "no findings" && !line.starts_with(std::string(kLogName) + ": ")) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool gzipAlready = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;

  std::string error;
  const auto plain = console::niftiHeaderOfBytes(bytes, std::string(kPlainName), error);
  if (!plain && !error.starts_with(std::string(kPlainName) + ": ")) __builtin_trap();
  if (plain && !sane(*plain, size, gzipAlready)) __builtin_trap();
  if (plain) check(*plain, kPlainName);
  if (gzipAlready) return 0;

  const std::string packed = gzipped(bytes);
  std::string packedError;
  const auto inflated = console::niftiHeaderOfBytes(packed, std::string(kPackedName), packedError);
  if (!inflated && !packedError.starts_with(std::string(kPackedName) + ": ")) __builtin_trap();
  if (inflated && !sane(*inflated, size, true)) __builtin_trap();
  // The one difference allowed: a header promising more bytes than there are
  // by a multiple of 2^32, which the trailer's count cannot tell apart.
  const bool trailerTrusted = inflated && !plain && inflated->dataInFile &&
                              static_cast<std::uint64_t>(inflated->dataEnd) > size &&
                              static_cast<std::uint32_t>(inflated->dataEnd) == static_cast<std::uint32_t>(size);
  if (plain.has_value() != inflated.has_value() && !trailerTrusted) __builtin_trap();
  if (plain && inflated && !sameHeader(*plain, *inflated)) __builtin_trap();
  if (inflated && !plain) check(*inflated, kPackedName);
  return 0;
}
