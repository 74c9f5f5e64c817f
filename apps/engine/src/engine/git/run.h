// Running git: the one blocking entry of every git, gh and curl operation
// (`git::run`), one git process with fixed options, caps and a time limit
// (`git::exec`, `git::text`), and the helpers that read its answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/child_run.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/runtime.h"
#include "engine/server/fd_stream.h"

namespace engine::git {

// Time limits of the operations, in whole seconds: commands that stay on this
// machine, the commit command (hooks may run), and commands that reach a remote.
inline constexpr std::uint64_t local_seconds = 30;
inline constexpr std::uint64_t commit_seconds = 120;
inline constexpr std::uint64_t remote_seconds = 300;

// Standard-output caps: most commands, and file and commit diffs.
inline constexpr std::size_t output_cap = 16777216;
inline constexpr std::size_t diff_cap = 2097152;
// What is kept of git's standard error, whatever the standard-output cap.
inline constexpr std::size_t error_cap = 65536;
// One read of an output stream.
inline constexpr std::size_t read_size = 8192;
// Lines of standard error that a message keeps.
inline constexpr std::size_t error_lines = 6;

// The runner's answer when no git program could be found; the status reading
// tells a missing git from an answer of "no repository" by this exact text.
inline constexpr std::string_view not_found_message = "Git was not found. Install Git and make sure it is on PATH.";
inline constexpr std::string_view too_long_message = "Git took too long and was stopped.";

// What one successful git command printed. Plain value.
struct Captured {
  // Standard output from its first byte, at most the cap.
  std::string stdout;
  // git printed more than the cap; the rest was read and thrown away.
  bool truncated = false;
};

namespace detail {
// A runtime of one worker, for one blocking call.
Result<std::unique_ptr<runtime::Runtime>> one_call_runtime();
}  // namespace detail

// Runs an operation's body to its end on a runtime built for this one call
// and returns its result; the calling thread blocks meanwhile. When no
// runtime can be built, the body never runs and the system's text is the
// message. Must not be called from a thread that runs a runtime itself.
template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> body) {
  Result<std::unique_ptr<runtime::Runtime>> built = detail::one_call_runtime();
  if (!built)
    return std::unexpected(std::move(built).error());
  Result<T> result = (*built)->block_on(std::move(body));
  (*built)->shutdown();
  return result;
}

// Whom a git command runs for, which decides what of the repository's own
// configuration it may act on.
enum class Caller {
  // The program on its own: opening, refreshing or looking at a project
  // (status, diffs, history, branch and remote readings). git starts no
  // program that the repository's configuration names (see guard.h).
  Program,
  // An operation that the user asked for by name (commit, discard, undo,
  // pull, push, switching branches): git behaves as it does in a terminal,
  // hooks and filters included.
  User,
};

// One git process as a runner asks for it. Plain value.
struct Launch {
  std::filesystem::path folder{};
  // Everything after the program's name: the runner's own leading options
  // and the caller's arguments.
  std::vector<std::string> arguments{};
  std::optional<std::string> input{};
  std::uint64_t seconds = local_seconds;
  process::Reading reading{};
  Caller caller = Caller::Program;
  // Variables set for git on top of the program's environment.
  std::vector<std::pair<std::string, std::string>> environment{};
};

// How a launch ended, for its runner to put in words. Plain value.
struct Launched {
  // git could not be started.
  std::optional<process::StartError> unstarted{};
  // What git left when it was started; none when the time limit passed first.
  std::optional<process::Collected> ran{};
};

// Every git process of the program starts here. For `Caller::Program` it is
// guarded: a first git command lists the filters the repository defines
// (the settings that name commands elsewhere are fixed), and the command
// then runs with "--no-pager" before its arguments and the settings of
// guard.h that switch all of them off. A listing that fails is the launch's
// outcome, so the command never runs unguarded. One time limit covers both.
// The process group of each is killed when it ends. Fails only when a
// started git's streams cannot be read. Must run inside a runtime.
boost::asio::awaitable<Result<Launched>> launch(Launch call);

// Runs git in `folder` with the fixed leading options and then `arguments`
// unchanged, `GIT_TERMINAL_PROMPT` and `GIT_OPTIONAL_LOCKS` at "0". Writes
// `input` (if any) and closes standard input; none closes it at once. Waits
// for the exit and reads both streams together under a limit of `seconds`,
// keeping `cap` bytes of standard output and `error_cap` of standard error.
// git's whole process group is killed on every way out, after a success too.
// Fails with one message for the user (the runner's own, or git's cleaned
// standard error). Must run inside a runtime.
// Guarded unless `caller` is the user (see `launch`).
boost::asio::awaitable<Result<Captured>> exec(std::filesystem::path folder, std::vector<std::string> arguments,
                                              std::optional<std::string> input, std::uint64_t seconds,
                                              std::size_t cap, Caller caller = Caller::Program);

// `exec` with no input and the 16 MiB cap, for short answers: standard
// output as UTF-8 (invalid sequences replaced), trimmed of white space.
boost::asio::awaitable<Result<std::string>> text(std::filesystem::path folder, std::vector<std::string> arguments,
                                                 std::uint64_t seconds, Caller caller = Caller::Program);

// git's standard error as a message: blank and "hint:" lines dropped, one
// leading "fatal: " or "error: " removed, at most six lines. May be empty.
std::string clean_error(std::string_view error);

// Whether a failed command's `message` means that `folder` is not inside a
// repository (so the caller shows no repository rather than an error).
// Reads the file system: looks for ".git" in the folder and every parent.
bool outside(const std::filesystem::path& folder, std::string_view message);

// Paths for "--pathspec-from-file=-" with "--pathspec-file-nul": each path's
// bytes and one 0 byte. No check and no escaping.
template <class Range>
std::string nul_list(const Range& items) {
  std::string list;
  for (const auto& item : items) {
    list.append(std::string_view(item));
    list.push_back('\0');
  }
  return list;
}
inline std::string nul_list(std::initializer_list<std::string_view> items) {
  return nul_list<std::initializer_list<std::string_view>>(items);
}

// An owned, growable copy of fixed words.
std::vector<std::string> args(std::initializer_list<std::string_view> words);

}  // namespace engine::git
