/*
 * Formats a message with vsnprintf twice, first to measure it and then to fill it. The line is
 * shown with its control characters as pictures and written with its line end in one fwrite. Also
 * sets how stdout is buffered.
 */
#include "console/messages.h"

#include <cstdarg>
#include <string>

#include "console/command_line.h"
#include "util/control_pictures.h"

namespace console {

const char* programName(Program program) { return program == Program::kStandinHost ? "stimloom-host" : "stimloom"; }

void say(std::FILE* to, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  // The first vsnprintf uses up the argument list, so the second one needs this copy.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string line;
  if (length > 0) {
    // Room for the NUL that vsnprintf writes, which is cut off after.
    line.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  std::string shown = stimloom::withControlPictures(line);
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), to);
}

void keepLinesInOrder() {
#if defined(_WIN32)
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // Windows buffers fully when asked for lines
#else
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
}

}  // namespace console
