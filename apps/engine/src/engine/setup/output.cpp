// Short runs of an agent's program for the setup checks.
#include "engine/setup/output.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/system.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/process/child_run.h"
#include "engine/runtime/runtime.h"
#include "engine/server/fd_stream.h"
#include "engine/setup/refresh_lock.h"

namespace engine::setup {

namespace asio = boost::asio;

static Error read_error(const Error& error) {
  return Error(fmt::format("Could not read the CLI response: {}", error.message));
}

asio::awaitable<Result<Output>> output(process::Command command, std::uint64_t seconds, Settle settle) {
  // 1. Start.
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return failure(fmt::format("Could not start the CLI: {}", started.error().error.message));
  // Dropped on every way out of this run, which kills the program's whole
  // process group and reaps it.
  process::OwnedChild child = std::move(*started);

  // 2. The pipes.
  system::Fd out = child.take_stdout();
  if (!out.valid())
    co_return failure("CLI stdout unavailable");
  system::Fd err = child.take_stderr();
  if (!err.valid())
    co_return failure("CLI stderr unavailable");
  // Nothing is ever written to the program; closing its input now lets one
  // that reads it see the end at once.
  system::Fd input = child.take_stdin();
  input.reset();

  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  Result<std::unique_ptr<server::FdSource>> out_source = server::FdSource::create(runtime.executor(), std::move(out));
  if (!out_source)
    co_return std::unexpected(read_error(out_source.error()));
  Result<std::unique_ptr<server::FdSource>> err_source = server::FdSource::create(runtime.executor(), std::move(err));
  if (!err_source)
    co_return std::unexpected(read_error(err_source.error()));

  // 3. Both streams and the exit, under one limit.
  runtime::Instant deadline = process::deadline_after(seconds);
  process::Pipes pipes{.input = nullptr, .output = std::move(*out_source), .error = std::move(*err_source)};
  process::Reading reading{.output_cap = process::output_limit,
                           .error_cap = process::output_limit,
                           .past = process::PastCap::Stop,
                           .chunk = process::read_chunk};
  asio::awaitable<std::optional<process::Collected>> running =
      process::collect(child, std::move(pipes), std::string(), deadline, reading);
  std::optional<process::Collected> ran = co_await std::move(running);
  // A program past its limit is ended now rather than when the run ends, so
  // it cannot go on holding Claude Code's refresh lock while we wait for that
  // lock below.
  if (!ran)
    child.terminate();

  // 4. Let Claude Code's token refresh settle, whatever the run gave.
  if (settle == Settle::Yes) {
    std::optional<std::filesystem::path> default_folder;
    asio::awaitable<void> settling = settle_refresh_lock(std::move(default_folder));
    co_await std::move(settling);
  }

  // 5. The outcome: the streams' failures before the exit's.
  if (!ran)
    co_return failure(fmt::format("The CLI check timed out after {} seconds", seconds));
  if (!ran->standard_output)
    co_return std::unexpected(read_error(ran->standard_output.error()));
  if (!ran->standard_error)
    co_return std::unexpected(read_error(ran->standard_error.error()));
  if (!ran->status)
    co_return std::unexpected(read_error(ran->status.error()));
  if (ran->standard_output->truncated || ran->standard_error->truncated)
    co_return failure("CLI check output exceeded 1 MiB");
  co_return Output{
      .standard_output = json::lossy_utf8(ran->standard_output->bytes),
      .status = *ran->status,
      .standard_error = json::lossy_utf8(ran->standard_error->bytes),
      .core_dumped = ran->core_dumped,
  };
}

asio::awaitable<Result<Output>> capture(std::filesystem::path program, std::filesystem::path folder,
                                        std::vector<std::string> arguments, std::uint64_t seconds) {
  process::Command command{
      .program = std::move(program),
      .arguments = std::move(arguments),
      .folder = std::move(folder),
  };
  asio::awaitable<Result<Output>> run = output(std::move(command), seconds, Settle::No);
  Result<Output> result = co_await std::move(run);
  co_return result;
}

}  // namespace engine::setup
