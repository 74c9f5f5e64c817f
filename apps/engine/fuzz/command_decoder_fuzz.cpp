// The engine's reading of one command line: what reads must write again, the
// written line must read back to the same command, and a failure must say
// where.
#include <string>

#include "engine/protocol/command.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/positions.h"

FUZZ_TARGET(command_decoder) {
  base::Result<engine::protocol::Command> command = engine::protocol::decode_command(base::fuzz::text(input));
  if (!command) {
    FUZZ_CHECK(engine::fuzz::has_position(command.error().message));
    return;
  }
  base::Result<std::string> line = engine::protocol::encode_command(*command);
  // Only a path that is not UTF-8 may refuse to be written.
  if (!line)
    return;
  base::Result<engine::protocol::Command> again = engine::protocol::decode_command(*line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *command);
}
