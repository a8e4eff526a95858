#include "console/program_guard.h"

#include <exception>
#include <new>

#include "console/messages.h"

namespace console {
namespace {

// When memory has run out nothing may allocate, so this line is written as
// it is: the program's name is ours and holds no control character.
void sayOutOfMemory(const char* program, std::FILE* errors) noexcept {
  std::fputs(program, errors);
  std::fputs(": out of memory\n", errors);
}

}  // namespace

int runGuarded(const char* program, std::FILE* errors, const std::function<int()>& body) noexcept {
  try {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      sayOutOfMemory(program, errors);
    } catch (const std::exception& exception) {
      // The text of an exception can quote input bytes: said as every message is.
      say(errors, "%s: internal error: %s", program, exception.what());
    } catch (...) {
      say(errors, "%s: internal error: an exception of an unknown type", program);
    }
  } catch (...) {
    sayOutOfMemory(program, errors);  // say() itself ran out of memory
  }
  std::fflush(errors);
  return kInternalErrorStatus;
}

}  // namespace console
