// Pull requests: the target lookup on a runtime of its own, then gh through
// the caller's runner; commits and the diff through git alone.
#include "engine/github/pulls.h"

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"

namespace engine::github {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Gives the optional target the Result shape that the callers unwrap in two steps: first a failure
// of the run, then an absent target.
static asio::awaitable<Result<std::optional<Target>>> pulls_target(fs::path folder, std::string branch, Host host) {
  asio::awaitable<std::optional<Target>> finding = github::target(std::move(folder), std::move(branch), std::move(host));
  co_return co_await std::move(finding);
}

// The outcome word of one rollup element, or none when it is still running
// or not known.
static std::optional<std::string> pulls_outcome(const json::Value& check) {
  if (!check.is_object())
    return std::nullopt;
  const json::Value* outcome = nullptr;
  // Elements come in two shapes. One with a string `status` has its result in `conclusion`, the
  // other has it in `state`. So status "COMPLETED" with conclusion "FAILURE" gives "FAILURE",
  // status "IN_PROGRESS" gives "PENDING" whatever the conclusion holds, and a lone state "SUCCESS"
  // gives "SUCCESS".
  auto status = check.find("status");
  if (status != check.end() && status->is_string()) {
    if (status->get_ref<const std::string&>() != "COMPLETED")
      return std::string("PENDING");
    auto conclusion = check.find("conclusion");
    if (conclusion != check.end())
      outcome = &*conclusion;
  } else {
    auto state = check.find("state");
    if (state != check.end())
      outcome = &*state;
  }
  // A missing, null, non-string or empty outcome gives no word, which `pulls_summary` counts as
  // still running.
  if (!outcome || !outcome->is_string() || outcome->get_ref<const std::string&>().empty())
    return std::nullopt;
  return outcome->get<std::string>();
}

// Tries `name` before `context`, since the two element shapes label themselves differently, and
// falls back to a fixed phrase so that a failing check is always listed.
static std::string pulls_check_name(const json::Value& check) {
  if (check.is_object()) {
    for (const char* key : {"name", "context"}) {
      auto found = check.find(key);
      if (found != check.end() && found->is_string())
        return found->get<std::string>();
    }
  }
  return "A check";
}

// The draft flag matters only when the state is neither merged nor closed, so a draft that was
// closed reads as Closed.
static PullRequest pulls_summary(Listed row) {
  PullRequest pull{.number = row.number, .title = std::move(row.title), .url = std::move(row.url)};
  if (row.state == "MERGED")
    pull.state = PullState::Merged;
  else if (row.state == "CLOSED")
    pull.state = PullState::Closed;
  else
    pull.state = row.isDraft ? PullState::Draft : PullState::Open;
  // Without a rollup both counts stay zero and no check is listed as failing.
  if (row.statusCheckRollup) {
    for (const json::Value& check : *row.statusCheckRollup) {
      std::optional<std::string> outcome = pulls_outcome(check);
      // Only three words count as passed, and a word not named here counts as failed. Outcomes
      // "SUCCESS", "SKIPPED", none and "CANCELLED" therefore give passed 2, running 1 and one name
      // in `failing`.
      if (!outcome || *outcome == "PENDING" || *outcome == "EXPECTED")
        ++pull.running;
      else if (*outcome == "SUCCESS" || *outcome == "NEUTRAL" || *outcome == "SKIPPED")
        ++pull.passed;
      else
        pull.failing.push_back(pulls_check_name(check));
    }
  }
  pull.commit = std::move(row.headRefOid);
  return pull;
}

// Works in stages that stop as early as they can: find the target with git, settle the base, and
// ask for pull requests only when the branch is published and is not the base itself. An error at
// one stage ends the whole reading.
Result<std::optional<Branch>> branch(Runner runner, const fs::path& folder, const std::string& branch,
                                     const std::optional<std::string>& base, const Host& host) {
  Result<std::optional<Target>> found = git::run(pulls_target(folder, branch, host));
  if (!found)
    return std::unexpected(std::move(found).error());
  if (!*found)
    return std::optional<Branch>();
  Target target = std::move(**found);
  // The repository is copied, not moved, because the gh calls below still need it from `target`.
  Branch reading{.repository = target.repository};

  // The base: git's knowledge first, then the caller's, then GitHub's (only
  // for a published branch, the only one that gets a list below).
  if (target.base) {
    reading.base = target.base;
  } else if (base) {
    reading.base = base;
  } else if (target.published) {
    // The jq filter makes gh print the bare branch name, so the answer is trimmed and not decoded
    // as JSON.
    Result<std::string> answer =
        runner(folder, {"repo", "view", target.repository, "--json=defaultBranchRef", "--jq=.defaultBranchRef.name"},
               std::nullopt);
    if (!answer)
      return std::unexpected(std::move(answer).error());
    reading.base = std::string(unicode::trim(*answer));
  }
  // An unpublished branch still reports its repository, and its base if git or the caller knew
  // one.
  if (!target.published)
    return std::optional<Branch>(std::move(reading));
  // Compares the branch's name on the remote, not its local name. A local "work" whose head is
  // "main" is on the base when the base is "main".
  if (reading.base && *reading.base == target.head) {
    reading.on_base = true;
    return std::optional<Branch>(std::move(reading));
  }

  // `--head` filters by branch name alone, so pull requests from forks with an equally named
  // branch can be among the rows. `--state=all` lets merged and closed ones be found too.
  Result<std::string> answer = runner(
      folder,
      {"pr", "list", "--repo=" + target.repository, "--head=" + target.head, "--state=all", "--limit=20",
       "--json=number,title,url,state,isDraft,statusCheckRollup,headRefOid,isCrossRepository"},
      std::nullopt);
  if (!answer)
    return std::unexpected(std::move(answer).error());
  Result<std::vector<Listed>> rows = json::decode<std::vector<Listed>>(*answer);
  if (!rows)
    return base::failure(fmt::format("{}{}", unreadable_prefix, rows.error().message));
  // The first row from the repository itself wins and later ones are ignored. If rows 1 and 2 come
  // from forks and row 3 does not, row 3 is summarised; if all come from forks, `pull_request`
  // stays empty.
  for (Listed& row : *rows) {
    if (row.isCrossRepository)
      continue;
    reading.pull_request = pulls_summary(std::move(row));
    break;
  }
  return std::optional<Branch>(std::move(reading));
}

// No base is passed, which leaves that choice to gh. What gh prints on success is dropped, so
// callers learn only whether it worked.
Result<void> create_pull_request(Runner runner, const fs::path& folder, const std::string& branch,
                                 const std::string& title, const std::string& body, bool draft, const Host& host) {
  Result<std::optional<Target>> found = git::run(pulls_target(folder, branch, host));
  if (!found)
    return std::unexpected(std::move(found).error());
  // Unlike in `branch`, a missing GitHub remote is an error here, because there is nowhere to open
  // the pull request.
  if (!*found)
    return base::failure(github::no_remote_message(host));
  // The title is joined to its option so that one starting with a dash is still read as the title.
  // `--body-file=-` makes gh read the body from standard input, which is the runner's last
  // argument.
  std::vector<std::string> arguments = {"pr", "create", "--repo=" + (*found)->repository,
                                        "--head=" + (*found)->head, "--title=" + title, "--body-file=-"};
  if (draft)
    arguments.emplace_back("--draft");
  Result<std::string> answer = runner(folder, std::move(arguments), body);
  if (!answer)
    return std::unexpected(std::move(answer).error());
  return {};
}

// Resolves the base first, since the log range needs it. `folder` and `branch` are passed to that
// step as copies because both are used again afterwards.
static asio::awaitable<Result<std::vector<std::string>>> pulls_commits(fs::path folder, std::string branch,
                                                                      std::optional<std::string> asked, Host host) {
  asio::awaitable<Result<std::string>> finding = github::base(folder, branch, std::move(asked), std::move(host));
  Result<std::string> reference = co_await std::move(finding);
  if (!reference)
    co_return std::unexpected(std::move(reference).error());
  // Two dots select the commits reachable from the branch but not from the base. The full
  // "refs/heads/" name keeps a tag of the same name from being picked, and the closing "--" keeps
  // the range from being read as a path.
  asio::awaitable<Result<std::string>> logging = git::text(
      std::move(folder), {"log", "--reverse", "--format=%s", *reference + "..refs/heads/" + branch, "--"},
      git_seconds);
  Result<std::string> log = co_await std::move(logging);
  if (!log)
    co_return std::unexpected(std::move(log).error());
  std::vector<std::string> subjects;
  std::string_view rest = *log;
  // The log is oldest first, so stopping at `commits_kept` drops the newest subjects. "A\r\nB\n"
  // gives "A" and "B": the carriage return is cut, and the final newline adds no empty entry. An
  // empty line in between is kept as an empty subject.
  while (!rest.empty() && subjects.size() < commits_kept) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    subjects.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  co_return subjects;
}

static asio::awaitable<Result<std::string>> pulls_diff(fs::path folder, std::string branch,
                                                      std::optional<std::string> asked, Host host) {
  asio::awaitable<Result<std::string>> finding = github::base(folder, branch, std::move(asked), std::move(host));
  Result<std::string> reference = co_await std::move(finding);
  if (!reference)
    co_return std::unexpected(std::move(reference).error());
  // Three dots compare the branch with its merge base, so changes the base gained since the branch
  // left it do not appear as removals. The options keep colour codes and the user's external diff
  // and text conversion programs out of the text.
  asio::awaitable<Result<git::Captured>> diffing =
      git::exec(std::move(folder),
                {"diff", "--no-color", "--no-ext-diff", "--no-textconv", "--find-renames",
                 *reference + "...refs/heads/" + branch, "--"},
                std::nullopt, git_seconds, changes_cap);
  Result<git::Captured> diff = co_await std::move(diffing);
  if (!diff)
    co_return std::unexpected(std::move(diff).error());
  // The size cap can fall inside a multi-byte character and files may hold other encodings, so the
  // bytes are made valid UTF-8 before they join the text.
  co_return json::lossy_utf8(diff->stdout);
}

Result<std::vector<std::string>> commits(const fs::path& folder, const std::string& branch,
                                         const std::optional<std::string>& base, const Host& host) {
  return git::run(pulls_commits(folder, branch, base, host));
}

// Makes two separate git runs, each resolving the base for itself, and returns no partial text if
// either fails.
Result<std::string> changes(const fs::path& folder, const std::string& branch, const std::optional<std::string>& base,
                            const Host& host) {
  Result<std::vector<std::string>> subjects = github::commits(folder, branch, base, host);
  if (!subjects)
    return std::unexpected(std::move(subjects).error());
  Result<std::string> diff = git::run(pulls_diff(folder, branch, base, host));
  if (!diff)
    return std::unexpected(std::move(diff).error());
  // The first dash is part of the heading and the loop adds the later ones. Subjects "Fix A" and
  // "Fix B" give "Commits:\n- Fix A\n- Fix B", then a blank line and the diff.
  std::string text = "Commits:\n- ";
  for (std::size_t i = 0; i < subjects->size(); ++i) {
    if (i > 0)
      text += "\n- ";
    text += (*subjects)[i];
  }
  text += "\n\n";
  text += *diff;
  return text;
}

}  // namespace engine::github
