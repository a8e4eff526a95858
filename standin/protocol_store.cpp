/*
 * Forwards protocol formatting and parsing to the stimloom namespace and file saving and loading
 * to the console namespace, so standin code reaches all four through its own names.
 */
#include "standin/protocol_store.h"

namespace standin {

std::string formatProtocol(const Protocol& protocol) { return stimloom::formatProtocol(protocol); }

ParseResult parseProtocol(std::string_view text, std::string_view displayName, Protocol& protocol) {
  return stimloom::parseProtocol(text, displayName, protocol);
}

bool saveProtocolFile(const Protocol& protocol, const std::string& path, std::string& error) {
  return console::saveProtocolFile(protocol, path, error);
}

bool loadProtocolFile(const std::string& path, Protocol& protocol, std::string& error) {
  return console::loadProtocolFile(path, protocol, error);
}

}  // namespace standin
