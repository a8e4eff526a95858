// A BOLD image's header read from its file's bytes: the same reading from
// disk and from memory, plain and gzipped, with the file's own faults named.

#include "console/nifti_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace console {
namespace {

// A little-endian NIfTI-1 image of 2x2x2 voxels and `volumes` volumes, a
// byte each, its data after the 4 bytes of extension flags: 348 + 4 + 8·volumes bytes.
std::string niftiImage(std::int16_t volumes) {
  std::string bytes(348, '\0');
  const auto put = [&bytes](std::size_t offset, const auto value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
  };
  put(0, std::int32_t{348});
  const std::int16_t dims[8] = {4, 2, 2, 2, volumes, 1, 1, 1};
  for (std::size_t i = 0; i < 8; ++i) put(40 + 2 * i, dims[i]);
  put(72, std::int16_t{8});
  put(76 + 16, 2.0f);
  put(108, 352.0f);
  bytes[123] = 10;  // millimetres and seconds
  std::memcpy(bytes.data() + 344, "n+1\0", 4);
  bytes.append(4, '\0');
  for (int i = 0; i < 8 * volumes; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
}

std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

struct Read {
  std::optional<stimloom::NiftiHeader> header;
  std::string error;
};

Read fromMemory(const std::string& bytes, const std::string& name) {
  Read read;
  read.header = niftiHeaderOfBytes(bytes, name, read.error);
  return read;
}

Read fromDisk(const std::string& bytes, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "stimloom-nifti-file-test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Read read;
  read.header = readNiftiHeader(path, read.error);
  std::filesystem::remove(path);
  // The messages name the path as given; the one in memory is named by its file name.
  if (read.error.starts_with(path)) read.error = name + read.error.substr(path.size());
  return read;
}

TEST(NiftiFile, MemoryAndDiskReadTheSameHeadersAndFaults) {
  const std::string image = niftiImage(10);  // 432 bytes
  ASSERT_EQ(image.size(), 432u);
  const std::string packed = gzipped(image);
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::int64_t> volumes;  // nothing: refused
    const char* message;                  // the refusal, or its beginning
  } cases[] = {
      {"bold.nii", image, 10, ""},
      {"bold.nii.gz", packed, 10, ""},
      // Two gzip members are one stream; zeros after the last are no data.
      {"members.nii.gz", gzipped(image.substr(0, 200)) + gzipped(image.substr(200)), 10, ""},
      {"padded.nii.gz", packed + std::string(512, '\0'), 10, ""},
      {"cut.nii", image.substr(0, 400), std::nullopt,
       "cut.nii: is truncated: its header promises 432 bytes (vox_offset 352 and 80 bytes of voxels), the file holds "
       "400"},
      {"cut.nii.gz", packed.substr(0, packed.size() - 20), std::nullopt,
       "cut.nii.gz: is truncated: its gzip stream ends early, at "},
      {"short.nii.gz", gzipped(image.substr(0, 420)), std::nullopt,
       "short.nii.gz: is truncated: its header promises 432 bytes after inflating, it inflates to 420"},
      {"damaged.nii.gz", std::string("\x1f\x8b", 2) + std::string(40, 'x'), std::nullopt,
       "damaged.nii.gz: is a damaged gzip file ("},
      {"empty.nii", "", std::nullopt, "empty.nii: is not a NIfTI image (it is too short to hold a header)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read memory = fromMemory(c.bytes, c.name);
    const Read disk = fromDisk(c.bytes, c.name);
    ASSERT_EQ(memory.header.has_value(), c.volumes.has_value()) << memory.error;
    ASSERT_EQ(disk.header.has_value(), c.volumes.has_value()) << disk.error;
    if (c.volumes) {
      EXPECT_EQ(memory.header->volumes(), *c.volumes);
      EXPECT_EQ(disk.header->volumes(), *c.volumes);
      EXPECT_EQ(memory.header->repetitionSeconds(), 2.0);
      EXPECT_EQ(memory.header->dataEnd, 432);
      continue;
    }
    EXPECT_TRUE(memory.error.starts_with(c.message)) << memory.error;
    EXPECT_EQ(memory.error, disk.error);
  }
}

// What the trailer records is trusted when it is the size the header
// promises, so the rest of a large image is never inflated; otherwise the
// stream is inflated to its end, where zlib checks the trailer.
TEST(NiftiFile, AGzipWhoseTrailerDisagreesIsInflatedAndChecked) {
  std::string packed = gzipped(niftiImage(10));
  packed[packed.size() - 4] = static_cast<char>(packed[packed.size() - 4] + 1);
  const Read wrong = fromMemory(packed, "bold.nii.gz");
  EXPECT_FALSE(wrong.header);
  EXPECT_EQ(wrong.error, "bold.nii.gz: is a damaged gzip file (incorrect length check)");
}

}  // namespace
}  // namespace console
