// Files written whole: a failure names the file asked for with the system's
// reason, leaves the previous file as it was and no temporary beside it.

#include "console/file_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

using testing::readFile;
using testing::TempDir;

// What the folder holds, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  // Only the last path component is kept. The list is sorted because directory_iterator gives no
  // fixed order.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileOutput, AWrittenFileHoldsItsBytesAndNoTemporaryStays) {
  TempDir dir;
  // A previous file is put there first, so the check shows it was replaced, not just created.
  const std::string path = dir.write("run1_events.tsv", "previous\n");
  std::string error;
  ASSERT_TRUE(console::writeFileAtomically(path, "onset\tduration\n", error)) << error;
  EXPECT_EQ(readFile(path), "onset\tduration\n");
  // The folder holds only the target, so no temporary is left beside it after success.
  EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"run1_events.tsv"});
}

TEST(FileOutput, AFailedWriteNamesTheFileAskedForWithTheSystemsReason) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  };
  const std::string plain = dir.write("plain.txt", "not a folder\n");
  std::filesystem::create_directories(dir.file("taken/inside"));  // a folder where the file should go
  // Each reason is the system's message for its error, written after "cannot write" and the path
  // as it was asked for.
  const std::vector<Case> cases = {
      {"inside a file", plain + "/run1_events.tsv", "Not a directory"},
      {"in a folder that is gone", dir.file("gone/run1_events.tsv"), "No such file or directory"},
      {"over a folder", dir.file("taken"), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(console::writeFileAtomically(c.path, "bytes\n", error));
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
  }
  // After every failure the plain file keeps its bytes, the folder in the way still stands, and
  // nothing new is in the folder.
  EXPECT_EQ(readFile(plain), "not a folder\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken/inside")));
  EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"plain.txt", "taken"})) << "no temporary stays";
}

TEST(FileOutput, WhatTheWriterThrowsLeavesThePreviousFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.write("run1.svg", "previous\n");
  std::string error;
  // The writer appends part of the content and then throws, so a half-written temporary exists
  // when the exception leaves.
  const auto throwing = [](console::BlockWriter& out) {
    out.append("half of it");
    throw std::runtime_error("out of memory");
  };
  // The exception reaches the caller rather than turning into error text.
  EXPECT_THROW(console::writeFileAtomically(path, throwing, error), std::runtime_error);
  EXPECT_EQ(readFile(path), "previous\n");
  EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"run1.svg"});
}

}  // namespace
}  // namespace stimloom
