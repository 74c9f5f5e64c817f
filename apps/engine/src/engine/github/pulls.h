// Pull requests through gh: the reading of a branch's pull request with its
// checks, opening one, and the commits and diff that its text is written from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/json/value.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/github/gh.h"

namespace engine::github {

// The most of a branch's diff that `changes` reads.
inline constexpr std::size_t changes_cap = 200000;
// The most commit subjects that `commits` keeps.
inline constexpr std::size_t commits_kept = 50;

// One row of gh's pull-request list, named after its JSON keys. Plain value.
struct Listed {
  std::uint64_t number = 0;
  std::string title{};
  std::string url{};
  std::string state{};
  bool isDraft = false;
  std::optional<std::vector<json::Value>> statusCheckRollup{};
  std::string headRefOid{};
  bool isCrossRepository = false;
};

enum class PullState : std::uint8_t { Open, Draft, Merged, Closed };

// The summary of one pull request. Plain value.
struct PullRequest {
  std::uint64_t number = 0;
  std::string title{};
  std::string url{};
  PullState state = PullState::Open;
  // Checks that ended well, and checks still running or of unknown outcome.
  std::size_t passed = 0;
  std::size_t running = 0;
  // Names of the failed checks, in the rollup's order.
  std::vector<std::string> failing{};
  // The head commit; empty when GitHub gave none.
  std::string commit{};

  bool operator==(const PullRequest&) const = default;
};

// What GitHub knows about one local branch. Plain value.
struct Branch {
  std::string repository{};
  std::optional<std::string> base{};
  std::optional<PullRequest> pull_request{};
  // The branch is the base itself, so no pull request was looked up.
  bool on_base = false;

  bool operator==(const Branch&) const = default;
};

// The branch's pull request with its checks; none when the folder has no
// GitHub remote. `base` is a base branch the caller already knows; GitHub is
// asked for the default branch only when neither git nor the caller knows
// it, and nothing at all for an unpublished branch. Blocking.
Result<std::optional<Branch>> branch(Runner runner, const std::filesystem::path& folder, const std::string& branch,
                                     const std::optional<std::string>& base = std::nullopt, const Host& host = {});

// Opens a pull request from `branch` with the body on gh's standard input,
// as a draft when asked. Blocking.
Result<void> create_pull_request(Runner runner, const std::filesystem::path& folder, const std::string& branch,
                                 const std::string& title, const std::string& body, bool draft,
                                 const Host& host = {});

// The subjects of the (at most 50) oldest commits of `branch` that its base
// lacks, oldest first. Blocking.
Result<std::vector<std::string>> commits(const std::filesystem::path& folder, const std::string& branch,
                                         const std::optional<std::string>& base = std::nullopt,
                                         const Host& host = {});

// "Commits:" with the subjects as a list, then the branch's diff against its
// base (at most 200,000 bytes): the text the writer writes a pull request
// from. Blocking.
Result<std::string> changes(const std::filesystem::path& folder, const std::string& branch,
                            const std::optional<std::string>& base = std::nullopt, const Host& host = {});

}  // namespace engine::github

template <>
struct base::json::Record<engine::github::Listed> {
  using T = engine::github::Listed;
  static constexpr std::string_view name = "Listed";
  static constexpr auto fields = std::make_tuple(
      json::field("number", &T::number), json::field("title", &T::title), json::field("url", &T::url),
      json::field("state", &T::state), json::defaulted("isDraft", &T::isDraft),
      json::field("statusCheckRollup", &T::statusCheckRollup), json::defaulted("headRefOid", &T::headRefOid),
      json::defaulted("isCrossRepository", &T::isCrossRepository));
};
