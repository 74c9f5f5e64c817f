// Running git: one process per command, its three streams and its exit
// awaited together under one deadline, its process group killed at the end.
#include "engine/git/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/process/owned_child.h"
#include "engine/setup/output.h"

namespace engine::git {

namespace asio = boost::asio;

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
  system::Fd in = child.take_stdin();
  Result<setup::Pipes> pipes = setup::output_pipes(child);
  if (!pipes)
    co_return std::unexpected(std::move(pipes).error());

  // 4. The deadline covers writing, the exit and both streams together.
  runtime::Instant deadline = setup::deadline_after(seconds);

  // 5 to 8. The input (when there is one), both streams and the exit.
  pipes->input = setup::input_sink(std::move(in), input.has_value());
  setup::Reading reading{.output_cap = cap,
                         .error_cap = error_cap,
                         .past = setup::PastCap::Drain,
                         .failure = setup::ReadFailure::Fails,
                         .chunk = read_size};
  asio::awaitable<std::optional<setup::Collected>> running = setup::collect(
      child, std::move(*pipes), std::move(input).value_or(std::string()), deadline, reading);
  std::optional<setup::Collected> ran = co_await std::move(running);

  // 9. Past the deadline, whatever was read is dropped with the activities.
  if (!ran)
    co_return failure(std::string(too_long_message));
  // 10. The first failure of waiting and reading.
  if (std::optional<Error> failed = ran->first_error())
    co_return std::unexpected(std::move(*failed));
  // 11. Success.
  if (ran->status->success())
    co_return Captured{.stdout = std::move(ran->standard_output->bytes), .truncated = ran->standard_output->truncated};
  // 12. git's own words, else its exit status.
  std::string message = git::clean_error(json::lossy_utf8(ran->standard_error->bytes));
  if (message.empty())
    message = fmt::format("Git failed: {}", setup::status_text(*ran->status, ran->core_dumped));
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
