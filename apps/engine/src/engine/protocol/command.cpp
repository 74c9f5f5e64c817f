// Reading and writing command lines.
#include "engine/protocol/command.h"

namespace engine::protocol {

Result<Command> decode_command(std::string_view line) { return json::decode<Command>(line); }

Result<std::string> encode_command(const Command& command) {
  // Most commands fit; a send with a long text grows the buffer once or twice.
  std::string line;
  line.reserve(128);
  TRY(json::append(line, command));
  return line;
}

std::string_view tag(const Command& command) {
  return std::visit(
      [](const auto& variant) -> std::string_view {
        return json::Record<std::remove_cvref_t<decltype(variant)>>::tag;
      },
      command);
}

}  // namespace engine::protocol
