// GitHub through its command-line program gh: the runner that runs gh once
// (`github::gh`) and words its failures, the shape that every gh-using
// operation takes it in (`github::Runner`), and the git readings that find a
// branch's GitHub repository, its name there and its base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::github {

// The GitHub service that remote addresses are matched against and that the
// messages name. Plain value; the defaults are the public service.
struct Host {
  // Compared byte for byte inside remote addresses.
  std::string name = "github.com";
  // Its secure web address.
  std::string web = "https://github.com";
};

// The limits of one gh run. Plain value; tests shrink them.
struct Limits {
  // From the start to the end of the exit and both streams.
  std::uint64_t seconds = 60;
  // What is kept of each of gh's output streams.
  std::size_t cap = 4194304;
};

// Runs gh in a folder with arguments and an optional standard input, and
// gives its trimmed output or one message for the user. A plain function, so
// the desktop can install an application-wide replacement and tests a player.
using Runner = Result<std::string> (*)(const std::filesystem::path& folder, std::vector<std::string> arguments,
                                        std::optional<std::string> input);

inline constexpr std::string_view not_found_message =
    "GitHub CLI was not found. Install gh to use issues and pull requests.";
inline constexpr std::string_view signed_out_message = "GitHub CLI is signed out. Run gh auth login in a terminal.";
inline constexpr std::string_view too_long_message = "GitHub CLI took too long and was stopped.";
inline constexpr std::string_view failed_message = "GitHub CLI failed.";
// What the readers put before the JSON reader's own description of a fault.
inline constexpr std::string_view unreadable_prefix = "GitHub CLI's answer could not be read: ";

// Time limit of each git command of the readings below.
inline constexpr std::uint64_t git_seconds = 30;

// The default runner: gh with GH_PROMPT_DISABLED, GH_NO_UPDATE_NOTIFIER and
// NO_COLOR at "1", its input written and standard input closed (at once
// without one), its exit and both streams awaited under `limits`. gh's whole
// process group is killed when the run ends, however it ends. Blocking: call
// it from a background thread, never inside another runtime's task.
Result<std::string> gh(const std::filesystem::path& folder, std::vector<std::string> arguments,
                       std::optional<std::string> input);
Result<std::string> gh(const std::filesystem::path& folder, std::vector<std::string> arguments,
                       std::optional<std::string> input, const Limits& limits);

// The message of a failed gh run: signed out for exit code 4 or any mention
// of "gh auth login", else the first three non-blank lines of standard error,
// trimmed, else "GitHub CLI failed.". `code` is absent when a signal ended gh.
std::string failure(std::optional<int> code, std::string_view error);

// "This repository has no github.com remote.", naming `host`.
std::string no_remote_message(const Host& host = {});

// Where a pull request from one local branch goes. Plain value.
struct Target {
  // The chosen git remote.
  std::string remote{};
  // Its GitHub repository as owner/name.
  std::string repository{};
  // The branch's name on the remote.
  std::string head{};
  // The remote's default branch, when git knows it.
  std::optional<std::string> base{};
  // The head branch is known to be on the remote.
  bool published = false;
};

// The readings below ask git only, each command under `git_seconds`, and
// never report git's messages: a failure reads as no value. They run inside
// the body that `git::run` gives a runtime.

// `git config --get key`; empty output counts as none.
boost::asio::awaitable<std::optional<std::string>> config(std::filesystem::path folder, std::string key);
// Whether `git rev-parse --verify --quiet reference` succeeds.
boost::asio::awaitable<bool> exists(std::filesystem::path folder, std::string reference);
// The remote to use (the preferred one, else "origin", else the first) and
// its GitHub repository; none when there is no remote or it is not on GitHub.
boost::asio::awaitable<std::optional<std::pair<std::string, std::string>>> remote(
    std::filesystem::path folder, std::optional<std::string> preferred, Host host = {});
// The pull-request target of local `branch`.
boost::asio::awaitable<std::optional<Target>> target(std::filesystem::path folder, std::string branch,
                                                     Host host = {});
// The remote-tracking reference to compare `branch` with: the asked-for
// branch alone, else the remote's default, else main, then master.
boost::asio::awaitable<Result<std::string>> base(std::filesystem::path folder, std::string branch,
                                                 std::optional<std::string> asked, Host host = {});

// The GitHub repository ("owner/name") that a remote address names on
// `host`, or none. Reads nothing but its arguments.
std::optional<std::string> repository(std::string_view address, const Host& host = {});

}  // namespace engine::github
