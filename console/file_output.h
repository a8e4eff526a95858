#pragma once
// Files the console program reads whole and writes whole. Every file is
// written to a temporary beside the target and then renamed over it, so an
// interrupted or failed write leaves the previous file as it was and never a
// half-written one.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/integer_text.h"

namespace console {

// Passes text on to a file in blocks of 1 MiB: one write per block. Numbers
// are written straight into the block.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out), buffer_(new char[kBlockBytes]) {}
  void append(std::string_view text) {
    if (text.size() > kBlockBytes - used_) {
      flush();
      if (text.size() > kBlockBytes) {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void appendNumber(std::int32_t value) {
    if (kBlockBytes - used_ < stimloom::kLongestIntegerText) flush();
    used_ = static_cast<std::size_t>(stimloom::writeInteger(buffer_.get() + used_, value) - buffer_.get());
  }
  void appendNumber(std::int64_t value) {
    if (kBlockBytes - used_ < stimloom::kLongestIntegerText) flush();
    used_ = static_cast<std::size_t>(stimloom::writeInteger(buffer_.get() + used_, value) - buffer_.get());
  }
  void flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes what `write` hands the writer, atomically as below. What `write`
// throws is thrown on, the temporary removed.
bool writeFileAtomically(const std::string& path, const std::function<void(BlockWriter&)>& write, std::string& error);

// False, with `error` naming the file and giving the system's reason (eg:
// "cannot write D:\x\run1.prt: Permission denied"), when the file could not
// be written; the target is then untouched and no temporary is left.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// The files this thread writes (writeFileAtomically, once renamed into
// place) while one of these lives, in the order written: for a caller that
// hands the paths back, as the Python package does, rather than reading them
// out of the lines a command prints. While several live, the newest records.
class WrittenFiles {
 public:
  WrittenFiles();
  ~WrittenFiles();
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  friend bool writeFileAtomically(const std::string&, const std::function<void(BlockWriter&)>&, std::string&);
  std::vector<std::string> paths_;
  WrittenFiles* outer_;
};

// What a path names when it is not a file that reading comes to the end of:
// a folder, or a device or a pipe (/dev/zero never ends). Nothing for a file,
// and for a path that is missing or cannot be looked at: opening it says why.
enum class NotAFile { kFolder, kDeviceOrPipe };
std::optional<NotAFile> notAFile(const std::string& path);

// False, with `error` (eg "in.tsv: is a folder, not a file"), when notAFile
// says `path` is no file that reading comes to the end of.
bool isReadableAsFile(const std::string& path, std::string& error);

// The whole file, or nothing with `error` (eg: "run1.log: cannot be opened",
// "in.tsv: is a folder, not a file").
std::optional<std::string> readWholeFile(const std::string& path, std::string& error);

// At most the first `bytes` of a file; empty when it cannot be read, or is
// not a file (notAFile).
std::string readFileStart(const std::string& path, std::size_t bytes);

// At most the last `bytes` of a file, as readFileStart reads its first.
std::string readFileEnd(const std::string& path, std::size_t bytes);

}  // namespace console
