#pragma once
// Which loader an input of export, plot and check goes to, told from the
// file's first bytes. Pure: the console front end reads the file's start,
// asks here, and hands the file to that loader (run/log_run.h for a log,
// run/protocol_run.h for a saved protocol).

#include <string_view>

namespace stimloom {

enum class InputKind {
  kLog,
  kSavedProtocol,
};

// A saved protocol begins with its format line; anything else is read as a
// log, and is refused as one when it is none.
InputKind inputKindOf(std::string_view start);

}  // namespace stimloom
