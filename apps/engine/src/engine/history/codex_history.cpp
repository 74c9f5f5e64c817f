// Codex's threads: listing, reading, forking and rewinding.
#include "engine/history/codex_history.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "base/json/writer.h"
#include "engine/history/claude_conversation.h"
#include "engine/history/claude_transcripts.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"

namespace engine::history {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// Together these bound a listing to 20 pages of 100, so at most 2000 threads are looked at if the
// server keeps to the page size it is asked for; older ones beyond that are left out without an
// error.
constexpr std::size_t k_page_limit = 20;
constexpr std::size_t k_page_size = 100;

// The result points into `value`, so it is good only while `value` lives unchanged. A missing
// member and a non-object both give null, but a member whose JSON value is null gives a real
// pointer; callers that treat the two alike must test is_null() as well.
const json::Value* member(const json::Value& value, const char* name) {
  if (!value.is_object())
    return nullptr;
  auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

const std::string* text_member(const json::Value& value, const char* name) {
  const json::Value* found = member(value, name);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Threads of sub-agents and throw-away threads are in neither listing.
bool lasting(const json::Value& thread) {
  // An explicit null parent counts as no parent, so such a thread is still top-level.
  const json::Value* parent = member(thread, "parentThreadId");
  if (parent && !parent->is_null())
    return false;
  // Only the JSON value true drops the thread; a missing or non-boolean "ephemeral" leaves it
  // listed.
  const json::Value* ephemeral = member(thread, "ephemeral");
  return !(ephemeral && ephemeral->is_boolean() && ephemeral->get<bool>());
}

// Both listings ask through here. A null cursor asks for the first page, later calls pass the one
// from next_cursor. The sort key matters: sessions_job stops early and never sorts by itself, so
// its rows stand in the order the server sends.
json::Value list_params(const json::Value& cursor) {
  json::Value params = json::Value::object();
  params["limit"] = k_page_size;
  params["sortKey"] = "updated_at";
  params["cursor"] = cursor;
  return params;
}

const json::Value& page_data(const json::Value& answer) {
  // A static empty array lets the function return a reference in either case, so callers can loop
  // over a malformed answer as over a page without rows. Otherwise the reference points into
  // `answer`, which must outlive the loop.
  static const json::Value empty = json::Value::array();
  const json::Value* data = member(answer, "data");
  return data && data->is_array() ? *data : empty;
}

// The next page's cursor; nothing after the last page.
std::optional<json::Value> next_cursor(const json::Value& answer) {
  // The cursor is handed back as the JSON value it came as, with no demand that it be text.
  const json::Value* cursor = member(answer, "nextCursor");
  if (!cursor || cursor->is_null())
    return std::nullopt;
  return *cursor;
}

// The "id" of an answer's "thread", when it is a text.
std::optional<std::string> thread_id(const json::Value& answer) {
  const json::Value* thread = member(answer, "thread");
  if (!thread)
    return std::nullopt;
  const std::string* id = text_member(*thread, "id");
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

// fs::canonical resolves symbolic links and "..", and needs the path to exist. With the error_code
// overload a folder that was deleted since gives nothing instead of an exception. It reads the
// disk, so coroutines go through canonical_off_thread.
std::optional<fs::path> canonical_of(fs::path path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error)
    return std::nullopt;
  return canonical;
}

// The canonical form, found on the blocking pool.
asio::awaitable<std::optional<fs::path>> canonical_off_thread(fs::path path) {
  runtime::JoinHandle<std::optional<fs::path>> job =
      runtime::spawn_blocking([path = std::move(path)] { return canonical_of(path); });
  runtime::Join<std::optional<fs::path>> joined = job.join();
  runtime::JoinResult<std::optional<fs::path>> found = co_await std::move(joined);
  // A job that could not be joined counts like a path that could not be resolved.
  if (!found)
    co_return std::nullopt;
  co_return std::move(*found);
}

// Splits the text only, without touching the disk: "/a//b/./c/" gives "/", "a", "b", "c". The
// leading "/" is kept as a part of its own, so that "/a" and "a" stay different. ".." is kept as
// an ordinary part and not resolved.
std::vector<std::string> path_parts(const fs::path& path) {
  std::vector<std::string> parts;
  const std::string& text = path.native();
  if (text.starts_with('/'))
    parts.emplace_back("/");
  // `at` may equal the size: after a trailing "/" the last round sees an empty part, drops it and
  // ends. An empty path ends the same way, with no parts.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t slash = text.find('/', at);
    std::string part = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    // "." counts only at the start of a relative path, as a path's own
    // components keep it.
    if (!part.empty() && (part != "." || at == 0))
      parts.push_back(std::move(part));
    if (slash == std::string::npos)
      break;
    at = slash + 1;
  }
  return parts;
}

// A folder that is not UTF-8 cannot be named to Codex: a replaced byte would
// name another folder.
std::optional<std::string> folder_text(const fs::path& folder) {
  if (!json::valid_utf8(folder.native()))
    return std::nullopt;
  return folder.native();
}

std::string refusal(protocol::Provider provider, std::string_view what) {
  return fmt::format("{} {}", protocol::display_name(provider), what);
}

}  // namespace

std::int64_t thread_updated(const json::Value& thread) {
  const json::Value* updated = member(thread, "updatedAt");
  if (!updated)
    return 0;
  // The unsigned case comes first so that a number above the signed maximum, such as
  // 9223372036854775808, becomes 0 and is not converted to a negative time.
  if (updated->is_number_unsigned()) {
    auto value = updated->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0
                                                                                         : static_cast<std::int64_t>(value);
  }
  if (updated->is_number_integer())
    return updated->get<std::int64_t>();
  return 0;
}

// Compares text only, so two names of one folder through a symbolic link differ here; sessions_job
// compares the canonical forms as well for that reason.
bool same_path(const fs::path& a, const fs::path& b) { return path_parts(a) == path_parts(b); }

void codex_sessions(const std::vector<const json::Value*>& threads, const std::vector<std::string>& known,
                    std::vector<protocol::SavedSession>& out) {
  for (const json::Value* thread : threads) {
    const std::string* id = text_member(*thread, "id");
    if (!id || !lasting(*thread))
      continue;
    if (std::find(known.begin(), known.end(), *id) != known.end())
      continue;
    // `out` carries over from page to page, so this also catches a thread that the server repeats
    // on a later page, for instance because its update time moved while the pages were being read.
    if (std::any_of(out.begin(), out.end(), [&](const protocol::SavedSession& s) { return s.id == *id; }))
      continue;
    // The name goes first; if it is missing or title() finds nothing in it, the preview is tried.
    // A thread that gets a title from neither is left out.
    std::optional<std::string> named;
    if (const std::string* name = text_member(*thread, "name"))
      named = title(*name);
    if (!named) {
      if (const std::string* preview = text_member(*thread, "preview"))
        named = title(*preview);
    }
    if (!named)
      continue;
    out.push_back({*id, std::move(*named), thread_updated(*thread)});
  }
}

// Takes the items in their order and keeps only agent and user messages; other item types are
// skipped. A turn without an "items" array adds nothing.
void codex_turn(const json::Value& turn, std::vector<protocol::PastMessage>& messages) {
  std::optional<std::string> id;
  // An empty id is treated as none, so a message never carries an empty turn id.
  if (const std::string* text = text_member(turn, "id"); text && !text->empty())
    id = *text;
  const json::Value* items = member(turn, "items");
  if (!items || !items->is_array())
    return;
  bool first_user = true;
  for (const json::Value& item : *items) {
    const std::string* type = text_member(item, "type");
    if (!type)
      continue;
    if (*type == "agentMessage") {
      const std::string* text = text_member(item, "text");
      push(messages, false, text ? *text : std::string(), std::nullopt);
    } else if (*type == "userMessage") {
      // The text parts are joined with one line break between them, and other parts leave no gap:
      // text "a", an image, text "b" gives "a\nb". `first_part` rather than an empty `joined`
      // decides on the break, so an empty first text still gets its line.
      std::string joined;
      bool first_part = true;
      if (const json::Value* content = member(item, "content"); content && content->is_array()) {
        for (const json::Value& part : *content) {
          const std::string* part_type = text_member(part, "type");
          const std::string* part_text = text_member(part, "text");
          if (!part_type || *part_type != "text" || !part_text)
            continue;
          if (!first_part)
            joined += '\n';
          joined += *part_text;
          first_part = false;
        }
      }
      // Only the first user message of the turn gets the id; further ones in the same turn are
      // passed without it.
      push(messages, true, joined, first_user ? id : std::nullopt);
      first_user = false;
    }
  }
}

asio::awaitable<Result<std::vector<protocol::SavedSession>>> sessions_job(AppServer& server, fs::path folder,
                                                                          std::vector<std::string> known) {
  fs::path looked_up = folder;
  std::optional<fs::path> canonical_folder = co_await canonical_off_thread(std::move(looked_up));
  // Remembers the verdict for each "cwd" text for the whole job, across pages, so that many
  // threads of one folder cost at most one lookup on the disk.
  std::map<std::string, bool> matches;
  std::vector<protocol::SavedSession> out;
  json::Value cursor;
  for (std::size_t page = 0; page < k_page_limit; ++page) {
    json::Value params = list_params(cursor);
    Result<json::Value> answer = co_await server.call("thread/list", std::move(params));
    CO_TRY(answer);
    // These pointers reach into `answer`, so they have to be used up by codex_sessions before this
    // round of the loop ends.
    std::vector<const json::Value*> matched;
    for (const json::Value& thread : page_data(*answer)) {
      const std::string* cwd = text_member(thread, "cwd");
      if (!cwd)
        continue;
      auto known_match = matches.find(*cwd);
      if (known_match == matches.end()) {
        // The cheap text comparison goes first; the disk is asked only when it fails and `folder`
        // itself could be resolved. A thread whose folder no longer exists can therefore still
        // match by its text.
        bool same = same_path(fs::path(*cwd), folder);
        if (!same && canonical_folder) {
          fs::path cwd_path = *cwd;
          std::optional<fs::path> canonical_cwd = co_await canonical_off_thread(std::move(cwd_path));
          same = canonical_cwd && same_path(*canonical_cwd, *canonical_folder);
        }
        known_match = matches.emplace(*cwd, same).first;
      }
      if (known_match->second)
        matched.push_back(&thread);
    }
    codex_sessions(matched, known, out);
    std::optional<json::Value> next = next_cursor(*answer);
    // The cap is tested after a whole page has been added, so `out` can overshoot: 49 sessions
    // plus a full page of 100 makes 149, which the resize below cuts back to the first 50.
    if (!next || out.size() >= k_session_cap)
      break;
    cursor = std::move(*next);
  }
  if (out.size() > k_session_cap)
    out.resize(k_session_cap);
  co_return out;
}

// Tallies by the exact "cwd" text without resolving paths, and reads on to the last page or the
// page limit. Threads without a title count here too, so a folder's count can exceed the number of
// sessions that codex_sessions would list for it.
asio::awaitable<Result<std::vector<FolderRow>>> folders_job(AppServer& server) {
  CodexTally tally;
  json::Value cursor;
  for (std::size_t page = 0; page < k_page_limit; ++page) {
    json::Value params = list_params(cursor);
    Result<json::Value> answer = co_await server.call("thread/list", std::move(params));
    CO_TRY(answer);
    for (const json::Value& thread : page_data(*answer)) {
      const std::string* cwd = text_member(thread, "cwd");
      if (!cwd || !lasting(thread))
        continue;
      auto& [count, latest] = tally[*cwd];
      ++count;
      // Keeps the maximum rather than the first value seen, so the result does not depend on the
      // order of the pages.
      latest = std::max(latest, thread_updated(thread));
    }
    std::optional<json::Value> next = next_cursor(*answer);
    if (!next)
      break;
    cursor = std::move(*next);
  }
  co_return codex_folder_rows(std::move(tally));
}

// Reads all turns first and forks last, so a failure while reading leaves no stray fork behind.
// The caller gets the messages of the old thread with the id of the new one.
asio::awaitable<Result<OpenedThread>> open_job(AppServer& server, std::string thread, std::string folder) {
  OpenedThread opened;
  json::Value cursor;
  // There is no page limit here, unlike in the listings, since a cut would lose part of the
  // conversation. Turns are asked for in ascending order because the messages are appended as they
  // arrive.
  for (;;) {
    json::Value params = json::Value::object();
    params["threadId"] = thread;
    params["cursor"] = cursor;
    params["limit"] = k_page_size;
    params["sortDirection"] = "asc";
    params["itemsView"] = "summary";
    Result<json::Value> answer = co_await server.call("thread/turns/list", std::move(params));
    CO_TRY(answer);
    for (const json::Value& turn : page_data(*answer))
      codex_turn(turn, opened.messages);
    std::optional<json::Value> next = next_cursor(*answer);
    if (!next)
      break;
    cursor = std::move(*next);
  }
  json::Value params = json::Value::object();
  params["threadId"] = thread;
  params["cwd"] = std::move(folder);
  params["excludeTurns"] = true;
  Result<json::Value> forked = co_await server.call("thread/fork", std::move(params));
  CO_TRY(forked);
  std::optional<std::string> id = thread_id(*forked);
  // `thread` was copied into the requests and not moved, because it is needed here: an answer that
  // names the old thread again is a failure, not a fork.
  if (!id || id->empty() || *id == thread)
    co_return failure(std::string(k_codex_no_new_thread));
  opened.thread = std::move(*id);
  co_return opened;
}

// Returns the server's answer unchecked; fork() tests the new id and words the error.
asio::awaitable<Result<json::Value>> fork_job(AppServer& server, std::string thread, std::string through,
                                              std::string folder) {
  json::Value params = json::Value::object();
  params["threadId"] = std::move(thread);
  params["lastTurnId"] = std::move(through);
  params["cwd"] = std::move(folder);
  params["excludeTurns"] = true;
  Result<json::Value> answer = co_await server.call("thread/fork", std::move(params));
  co_return answer;
}

// Two steps in a fixed order: the thread is resumed and its id confirmed, and only then is the
// revert sent.
asio::awaitable<Result<json::Value>> rewind_job(AppServer& server, std::string thread, std::string before,
                                                std::string folder) {
  json::Value resume = json::Value::object();
  resume["threadId"] = thread;
  resume["cwd"] = std::move(folder);
  resume["excludeTurns"] = true;
  Result<json::Value> resumed = co_await server.call("thread/resume", std::move(resume));
  CO_TRY(resumed);
  // thread_id gives an optional, so an answer without an id is unequal too and is refused. No
  // revert has been sent at this point, which is what lets the message say that nothing changed.
  if (thread_id(*resumed) != thread)
    co_return failure(std::string(k_codex_other_thread));
  json::Value revert = json::Value::object();
  revert["threadId"] = thread;
  revert["beforeTurnId"] = std::move(before);
  Result<json::Value> reverted = co_await server.call("thread/revert", std::move(revert));
  CO_TRY(reverted);
  // By now the revert has been sent, so this failure leaves open whether the thread changed; the
  // message says only that it was not confirmed.
  if (thread_id(*reverted) != thread)
    co_return failure(std::string(k_codex_unconfirmed));
  co_return reverted;
}

asio::awaitable<Result<std::vector<protocol::SavedSession>>> codex_folder_sessions(fs::path folder,
                                                                                   std::vector<std::string> known,
                                                                                   runtime::Duration limit) {
  // The lambda owns the folder and the list, and sessions_job takes both by value, so the
  // coroutine works on copies in its own frame and does not depend on the lambda staying alive.
  // The server comes by reference and must outlive the job.
  auto job = [folder = std::move(folder), known = std::move(known)](AppServer& server) {
    return sessions_job(server, folder, known);
  };
  Result<std::vector<protocol::SavedSession>> listed =
      co_await codex<std::vector<protocol::SavedSession>>(std::move(job), limit);
  co_return listed;
}

asio::awaitable<std::vector<FolderRow>> codex_folders(runtime::Duration limit) {
  auto job = [](AppServer& server) { return folders_job(server); };
  Result<std::vector<FolderRow>> rows = co_await codex<std::vector<FolderRow>>(job, limit);
  // A failure becomes an empty list here, so callers cannot tell it from there being no threads.
  co_return rows ? std::move(*rows) : std::vector<FolderRow>();
}

asio::awaitable<Result<OpenedThread>> codex_open(fs::path folder, std::string thread, runtime::Duration limit) {
  // Tested before the runner is started, so a folder that cannot be named never reaches Codex.
  // fork and rewind do the same.
  std::optional<std::string> text = folder_text(folder);
  if (!text)
    co_return failure(std::string(k_codex_folder_not_text));
  auto job = [thread = std::move(thread), text = *text](AppServer& server) { return open_job(server, thread, text); };
  Result<OpenedThread> opened = co_await codex<OpenedThread>(std::move(job), limit);
  co_return opened;
}

asio::awaitable<Result<std::string>> fork(protocol::Provider provider, fs::path cwd, std::string session,
                                          std::string through, runtime::Duration limit) {
  if (provider != protocol::Provider::Codex)
    co_return failure(refusal(provider, "can't fork a conversation here."));
  constexpr std::string_view prefix = "Codex could not fork this conversation: ";
  std::optional<std::string> text = folder_text(cwd);
  if (!text)
    co_return failure(fmt::format("{}{}", prefix, k_codex_folder_not_text));
  // `session` is copied into the job while `through` is moved, because the check after the run
  // still compares the new id with it.
  auto job = [session, through = std::move(through), text = *text](AppServer& server) {
    return fork_job(server, session, through, text);
  };
  Result<json::Value> answer = co_await codex<json::Value>(std::move(job), limit);
  if (!answer)
    co_return failure(fmt::format("{}{}", prefix, answer.error().message));
  std::optional<std::string> id = thread_id(*answer);
  if (!id || id->empty() || *id == session)
    co_return failure(fmt::format("{}{}", prefix, k_codex_no_new_thread));
  co_return std::move(*id);
}

asio::awaitable<Result<void>> rewind(protocol::Provider provider, fs::path cwd, std::string session,
                                     std::string before, runtime::Duration limit) {
  if (provider != protocol::Provider::Codex)
    co_return failure(refusal(provider, "can't rewind a conversation here."));
  constexpr std::string_view prefix = "Codex could not rewind this conversation: ";
  std::optional<std::string> text = folder_text(cwd);
  if (!text)
    co_return failure(fmt::format("{}{}", prefix, k_codex_folder_not_text));
  auto job = [session = std::move(session), before = std::move(before), text = *text](AppServer& server) {
    return rewind_job(server, session, before, text);
  };
  // The answer's content is not needed, since rewind_job has already checked the thread ids; only
  // success or the error goes on to the caller.
  Result<json::Value> answer = co_await codex<json::Value>(std::move(job), limit);
  if (!answer)
    co_return failure(fmt::format("{}{}", prefix, answer.error().message));
  co_return Result<void>();
}

}  // namespace engine::history
