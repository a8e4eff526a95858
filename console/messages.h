#pragma once
// The one place where the console programs' export, plot and check print a
// line for the user. A message quotes codes, conditions and values from the
// logs, which may hold any byte: a raw ESC would drive the terminal. Each
// control character but the tab is printed as its control picture
// (util/control_pictures.h).

#include <cstdio>

namespace console {

// One line, formatted as printf formats it, without its line end: `say`
// writes the line end itself. Eg: say(err, "%s: warning: %s", program, text).
#if defined(__GNUC__)
[[gnu::format(printf, 2, 3)]]
#endif
void say(std::FILE* to, const char* format, ...);

// Makes the standard output line-buffered, as it is on a terminal, so that a
// file or a pipe given both the output and the errors holds their lines in
// the order they were said. Called first in both programs' main.
void keepLinesInOrder();

}  // namespace console
