// The import of outside conversations into the panel.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace desktop::ai {

struct Import {
  // The start-up offer to import past chats is wanted.
  bool hint = false;
  bool dismissed = false;
  // Session id to import state; 2 and above mean the import has ended.
  std::map<std::string, std::uint8_t> running;
};

}  // namespace desktop::ai
