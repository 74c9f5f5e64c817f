// Muse Code's output, line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(muse_lines) { engine::fuzz::run_driver_lines(engine::protocol::Provider::Muse, input); }
