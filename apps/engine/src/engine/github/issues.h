// A project's open GitHub issues and one issue, read through gh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/codec.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/github/gh.h"

namespace engine::github {

// One GitHub issue. Plain value.
struct Issue {
  std::uint64_t number = 0;
  std::string title{};
  std::string url{};
  // Empty in lists, which do not ask for it.
  std::string body{};

  bool operator==(const Issue&) const = default;
};

// The repository the list was read from and its open issues, most recently
// updated first (at most 50).
using Issues = std::pair<std::string, std::vector<Issue>>;

// The open issues of the GitHub repository behind `folder`'s remote (origin,
// else the first); none when the folder has no GitHub remote, in which case
// gh is not run. Blocking.
Result<std::optional<Issues>> issues(Runner runner, const std::filesystem::path& folder, const Host& host = {});

// Issue `number` of `repository` ("owner/name"), with its body. Blocking.
Result<Issue> issue(Runner runner, const std::filesystem::path& folder, std::string_view repository,
                    std::uint64_t number);

}  // namespace engine::github

template <>
struct base::json::Record<engine::github::Issue> {
  using T = engine::github::Issue;
  static constexpr std::string_view name = "Issue";
  static constexpr auto fields = std::make_tuple(json::field("number", &T::number), json::field("title", &T::title),
                                                 json::field("url", &T::url), json::defaulted("body", &T::body));
};
