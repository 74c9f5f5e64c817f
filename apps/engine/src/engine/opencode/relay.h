// The relay behind the OpenCode bridge: it turns the driver's request lines
// into HTTP calls to the server and the server's answers, events and own
// output back into lines, so that the OpenCode driver reads and writes lines
// like every other driver.
#pragma once

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/opencode/bridge.h"
#include "engine/opencode/server.h"
#include "engine/opencode/settings.h"
#include "engine/server/byte_stream.h"

namespace engine::opencode {

// The relay of one server, at the far end of the bridge's pipe. Runs three
// tasks: the output task (the server's standard output, whose lines go to the
// driver, less those that show the password, and to a listener for the
// port), the input task (the driver's request lines, parsed; lines that are
// not JSON are dropped) and the request task. Lines reach the driver in the
// order they were queued. When the server's output ends or any task ends, the
// lines still queued are delivered, then the end of the stream; when the
// driver's side is gone the relay ends at once. The server process is not
// the relay's: ending the relay does not end it.
boost::asio::awaitable<void> run(std::unique_ptr<server::ByteSource> output, Server server, PipeEnd far_end,
                                 std::shared_ptr<const Settings> settings);

// The seam bridge() calls: spawns run() on the calling thread's runtime,
// detached.
RelayStart relay(std::unique_ptr<server::ByteSource> output, Server server, std::shared_ptr<const Settings> settings);

// Writes `line` and "\n" as one buffer, all of it, then flushes.
boost::asio::awaitable<Result<void>> write_line(server::ByteSink& sink, std::string_view line);

}  // namespace engine::opencode
