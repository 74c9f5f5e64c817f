// The OpenCode bridge: OpenCode runs as a local HTTP server, while the agent
// runner and the setup check drive every agent through a pair of line
// streams. The bridge gives them such a pair: an in-memory pipe whose far end
// the OpenCode relay serves.
#pragma once

#include <functional>

#include "engine/opencode/pipe.h"

namespace engine::opencode {

// Starts the relay on the far end of the pipe and returns at once. The relay
// owns the end (and the OpenCode child's output and server record that the
// caller bound into this function), runs as a task of its own that nobody
// awaits or cancels, forwards lines both ways, and shuts down its writing
// side when it ends normally.
using RelayStart = std::move_only_function<void(PipeEnd relay_end)>;

// Makes a pipe of 1 MiB per direction, hands one end to `start_relay` and
// returns the other, which the caller splits and uses in place of the agent
// child's standard output (reading half) and standard input (writing half).
// Reads then give the relay's lines and, once it has ended, end of stream.
// Dropping both halves of the returned end always ends the relay: its next
// write fails. Cannot fail.
PipeEnd bridge(RelayStart start_relay);

}  // namespace engine::opencode
