// Listing and opening outside sessions, for either agent.
#include "engine/history/requests.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "engine/history/claude_conversation.h"
#include "engine/history/claude_transcripts.h"
#include "engine/history/codex_history.h"
#include "engine/history/folder_order.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"

namespace engine::history {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

std::string refusal(protocol::Provider provider) {
  return fmt::format("{} sessions can't be opened here.", protocol::display_name(provider));
}

// Awaits a blocking job; a job that panicked or was dropped gives the
// runtime's description.
template <class T>
asio::awaitable<Result<T>> off_thread(runtime::JoinHandle<Result<T>> job) {
  runtime::Join<Result<T>> joined = job.join();
  runtime::JoinResult<Result<T>> ended = co_await std::move(joined);
  // Two results are nested here: the outer one tells how the job ended, the inner one is what the
  // job returned. A bad ending becomes an ordinary failure, so callers have a single result to
  // check.
  if (!ended)
    co_return failure(ended.error().message);
  co_return std::move(*ended);
}

// Looks at each component, not just the last, so /home/a/.cache/x counts as hidden because of
// .cache. A "." or ".." component counts too.
bool inside_hidden(const fs::path& path) {
  for (const fs::path& part : path) {
    if (json::lossy_utf8(part.native()).starts_with('.'))
      return true;
  }
  return false;
}

}  // namespace

std::vector<protocol::KnownFolder> merge_folders(const std::vector<FolderRow>& claude,
                                                 const std::vector<FolderRow>& codex,
                                                 const std::optional<std::string>& home_key) {
  std::vector<protocol::KnownFolder> merged;
  // Runs parallel to `merged`: keys[i] is the folder key of merged[i]. The two vectors must grow
  // together, since a position found in one indexes the other.
  std::vector<std::string> keys;
  // Claude Code's rows come first, so a folder known to both agents keeps Claude Code's spelling
  // of the path and lists that agent first.
  for (const std::vector<FolderRow>* side : {&claude, &codex}) {
    for (const FolderRow& row : *side) {
      std::string key = folder_key(row.folder.native());
      if (home_key && key == *home_key)
        continue;
      if (inside_hidden(row.folder))
        continue;
      auto found = std::find(keys.begin(), keys.end(), key);
      if (found != keys.end()) {
        // Counts add up and the later time wins: a Claude row with 2 chats at time 10 and a Codex
        // row with 3 at time 20 give one folder with 5 chats, updated 20.
        protocol::KnownFolder& folder = merged[static_cast<std::size_t>(found - keys.begin())];
        folder.chats += row.count;
        folder.updated = std::max(folder.updated, row.time);
        // Rows of the same agent can share a key as well; the agent is still listed once.
        if (std::find(folder.providers.begin(), folder.providers.end(), row.agent) == folder.providers.end())
          folder.providers.push_back(row.agent);
        continue;
      }
      keys.push_back(std::move(key));
      merged.push_back({row.folder, row.count, row.time, {row.agent}});
    }
  }
  // Sorting has to wait until both sides are merged, because a later row can still raise a
  // folder's time.
  order_known_folders(merged);
  return merged;
}

std::vector<protocol::KnownFolder> existing_folders(std::vector<protocol::KnownFolder> folders) {
  std::vector<protocol::KnownFolder> kept;
  for (protocol::KnownFolder& folder : folders) {
    // The cap counts kept folders, not examined ones. With 15 folders of which only the second is
    // gone, the result is 1 and 3 to 13; the last two are never looked up on disk. The input must
    // already be in its final order.
    if (kept.size() >= k_folder_cap)
      break;
    std::error_code error;
    // The error_code overload reports trouble instead of throwing, so a path that can't be
    // examined is skipped like a missing one.
    if (fs::is_directory(folder.path, error))
      kept.push_back(std::move(folder));
  }
  return kept;
}

asio::awaitable<Result<std::vector<protocol::SavedSession>>> sessions(protocol::Provider provider, fs::path cwd,
                                                                      std::vector<std::string> known) {
  if (provider == protocol::Provider::Codex) {
    Result<std::vector<protocol::SavedSession>> listed = co_await codex_folder_sessions(std::move(cwd), std::move(known));
    if (!listed)
      co_return failure("Codex could not list its sessions: " + listed.error().message);
    co_return listed;
  }
  if (provider != protocol::Provider::Claude)
    co_return failure(refusal(provider));
  // The job owns its arguments through the captures, so it doesn't depend on this coroutine's
  // frame while it runs on another thread.
  auto job = runtime::spawn_blocking(
      [cwd = std::move(cwd), known = std::move(known)]() -> Result<std::vector<protocol::SavedSession>> {
        std::optional<fs::path> home = claude_home();
        // Without Claude Code's folder there is simply nothing to list, so this is an empty
        // success; open() treats the same case as a failure.
        if (!home)
          return std::vector<protocol::SavedSession>();
        return claude_sessions(*home, cwd.native(), known);
      });
  Result<std::vector<protocol::SavedSession>> listed = co_await off_thread(std::move(job));
  co_return listed;
}

asio::awaitable<Result<Opened>> open(protocol::Provider provider, fs::path cwd, std::string session) {
  if (provider == protocol::Provider::Codex) {
    Result<OpenedThread> opened = co_await codex_open(std::move(cwd), std::move(session));
    if (!opened)
      co_return failure("Codex could not open this session: " + opened.error().message);
    co_return Opened{std::move(opened->thread), std::move(opened->messages)};
  }
  if (provider != protocol::Provider::Claude)
    co_return failure(refusal(provider));
  auto job = runtime::spawn_blocking([cwd = std::move(cwd), session = std::move(session)]() -> Result<Opened> {
    std::optional<fs::path> home = claude_home();
    if (!home)
      return failure(std::string(k_claude_home_missing));
    Result<std::vector<protocol::PastMessage>> messages = claude_conversation(*home, cwd.native(), session);
    // Passed on without a prefix, unlike the Codex branch, so the desktop sees the message as
    // claude_conversation worded it.
    if (!messages)
      return std::unexpected(std::move(messages).error());
    return Opened{std::nullopt, std::move(*messages)};
  });
  Result<Opened> opened = co_await off_thread(std::move(job));
  co_return opened;
}

asio::awaitable<std::vector<protocol::KnownFolder>> folders() {
  // Claude Code's folders are read on the blocking pool while Codex lists its
  // own; the merge waits for both.
  auto claude_job = runtime::spawn_blocking([]() -> Result<std::vector<FolderRow>> {
    std::optional<fs::path> home = claude_home();
    if (!home)
      return std::vector<FolderRow>();
    return claude_folders(*home);
  });
  std::vector<FolderRow> codex = co_await codex_folders();
  Result<std::vector<FolderRow>> claude = co_await off_thread(std::move(claude_job));
  std::optional<std::string> home_key;
  // Goes through folder_key like the rows' paths in merge_folders, so both sides of that
  // comparison have the same form. Without HOME no folder is left out as home.
  if (const char* home = std::getenv("HOME"))
    home_key = folder_key(home);
  // A failed Claude read counts as no rows, so Codex's folders are still offered.
  std::vector<protocol::KnownFolder> merged =
      merge_folders(claude ? *claude : std::vector<FolderRow>(), codex, home_key);
  // Checking folders touches the disk, so it runs on the blocking pool too. The lambda must be
  // mutable to move the captured list out.
  auto check = runtime::spawn_blocking([merged = std::move(merged)]() mutable -> Result<std::vector<protocol::KnownFolder>> {
    return existing_folders(std::move(merged));
  });
  Result<std::vector<protocol::KnownFolder>> kept = co_await off_thread(std::move(check));
  // The list went into the job, so if the job fails there is nothing left to fall back on but an
  // empty one.
  co_return kept ? std::move(*kept) : std::vector<protocol::KnownFolder>();
}

}  // namespace engine::history
