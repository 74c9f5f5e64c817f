// Issues: the git lookup of the repository first, on a runtime of its own,
// and only then gh through the caller's runner.
#include "engine/github/issues.h"

#include <fmt/format.h>

#include "engine/git/run.h"

namespace engine::github {

namespace asio = boost::asio;
namespace fs = std::filesystem;

using Chosen = std::optional<std::pair<std::string, std::string>>;

// The parameters are taken by value because the coroutine owns them while git runs. The plain
// optional that `remote` yields is wrapped in a Result, so a failure of `git::run` stays apart
// from the finding that there is no GitHub remote.
static asio::awaitable<Result<Chosen>> issues_remote(fs::path folder, Host host) {
  asio::awaitable<Chosen> choosing = github::remote(std::move(folder), std::nullopt, std::move(host));
  co_return co_await std::move(choosing);
}

// Shared by the list and the single issue. A fault in the JSON becomes one message made of the
// prefix and the reader's description.
template <class T>
static Result<T> issues_read(std::string_view answer) {
  Result<T> read = json::decode<T>(answer);
  if (!read)
    return base::failure(fmt::format("{}{}", unreadable_prefix, read.error().message));
  return read;
}

Result<std::optional<Issues>> issues(Runner runner, const fs::path& folder, const Host& host) {
  Result<Chosen> chosen = git::run(issues_remote(folder, host));
  if (!chosen)
    return std::unexpected(std::move(chosen).error());
  // No GitHub remote is a successful empty answer, not an error, and it returns before the runner
  // is used.
  if (!*chosen)
    return std::optional<Issues>();
  // The pair is the remote's git name and its owner/name; gh needs only the latter.
  std::string repository = std::move((*chosen)->second);
  Result<std::string> answer = runner(folder,
                                      {"issue", "list", "--repo=" + repository, "--state=open", "--limit=50",
                                       "--search=sort:updated-desc", "--json=number,title,url"},
                                      std::nullopt);
  if (!answer)
    return std::unexpected(std::move(answer).error());
  Result<std::vector<Issue>> listed = issues_read<std::vector<Issue>>(*answer);
  if (!listed)
    return std::unexpected(std::move(listed).error());
  return std::optional<Issues>(Issues(std::move(repository), std::move(*listed)));
}

Result<Issue> issue(Runner runner, const fs::path& folder, std::string_view repository, std::uint64_t number) {
  std::string decimal = fmt::format("{}", number);
  Result<std::string> answer =
      runner(folder,
             {"issue", "view", decimal, "--repo=" + std::string(repository), "--json=number,title,url,body"},
             std::nullopt);
  if (!answer) {
    // This failure is recognised by gh's own wording. For number 7 in owner/name it becomes "No
    // issue #7 in owner/name."; every other failure passes through unchanged.
    if (answer.error().message.find("Could not resolve to an issue") != std::string::npos)
      return base::failure(fmt::format("No issue #{} in {}.", decimal, repository));
    return std::unexpected(std::move(answer).error());
  }
  return issues_read<Issue>(*answer);
}

}  // namespace engine::github
