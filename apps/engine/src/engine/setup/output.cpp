// Short runs of an agent's program: the three waits of one run (standard
// output, standard error, exit) under one time limit.
#include "engine/setup/output.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <sys/wait.h>

#include "base/system.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/setup/refresh_lock.h"

namespace engine::setup {

namespace asio = boost::asio;

using namespace std::chrono_literals;

// One read takes at most this much, so a stream near the limit never makes
// the buffer grow far past what it may hold.
static constexpr std::size_t read_chunk = 64 * 1024;

// The exit is looked at without blocking a thread: right after the pipes end
// (a program's exit closes them, so it has usually ended by then), then less
// and less often for a program that closed its streams and runs on.
static constexpr runtime::Duration first_exit_look = 1ms;
static constexpr runtime::Duration last_exit_look = 50ms;

// A limit past any sensible check, so that the deadline never overflows the
// clock's range.
static constexpr std::uint64_t longest_limit_seconds = 100ull * 365 * 24 * 60 * 60;

static Error read_error(const Error& error) {
  return Error(fmt::format("Could not read the CLI response: {}", error.message));
}

asio::awaitable<Result<Capped>> read_capped(std::unique_ptr<server::FdSource> source, std::size_t cap,
                                            PastCap past, std::size_t chunk) {
  Capped kept;
  std::string scratch(std::max<std::size_t>(chunk, 1), '\0');
  for (;;) {
    Result<std::size_t> count = co_await source->read_some(std::span<char>(scratch));
    if (!count)
      co_return std::unexpected(std::move(count).error());
    if (*count == 0)
      break;
    std::size_t room = cap - std::min(cap, kept.bytes.size());
    if (*count > room)
      kept.truncated = true;
    kept.bytes.append(scratch.data(), std::min(*count, room));
    if (kept.truncated && past == PastCap::Stop)
      break;
  }
  co_return kept;
}

// One check's stream: the limit, and one read of at most this much.
static asio::awaitable<Result<Capped>> read_check_stream(std::unique_ptr<server::FdSource> source) {
  asio::awaitable<Result<Capped>> reading = read_capped(std::move(source), output_limit, PastCap::Stop, read_chunk);
  Result<Capped> kept = co_await std::move(reading);
  co_return kept;
}

// Looks at the child's end without collecting it, so that its own wait
// still gets the status: whether it has ended (nothing when it cannot be
// told), and then whether a signal ended it with a core file.
static std::optional<bool> peek_end(process::OwnedChild& child, bool& core) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
    return std::nullopt;
  if (info.si_pid == 0)
    return false;
  core = info.si_code == CLD_DUMPED;
  return true;
}

static asio::awaitable<Result<process::ExitStatus>> exited_noting_core(process::OwnedChild& child, bool* core) {
  runtime::Duration pause = first_exit_look;
  for (;;) {
    // With a core to note, the child is collected only once the look has
    // seen it end, so its core flag is never lost to the collection.
    bool ended = true;
    if (core != nullptr)
      ended = peek_end(child, *core).value_or(true);
    if (ended) {
      Result<std::optional<process::ExitStatus>> status = child.try_wait();
      if (!status)
        co_return std::unexpected(std::move(status).error());
      if (*status)
        co_return **status;
    }
    runtime::Sleep nap = runtime::sleep(pause);
    co_await std::move(nap);
    pause = std::min(pause * 2, last_exit_look);
  }
}

asio::awaitable<Result<process::ExitStatus>> exited(process::OwnedChild& child) {
  return exited_noting_core(child, nullptr);
}

asio::awaitable<Result<process::ExitStatus>> exited(process::OwnedChild& child, bool& core_dumped) {
  return exited_noting_core(child, &core_dumped);
}

namespace {

// One stream's reading task. It ends with the run: a run that ends early (time
// limit, an aborted caller) aborts it, which closes its pipe.
struct Reader {
  explicit Reader(runtime::JoinHandle<Result<Capped>> handle) : task(std::move(handle)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { task.abort(); }

  runtime::JoinHandle<Result<Capped>> task;
};

}  // namespace

// What the reading task left: its text, or a failure of the stream (or of the
// task, which gives the runtime's text).
static Result<Capped> taken(runtime::JoinResult<Result<Capped>> joined) {
  if (!joined)
    return failure(joined.error().message);
  return std::move(*joined);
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

  // 3. Both streams and the exit, under one limit. The readers run as tasks
  // of their own, so neither pipe waits for the other to be drained.
  runtime::Instant deadline = runtime::now() + std::chrono::seconds(std::min(seconds, longest_limit_seconds));
  Reader out_reader{runtime.spawn(read_check_stream(std::move(*out_source)))};
  Reader err_reader{runtime.spawn(read_check_stream(std::move(*err_source)))};

  bool timed_out = false;
  std::optional<Result<Capped>> out_bytes;
  std::optional<Result<Capped>> err_bytes;
  std::optional<Result<process::ExitStatus>> status;
  bool core_dumped = false;
  {
    runtime::Join<Result<Capped>> join = out_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      out_bytes = taken(std::move(*joined));
    else
      timed_out = true;
  }
  if (!timed_out) {
    runtime::Join<Result<Capped>> join = err_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      err_bytes = taken(std::move(*joined));
    else
      timed_out = true;
  }
  if (!timed_out) {
    asio::awaitable<Result<process::ExitStatus>> exit = exited_noting_core(child, &core_dumped);
    auto waited = co_await runtime::timeout_at(deadline, std::move(exit));
    if (waited)
      status = std::move(*waited);
    else
      timed_out = true;
  }
  if (timed_out) {
    // A program past its limit is ended now rather than when the run ends,
    // so it cannot go on holding Claude Code's refresh lock while we wait for
    // that lock below.
    child.terminate();
    out_reader.task.abort();
    err_reader.task.abort();
  }

  // 4. Let Claude Code's token refresh settle, whatever the run gave.
  if (settle == Settle::Yes) {
    std::optional<std::filesystem::path> default_folder;
    asio::awaitable<void> settling = settle_refresh_lock(std::move(default_folder));
    co_await std::move(settling);
  }

  // 5. The outcome.
  if (timed_out)
    co_return failure(fmt::format("The CLI check timed out after {} seconds", seconds));
  if (!*out_bytes)
    co_return std::unexpected(read_error(out_bytes->error()));
  if (!*err_bytes)
    co_return std::unexpected(read_error(err_bytes->error()));
  if (!*status)
    co_return std::unexpected(read_error(status->error()));
  if ((*out_bytes)->truncated || (*err_bytes)->truncated)
    co_return failure("CLI check output exceeded 1 MiB");
  co_return Output{
      .standard_output = json::lossy_utf8((*out_bytes)->bytes),
      .status = **status,
      .standard_error = json::lossy_utf8((*err_bytes)->bytes),
      .core_dumped = core_dumped,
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
