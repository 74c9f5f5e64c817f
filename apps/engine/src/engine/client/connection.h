// The connection loop of the engine client: it starts the engine program on
// the first command that needs it, checks it with a handshake, writes
// commands to its input, routes its envelopes to the pages, copies its
// standard error into the "engine" log, and, when the engine fails, reports
// that to every page and answers every operation still waiting. It never
// restarts the engine by itself: the next command that needs it does.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "engine/client/pages.h"
#include "engine/protocol/command.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/clock.h"

namespace engine::client {

// How long the engine has to answer its connection check.
inline constexpr runtime::Duration k_handshake_limit = std::chrono::seconds(5);
// How long the engine has to exit after "shutdown".
inline constexpr runtime::Duration k_shutdown_limit = std::chrono::seconds(2);
// While any page holds this many undelivered envelopes, the engine's output
// is not read; the pages are looked at again after k_backlog_recheck.
inline constexpr std::size_t k_backlog_limit = 256;
inline constexpr runtime::Duration k_backlog_recheck = std::chrono::milliseconds(10);
// Bytes of one engine run's standard error kept in the "engine" log; the
// rest is read and dropped, so the engine never blocks on the pipe.
inline constexpr std::size_t k_stderr_log_limit = 1'048'576;
// Once the engine's process has ended, its output is read on for at most
// this long: what it wrote before it ended is still in the pipe, while a
// process that it left behind may hold the pipe open, so that the end of its
// output never comes.
inline constexpr runtime::Duration k_exit_grace = std::chrono::seconds(1);
// Bytes of a faulty engine line kept in the log.
inline constexpr std::size_t k_logged_line_limit = 1024;

struct ConnectionInputs {
  // The engine program; none looks it up with engine_path.
  std::optional<std::filesystem::path> engine;
  // Set in the engine's environment on top of the program's own.
  std::map<std::string, std::string> environment;
  runtime::Receiver<protocol::Command> commands;
  std::shared_ptr<Pages> pages;
  std::shared_ptr<State> state;
};

// Runs until "shutdown" arrives or every sender of `commands` is gone. Must
// run on a runtime task; every task it starts runs on the same runtime.
boost::asio::awaitable<void> connection(ConnectionInputs inputs);

}  // namespace engine::client
