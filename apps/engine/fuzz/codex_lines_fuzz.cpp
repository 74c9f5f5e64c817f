// Codex's app-server output, line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(codex_lines) { engine::fuzz::run_driver_lines(engine::protocol::Provider::Codex, input); }
