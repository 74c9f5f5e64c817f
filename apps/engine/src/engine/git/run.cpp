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
#include "engine/git/guard.h"
#include "engine/process/child_run.h"
#include "engine/process/owned_child.h"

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

// One started git: its input, both streams and its exit under `deadline`.
static asio::awaitable<Result<Launched>> run_launch_one(process::Command command, std::optional<std::string> input,
                                                        runtime::Instant deadline, process::Reading reading) {
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return Launched{.unstarted = std::move(started).error(), .ran = std::nullopt};
  // Dropped on every way out, which kills git's whole process group (a
  // credential helper, an ssh connection, a hook) and reaps git.
  process::OwnedChild child = std::move(*started);
  system::Fd in = child.take_stdin();
  Result<process::Pipes> pipes = process::output_pipes(child);
  if (!pipes)
    co_return std::unexpected(std::move(pipes).error());
  pipes->input = process::input_sink(std::move(in), input.has_value());
  asio::awaitable<std::optional<process::Collected>> running =
      process::collect(child, std::move(*pipes), std::move(input).value_or(std::string()), deadline, reading);
  // Awaited on a line of its own: inside an aggregate's braces the awaited
  // value's temporary is not kept alive by every compiler.
  std::optional<process::Collected> ran = co_await std::move(running);
  co_return Launched{.unstarted = std::nullopt, .ran = std::move(ran)};
}

// A listing that ran to a clean end: git's success, or its exit code 1 with
// nothing printed, which is how it says that no key matched.
static bool run_listed(const Launched& listed) {
  if (listed.unstarted || !listed.ran || listed.ran->first_error())
    return false;
  const process::ExitStatus& status = *listed.ran->status;
  return status.success() || (status.code == 1 && listed.ran->standard_output->bytes.empty());
}

asio::awaitable<Result<Launched>> launch(Launch call) {
  runtime::Instant deadline = process::deadline_after(call.seconds);
  process::Command command{.program = "git", .folder = std::move(call.folder)};
  for (auto& [name, value] : call.environment)
    command.set_env(std::move(name), std::move(value));
  if (call.caller == Caller::User) {
    command.arguments = std::move(call.arguments);
    co_return co_await run_launch_one(std::move(command), std::move(call.input), deadline, call.reading);
  }

  // The filters are the settings that only the repository's files can name,
  // so they are read first, by a git that is itself guarded.
  process::Command listing = command;
  listing.arguments = git::filter_listing();
  git::protect(listing, git::guard_settings({}));
  process::Reading listing_reading = call.reading;
  listing_reading.output_cap = output_cap;
  asio::awaitable<Result<Launched>> listing_run =
      run_launch_one(std::move(listing), std::nullopt, deadline, listing_reading);
  Result<Launched> listed = co_await std::move(listing_run);
  if (!listed || !run_listed(*listed))
    co_return listed;
  if (listed->ran->standard_output->truncated)
    co_return failure("The repository's configuration defines more filters than can be read.");

  command.arguments.reserve(call.arguments.size() + 1);
  command.arguments.emplace_back(no_pager);
  for (std::string& argument : call.arguments)
    command.arguments.push_back(std::move(argument));
  git::protect(command, git::guard_settings(git::repository_filters(listed->ran->standard_output->bytes)));
  co_return co_await run_launch_one(std::move(command), std::move(call.input), deadline, call.reading);
}

asio::awaitable<Result<Captured>> exec(std::filesystem::path folder, std::vector<std::string> arguments,
                                       std::optional<std::string> input, std::uint64_t seconds, std::size_t cap,
                                       Caller caller) {
  // 1. The command: the fixed options first, so that every path is taken
  // literally, names are printed as their bytes and no colour codes come.
  std::vector<std::string> line = {"--literal-pathspecs", "-c", "core.quotepath=false", "-c", "color.ui=false"};
  line.reserve(line.size() + arguments.size());
  for (std::string& argument : arguments)
    line.push_back(std::move(argument));

  // 2 to 8. The start, the input (when there is one), both streams and the
  // exit, under one deadline that covers all but the start.
  Launch call{
      .folder = std::move(folder),
      .arguments = std::move(line),
      .input = std::move(input),
      .seconds = seconds,
      .reading = process::Reading{.output_cap = cap,
                                .error_cap = error_cap,
                                .past = process::PastCap::Drain,
                                .failure = process::ReadFailure::Fails,
                                .chunk = read_size},
      .caller = caller,
      .environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}},
  };
  asio::awaitable<Result<Launched>> launching = git::launch(std::move(call));
  Result<Launched> launched = co_await std::move(launching);
  if (!launched)
    co_return std::unexpected(std::move(launched).error());
  // A missing working folder is reported as a missing program by the
  // system; both get the same message.
  if (launched->unstarted) {
    if (launched->unstarted->error_number == ENOENT)
      co_return failure(std::string(not_found_message));
    co_return failure(fmt::format("Git could not start: {}", launched->unstarted->error.message));
  }
  std::optional<process::Collected>& ran = launched->ran;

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
    message = fmt::format("Git failed: {}", process::status_text(*ran->status, ran->core_dumped));
  co_return failure(std::move(message));
}

asio::awaitable<Result<std::string>> text(std::filesystem::path folder, std::vector<std::string> arguments,
                                          std::uint64_t seconds, Caller caller) {
  asio::awaitable<Result<Captured>> running =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, seconds, output_cap, caller);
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
