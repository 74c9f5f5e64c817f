// The one run of a started short-lived child: the writing of its input and
// the three waits (standard output, standard error, exit) under one
// deadline.
#include "engine/process/child_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <sys/wait.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"

namespace engine::process {

namespace asio = boost::asio;

using namespace std::chrono_literals;

// The exit is looked at without blocking a thread: right after the pipes end
// (a program's exit closes them, so it has usually ended by then), then less
// and less often for a program that closed its streams and runs on.
static constexpr runtime::Duration first_exit_look = 1ms;
static constexpr runtime::Duration last_exit_look = 50ms;

// A limit past any sensible check, so that the deadline never overflows the
// clock's range.
static constexpr std::uint64_t longest_limit_seconds = 100ull * 365 * 24 * 60 * 60;

asio::awaitable<Result<Capped>> read_capped(std::unique_ptr<server::FdSource> source, std::size_t cap,
                                            PastCap past, std::size_t chunk, ReadFailure failure) {
  Capped kept;
  std::string scratch(std::max<std::size_t>(chunk, 1), '\0');
  for (;;) {
    if (past == PastCap::StopAtCap && kept.bytes.size() >= cap)
      break;
    Result<std::size_t> count = co_await source->read_some(std::span<char>(scratch));
    if (!count) {
      if (failure == ReadFailure::Ends)
        break;
      co_return std::unexpected(std::move(count).error());
    }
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

// Looks at the child's end without collecting it, so that its own wait
// still gets the status: whether it has ended (nothing when it cannot be
// told), and then whether a signal ended it with a core file.
static std::optional<bool> peek_end(OwnedChild& child, bool& core) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
    return std::nullopt;
  if (info.si_pid == 0)
    return false;
  core = info.si_code == CLD_DUMPED;
  return true;
}

static asio::awaitable<Result<ExitStatus>> exited_noting_core(OwnedChild& child, bool* core) {
  runtime::Duration pause = first_exit_look;
  for (;;) {
    // With a core to note, the child is collected only once the look has
    // seen it end, so its core flag is never lost to the collection.
    bool ended = true;
    if (core != nullptr)
      ended = peek_end(child, *core).value_or(true);
    if (ended) {
      Result<std::optional<ExitStatus>> status = child.try_wait();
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

asio::awaitable<Result<ExitStatus>> exited(OwnedChild& child) {
  return exited_noting_core(child, nullptr);
}

asio::awaitable<Result<ExitStatus>> exited(OwnedChild& child, bool& core_dumped) {
  return exited_noting_core(child, &core_dumped);
}

runtime::Instant deadline_after(std::uint64_t seconds) {
  return runtime::now() + std::chrono::seconds(std::min(seconds, longest_limit_seconds));
}

Result<Pipes> output_pipes(OwnedChild& child) {
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  Result<std::unique_ptr<server::FdSource>> out = server::FdSource::create(runtime.executor(), child.take_stdout());
  if (!out)
    return std::unexpected(std::move(out).error());
  Result<std::unique_ptr<server::FdSource>> err = server::FdSource::create(runtime.executor(), child.take_stderr());
  if (!err)
    return std::unexpected(std::move(err).error());
  return Pipes{.input = nullptr, .output = std::move(*out), .error = std::move(*err)};
}

std::unique_ptr<server::FdSink> input_sink(system::Fd pipe, bool writes) {
  if (!writes) {
    pipe.reset();
    return nullptr;
  }
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(pipe));
  if (!sink)
    return nullptr;
  return std::move(*sink);
}

std::optional<Error> Collected::first_error() const {
  if (!status)
    return status.error();
  if (!standard_output)
    return standard_output.error();
  if (!standard_error)
    return standard_error.error();
  return std::nullopt;
}

namespace {

// One task of a run: the writing of its input or one stream's reading. A run
// that ends early (its deadline, an aborted caller) aborts it, which closes
// its pipe end.
template <class T>
struct RunTask {
  explicit RunTask(runtime::JoinHandle<T> handle) : task(std::move(handle)) {}
  RunTask(const RunTask&) = delete;
  RunTask& operator=(const RunTask&) = delete;
  ~RunTask() { task.abort(); }

  runtime::JoinHandle<T> task;
};

}  // namespace

// Writes all of `input` and closes the pipe by dropping the sink. A child
// that stops reading (it exited, or needs no input) ends the writing
// silently: its exit status decides the outcome.
static asio::awaitable<void> run_feed(std::unique_ptr<server::FdSink> sink, std::string input) {
  asio::awaitable<Result<void>> writing = sink->write_all(input);
  (void)co_await std::move(writing);
}

// What a reading task left: its text, or a failure of the stream; a failure
// of the task itself gives the runtime's text, or an empty stream where read
// failures end the stream.
static Result<Capped> run_taken(runtime::JoinResult<Result<Capped>> joined, ReadFailure failure) {
  if (!joined) {
    if (failure == ReadFailure::Ends)
      return Capped{};
    return base::failure(joined.error().message);
  }
  return std::move(*joined);
}

asio::awaitable<std::optional<Collected>> collect(OwnedChild& child, Pipes pipes, std::string input,
                                                  runtime::Instant deadline, Reading reading) {
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  std::optional<RunTask<void>> feeder;
  if (pipes.input)
    feeder.emplace(runtime.spawn(run_feed(std::move(pipes.input), std::move(input))));
  RunTask<Result<Capped>> out_reader{runtime.spawn(
      read_capped(std::move(pipes.output), reading.output_cap, reading.past, reading.chunk, reading.failure))};
  RunTask<Result<Capped>> err_reader{runtime.spawn(
      read_capped(std::move(pipes.error), reading.error_cap, reading.past, reading.chunk, reading.failure))};

  if (feeder) {
    runtime::Join<void> join = feeder->task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (!joined)
      co_return std::nullopt;
  }
  // Whether a stream's outcome has decided that the run failed.
  const auto decides = [&reading](const runtime::JoinResult<Result<Capped>>& joined) {
    if (!joined)
      return reading.failure == ReadFailure::Fails;
    if (!*joined)
      return reading.failure == ReadFailure::Fails;
    return reading.past == PastCap::Stop && (*joined)->truncated;
  };
  std::optional<runtime::JoinResult<Result<Capped>>> out_joined;
  std::optional<runtime::JoinResult<Result<Capped>>> err_joined;
  bool ended = false;
  while (!out_joined || !err_joined) {
    // Each branch is a named local: g++ 12 mishandles class temporaries in
    // a co_await operand.
    std::optional<runtime::Join<Result<Capped>>> out_join;
    if (!out_joined)
      out_join.emplace(out_reader.task.join());
    std::optional<runtime::Join<Result<Capped>>> err_join;
    if (!err_joined)
      err_join.emplace(err_reader.task.join());
    runtime::Sleep limit = runtime::sleep_until(deadline);
    auto picked = co_await runtime::select(std::move(out_join), std::move(err_join), std::move(limit));
    std::optional<runtime::JoinResult<Result<Capped>>>* stream = nullptr;
    switch (picked.index()) {
      case 0:
        out_joined.emplace(std::get<0>(std::move(picked)));
        stream = &out_joined;
        break;
      case 1:
        err_joined.emplace(std::get<1>(std::move(picked)));
        stream = &err_joined;
        break;
      default: co_return std::nullopt;
    }
    // The run has failed: its program goes now, and the other stream ends
    // with it.
    if (!ended && decides(**stream)) {
      child.terminate();
      ended = true;
    }
  }
  bool core_dumped = false;
  asio::awaitable<Result<ExitStatus>> exit = exited_noting_core(child, &core_dumped);
  auto waited = co_await runtime::timeout_at(deadline, std::move(exit));
  if (!waited)
    co_return std::nullopt;
  co_return Collected{
      .status = std::move(*waited),
      .core_dumped = core_dumped,
      .standard_output = run_taken(std::move(**out_joined), reading.failure),
      .standard_error = run_taken(std::move(**err_joined), reading.failure),
  };
}

std::string status_text(const ExitStatus& status, bool core_dumped) {
  if (status.code)
    return fmt::format("exit status: {}", *status.code);
  if (!status.signal)
    return "exit status: unknown";
  std::string text = fmt::format("signal: {}", *status.signal);
  if (const char* name = ::sigabbrev_np(*status.signal))
    text += fmt::format(" (SIG{})", name);
  if (core_dumped)
    text += " (core dumped)";
  return text;
}

}  // namespace engine::process
