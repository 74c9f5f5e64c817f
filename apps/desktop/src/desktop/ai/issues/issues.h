// The GitHub issue linked to a thread, and the palette's issue lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/codec.h"

namespace desktop::ai::issues {

struct IssueLink {
  std::uint64_t number = 0;
  std::string url;

  friend bool operator==(const IssueLink&, const IssueLink&) = default;
};

}  // namespace desktop::ai::issues

namespace desktop::ai {

// The palette's issue lookup: the issue being opened, the loading flag,
// the repository and the last error.
struct Issues {
  std::optional<std::uint64_t> opening;
  bool loading = false;
  std::optional<std::string> repository;
  std::optional<std::string> error;
};

}  // namespace desktop::ai

template <>
struct base::json::Record<desktop::ai::issues::IssueLink> {
  using T = desktop::ai::issues::IssueLink;
  static constexpr std::string_view name = "IssueLink";
  static constexpr auto fields = std::make_tuple(json::field("number", &T::number), json::field("url", &T::url));
};
