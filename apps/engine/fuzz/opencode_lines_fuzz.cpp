// The OpenCode bridge's output, line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(opencode_lines) { engine::fuzz::run_driver_lines(engine::protocol::Provider::Opencode, input); }
