/*
 * Writes files through a temporary named after the target plus ".saving", which is renamed over
 * the target once its bytes are all written. It also reads files whole, by their first bytes or by
 * their last, after turning away folders, devices and pipes. Every path passes through nativePath
 * before it reaches std::filesystem or a stream. A thread-local pointer names the newest live
 * WrittenFiles. Each atomic write that reaches its rename appends its path there, and each
 * WrittenFiles puts back the one it hid when it is destroyed.
 */
#include "console/file_output.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "console/native_path.h"

namespace console {

namespace {
// The newest WrittenFiles on this thread, or null. Each one keeps the one it hides in outer_ and
// restores it when it goes, so they must end in the reverse order of their making, as scoped
// objects do.
thread_local WrittenFiles* recording = nullptr;
}  // namespace

WrittenFiles::WrittenFiles() : outer_(recording) { recording = this; }
WrittenFiles::~WrittenFiles() { recording = outer_; }

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  return writeFileAtomically(
      path, [bytes](BlockWriter& out) { out.append(bytes); }, error);
}

namespace {

// The system's reason for the failure just seen, eg "Permission denied".
std::string systemReason(int error, const char* otherwise) {
  // An errno of 0 means the failing call set no reason, so the fixed text is given instead of the
  // system's message for 0.
  return error != 0 ? std::generic_category().message(error) : otherwise;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::function<void(BlockWriter&)>& write, std::string& error) {
  namespace fs = std::filesystem;
  if (path.empty()) {
    error = "cannot write a file without a name";
    return false;
  }
  const fs::path target = nativePath(path);
  const fs::path temporary = nativePath(path + ".saving");
  // The temporary is ours once it is opened: whatever happens next, it goes.
  const auto fail = [&](const std::string& reason) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = "cannot write " + path + ": " + reason;
    return false;
  };
  {
    // Cleared first, so that a value left by some earlier call is not reported as the reason this
    // open failed.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + path + ": " + systemReason(errno, "it cannot be made");
      return false;
    }
    errno = 0;
    try {
      BlockWriter writer(out);
      write(writer);
      writer.flush();
    } catch (...) {
      // The stream is closed before the temporary is removed, so the removal is not tried on a
      // file that is still open; the exception then goes on to the caller unchanged.
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw;
    }
    // Bytes the stream still buffers are written only here, so a full disk may show only after the
    // close; the failure check therefore follows it.
    out.close();  // which writes what the stream still holds
    if (out.fail()) return fail(systemReason(errno, "the system did not take its bytes"));
  }
  std::error_code renameError;
  // The rename replaces an existing target in one step; if it fails, fail removes the temporary
  // and the target keeps its previous bytes.
  fs::rename(temporary, target, renameError);
  if (renameError) return fail(renameError.message());
  // A path is recorded only after its rename succeeds, so a WrittenFiles never lists a file that
  // was not written.
  if (recording != nullptr) recording->paths_.push_back(path);
  return true;
}

std::optional<NotAFile> notAFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(nativePath(path), error);
  // The status follows links. A path that cannot be looked at, is missing or is a regular file
  // gives nothing; the later open reports what is wrong.
  if (error || !fs::exists(status) || fs::is_regular_file(status)) return std::nullopt;
  return fs::is_directory(status) ? NotAFile::kFolder : NotAFile::kDeviceOrPipe;
}

bool isReadableAsFile(const std::string& path, std::string& error) {
  const auto kind = notAFile(path);
  if (!kind) return true;
  error = path + (*kind == NotAFile::kFolder ? ": is a folder, not a file" : ": is not a file but a device or a pipe");
  return false;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
  if (!isReadableAsFile(path, error)) return std::nullopt;
  std::ifstream in(nativePath(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  return text;
}

std::string readFileStart(const std::string& path, std::size_t bytes) {
  if (notAFile(path)) return {};
  std::ifstream in(nativePath(path), std::ios::binary);
  std::string start(bytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(bytes));
  // A read that reaches the end leaves the stream failed, and gcount tells how many bytes came.
  // For example, a 10-byte file asked for 4096 gives 10 bytes.
  start.resize(in ? bytes : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return start;
}

std::string readFileEnd(const std::string& path, std::size_t bytes) {
  if (notAFile(path)) return {};
  std::ifstream in(nativePath(path), std::ios::binary | std::ios::ate);
  // Opened at its end, so tellg is the file's size; a failed open counts as size 0 and gives an
  // empty result.
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  if (size <= 0) return {};
  // A 100-byte file asked for 30 is read from 70, giving 30 bytes; asked for 500, it is read from
  // 0, giving all 100.
  const std::streamoff from = std::max<std::streamoff>(size - static_cast<std::streamoff>(bytes), 0);
  in.seekg(from);
  std::string end(static_cast<std::size_t>(size - from), '\0');
  in.read(end.data(), static_cast<std::streamsize>(end.size()));
  end.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return end;
}

}  // namespace console
