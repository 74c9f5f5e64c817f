// The OpenCode bridge.
#include "engine/opencode/bridge.h"

#include <utility>

#include "base/panic.h"
#include "engine/base_names.h"

namespace engine::opencode {

PipeEnd bridge(RelayStart start_relay) {
  if (!start_relay)
    panic("The OpenCode bridge was given no relay to start.");
  auto [caller_end, relay_end] = duplex_pipe(k_pipe_capacity);
  // No handle to the relay is kept: it ends on its own, or when the caller
  // drops its end.
  start_relay(std::move(relay_end));
  return std::move(caller_end);
}

}  // namespace engine::opencode
