#include "engine/server/engine_jobs.h"

#include <utility>

#include "engine/history/codex_history.h"
#include "engine/history/requests.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"

namespace engine::server {

namespace asio = boost::asio;
namespace event = protocol::event;

namespace {

// Runs `work` as a task of its own and awaits it, so that a panic in it is
// reported as a failure the caller can still answer with. Dropping the
// awaiting task (the loop aborts an older request of a page) aborts the work
// too, which ends any Codex server it had started.
template <class T>
asio::awaitable<Result<T>> contained(asio::awaitable<Result<T>> work) {
  struct AbortOnDrop {
    runtime::JoinHandle<Result<T>> task;
    ~AbortOnDrop() { task.abort(); }
  } guard{runtime::spawn(std::move(work))};
  runtime::Join<Result<T>> joined = guard.task.join();
  runtime::JoinResult<Result<T>> ended = co_await std::move(joined);
  if (!ended)
    co_return failure(ended.error().message);
  co_return std::move(*ended);
}

template <class T>
asio::awaitable<T> contained_value(asio::awaitable<T> work, T fallback) {
  struct AbortOnDrop {
    runtime::JoinHandle<T> task;
    ~AbortOnDrop() { task.abort(); }
  } guard{runtime::spawn(std::move(work))};
  runtime::Join<T> joined = guard.task.join();
  runtime::JoinResult<T> ended = co_await std::move(joined);
  if (!ended)
    co_return fallback;
  co_return std::move(*ended);
}

}  // namespace

asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

asio::awaitable<void> EngineJobs::list_sessions(protocol::command::ListSessions command, Outgoing out) {
  asio::awaitable<Result<std::vector<protocol::SavedSession>>> work =
      history::sessions(command.provider, std::move(command.cwd), std::move(command.known));
  Result<std::vector<protocol::SavedSession>> listed = co_await contained(std::move(work));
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
  std::vector<protocol::KnownFolder> none;
  std::vector<protocol::KnownFolder> folders = co_await contained_value(std::move(work), std::move(none));
  (void)out.send(page_answer(command.page, event::FoldersListed{command.check, std::move(folders)}));
}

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
  protocol::command::Rewind& command = start.command;
  asio::awaitable<Result<void>> work = history::rewind(command.provider, std::move(command.cwd),
                                                       std::move(command.session), std::move(command.before));
  Result<void> rewound = co_await contained(std::move(work));
  event::Rewound answer{std::nullopt};
  if (!rewound)
    answer.error = std::move(rewound).error().message;
  (void)out.send(protocol::Envelope{command.chat, 0, std::move(answer)});
}

}  // namespace engine::server
