// Running git: one process per command, its three streams and its exit
// awaited together under one deadline, its process group killed at the end.
#include "engine/git/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/setup/output.h"

namespace engine::git {

namespace asio = boost::asio;

// A limit past any sensible command, so that the deadline never overflows
// the clock's range.
static constexpr std::uint64_t git_longest_seconds = 100ull * 365 * 24 * 60 * 60;

namespace detail {

Result<std::unique_ptr<runtime::Runtime>> one_call_runtime() {
  // Writing input to a git that exited early must come back as a failed
  // write, not end the calling program; the desktop ignores SIGPIPE as well.
  (void)system::signal(SIGPIPE, SIG_IGN);
  runtime::RuntimeOptions options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  options.blocking_keep_alive = std::chrono::milliseconds(100);
  options.worker_name = "git-call";
  return runtime::Runtime::create(std::move(options));
}

}  // namespace detail

namespace {

// One activity of a git run as a task of its own. A run that ends early (the
// deadline, an aborted caller) aborts it, which closes its pipe end.
template <class T>
struct GitActivity {
  explicit GitActivity(runtime::JoinHandle<T> handle) : task(std::move(handle)) {}
  GitActivity(const GitActivity&) = delete;
  GitActivity& operator=(const GitActivity&) = delete;
  ~GitActivity() { task.abort(); }

  runtime::JoinHandle<T> task;
};

}  // namespace

// Writes all of `input` and closes the pipe by dropping the sink. A git that
// stops reading (it exited, or needs no input) ends the writing silently:
// its exit status decides the outcome.
static asio::awaitable<void> git_feed(std::unique_ptr<server::FdSink> sink, std::string input) {
  asio::awaitable<Result<void>> writing = sink->write_all(input);
  (void)co_await std::move(writing);
}

asio::awaitable<Result<Captured>> read_capped(std::unique_ptr<server::FdSource> source, std::size_t cap) {
  asio::awaitable<Result<setup::Capped>> reading =
      setup::read_capped(std::move(source), cap, setup::PastCap::Drain, read_size);
  Result<setup::Capped> kept = co_await std::move(reading);
  if (!kept)
    co_return std::unexpected(std::move(kept).error());
  co_return Captured{.stdout = std::move(kept->bytes), .truncated = kept->truncated};
}

static Result<Captured> git_taken(runtime::JoinResult<Result<Captured>> joined) {
  if (!joined)
    return failure(joined.error().message);
  return std::move(*joined);
}

// "exit status: 1", "signal: 9 (SIGKILL)", with " (core dumped)" when it did.
static std::string git_status_text(const process::ExitStatus& status, bool core_dumped) {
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

asio::awaitable<Result<Captured>> exec(std::filesystem::path folder, std::vector<std::string> arguments,
                                       std::optional<std::string> input, std::uint64_t seconds, std::size_t cap) {
  // 1. The command: the fixed options first, so that every path is taken
  // literally, names are printed as their bytes and no colour codes come.
  std::vector<std::string> line = {"--literal-pathspecs", "-c", "core.quotepath=false", "-c", "color.ui=false"};
  line.reserve(line.size() + arguments.size());
  for (std::string& argument : arguments)
    line.push_back(std::move(argument));
  process::Command command{
      .program = "git",
      .arguments = std::move(line),
      .folder = std::move(folder),
  };
  command.set_env("GIT_TERMINAL_PROMPT", "0");
  command.set_env("GIT_OPTIONAL_LOCKS", "0");

  // 2. The start. A missing working folder is reported as a missing program
  // by the system; both get the same message.
  auto started = process::OwnedChild::spawn(command);
  if (!started) {
    if (started.error().error_number == ENOENT)
      co_return failure(std::string(not_found_message));
    co_return failure(fmt::format("Git could not start: {}", started.error().error.message));
  }
  // Dropped on every way out, which kills git's whole process group (a
  // credential helper, an ssh connection, a hook) and reaps git.
  process::OwnedChild child = std::move(*started);

  // 3. The pipes.
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  system::Fd in = child.take_stdin();
  Result<std::unique_ptr<server::FdSource>> out =
      server::FdSource::create(runtime.executor(), child.take_stdout());
  if (!out)
    co_return std::unexpected(std::move(out).error());
  Result<std::unique_ptr<server::FdSource>> err =
      server::FdSource::create(runtime.executor(), child.take_stderr());
  if (!err)
    co_return std::unexpected(std::move(err).error());

  // 4. The deadline covers writing, the exit and both streams together.
  runtime::Instant deadline =
      runtime::now() + std::chrono::seconds(std::min(seconds, git_longest_seconds));

  // 5 to 8. Each stream has a task of its own, so none waits for another.
  std::optional<GitActivity<void>> feeder;
  if (input) {
    Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(in));
    if (sink)
      feeder.emplace(runtime.spawn(git_feed(std::move(*sink), std::move(*input))));
  } else {
    in.reset();
  }
  GitActivity<Result<Captured>> out_reader{runtime.spawn(git::read_capped(std::move(*out), cap))};
  GitActivity<Result<Captured>> err_reader{runtime.spawn(git::read_capped(std::move(*err), error_cap))};

  bool timed_out = false;
  std::optional<Result<Captured>> out_bytes;
  std::optional<Result<Captured>> err_bytes;
  std::optional<Result<process::ExitStatus>> status;
  bool core_dumped = false;
  if (feeder) {
    runtime::Join<void> join = feeder->task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    timed_out = !joined;
  }
  if (!timed_out) {
    runtime::Join<Result<Captured>> join = out_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      out_bytes = git_taken(std::move(*joined));
    else
      timed_out = true;
  }
  if (!timed_out) {
    runtime::Join<Result<Captured>> join = err_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      err_bytes = git_taken(std::move(*joined));
    else
      timed_out = true;
  }
  if (!timed_out) {
    asio::awaitable<Result<process::ExitStatus>> exit = setup::exited(child, core_dumped);
    auto waited = co_await runtime::timeout_at(deadline, std::move(exit));
    if (waited)
      status = std::move(*waited);
    else
      timed_out = true;
  }

  // 9. Past the deadline, whatever was read is dropped with the activities.
  if (timed_out)
    co_return failure(std::string(too_long_message));
  // 10. The first failure of waiting and reading.
  if (!*status)
    co_return std::unexpected(std::move(*status).error());
  if (!*out_bytes)
    co_return std::unexpected(std::move(*out_bytes).error());
  if (!*err_bytes)
    co_return std::unexpected(std::move(*err_bytes).error());
  // 11. Success.
  if ((*status)->success())
    co_return std::move(**out_bytes);
  // 12. git's own words, else its exit status.
  std::string message = git::clean_error(json::lossy_utf8((*err_bytes)->stdout));
  if (message.empty())
    message = fmt::format("Git failed: {}", git_status_text(**status, core_dumped));
  co_return failure(std::move(message));
}

asio::awaitable<Result<std::string>> text(std::filesystem::path folder, std::vector<std::string> arguments,
                                          std::uint64_t seconds) {
  asio::awaitable<Result<Captured>> running =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, seconds, output_cap);
  Result<Captured> captured = co_await std::move(running);
  if (!captured)
    co_return std::unexpected(std::move(captured).error());
  std::string decoded = json::lossy_utf8(captured->stdout);
  co_return std::string(unicode::trim(decoded));
}

std::string clean_error(std::string_view error) {
  std::string message;
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at <= error.size() && kept < error_lines) {
    std::size_t end = error.find('\n', at);
    if (end == std::string_view::npos)
      end = error.size();
    std::string_view line = unicode::trim(error.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.starts_with("hint:"))
      continue;
    if (line.starts_with("fatal: "))
      line.remove_prefix(7);
    else if (line.starts_with("error: "))
      line.remove_prefix(7);
    if (kept > 0)
      message.push_back('\n');
    message.append(line);
    ++kept;
  }
  return message;
}

bool outside(const std::filesystem::path& folder, std::string_view message) {
  if (message.find("not a git repository") != std::string_view::npos)
    return true;
  if (message.find("must be run in a work tree") != std::string_view::npos)
    return true;
  // Parents from the path's text alone: no links followed, no ".." resolved.
  std::filesystem::path visited = folder;
  for (;;) {
    std::error_code error;
    if (std::filesystem::exists(visited / ".git", error) && !error)
      return false;
    std::filesystem::path parent = visited.parent_path();
    if (visited.empty() || parent == visited)
      return true;
    visited = std::move(parent);
  }
}

std::vector<std::string> args(std::initializer_list<std::string_view> words) {
  std::vector<std::string> list;
  list.reserve(words.size());
  for (std::string_view word : words)
    list.emplace_back(word);
  return list;
}

}  // namespace engine::git
