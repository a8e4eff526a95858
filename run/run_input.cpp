/*
 * Tells a saved protocol from a log by whether it starts with the protocol format line.
 */
#include "run/run_input.h"

#include "protocol/saved_protocol.h"

namespace stimloom {

InputKind inputKindOf(std::string_view start) {
  return start.starts_with(kProtocolFormatLine) ? InputKind::kSavedProtocol : InputKind::kLog;
}

}  // namespace stimloom
