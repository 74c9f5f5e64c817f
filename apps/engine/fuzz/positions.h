// The reader's failures end in " at line L column C"; the decoder targets
// check that every failure says where.
#pragma once

#include <string_view>

namespace engine::fuzz {

inline bool has_position(std::string_view message) {
  std::size_t line = message.rfind(" at line ");
  return line != std::string_view::npos && message.find(" column ", line) != std::string_view::npos;
}

}  // namespace engine::fuzz
