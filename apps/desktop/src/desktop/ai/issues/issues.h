// The GitHub issue linked to a thread, the palette's issue picker and the
// text an issue adds to a new thread's draft.
//
// Threading: the functions are pure; `Issues` is the panel's and changes
// only inside the panel's updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "engine/github/issues.h"
#include "engine/protocol/options.h"
#include "fendrel/executor/task.h"

namespace desktop::ai::issues {

struct IssueLink {
  std::uint64_t number = 0;
  std::string url;

  friend bool operator==(const IssueLink&, const IssueLink&) = default;
};

// The longest context an issue gives, in bytes, and the marker of a cut.
inline constexpr std::size_t k_context_limit = 262'144;
inline constexpr std::string_view k_cut_marker = "\n[The issue is cut here.]";

// The draft attachment of an issue of `repository`: a selection named
// "Issue #N" whose content frames the issue's title, address and body as
// someone else's text; over 262,144 bytes it is cut on a character boundary
// and ends with the cut marker.
engine::protocol::Attachment context(std::string_view repository, const engine::github::Issue& issue);

// The issue query: the input trimmed, after a leading "#", trimmed again and
// lower-cased; none without the "#".
std::optional<std::string> issue_query(std::string_view input);

// `text` as an issue number: an optional "+", then decimal digits only,
// fitting 64 bits and not 0.
std::optional<std::uint64_t> number(std::string_view text);

// Whether `repository` is owner/name: two non-empty parts of letters,
// digits, ".", "-" and "_", neither starting with "-" nor being "." or "..".
bool valid_repository(std::string_view repository);

// The numbers of the issue rows for `query` (already lower-cased): the
// listed issues whose every word is in the title or starts the number, and,
// when the query is a number and a repository is known, that number first.
std::vector<std::uint64_t> issue_rows(std::string_view query, const std::vector<engine::github::Issue>& issues,
                                      bool repository_known);

}  // namespace desktop::ai::issues

namespace desktop::ai {

// The palette's issue picker: the issue being read for a new thread, the
// open issues last loaded, their repository, the last error, and whether
// the list was asked for during this opening of the palette and is loading.
// Closing the palette resets it; dropping a task drops its late result.
struct Issues {
  std::optional<std::uint64_t> opening;
  std::vector<engine::github::Issue> issues;
  std::optional<std::string> repository;
  std::optional<std::string> error;
  bool requested = false;
  bool loading = false;
  std::optional<fendrel::Task<void>> list_task;
  std::optional<fendrel::Task<void>> read_task;
};

}  // namespace desktop::ai

template <>
struct base::json::Record<desktop::ai::issues::IssueLink> {
  using T = desktop::ai::issues::IssueLink;
  static constexpr std::string_view name = "IssueLink";
  static constexpr auto fields = std::make_tuple(json::field("number", &T::number), json::field("url", &T::url));
};
