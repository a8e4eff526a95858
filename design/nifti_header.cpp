/*
 * Parses the fixed-size header of a NIfTI-1 or NIfTI-2 image from bytes the caller already holds.
 * parseNiftiHeader reads sizeof_hdr to find the byte order and the version. It checks that the
 * whole header is present, then passes one HeaderBytes reader to readNifti1 or readNifti2, which
 * fill NiftiHeader from that version's offsets. checkDimensions then computes dataEnd with
 * overflow-checked arithmetic. Each step returns an empty string on success or the reason for
 * refusal, and parseNiftiHeader prefixes that reason with the file name.
 */
#include "design/nifti_header.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace stimloom {
namespace {

constexpr std::size_t kNifti1Bytes = 348;
constexpr std::size_t kNifti2Bytes = 540;

// Fixed-size numbers at their place in the header, in the file's byte order.
class HeaderBytes {
 public:
  // Holds a view, not a copy: the bytes must outlive the reader.
  HeaderBytes(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  // Copies sizeof(T) bytes from offset, reverses them when the file's byte order differs from the
  // machine's, then reads them as T. The caller must keep offset + sizeof(T) inside the bytes,
  // which parseNiftiHeader does by checking the header length first.
  template <typename T>
  T at(std::size_t offset) const {
    std::array<unsigned char, sizeof(T)> raw{};
    std::memcpy(raw.data(), bytes_.data() + offset, sizeof(T));
    if (bigEndian_ != (std::endian::native == std::endian::big)) {
      for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    }
    T value;
    std::memcpy(&value, raw.data(), sizeof(T));
    return value;
  }

 private:
  std::string_view bytes_;
  bool bigEndian_;
};

bool magicIs(std::string_view bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// a·b and a + b for values at least 0, nothing when they pass 2^63 - 1.
std::optional<std::int64_t> product(std::int64_t a, std::int64_t b) {
  // Both arguments must be at least 0, and a of 0 gives 0 without dividing. For example, 2^62 · 2
  // is refused because 2 > (2^63 - 1) / 2^62, which is 1.
  if (a != 0 && b > kMost / a) return std::nullopt;
  return a * b;
}
std::optional<std::int64_t> sum(std::int64_t a, std::int64_t b) {
  if (b > kMost - a) return std::nullopt;
  return a + b;
}

// The grid of the design takes 16 bins a volume; more volumes than that can
// count are no series to model.
constexpr std::int64_t kMostVolumes = kMost / 16;

}  // namespace

// An unset unit counts as seconds, so pixdim[4] of 2 with code 0 gives 2 s, and 2000 with the
// milliseconds code 16 also gives 2 s. A NaN, infinite, zero or negative pixdim[4], or a unit that
// is no time, gives nothing.
std::optional<double> NiftiHeader::repetitionSeconds() const {
  const double value = pixdim[4];
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  double seconds = 0;
  // Masking with 0x38 keeps only the time-unit bits, so the spatial unit in the low bits never
  // changes the case chosen.
  switch (xyztUnits & 0x38) {
    case 0:
    case 8:
      seconds = value;
      break;
    case 16:
      seconds = value / 1000;
      break;
    case 24:
      seconds = value / 1000000;
      break;
    default:
      return std::nullopt;
  }
  // The tiniest doubles of milliseconds or microseconds are 0 seconds: no time.
  if (!(seconds > 0)) return std::nullopt;
  return seconds;
}

std::string NiftiHeader::timeUnit() const {
  switch (xyztUnits & 0x38) {
    case 0:
      return "unset";
    case 8:
      return "s";
    case 16:
      return "ms";
    case 24:
      return "us";
    case 32:
      return "Hz";
    case 40:
      return "ppm";
    case 48:
      return "rad/s";
    default:
      return "code " + std::to_string(xyztUnits & 0x38);
  }
}

namespace {

// The NIfTI-1 header's fields; the reason it is refused, or empty.
std::string readNifti1(std::string_view bytes, const HeaderBytes& read, NiftiHeader& header) {
  // "ni1" marks a header whose data lives in a separate file, so its vox_offset is not checked and
  // is stored as 0.
  if (!magicIs(bytes, 344, std::string_view("n+1\0", 4)) && !magicIs(bytes, 344, std::string_view("ni1\0", 4)))
    return "is not a NIfTI image (its header has no NIfTI-1 magic, \"n+1\")";
  for (std::size_t i = 0; i < 8; ++i) {
    header.dim[i] = read.at<std::int16_t>(40 + 2 * i);
    header.pixdim[i] = read.at<float>(76 + 4 * i);
  }
  // xyzt_units is a single byte in NIfTI-1, so it is read directly with no byte-order swap.
  header.xyztUnits = static_cast<unsigned char>(bytes[123]);
  header.bitpix = read.at<std::int16_t>(72);
  header.dataInFile = magicIs(bytes, 344, std::string_view("n+1\0", 4));
  const float offset = read.at<float>(108);
  // vox_offset is a float here. The upper bound keeps the cast to int64 below 2^63 (about
  // 9.22e18), and the negated comparison also rejects NaN.
  if (header.dataInFile && !(offset >= 0 && offset < 9.2e18f)) {
    return "has no place for its image data in its header (vox_offset " + std::to_string(offset) + ")";
  }
  header.voxOffset = header.dataInFile ? static_cast<std::int64_t>(offset) : 0;
  return "";
}

// The NIfTI-2 header's fields; the reason it is refused, or empty.
std::string readNifti2(std::string_view bytes, const HeaderBytes& read, NiftiHeader& header) {
  // The NIfTI-2 magic spans 8 bytes at offset 4, and both spellings must match all 8.
  if (!magicIs(bytes, 4, std::string_view("n+2\0\r\n\032\n", 8)) &&
      !magicIs(bytes, 4, std::string_view("ni2\0\r\n\032\n", 8)))
    return "is not a NIfTI image (its header has no NIfTI-2 magic, \"n+2\")";
  for (std::size_t i = 0; i < 8; ++i) {
    header.dim[i] = read.at<std::int64_t>(16 + 8 * i);
    header.pixdim[i] = read.at<double>(104 + 8 * i);
  }
  header.xyztUnits = read.at<std::int32_t>(500);
  header.bitpix = read.at<std::int16_t>(14);
  header.dataInFile = magicIs(bytes, 4, std::string_view("n+2\0", 4));
  header.voxOffset = read.at<std::int64_t>(168);
  if (header.dataInFile && header.voxOffset < 0) {
    return "has no place for its image data in its header (vox_offset " + std::to_string(header.voxOffset) + ")";
  }
  if (!header.dataInFile) header.voxOffset = 0;
  return "";
}

// The dimensions checked, and the byte where the image data ends, each step
// checked so that no dimension wraps around; the reason it is refused, or empty.
std::string checkDimensions(NiftiHeader& header) {
  // Example: bitpix 16 with dim 4, 64, 64, 30, 200 gives 16·64·64·30·200 = 393,216,000 bits, or
  // 49,152,000 bytes, and with vox_offset 352 a dataEnd of 49,152,352. Only dim[1..dim[0]] enter
  // the product.
  if (header.dim[0] < 4) {
    return "has " + std::to_string(header.dim[0]) +
           " dimensions in its header; a BOLD series needs 4 (x, y, z and time)";
  }
  if (header.dim[0] > 7) {
    return "is not a NIfTI image (its header gives " + std::to_string(header.dim[0]) +
           " dimensions, and NIfTI has at most 7)";
  }
  if (header.dim[4] < 1) return "has " + std::to_string(header.dim[4]) + " volumes in its header";
  if (header.dim[4] > kMostVolumes) {
    return "has " + std::to_string(header.dim[4]) + " volumes in its header (dim[4]), more than the check can count";
  }
  // A bitpix of 0 or less makes the product 0, so dataEnd is then just vox_offset.
  std::int64_t bits = header.bitpix > 0 ? header.bitpix : 0;
  for (std::int64_t i = 1; i <= header.dim[0]; ++i) {
    const std::int64_t extent = header.dim[static_cast<std::size_t>(i)];
    const std::string which = "dim[" + std::to_string(i) + "]";
    if (extent < 0) return "has " + which + " " + std::to_string(extent) + " in its header, below 0";
    const auto grown = product(bits, extent);
    if (!grown) {
      return "has an image too large to count in bytes: its " + which + ", " + std::to_string(extent) +
             ", takes it past 2^63 bits";
    }
    bits = *grown;
  }
  // Rounds bits up to whole bytes: 9 voxels of bitpix 1 take 2 bytes.
  const auto end = sum(header.voxOffset, bits / 8 + (bits % 8 != 0 ? 1 : 0));
  if (!end) return "has an image too large to count in bytes: its vox_offset and data pass 2^63 - 1 bytes";
  header.dataEnd = *end;
  return "";
}

}  // namespace

// Probes sizeof_hdr little-endian first, then big-endian, and keeps the first order that reads 348
// or 540. It refuses before reading any field if the buffer is shorter than that version's header.
// error is written only on refusal.
std::optional<NiftiHeader> parseNiftiHeader(std::string_view bytes, const std::string& name, std::string& error,
                                            std::optional<std::uint64_t> inflatedFrom) {
  const auto refuse = [&](const std::string& why) -> std::optional<NiftiHeader> {
    error = name + ": " + why;
    return std::nullopt;
  };
  if (bytes.size() < 4) return refuse("is not a NIfTI image (it is too short to hold a header)");
  // sizeof_hdr, the first four bytes, is 348 or 540 in the file's byte order.
  NiftiHeader header;
  std::optional<std::int32_t> size;
  for (const bool big : {false, true}) {
    const auto value = HeaderBytes(bytes, big).at<std::int32_t>(0);
    if (value == static_cast<std::int32_t>(kNifti1Bytes) || value == static_cast<std::int32_t>(kNifti2Bytes)) {
      header.bigEndian = big;
      size = value;
      break;
    }
  }
  if (!size) return refuse("is not a NIfTI image (its first 4 bytes are not a NIfTI header's size, 348 or 540)");
  header.version = *size == static_cast<std::int32_t>(kNifti1Bytes) ? 1 : 2;
  const std::size_t needed = header.version == 1 ? kNifti1Bytes : kNifti2Bytes;
  if (bytes.size() < needed) {
    const std::string held =
        inflatedFrom ? std::to_string(*inflatedFrom) + " bytes, " + std::to_string(bytes.size()) + " after inflating"
                     : std::to_string(bytes.size());
    return refuse("is truncated: its NIfTI-" + std::to_string(header.version) + " header needs " +
                  std::to_string(needed) + " bytes, the file holds " + held);
  }
  const HeaderBytes read(bytes, header.bigEndian);
  std::string why = header.version == 1 ? readNifti1(bytes, read, header) : readNifti2(bytes, read, header);
  // Dimensions are checked only after the version reader succeeded, because they use its dim,
  // bitpix and voxOffset.
  if (why.empty()) why = checkDimensions(header);
  if (!why.empty()) return refuse(why);
  return header;
}

}  // namespace stimloom
