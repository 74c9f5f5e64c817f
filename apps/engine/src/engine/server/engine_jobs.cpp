/*
 * Runs the engine's jobs by handing each command to the module that does the work and turning the
 * result into one closing answer. History work goes through a helper that spawns it as a separate
 * task and joins it, so a crash there becomes an error or a fallback value instead of ending the
 * job without an answer. Antigravity actions run inside the job's own task and rely on catch
 * clauses for the same end, while limits readings are spawned and joined directly. Answers go to a
 * page or to a chat, depending on who asked, and a failed send of an answer is ignored.
 */
#include "engine/server/engine_jobs.h"

#include <exception>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "base/panic.h"
#include "engine/history/codex_history.h"
#include "engine/history/requests.h"
#include "engine/plan_limits/readers.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/server/account_jobs.h"

namespace engine::server {

namespace asio = boost::asio;
namespace event = protocol::event;

namespace {

constexpr std::string_view k_action_crashed =
    "Tavrolith hit an internal error while setting up Antigravity. Try again.";

// Runs `work` as a task of its own and awaits it, so that a panic in it is
// reported as a failure the caller can still answer with. Dropping the
// awaiting task (the loop aborts an older request of a page) aborts the work
// too, which ends any Codex server it had started.
template <class T>
asio::awaitable<Result<T>> contained(asio::awaitable<Result<T>> work) {
  // The guard lives in this coroutine's frame, so destroying the frame while it waits in the join
  // below also drops the guard.
  runtime::AbortOnDrop<Result<T>> guard{runtime::spawn(std::move(work))};
  runtime::Join<Result<T>> joined = guard.task.join();
  runtime::JoinResult<Result<T>> ended = co_await std::move(joined);
  // Two layers of failure meet here. An empty `ended` means the task itself did not finish, and
  // its message becomes an ordinary failure; otherwise `*ended` is the work's own Result, passed
  // on whether it succeeded or failed.
  if (!ended)
    co_return failure(ended.error().message);
  co_return std::move(*ended);
}

// The counterpart for work whose type has no room for an error: the caller chooses the value that
// stands for a task that broke, and the reason is lost.
template <class T>
asio::awaitable<T> contained_value(asio::awaitable<T> work, T fallback) {
  runtime::AbortOnDrop<T> guard{runtime::spawn(std::move(work))};
  runtime::Join<T> joined = guard.task.join();
  runtime::JoinResult<T> ended = co_await std::move(joined);
  if (!ended)
    co_return fallback;
  co_return std::move(*ended);
}

}  // namespace

// Not a coroutine itself: it passes on the awaitable of serve_session, so no extra frame sits
// between the caller and the session.
asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

asio::awaitable<void> EngineJobs::list_sessions(protocol::command::ListSessions command, Outgoing out) {
  asio::awaitable<Result<std::vector<protocol::SavedSession>>> work =
      history::sessions(command.provider, std::move(command.cwd), std::move(command.known));
  Result<std::vector<protocol::SavedSession>> listed = co_await contained(std::move(work));
  // The check number goes back with the answer so that the asker can match it to its request. The
  // list stays empty on failure and the error stays unset on success.
  event::SessionsListed answer{command.check, {}, std::nullopt};
  if (listed)
    answer.sessions = std::move(*listed);
  else
    answer.error = std::move(listed).error().message;
  (void)out.send(page_answer(command.page, std::move(answer)));
}

asio::awaitable<void> EngineJobs::open_session(protocol::command::OpenSession command, Outgoing out) {
  asio::awaitable<Result<history::Opened>> work =
      history::open(command.provider, std::move(command.cwd), std::move(command.session));
  Result<history::Opened> opened = co_await contained(std::move(work));
  event::SessionOpened answer{command.check, std::nullopt, {}, std::nullopt};
  // The opened pair is split into the session and its messages; on failure both keep their empty
  // values and only the error is set.
  if (opened) {
    answer.session = std::move(opened->first);
    answer.messages = std::move(opened->second);
  } else {
    answer.error = std::move(opened).error().message;
  }
  (void)out.send(page_answer(command.page, std::move(answer)));
}

asio::awaitable<void> EngineJobs::list_folders(protocol::command::ListFolders command, Outgoing out) {
  asio::awaitable<std::vector<protocol::KnownFolder>> work = history::folders();
  // A reading that breaks looks to the page like one that found no folders, since this is the
  // fallback.
  std::vector<protocol::KnownFolder> none;
  std::vector<protocol::KnownFolder> folders = co_await contained_value(std::move(work), std::move(none));
  (void)out.send(page_answer(command.page, event::FoldersListed{command.check, std::move(folders)}));
}

// Answers the chat rather than a page, with turn 0 because the answer belongs to no turn. Exactly
// one of session and error is set.
asio::awaitable<void> EngineJobs::fork(protocol::command::Fork command, Outgoing out) {
  asio::awaitable<Result<std::string>> work = history::fork(command.provider, std::move(command.cwd),
                                                            std::move(command.session), std::move(command.through));
  Result<std::string> forked = co_await contained(std::move(work));
  event::Forked answer{std::nullopt, std::nullopt};
  if (forked)
    answer.session = std::move(*forked);
  else
    answer.error = std::move(forked).error().message;
  (void)out.send(protocol::Envelope{command.chat, 0, std::move(answer)});
}

asio::awaitable<void> EngineJobs::rewind(RewindStart start, Outgoing out) {
  // The chat's session ends first (its agent may hold the thread); how it
  // ended makes no difference here, and there is no limit on the wait.
  if (start.previous) {
    runtime::Join<void> previous = start.previous->join();
    auto ended = co_await std::move(previous);
    (void)ended;
  }
  // A reference into `start`, which stays alive in the coroutine frame; provider and chat are
  // still read after the strings have been moved out.
  protocol::command::Rewind& command = start.command;
  asio::awaitable<Result<void>> work = history::rewind(command.provider, std::move(command.cwd),
                                                       std::move(command.session), std::move(command.before));
  Result<void> rewound = co_await contained(std::move(work));
  event::Rewound answer{std::nullopt};
  // Success is an answer without an error, since a rewind has no value to return.
  if (!rewound)
    answer.error = std::move(rewound).error().message;
  (void)out.send(protocol::Envelope{command.chat, 0, std::move(answer)});
}


boost::asio::awaitable<void> EngineJobs::account_sign_in(protocol::command::AccountSignIn command,
                                                         runtime::Receiver<std::string> codes, Outgoing out) {
  // The qualification is needed: inside the member, the bare name would find the member itself and
  // not the free function in the namespace.
  return server::account_sign_in(std::move(command), std::move(codes), std::move(out), m_accounts.sign_in);
}

boost::asio::awaitable<void> EngineJobs::account_check(protocol::command::AccountCheck command, Outgoing out) {
  return server::account_check(std::move(command), std::move(out), m_accounts.usage_limit);
}

boost::asio::awaitable<void> EngineJobs::provider_action(protocol::command::ProviderAction command, Outgoing out) {
  const std::uint64_t page = command.page;
  // The callback gets its own copy of the sender because `out` is still needed for the closing
  // answer after the action has ended.
  Outgoing links = out;
  antigravity::LinkCallback on_link = [links, page](std::string url) mutable {
    (void)links.send(page_answer(page, protocol::event::SignInUrl{std::move(url)}));
  };
  Result<void> outcome;
  try {
    // Awaited in this task, without `contained`, so exceptions from the action arrive in the
    // clauses below. The system_error clause has to stand before the std::exception one, its base
    // class, or an abort would be answered as a crash.
    outcome = co_await antigravity::run(command.action, std::move(on_link), m_sign_in);
  } catch (const boost::system::system_error& error) {
    // An abort of this task travels as this error and must go on travelling.
    if (error.code() == boost::asio::error::operation_aborted)
      throw;
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_action_crashed));
  } catch (const Panic&) {
    // No report here, unlike the other two clauses: a Panic has already been reported when it is
    // caught.
    outcome = failure(std::string(k_action_crashed));
  } catch (const std::exception& error) {
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_action_crashed));
  }
  std::optional<std::string> error;
  if (!outcome)
    error = std::move(outcome).error().message;
  (void)out.send(page_answer(page, protocol::event::ProviderActionDone{command.action, std::move(error)}));
}

// Holds the settings for as long as the reading runs.
static boost::asio::awaitable<plan_limits::Reading> reading(std::shared_ptr<const plan_limits::Settings> settings,
                                                            protocol::Provider provider,
                                                            std::optional<std::filesystem::path> folder) {
  co_return co_await plan_limits::read(*settings, provider, std::move(folder));
}

boost::asio::awaitable<void> EngineJobs::read_limits(protocol::command::ReadLimits command, Outgoing out) {
  // A copy, because the folder is moved into the reading while the answer still has to name
  // command.dir.
  std::optional<std::filesystem::path> folder = command.dir;
  // The reading runs as a task of its own, so that a failure inside it still
  // gets its answer here.
  runtime::JoinHandle<plan_limits::Reading> handle =
      runtime::spawn(reading(m_limits, command.provider, std::move(folder)));
  runtime::JoinResult<plan_limits::Reading> joined = co_await handle.join();
  protocol::event::LimitsRead answer{command.provider, command.dir, {}, std::nullopt, 0};
  // Three outcomes: the task broke (`joined` is empty), the reading ran but failed (`*joined` is
  // empty), or there are limits (`**joined`). The first has no wait time of its own, so it takes
  // the server wait; the second brings its own.
  if (!joined) {
    answer.error = std::string(k_limits_failed);
    answer.retry_after = plan_limits::k_wait_server;
  } else if (!*joined) {
    answer.error = std::move(joined->error().message);
    answer.retry_after = joined->error().wait;
  } else {
    answer.limits = std::move(**joined);
  }
  (void)out.send(page_answer(command.page, std::move(answer)));
}

}  // namespace engine::server
