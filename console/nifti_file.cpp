#include "console/nifti_file.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "console/native_path.h"

namespace console {
namespace {

constexpr std::size_t kBlockBytes = 65536;

// A gzip file inflated block by block, member after member: a file of
// several gzip members is one stream, and what follows the last member
// that is no gzip member (zeros a tool padded it with) is not data.
class GzipStream {
 public:
  enum class State { kMore, kEnded, kCutShort, kDamaged };

  explicit GzipStream(std::ifstream& in) : in_(in), input_(kBlockBytes) {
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
    in_.read(reinterpret_cast<char*>(input_.data() + keep), static_cast<std::streamsize>(input_.size() - keep));
    const auto got = static_cast<std::size_t>(in_.gcount());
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

  std::ifstream& in_;
  std::vector<unsigned char> input_;
  z_stream stream_{};
  bool started_ = false;
  State state_ = State::kMore;
  std::string why_;
};

std::string bytesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The size gzip's trailer records: the last member's inflated bytes modulo 2^32.
std::optional<std::uint32_t> trailerSize(std::ifstream& in, std::uint64_t onDisk) {
  if (onDisk < 18) return std::nullopt;  // no room for a gzip header and trailer
  in.clear();
  in.seekg(static_cast<std::streamoff>(onDisk - 4));
  std::array<unsigned char, 4> raw{};
  in.read(reinterpret_cast<char*>(raw.data()), 4);
  if (in.gcount() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24);
}

// A .nii.gz: the header, inflated; and, when the trailer does not record the
// size the header promises, the whole stream, before the file is called cut short.
std::optional<stimloom::NiftiHeader> readCompressed(std::ifstream& in, const std::string& path, std::uint64_t onDisk,
                                                    std::string& error) {
  const std::optional<std::uint32_t> recorded = trailerSize(in, onDisk);
  in.clear();
  in.seekg(0);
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

}  // namespace

std::optional<stimloom::NiftiHeader> readNiftiHeader(const std::string& path, std::string& error) {
  std::ifstream in(nativePath(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0);
  std::string start(stimloom::kNiftiHeaderBytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad() || end < 0) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  const auto onDisk = static_cast<std::uint64_t>(end);
  // gzip's first two bytes, whatever the file's name says.
  if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0x1f &&
      static_cast<unsigned char>(start[1]) == 0x8b) {
    return readCompressed(in, path, onDisk, error);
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

}  // namespace console
