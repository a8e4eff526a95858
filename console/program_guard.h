#pragma once
// The last word of both programs' main: whatever escapes a command ends the
// program with one line and a status of its own, never through
// std::terminate.

#include <cstdio>
#include <functional>

namespace console {

// The exit status of a program that failed inside itself (the BSD
// sysexits' EX_SOFTWARE): 0 is success, 1 a failure of the input or the
// files, 2 a mistake on the command line.
inline constexpr int kInternalErrorStatus = 70;

// body()'s status; or, when it throws, kInternalErrorStatus after one line on
// `errors`: "PROGRAM: out of memory" for std::bad_alloc, "PROGRAM: internal
// error: WHAT" for any other exception.
int runGuarded(const char* program, std::FILE* errors, const std::function<int()>& body) noexcept;

}  // namespace console
