// Codex's own conversations are read, forked and rewound through a short-lived
// Codex application server ("codex app-server --listen stdio://"), one per
// job: the runner starts it in a folder, opens the JSON-RPC connection, runs
// the job, closes the server's input and waits for it to exit, all within one
// time limit, and then ends the server's whole process group. Nothing of a
// run outlives it.
//
// Messages here are clauses in lower case that end in a full stop ("it took
// too long and was stopped."), written to follow a caller's prefix such as
// "Codex could not list its sessions: ".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/json/value.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/process/probe_folder.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/time.h"
#include "engine/server/byte_stream.h"
#include "engine/server/line_reader.h"

namespace engine::history {

// The whole of one run: start-up exchange, job, and the server's exit.
inline constexpr runtime::Duration k_codex_limit = std::chrono::seconds(60);

inline constexpr std::string_view k_codex_too_long = "it took too long and was stopped.";
inline constexpr std::string_view k_codex_exited = "it exited before answering.";
inline constexpr std::string_view k_codex_input_closed = "its input was closed.";
inline constexpr std::string_view k_codex_no_input = "its input was unavailable.";
inline constexpr std::string_view k_codex_no_output = "its output was unavailable.";
inline constexpr std::string_view k_codex_refused = "Tavrolith does not answer this here.";

// The JSON-RPC connection to one running server, lent to one job at a time.
// Single-sequence: one call is under way at a time.
class AppServer {
 public:
  AppServer(std::unique_ptr<server::LineSource> lines, std::unique_ptr<server::ByteSink> input)
      : m_lines(std::move(lines)), m_input(std::move(input)) {}

  // Sends request {"id", "method", "params"} with the next id (the first is
  // 1) and yields the answer's "result" (null when it has none), or a
  // message: the reason of an error answer, a write or read failure, or
  // k_codex_exited. While it waits it answers the server's "currentTime/read"
  // requests with the time, refuses every other server request with -32601,
  // and skips notifications, lines that are not JSON objects and answers to
  // other ids.
  boost::asio::awaitable<Result<json::Value>> call(std::string_view method, json::Value params);
  // One message without an answer, as one compact JSON line.
  boost::asio::awaitable<Result<void>> write(json::Value message);
  // Closes the server's input: a server that reads its end exits.
  void close_input() { m_input.reset(); }

 private:
  std::unique_ptr<server::LineSource> m_lines;
  std::unique_ptr<server::ByteSink> m_input;
  std::uint64_t m_next_id = 0;
};

// A short clause for an error answer of the server.
std::string reason(const json::Value& error);

namespace detail {

// The server process and its connection. The connection goes first, then the
// process, whose whole group is killed and reaped with it.
struct CodexRun {
  // The server's working folder, empty and of the engine's own: the requests
  // name the project, and a server started in it would read the project's
  // ".codex" as its own configuration. Declared first, so it outlives the
  // process.
  std::optional<process::ProbeFolder> folder;
  std::optional<process::OwnedChild> child;
  std::unique_ptr<AppServer> server;

  CodexRun() = default;
  CodexRun(const CodexRun&) = delete;
  CodexRun& operator=(const CodexRun&) = delete;
  ~CodexRun() {
    server.reset();
    child.reset();
  }
};

// Finds Codex, starts it in a folder of its own and builds the connection;
// its standard error is drained (up to 1 MiB) and dropped by a task of its
// own.
Result<std::unique_ptr<CodexRun>> start_codex();
// "initialize" and "initialized".
boost::asio::awaitable<Result<void>> open_codex(AppServer& server);
// Closes the input and waits for the process to exit, however it exits.
boost::asio::awaitable<void> close_codex(CodexRun& run);

template <class T, class Job>
boost::asio::awaitable<Result<T>> codex_steps(CodexRun& run, Job job) {
  Result<void> opened = co_await open_codex(*run.server);
  CO_TRY(opened);
  boost::asio::awaitable<Result<T>> working = job(*run.server);
  Result<T> value = co_await std::move(working);
  CO_TRY(value);
  boost::asio::awaitable<void> closing = close_codex(run);
  co_await std::move(closing);
  co_return value;
}

}  // namespace detail

// Runs `job` (a callable taking AppServer& and returning an
// awaitable<Result<T>>) against a Codex application server started in an
// empty folder of its own, all within `limit`. Yields the job's value, or a
// message: the search's, "it could not start: ...", the connection's, the
// job's own, or k_codex_too_long. A job that fails ends the run at once. Dropping the
// awaiting task ends the run the same way: the server's group is killed.
template <class T, class Job>
boost::asio::awaitable<Result<T>> codex(Job job, runtime::Duration limit = k_codex_limit) {
  Result<std::unique_ptr<detail::CodexRun>> started = detail::start_codex();
  CO_TRY(started);
  std::unique_ptr<detail::CodexRun> run = std::move(*started);
  runtime::Instant deadline = runtime::now() + limit;
  boost::asio::awaitable<Result<T>> steps = detail::codex_steps<T>(*run, std::move(job));
  runtime::Timed<Result<T>> finished = co_await runtime::timeout_at(deadline, std::move(steps));
  if (!finished)
    co_return failure(std::string(k_codex_too_long));
  co_return std::move(*finished);
}

}  // namespace engine::history
