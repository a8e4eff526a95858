#pragma once
// Runs stimloom-host (or another program) as a user would, from a shell,
// and keeps what it printed and its exit status.

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/standin_fixture.h"

namespace stimloom::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A text as one shell word.
inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// The shell's command for `program` with `arguments`, standard input from
// `in`, under `prefix` (eg as another user), its redirections still to add.
inline std::string commandOf(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& in, const std::string& prefix) {
  std::string command = prefix + quoted(program);
  for (const auto& argument : arguments) command += " " + quoted(argument);
  return command + " < " + quoted(in);
}

inline int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// `program` with `arguments`, standard input from `typed`, in a shell; its
// output kept in files of `dir`. `prefix` runs it under another command, eg
// as another user.
inline Outcome runProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& typed = "", const std::string& prefix = "") {
  const std::string command = commandOf(program, arguments, dir.write("stdin.txt", typed), prefix) + " > " +
                              quoted(dir.file("stdout.txt")) + " 2> " + quoted(dir.file("stderr.txt"));
  Outcome outcome;
  outcome.status = exitStatus(std::system(command.c_str()));
  outcome.out = readFile(dir.file("stdout.txt"));
  outcome.err = readFile(dir.file("stderr.txt"));
  return outcome;
}

// As runProgram, with the output and the errors sent to one file, as a user's
// "> run.txt 2>&1" sends them: Outcome::out holds both, in the order the file
// received them.
inline Outcome runProgramIntoOneFile(const TempDir& dir, const std::string& program,
                                     const std::vector<std::string>& arguments) {
  const std::string command =
      commandOf(program, arguments, dir.write("stdin.txt", ""), "") + " > " + quoted(dir.file("both.txt")) + " 2>&1";
  Outcome outcome;
  outcome.status = exitStatus(std::system(command.c_str()));
  outcome.out = readFile(dir.file("both.txt"));
  return outcome;
}

}  // namespace stimloom::testing
