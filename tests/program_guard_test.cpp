// Whatever a command throws ends the program with one line and status 70,
// and a file being written when it was thrown leaves no temporary behind.
// The throw is injected into a writer in this process.

#include "console/program_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "console/file_output.h"
#include "tests/standin_fixture.h"

namespace stimloom::testing {
namespace {

// What runGuarded wrote to its error stream, and its status.
struct Guarded {
  int status = -1;
  std::string errors;
};

// The error stream is a temporary file, rewound and read back in full once runGuarded returns.
Guarded guarded(const std::function<int()>& body) {
  std::FILE* errors = std::tmpfile();
  EXPECT_NE(errors, nullptr);
  Guarded result;
  result.status = console::runGuarded("stimloom", errors, body);
  std::rewind(errors);
  for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors)) result.errors += static_cast<char>(c);
  std::fclose(errors);
  return result;
}

TEST(ProgramGuard, AThrowInsideAWriteEndsWithOneLineStatus70AndNoTemporary) {
  struct Case {
    const char* what;
    std::function<void()> thrower;
    const char* line;
  };
  // runtime_error and unknown throws print "internal error", bad_alloc prints out of memory;
  // out_of_range has no fixed text, as its message comes from the standard library.
  const Case cases[] = {
      {"runtime_error", [] { throw std::runtime_error("injected into the writer"); },
       "stimloom: internal error: injected into the writer\n"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "stimloom: out of memory\n"},
      {"out_of_range", [] { (void)std::string("ab").at(5); }, nullptr},
      {"not an exception", [] { throw 42; }, "stimloom: internal error: an exception of an unknown type\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string target = dir.write("run1_events.tsv", "the file as it was\n");
    const Guarded result = guarded([&] {
      std::string error;
      console::writeFileAtomically(
          target,
          [&](console::BlockWriter& out) {
            out.append("onset\tduration\n");
            // The throw comes after some output has gone to the writer, so a partial file exists
            // when the guard takes over.
            c.thrower();
          },
          error);
      // Reaching here means writeFileAtomically swallowed the throw.
      ADD_FAILURE() << c.what << ": the write returned instead of throwing";
      return 0;
    });
    EXPECT_EQ(result.status, console::kInternalErrorStatus) << c.what;
    if (c.line != nullptr) {
      EXPECT_EQ(result.errors, c.line) << c.what;
    } else {
      // Only the prefix and a single line end are checked, since the message text is not fixed.
      EXPECT_TRUE(result.errors.starts_with("stimloom: internal error: ")) << result.errors;
      EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    }
    // The target keeps its old content, and neither the ".saving" temporary nor any other file is
    // left in the folder.
    EXPECT_EQ(readFile(target), "the file as it was\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(target + ".saving")) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what << ": only the target";
  }
}

TEST(ProgramGuard, AStatusThatIsReturnedPassesThroughWithNothingWritten) {
  // A returned status, whether success or failure, comes back unchanged, with no message written.
  for (const int status : {0, 1, 2}) {
    const Guarded result = guarded([&] { return status; });
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.errors, "");
  }
}

}  // namespace
}  // namespace stimloom::testing
