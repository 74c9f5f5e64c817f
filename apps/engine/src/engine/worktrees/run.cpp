// The worktree runner: git's exit and both streams awaited together under one
// deadline on the calling thread's runtime; the group killed on every way out.
#include "engine/worktrees/run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/setup/output.h"

namespace engine::worktrees {

namespace asio = boost::asio;
namespace fs = std::filesystem;

static constexpr std::uint64_t worktree_longest_seconds = 100ull * 365 * 24 * 60 * 60;

namespace {

template <class T>
struct WorktreeActivity {
  explicit WorktreeActivity(runtime::JoinHandle<T> handle) : task(std::move(handle)) {}
  WorktreeActivity(const WorktreeActivity&) = delete;
  WorktreeActivity& operator=(const WorktreeActivity&) = delete;
  ~WorktreeActivity() { task.abort(); }

  runtime::JoinHandle<T> task;
};

}  // namespace

asio::awaitable<Result<Drained>> drain(std::unique_ptr<server::FdSource> source) {
  asio::awaitable<Result<setup::Capped>> reading =
      setup::read_capped(std::move(source), kept_bytes, setup::PastCap::Drain, drain_block);
  Result<setup::Capped> kept = co_await std::move(reading);
  if (!kept)
    co_return std::unexpected(std::move(kept).error());
  std::string decoded = json::lossy_utf8(kept->bytes);
  co_return Drained{.text = std::string(unicode::trim(decoded)), .cut = kept->truncated};
}

static Result<Drained> worktree_taken(runtime::JoinResult<Result<Drained>> joined) {
  if (!joined)
    return base::failure(joined.error().message);
  return std::move(*joined);
}

// "exit status: 1", "signal: 9 (SIGKILL)", with " (core dumped)" when it did.
static std::string worktree_status_text(const process::ExitStatus& status, bool core_dumped) {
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

asio::awaitable<Result<Drained>> run_git(fs::path folder, std::vector<std::string> arguments, std::uint64_t seconds) {
  process::Command command{.program = "git", .arguments = std::move(arguments), .folder = std::move(folder)};
  command.set_env("GIT_TERMINAL_PROMPT", "0");
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return base::failure(fmt::format("Git could not start: {}", started.error().error.message));
  // Dropped on every way out, which kills git's whole process group.
  process::OwnedChild child = std::move(*started);
  runtime::Instant deadline =
      runtime::now() + std::chrono::seconds(std::min(seconds, worktree_longest_seconds));

  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  // git reads no input: it sees the end of it at once.
  child.take_stdin().reset();
  Result<std::unique_ptr<server::FdSource>> out = server::FdSource::create(runtime.executor(), child.take_stdout());
  if (!out)
    co_return std::unexpected(std::move(out).error());
  Result<std::unique_ptr<server::FdSource>> err = server::FdSource::create(runtime.executor(), child.take_stderr());
  if (!err)
    co_return std::unexpected(std::move(err).error());
  WorktreeActivity<Result<Drained>> out_reader{runtime.spawn(worktrees::drain(std::move(*out)))};
  WorktreeActivity<Result<Drained>> err_reader{runtime.spawn(worktrees::drain(std::move(*err)))};

  bool timed_out = false;
  std::optional<Result<Drained>> out_text;
  std::optional<Result<Drained>> err_text;
  std::optional<Result<process::ExitStatus>> status;
  bool core_dumped = false;
  // The streams first: they end when git exits (or its group lets them go),
  // so the exit is then collected at the first look instead of by polling.
  if (!timed_out) {
    runtime::Join<Result<Drained>> join = out_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      out_text = worktree_taken(std::move(*joined));
    else
      timed_out = true;
  }
  if (!timed_out) {
    runtime::Join<Result<Drained>> join = err_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (joined)
      err_text = worktree_taken(std::move(*joined));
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
  if (timed_out)
    co_return base::failure(std::string(timed_out_message));
  if (!*status)
    co_return std::unexpected(std::move(*status).error());
  if (!*out_text)
    co_return std::unexpected(std::move(*out_text).error());
  if (!*err_text)
    co_return std::unexpected(std::move(*err_text).error());
  if ((*status)->success())
    co_return std::move(**out_text);
  if (!(*err_text)->text.empty())
    co_return base::failure(std::move((*err_text)->text));
  co_return base::failure(fmt::format("Git failed: {}", worktree_status_text(**status, core_dumped)));
}

asio::awaitable<Result<std::string>> git(fs::path folder, std::vector<std::string> arguments, std::uint64_t seconds) {
  asio::awaitable<Result<Drained>> running = worktrees::run_git(std::move(folder), std::move(arguments), seconds);
  Result<Drained> ran = co_await std::move(running);
  if (!ran)
    co_return std::unexpected(std::move(ran).error());
  co_return std::move(ran->text);
}

asio::awaitable<Result<std::string>> toplevel(fs::path folder, std::uint64_t seconds) {
  asio::awaitable<Result<std::string>> running =
      worktrees::git(std::move(folder), {"rev-parse", "--show-toplevel"}, seconds);
  co_return co_await std::move(running);
}

bool full_commit(std::string_view text) {
  if (text.size() != 40 && text.size() != 64)
    return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

asio::awaitable<Result<std::string>> head(fs::path folder, std::uint64_t seconds) {
  asio::awaitable<Result<std::string>> running =
      worktrees::git(std::move(folder), {"rev-parse", "--verify", "HEAD^{commit}"}, seconds);
  Result<std::string> commit = co_await std::move(running);
  if (commit && !worktrees::full_commit(*commit))
    co_return base::failure(std::string(invalid_commit_message));
  co_return commit;
}

asio::awaitable<std::optional<std::string>> current_branch(fs::path folder, std::uint64_t seconds) {
  asio::awaitable<Result<std::string>> naming = worktrees::git(folder, {"symbolic-ref", "--short", "HEAD"}, seconds);
  Result<std::string> name = co_await std::move(naming);
  if (name)
    co_return std::move(*name);
  asio::awaitable<Result<std::string>> shortening =
      worktrees::git(std::move(folder), {"rev-parse", "--short", "HEAD"}, seconds);
  Result<std::string> commit = co_await std::move(shortening);
  if (commit)
    co_return std::move(*commit);
  co_return std::nullopt;
}

}  // namespace engine::worktrees
