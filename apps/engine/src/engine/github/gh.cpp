// Running gh: one process per call, its input, its exit and both streams
// awaited together under one deadline, its process group killed at the end;
// and the git readings of a branch's GitHub target.
#include "engine/github/gh.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/setup/output.h"

namespace engine::github {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// A limit past any sensible run, so that the deadline never overflows.
static constexpr std::uint64_t gh_longest_seconds = 100ull * 365 * 24 * 60 * 60;
static constexpr std::size_t gh_read_size = 8192;

namespace {

// One activity of a gh run as a task of its own; a run that ends early
// aborts it, which closes its pipe end.
template <class T>
struct GhActivity {
  explicit GhActivity(runtime::JoinHandle<T> handle) : task(std::move(handle)) {}
  GhActivity(const GhActivity&) = delete;
  GhActivity& operator=(const GhActivity&) = delete;
  ~GhActivity() { task.abort(); }

  runtime::JoinHandle<T> task;
};

}  // namespace

// Writes all of `input` and closes the pipe by dropping the sink; a gh that
// stops reading ends the writing silently.
static asio::awaitable<void> gh_feed(std::unique_ptr<server::FdSink> sink, std::string input) {
  asio::awaitable<Result<void>> writing = sink->write_all(input);
  (void)co_await std::move(writing);
}

// Reads one stream, keeping `cap` bytes, then stops so the pipe closes. A
// read error keeps what came before it.
static asio::awaitable<std::string> gh_read(std::unique_ptr<server::FdSource> source, std::size_t cap) {
  std::string kept;
  std::string block(gh_read_size, '\0');
  while (kept.size() < cap) {
    asio::awaitable<Result<std::size_t>> reading = source->read_some(std::span<char>(block));
    Result<std::size_t> got = co_await std::move(reading);
    if (!got || *got == 0)
      break;
    kept.append(block.data(), std::min(*got, cap - kept.size()));
  }
  co_return kept;
}

static std::string gh_trimmed(std::string_view bytes) {
  std::string decoded = json::lossy_utf8(bytes);
  return std::string(unicode::trim(decoded));
}

static asio::awaitable<Result<std::string>> gh_body(fs::path folder, std::vector<std::string> arguments,
                                                    std::optional<std::string> input, Limits limits) {
  // 1. The command.
  process::Command command{.program = "gh", .arguments = std::move(arguments), .folder = std::move(folder)};
  command.set_env("GH_PROMPT_DISABLED", "1");
  command.set_env("GH_NO_UPDATE_NOTIFIER", "1");
  command.set_env("NO_COLOR", "1");

  // 2. The start; a missing working folder reads as a missing program too.
  auto started = process::OwnedChild::spawn(command);
  if (!started) {
    if (started.error().error_number == ENOENT)
      co_return base::failure(std::string(not_found_message));
    co_return base::failure(fmt::format("GitHub CLI could not start: {}", started.error().error.message));
  }
  // Dropped on every way out, which kills gh's whole process group.
  process::OwnedChild child = std::move(*started);
  runtime::Instant deadline =
      runtime::now() + std::chrono::seconds(std::min(limits.seconds, gh_longest_seconds));

  // 3. The pipes and the four activities.
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  system::Fd in = child.take_stdin();
  Result<std::unique_ptr<server::FdSource>> out = server::FdSource::create(runtime.executor(), child.take_stdout());
  if (!out)
    co_return std::unexpected(std::move(out).error());
  Result<std::unique_ptr<server::FdSource>> err = server::FdSource::create(runtime.executor(), child.take_stderr());
  if (!err)
    co_return std::unexpected(std::move(err).error());
  std::optional<GhActivity<void>> feeder;
  if (input) {
    Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(in));
    if (sink)
      feeder.emplace(runtime.spawn(gh_feed(std::move(*sink), std::move(*input))));
  } else {
    in.reset();
  }
  GhActivity<std::string> out_reader{runtime.spawn(gh_read(std::move(*out), limits.cap))};
  GhActivity<std::string> err_reader{runtime.spawn(gh_read(std::move(*err), limits.cap))};

  // 4. One deadline for all four.
  bool timed_out = false;
  std::string out_bytes;
  std::string err_bytes;
  std::optional<Result<process::ExitStatus>> status;
  if (feeder) {
    runtime::Join<void> join = feeder->task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    timed_out = !joined;
  }
  if (!timed_out) {
    runtime::Join<std::string> join = out_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (!joined)
      timed_out = true;
    else if (*joined)
      out_bytes = std::move(**joined);
  }
  if (!timed_out) {
    runtime::Join<std::string> join = err_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (!joined)
      timed_out = true;
    else if (*joined)
      err_bytes = std::move(**joined);
  }
  if (!timed_out) {
    asio::awaitable<Result<process::ExitStatus>> exit = setup::exited(child);
    auto waited = co_await runtime::timeout_at(deadline, std::move(exit));
    if (waited)
      status = std::move(*waited);
    else
      timed_out = true;
  }
  if (timed_out)
    co_return base::failure(std::string(too_long_message));

  // 5. The outcome.
  if (!*status)
    co_return std::unexpected(std::move(*status).error());
  if ((*status)->success())
    co_return gh_trimmed(out_bytes);
  co_return base::failure(github::failure((*status)->code, json::lossy_utf8(err_bytes)));
}

Result<std::string> gh(const fs::path& folder, std::vector<std::string> arguments, std::optional<std::string> input,
                       const Limits& limits) {
  return git::run(gh_body(folder, std::move(arguments), std::move(input), limits));
}

Result<std::string> gh(const fs::path& folder, std::vector<std::string> arguments,
                       std::optional<std::string> input) {
  return github::gh(folder, std::move(arguments), std::move(input), Limits{});
}

std::string failure(std::optional<int> code, std::string_view error) {
  if (code == 4 || error.find("gh auth login") != std::string_view::npos)
    return std::string(signed_out_message);
  std::string message;
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at < error.size() && kept < 3) {
    std::size_t end = error.find('\n', at);
    if (end == std::string_view::npos)
      end = error.size();
    std::string_view line = error.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    line = unicode::trim(line);
    if (line.empty())
      continue;
    if (kept > 0)
      message.push_back('\n');
    message.append(line);
    ++kept;
  }
  if (message.empty())
    return std::string(failed_message);
  return message;
}

std::string no_remote_message(const Host& host) {
  return fmt::format("This repository has no {} remote.", host.name);
}

// ---------------------------------------------------------------------------
// The git readings

// git's output, or none on any failure.
static asio::awaitable<std::optional<std::string>> gh_git(fs::path folder, std::vector<std::string> arguments) {
  asio::awaitable<Result<std::string>> running = git::text(std::move(folder), std::move(arguments), git_seconds);
  Result<std::string> out = co_await std::move(running);
  if (!out)
    co_return std::nullopt;
  co_return std::move(*out);
}

// Lines at line feeds, a carriage return before one dropped, no empty line
// after a final line feed.
static std::vector<std::string_view> gh_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

asio::awaitable<std::optional<std::string>> config(fs::path folder, std::string key) {
  asio::awaitable<std::optional<std::string>> reading = gh_git(std::move(folder), {"config", "--get", std::move(key)});
  std::optional<std::string> value = co_await std::move(reading);
  if (value && value->empty())
    co_return std::nullopt;
  co_return value;
}

asio::awaitable<bool> exists(fs::path folder, std::string reference) {
  asio::awaitable<std::optional<std::string>> reading =
      gh_git(std::move(folder), {"rev-parse", "--verify", "--quiet", std::move(reference)});
  std::optional<std::string> found = co_await std::move(reading);
  co_return found.has_value();
}

asio::awaitable<std::optional<std::pair<std::string, std::string>>> remote(fs::path folder,
                                                                           std::optional<std::string> preferred,
                                                                           Host host) {
  asio::awaitable<std::optional<std::string>> listing = gh_git(folder, {"remote"});
  std::optional<std::string> names = co_await std::move(listing);
  if (!names)
    co_return std::nullopt;
  std::vector<std::string_view> lines = gh_lines(*names);
  if (lines.empty())
    co_return std::nullopt;
  std::string chosen(lines.front());
  auto has = [&](std::string_view name) { return std::ranges::find(lines, name) != lines.end(); };
  if (preferred && has(*preferred))
    chosen = *preferred;
  else if (has("origin"))
    chosen = "origin";
  asio::awaitable<std::optional<std::string>> asking = gh_git(std::move(folder), {"remote", "get-url", chosen});
  std::optional<std::string> url = co_await std::move(asking);
  if (!url)
    co_return std::nullopt;
  std::optional<std::string> named = github::repository(*url, host);
  if (!named)
    co_return std::nullopt;
  co_return std::pair<std::string, std::string>(std::move(chosen), std::move(*named));
}

asio::awaitable<std::optional<Target>> target(fs::path folder, std::string branch, Host host) {
  asio::awaitable<std::optional<std::string>> reading = github::config(folder, "branch." + branch + ".remote");
  std::optional<std::string> configured = co_await std::move(reading);
  asio::awaitable<std::optional<std::pair<std::string, std::string>>> choosing =
      github::remote(folder, configured, std::move(host));
  std::optional<std::pair<std::string, std::string>> chosen = co_await std::move(choosing);
  if (!chosen)
    co_return std::nullopt;
  Target found{.remote = std::move(chosen->first), .repository = std::move(chosen->second)};

  // The upstream counts only when it is on the chosen remote.
  std::optional<std::string> upstream;
  if (configured && *configured == found.remote) {
    asio::awaitable<std::optional<std::string>> merging = github::config(folder, "branch." + branch + ".merge");
    std::optional<std::string> merge = co_await std::move(merging);
    if (merge && merge->starts_with("refs/heads/"))
      upstream = merge->substr(11);
  }
  if (upstream) {
    found.head = std::move(*upstream);
    found.published = true;
  } else {
    found.head = branch;
    asio::awaitable<bool> checking = github::exists(folder, "refs/remotes/" + found.remote + "/" + found.head);
    found.published = co_await std::move(checking);
  }

  asio::awaitable<std::optional<std::string>> asking =
      gh_git(std::move(folder), {"symbolic-ref", "--short", "refs/remotes/" + found.remote + "/HEAD"});
  std::optional<std::string> default_branch = co_await std::move(asking);
  std::string prefix = found.remote + "/";
  if (default_branch && default_branch->starts_with(prefix))
    found.base = default_branch->substr(prefix.size());
  co_return found;
}

asio::awaitable<Result<std::string>> base(fs::path folder, std::string branch, std::optional<std::string> asked,
                                          Host host) {
  asio::awaitable<std::optional<Target>> finding = github::target(folder, std::move(branch), host);
  std::optional<Target> found = co_await std::move(finding);
  if (!found)
    co_return base::failure(github::no_remote_message(host));
  std::vector<std::string> candidates;
  if (asked)
    candidates.push_back(std::move(*asked));
  else if (found->base)
    candidates.push_back(*found->base);
  else
    candidates = {"main", "master"};
  for (const std::string& candidate : candidates) {
    std::string reference = "refs/remotes/" + found->remote + "/" + candidate;
    asio::awaitable<bool> checking = github::exists(folder, reference);
    if (co_await std::move(checking))
      co_return reference;
  }
  co_return base::failure(fmt::format("Git does not know the default branch of {}. Fetch it first.", found->remote));
}

}  // namespace engine::github
