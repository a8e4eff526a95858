#include "console/nifti_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "console/file_output.h"
#include "console/native_path.h"

namespace console {
namespace {

constexpr std::size_t kBlockBytes = 65536;

// An image file's bytes, wherever they are kept: on disk, or in memory.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `room` bytes from `offset` into `out`; how many, fewer at the end
  // or when the file cannot be read.
  virtual std::size_t readAt(std::uint64_t offset, char* out, std::size_t room) = 0;
  // Whether a read failed for another reason than the file's end.
  virtual bool failed() const = 0;
};

class FileBytes final : public ImageBytes {
 public:
  FileBytes(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, char* out, std::size_t room) override {
    if (offset != next_) {
      in_.clear();
      in_.seekg(static_cast<std::streamoff>(offset));
    }
    in_.read(out, static_cast<std::streamsize>(room));
    const auto got = static_cast<std::size_t>(in_.gcount());
    failed_ = failed_ || in_.bad();
    next_ = offset + got;
    if (got < room) next_ = ~std::uint64_t{0};  // at the end the stream wants clearing before the next read
    return got;
  }
  bool failed() const override { return failed_; }

 private:
  std::ifstream& in_;
  std::uint64_t size_;
  std::uint64_t next_ = 0;
  bool failed_ = false;
};

class MemoryBytes final : public ImageBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, char* out, std::size_t room) override {
    if (offset >= bytes_.size()) return 0;
    const auto got = std::min<std::size_t>(room, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out, bytes_.data() + offset, got);
    return got;
  }
  bool failed() const override { return false; }

 private:
  std::string_view bytes_;
};

// A gzip file inflated block by block, member after member: a file of
// several gzip members is one stream, and what follows the last member
// that is no gzip member (zeros a tool padded it with) is not data.
class GzipStream {
 public:
  enum class State { kMore, kEnded, kCutShort, kDamaged };

  explicit GzipStream(ImageBytes& in) : in_(in), input_(kBlockBytes) {
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) {
      state_ = State::kDamaged;
      why_ = "zlib could not start";
      return;
    }
    started_ = true;
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  ~GzipStream() {
    if (started_) inflateEnd(&stream_);
  }

  // Up to `room` bytes into `out`, fewer only where the data ends or is
  // damaged; how many.
  std::size_t read(char* out, std::size_t room) {
    std::size_t written = 0;
    while (written < room && state_ == State::kMore) {
      if (stream_.avail_in == 0 && !refill(0)) {
        state_ = State::kCutShort;
        break;
      }
      const auto step = static_cast<uInt>(std::min<std::size_t>(room - written, kBlockBytes));
      stream_.next_out = reinterpret_cast<Bytef*>(out + written);
      stream_.avail_out = step;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      written += step - stream_.avail_out;
      if (status == Z_STREAM_END) {
        nextMember();
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        state_ = State::kDamaged;
        why_ = stream_.msg != nullptr ? stream_.msg : "it does not inflate";
      }
    }
    return written;
  }

  // Inflates what is left, counting it.
  std::uint64_t skipRest() {
    std::vector<char> scratch(kBlockBytes);
    std::uint64_t count = 0;
    while (state_ == State::kMore) count += read(scratch.data(), scratch.size());
    return count;
  }

  State state() const { return state_; }
  const std::string& why() const { return why_; }

 private:
  // Reads the file's next block behind the `keep` unread bytes; false at its end.
  bool refill(std::size_t keep) {
    if (keep > 0) std::memmove(input_.data(), stream_.next_in, keep);
    const std::size_t got = in_.readAt(offset_, reinterpret_cast<char*>(input_.data() + keep), input_.size() - keep);
    offset_ += got;
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(keep + got);
    return got > 0;
  }

  // After a member's end: another member, or the end of the data.
  void nextMember() {
    if (stream_.avail_in < 2) refill(stream_.avail_in);
    if (stream_.avail_in >= 2 && stream_.next_in[0] == 0x1f && stream_.next_in[1] == 0x8b) {
      inflateReset(&stream_);
    } else {
      state_ = State::kEnded;
    }
  }

  ImageBytes& in_;
  std::uint64_t offset_ = 0;  // of the next byte to read
  std::vector<unsigned char> input_;
  z_stream stream_{};
  bool started_ = false;
  State state_ = State::kMore;
  std::string why_;
};

std::string bytesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The size gzip's trailer records: the last member's inflated bytes modulo 2^32.
std::optional<std::uint32_t> trailerSize(ImageBytes& in) {
  const std::uint64_t onDisk = in.size();
  if (onDisk < 18) return std::nullopt;  // no room for a gzip header and trailer
  std::array<unsigned char, 4> raw{};
  if (in.readAt(onDisk - 4, reinterpret_cast<char*>(raw.data()), 4) != 4) return std::nullopt;
  return static_cast<std::uint32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24);
}

// A .nii.gz: the header, inflated; and, when the trailer does not record the
// size the header promises, the whole stream, before the file is called cut short.
std::optional<stimloom::NiftiHeader> readCompressed(ImageBytes& in, const std::string& path, std::string& error) {
  const std::uint64_t onDisk = in.size();
  const std::optional<std::uint32_t> recorded = trailerSize(in);
  GzipStream stream(in);
  std::string start(stimloom::kNiftiHeaderBytes, '\0');
  start.resize(stream.read(start.data(), start.size()));
  if (stream.state() == GzipStream::State::kDamaged) {
    error = path + ": is a damaged gzip file (" + stream.why() + ")";
    return std::nullopt;
  }
  auto header = stimloom::parseNiftiHeader(start, path, error, onDisk);
  if (!header || !header->dataInFile) return header;
  const auto promised = static_cast<std::uint64_t>(header->dataEnd);
  if (recorded && *recorded == static_cast<std::uint32_t>(promised)) return header;
  const std::uint64_t inflated = start.size() + stream.skipRest();
  const std::string held = " (the file holds " + bytesText(onDisk) + ")";
  switch (stream.state()) {
    case GzipStream::State::kDamaged:
      error = path + ": is a damaged gzip file (" + stream.why() + ")";
      return std::nullopt;
    case GzipStream::State::kCutShort:
      error = path + ": is truncated: its gzip stream ends early, at " + bytesText(inflated) +
              " after inflating, where its header promises " + std::to_string(promised) + held;
      return std::nullopt;
    default:
      break;
  }
  if (inflated < promised) {
    error = path + ": is truncated: its header promises " + bytesText(promised) + " after inflating, it inflates to " +
            std::to_string(inflated) + held;
    return std::nullopt;
  }
  return header;
}

// The header of the image whose bytes `in` holds, `path` naming it.
std::optional<stimloom::NiftiHeader> headerOf(ImageBytes& in, const std::string& path, std::string& error) {
  std::string start(stimloom::kNiftiHeaderBytes, '\0');
  start.resize(in.readAt(0, start.data(), start.size()));
  if (in.failed()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  const std::uint64_t onDisk = in.size();
  // gzip's first two bytes, whatever the file's name says.
  if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0x1f &&
      static_cast<unsigned char>(start[1]) == 0x8b) {
    return readCompressed(in, path, error);
  }
  auto header = stimloom::parseNiftiHeader(start, path, error);
  if (header && header->dataInFile && onDisk < static_cast<std::uint64_t>(header->dataEnd)) {
    error = path + ": is truncated: its header promises " + bytesText(static_cast<std::uint64_t>(header->dataEnd)) +
            " (vox_offset " + std::to_string(header->voxOffset) + " and " +
            bytesText(static_cast<std::uint64_t>(header->dataEnd - header->voxOffset)) +
            " of voxels), the file holds " + std::to_string(onDisk);
    return std::nullopt;
  }
  return header;
}

}  // namespace

std::optional<stimloom::NiftiHeader> readNiftiHeader(const std::string& path, std::string& error) {
  if (!isReadableAsFile(path, error)) return std::nullopt;
  std::ifstream in(nativePath(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0);
  if (end < 0) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  FileBytes bytes(in, static_cast<std::uint64_t>(end));
  return headerOf(bytes, path, error);
}

std::optional<stimloom::NiftiHeader> niftiHeaderOfBytes(std::string_view file, const std::string& name,
                                                        std::string& error) {
  MemoryBytes bytes(file);
  return headerOf(bytes, name, error);
}

}  // namespace console
