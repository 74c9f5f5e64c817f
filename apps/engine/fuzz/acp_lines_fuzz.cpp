// An Agent Client Protocol agent's output (Cursor, Grok Build, Antigravity or
// Oh My Pi, by the input's first byte), line by line, through its chat driver.
#include "fuzz/driver_lines.h"

FUZZ_TARGET(acp_lines) {
  constexpr engine::protocol::Provider k_kinds[] = {engine::protocol::Provider::Cursor,
                                                    engine::protocol::Provider::Grok,
                                                    engine::protocol::Provider::Antigravity,
                                                    engine::protocol::Provider::Omp};
  std::uint8_t first = input.empty() ? 0 : input.front();
  engine::fuzz::run_driver_lines(k_kinds[(first / 2) % 4], input);
}
