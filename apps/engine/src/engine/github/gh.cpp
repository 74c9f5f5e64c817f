// Running gh: one process per call, its input, its exit and both streams
// awaited together under one deadline, its process group killed at the end;
// and the git readings of a branch's GitHub target.
#include "engine/github/gh.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"
#include "engine/process/child_run.h"
#include "engine/process/owned_child.h"

namespace engine::github {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// One read of an output stream.
static constexpr std::size_t gh_read_size = 8192;

// Decodes before trimming, so the trim works on valid UTF-8 whatever bytes gh printed.
static std::string gh_trimmed(std::string_view bytes) {
  std::string decoded = json::lossy_utf8(bytes);
  return std::string(unicode::trim(decoded));
}

static asio::awaitable<Result<std::string>> gh_body(fs::path folder, std::vector<std::string> arguments,
                                                    std::optional<std::string> input, Limits limits) {
  // 1. The command.
  process::Command command{.program = "gh", .arguments = std::move(arguments), .folder = std::move(folder)};
  // A prompt would wait for an answer nobody gives until the deadline. Update notices and color
  // codes would end up in the text that callers read or show.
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
  // A fixed point in time, not a duration per step: whatever the input uses up is no longer there
  // for the output or the exit.
  runtime::Instant deadline = process::deadline_after(limits.seconds);

  // 3. The pipes. Each stream stops at the cap, so its pipe closes, and a
  // read error ends it with what came before.
  system::Fd in = child.take_stdin();
  Result<process::Pipes> pipes = process::output_pipes(child);
  if (!pipes)
    co_return std::unexpected(std::move(pipes).error());
  pipes->input = process::input_sink(std::move(in), input.has_value());
  process::Reading reading{.output_cap = limits.cap,
                         .error_cap = limits.cap,
                         .past = process::PastCap::StopAtCap,
                         .failure = process::ReadFailure::Ends,
                         .chunk = gh_read_size};

  // 4. One deadline for the input, both streams and the exit.
  asio::awaitable<std::optional<process::Collected>> running = process::collect(
      child, std::move(*pipes), std::move(input).value_or(std::string()), deadline, reading);
  // No result means the deadline passed first. Returning then drops `child`, which ends gh.
  std::optional<process::Collected> ran = co_await std::move(running);
  if (!ran)
    co_return base::failure(std::string(too_long_message));

  // 5. The outcome.
  if (std::optional<Error> failed = ran->first_error())
    co_return std::unexpected(std::move(*failed));
  // The exit status alone decides: a successful run may have written to standard error, and that
  // is ignored. After a failure standard output is ignored instead, and only standard error is
  // used for the message.
  if (ran->status->success())
    co_return gh_trimmed(ran->standard_output->bytes);
  co_return base::failure(github::failure(ran->status->code, json::lossy_utf8(ran->standard_error->bytes)));
}

Result<std::string> gh(const fs::path& folder, std::vector<std::string> arguments, std::optional<std::string> input,
                       const Limits& limits) {
  return git::run(gh_body(folder, std::move(arguments), std::move(input), limits));
}

Result<std::string> gh(const fs::path& folder, std::vector<std::string> arguments,
                       std::optional<std::string> input) {
  return github::gh(folder, std::move(arguments), std::move(input), Limits{});
}

// Turns a failed run into one message. Being signed out is checked first, by exit code or by gh's
// own hint, so the user gets that advice rather than gh's raw text. The code may be absent, in
// which case only the text can tell.
std::string failure(std::optional<int> code, std::string_view error) {
  if (code == 4 || error.find("gh auth login") != std::string_view::npos)
    return std::string(signed_out_message);
  std::string message;
  std::size_t kept = 0;
  // Keeps the first three lines that are not blank, trimmed and joined by newlines: "a", "", " b
  // ", "c", "d" becomes "a", "b", "c". Blank lines do not count toward the three.
  for (std::string_view line : unicode::lines(error)) {
    line = unicode::trim(line);
    if (line.empty())
      continue;
    if (kept > 0)
      message.push_back('\n');
    message.append(line);
    if (++kept == 3)
      break;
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

// `git config --get` fails for a key that is not set, so an unset key, an empty value and a failed
// git all come back as none.
asio::awaitable<std::optional<std::string>> config(fs::path folder, std::string key) {
  asio::awaitable<std::optional<std::string>> reading = gh_git(std::move(folder), {"config", "--get", std::move(key)});
  std::optional<std::string> value = co_await std::move(reading);
  if (value && value->empty())
    co_return std::nullopt;
  co_return value;
}

// With `--verify --quiet` git fails without a message when the reference does not resolve. Any
// other failure of git reads as "does not exist" too.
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
  // The lines are views into `names`, which has to stay unchanged while they are used; `chosen` is
  // a copy of its own.
  std::vector<std::string_view> lines = unicode::lines(*names);
  if (lines.empty())
    co_return std::nullopt;
  std::string chosen(lines.front());
  auto has = [&](std::string_view name) { return std::ranges::find(lines, name) != lines.end(); };
  // The order is the preferred remote, then "origin", then the first one listed. With "fork" and
  // "origin" listed and "gone" preferred, "origin" is chosen. A branch that tracks a local branch
  // has "." configured as its remote, which is not in the list, so it falls through in the same
  // way.
  if (preferred && has(*preferred))
    chosen = *preferred;
  else if (has("origin"))
    chosen = "origin";
  // A remote's name may begin with "-" ("--all"): it stands after the end
  // of the options.
  asio::awaitable<std::optional<std::string>> asking =
      gh_git(std::move(folder), {"remote", "get-url", "--end-of-options", chosen});
  std::optional<std::string> url = co_await std::move(asking);
  if (!url)
    co_return std::nullopt;
  // A URL that names no repository on `host` ends the search with none; the other remotes are not
  // tried.
  std::optional<std::string> named = github::repository(*url, host);
  if (!named)
    co_return std::nullopt;
  co_return std::pair<std::string, std::string>(std::move(chosen), std::move(*named));
}

// Works out where a branch lives on GitHub from local git data: the remote first, since both the
// head and the base are looked up under its name. Only a missing remote gives none; a missing
// default branch just leaves `base` unset.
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
  // When `remote` had to choose another one, the configured merge branch belongs to a different
  // remote and says nothing about this one.
  if (configured && *configured == found.remote) {
    asio::awaitable<std::optional<std::string>> merging = github::config(folder, "branch." + branch + ".merge");
    std::optional<std::string> merge = co_await std::move(merging);
    // 11 is the length of "refs/heads/": "refs/heads/topic" becomes "topic", which may differ from
    // the local branch's name.
    if (merge && merge->starts_with("refs/heads/"))
      upstream = merge->substr(11);
  }
  if (upstream) {
    found.head = std::move(*upstream);
    found.published = true;
  } else {
    // Without an upstream the same name is assumed, and it counts as published only when a
    // remote-tracking reference for it exists here. That reflects the last fetch or push, not the
    // remote at this moment.
    found.head = branch;
    asio::awaitable<bool> checking = github::exists(folder, "refs/remotes/" + found.remote + "/" + found.head);
    found.published = co_await std::move(checking);
  }

  // Reads which branch the remote's HEAD points to, as recorded locally. The reference can be
  // absent, and then git fails and `base` stays unset.
  asio::awaitable<std::optional<std::string>> asking =
      gh_git(std::move(folder), {"symbolic-ref", "--short", "refs/remotes/" + found.remote + "/HEAD"});
  std::optional<std::string> default_branch = co_await std::move(asking);
  std::string prefix = found.remote + "/";
  // Cuts only the remote's name: "origin/main" gives "main", and "origin/release/1" keeps its
  // slash as "release/1".
  if (default_branch && default_branch->starts_with(prefix))
    found.base = default_branch->substr(prefix.size());
  co_return found;
}

asio::awaitable<Result<std::string>> base(fs::path folder, std::string branch, std::optional<std::string> asked,
                                          Host host) {
  // `host` is copied here because the message below still needs it.
  asio::awaitable<std::optional<Target>> finding = github::target(folder, std::move(branch), host);
  std::optional<Target> found = co_await std::move(finding);
  if (!found)
    co_return base::failure(github::no_remote_message(host));
  // A branch that was asked for is the only candidate, so a missing one is an error and not
  // silently replaced by the default. "main" and "master" are guesses for when the remote's HEAD
  // is not recorded.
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
    // Returns the full name, such as "refs/remotes/origin/main", so that a local branch or tag
    // with a similar name cannot be taken for it.
    if (co_await std::move(checking))
      co_return reference;
  }
  co_return base::failure(fmt::format("Git does not know the default branch of {}. Fetch it first.", found->remote));
}

}  // namespace engine::github
