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

}  // namespace console
