// A chat's agent process as the session task holds it: the child, the reader
// of its output and what must be cleaned up with it.
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "engine/process/owned_child.h"
#include "engine/runtime/clock.h"
#include "engine/server/line_pump.h"

namespace engine::server {

struct Running {
  process::OwnedChild child;
  // The agent's output, once the session has started reading it.
  std::optional<LinePump> output;
  // A scratch folder some agents run in; dropping it removes the folder.
  std::shared_ptr<void> scratch;
};

// Gives the agent at most `limit` to exit by itself, reading and dropping
// whatever it still writes meanwhile; true when it exited in time. An agent
// whose output has ended (or failed) is only watched for its exit, so one
// that closed its output and lives on costs a sleep, not a spin. Ending the
// process group is the caller's next step either way.
boost::asio::awaitable<bool> retire(Running& running, runtime::Duration limit);

}  // namespace engine::server
