// Every command variant with the exact line that the desktop writes for it:
// the shared ground truth of the command tests and the mutation test.
#pragma once

#include <string>
#include <vector>

#include "engine/protocol/command.h"

namespace engine::protocol::golden {

struct GoldenCommand {
  Command command;
  std::string line;
};

// Every variant at least once, richer values where a variant has them.
const std::vector<GoldenCommand>& golden_commands();

}  // namespace engine::protocol::golden
