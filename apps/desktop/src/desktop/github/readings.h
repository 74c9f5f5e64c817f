// What the program knows of each project folder's branches on GitHub: one
// application-wide cache of readings per folder and branch, filled in the
// background through the GitHub command-line tool, so that drawing never
// waits for it; the words of a pull request's state; and the runner of the
// tool in use.
//
// Threading: main-thread-only; only the tool's calls run on workers, on
// copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/github/gh.h"
#include "engine/github/pulls.h"
#include "fendrel/executor/instant.h"

namespace fendrel {
class App;
}

namespace desktop::github {

// GitHub's web address prefix: the only site whose addresses from a
// repository's data (pull requests, issues) are handed to the browser.
inline constexpr std::string_view k_web_prefix = "https://github.com/";

// The cached reading of one branch.
struct Reading {
  // The answer of the last fetch that succeeded; none until one did, and
  // none after one that found no GitHub remote.
  std::optional<engine::github::Branch> branch;
  // The failure of the last fetch, while the last one failed.
  std::optional<std::string> error;
  // When the last fetch began: the age of the reading counts from here.
  fendrel::Instant started{};
  // No fetch runs for this entry.
  bool loaded = false;
  // A fetch was forced while one ran: one more follows it.
  bool again = false;
  // Successful fetches in a row whose pull request had no checks at all.
  std::uint8_t quiet = 0;
};

// The application global: readings by folder (compared as paths) and branch
// (exact text). Entries are never removed.
struct Branches {
  struct Folder {
    std::filesystem::path folder;
    std::map<std::string, Reading> branches;
  };
  std::vector<Folder> folders;

  // The readings of `folder`, if any.
  const std::map<std::string, Reading>* find(const std::filesystem::path& folder) const;
  std::map<std::string, Reading>* find(const std::filesystem::path& folder);
};

// The application-wide replacement of the tool's runner; tests install one.
struct Cli {
  engine::github::Runner runner = nullptr;
};

// The maximum age that any cached reading satisfies.
inline constexpr fendrel::Duration k_any_age = fendrel::Duration::max();
// How old a reading of a pull request whose checks still run may get.
inline constexpr fendrel::Duration k_running_checks_age = std::chrono::seconds(60);
// Fetches in a row without checks after which a pull request counts as one
// that has none.
inline constexpr std::uint8_t k_quiet_fetches = 4;

// Starts a fetch of the reading of (`folder`, `branch`) when there is none,
// or when none runs and the last began at least `max_age` ago (a running
// check, or a pull request that may still get some, shortens that to a
// minute while a window of the program is active). A fetch that runs starts
// no second; a zero age asked meanwhile makes one more follow it. Returns at
// once.
void read(const std::filesystem::path& folder, const std::string& branch, fendrel::Duration max_age,
          fendrel::App& app);
// The cached reading, if any; never creates the global.
const Reading* reading(const std::filesystem::path& folder, const std::string& branch, const fendrel::App& app);
// The state in words with the checks: "Open. Failing: lint, test", "Draft.
// 1 check running", "Merged. 3 checks running", "Open. Checks passed",
// "Closed".
std::string status(const engine::github::PullRequest& pull);
// The runner in use: the installed replacement, else `engine::github::gh`.
engine::github::Runner cli(const fendrel::App& app);
// Installs `runner` as the replacement for the whole program.
void set_cli(engine::github::Runner runner, fendrel::App& app);

}  // namespace desktop::github
