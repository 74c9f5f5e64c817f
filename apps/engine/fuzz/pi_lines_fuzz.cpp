// Pi's RPC output, line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(pi_lines) { engine::fuzz::run_driver_lines(engine::protocol::Provider::Pi, input); }
