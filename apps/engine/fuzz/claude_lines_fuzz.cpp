// Claude Code's stream-JSON output, line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(claude_lines) { engine::fuzz::run_driver_lines(engine::protocol::Provider::Claude, input); }
