// The pull-request form of the source-control page: its title and body
// inputs for one branch with their subscriptions, the draft flag, and the
// closing line of branches made for a GitHub issue.
//
// Threading: main-thread-only (the inputs are entities); `fixes` is pure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/app/context.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::git {
class Git;
}  // namespace desktop::git

namespace desktop::git::pull_request {

using TitleInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;
using BodyInput = fendrel_base::input::InputBaseState<fendrel_base::input::TextareaMode>;

// The branch prefix of threads started from a GitHub issue.
inline constexpr std::string_view k_issue_prefix = "tavrolith/issue-";
// The note of a branch with nothing to propose.
inline constexpr std::string_view k_no_commits_message =
    "This branch has no commits its base lacks. Fetch if that looks wrong.";

// The open form, made for one local branch. Dropping it releases its inputs
// and ends its subscriptions.
struct Form {
  std::string branch;
  fendrel::Entity<TitleInput> title;
  fendrel::Entity<BodyInput> body;
  std::array<fendrel::Subscription, 2> subscriptions;
  bool draft = false;

  // Both inputs with their placeholders and the body's 3 to 10 rows, and
  // `cx`'s entity subscribed to their events; not stored anywhere.
  static Form make(std::string branch, fendrel::Window& window, fendrel::Context<Git>& cx);
};

// "Fixes #N" for a branch "tavrolith/issue-N" or "tavrolith/issue-N-…" with N
// an unsigned 64-bit decimal (one leading "+" allowed); else none.
std::optional<std::string> fixes(std::string_view branch);

// `body` with `line` appended after a blank line (alone when the body is
// empty), unless a line of the body already equals it; a "\r" before a
// line feed is not part of its line.
std::string with_line(std::string body, std::string_view line);

// A writer's reply as (first line, rest), each trimmed of white space.
std::pair<std::string, std::string> split_reply(std::string_view reply);

}  // namespace desktop::git::pull_request
