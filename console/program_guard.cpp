#include "console/program_guard.h"

#include <exception>
#include <new>

namespace console {

// Nothing here allocates: the line is written even when memory has run out.
int runGuarded(const char* program, std::FILE* errors, const std::function<int()>& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::fprintf(errors, "%s: out of memory\n", program);
  } catch (const std::exception& exception) {
    std::fprintf(errors, "%s: internal error: %s\n", program, exception.what());
  } catch (...) {
    std::fprintf(errors, "%s: internal error: an exception of an unknown type\n", program);
  }
  std::fflush(errors);
  return kInternalErrorStatus;
}

}  // namespace console
