// The jobs of work that this engine does not do yet.
#include "engine/server/jobs.h"

#include <array>

#include "engine/runtime/task.h"

namespace engine::server {

namespace event = protocol::event;

Jobs::~Jobs() = default;

// A page is addressed as a chat whose second part is 0, and the turn is 0 too: page 7 gives chat
// {7, 0}, turn 0.
protocol::Envelope page_answer(std::uint64_t page, protocol::Event event) {
  return protocol::Envelope{{page, 0}, 0, std::move(event)};
}

static std::string not_yet() { return std::string(k_not_yet); }

// Stays alive for the whole chat and answers each Send with a failed turn, so that no turn is left
// open. It starts only after the previous session's task has ended.
boost::asio::awaitable<void> UnsupportedJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  if (start.previous) {
    auto ended = co_await start.previous->join();
    (void)ended;  // an earlier task's failure is not this one's
  }
  for (;;) {
    // No command means that the channel is closed and drained, which is the normal end of the
    // session.
    std::optional<protocol::Command> command = co_await start.commands.recv();
    if (!command)
      co_return;
    auto* send = std::get_if<protocol::command::Send>(&*command);
    // Other commands are taken off the channel and dropped without an answer.
    if (send == nullptr)
      continue;
    // Carries the turn number of the Send it answers, not 0, so that the failure lands on the
    // right turn.
    protocol::Envelope done{start.chat, send->turn, event::Done{protocol::TurnStatus::Failed, not_yet()}};
    // Waits when the channel is full; a failed send means that the receiver is gone, and the
    // session ends.
    auto sent = co_await to_loop.send(std::move(done));
    if (!sent)
      co_return;
  }
}

// Waits for the previous session like a real rewind would, so the answer never comes while that
// task is still running.
boost::asio::awaitable<void> UnsupportedJobs::rewind(RewindStart start, Outgoing out) {
  if (start.previous) {
    auto ended = co_await start.previous->join();
    (void)ended;
  }
  (void)out.send(protocol::Envelope{start.command.chat, 0, event::Rewound{not_yet()}});
  co_return;
}

boost::asio::awaitable<void> UnsupportedJobs::check_capabilities(protocol::command::CheckCapabilities command,
                                                                 runtime::Sender<protocol::Envelope> to_loop) {
  // The catalogue has no failure of its own here, so the message travels as a note in an otherwise
  // empty one.
  protocol::CapabilityCatalog catalog;
  catalog.notes.push_back(not_yet());
  // Built into a local: g++ 12 mishandles class temporaries in a co_await operand.
  protocol::Envelope answer = page_answer(command.page, event::CapabilitiesChecked{command.check, catalog});
  auto sent = co_await to_loop.send(std::move(answer));
  (void)sent;
}

boost::asio::awaitable<void> UnsupportedJobs::check_providers(protocol::command::CheckProviders command,
                                                              runtime::Sender<protocol::Envelope> to_loop) {
  // One entry per agent that the answer should list; a provider left out here would be missing
  // from the answer altogether.
  static constexpr std::array k_providers = {
      protocol::Provider::Codex, protocol::Provider::Claude, protocol::Provider::Cursor,
      protocol::Provider::Grok,  protocol::Provider::Antigravity, protocol::Provider::Pi,
      protocol::Provider::Omp,   protocol::Provider::Opencode, protocol::Provider::Muse};
  event::ProvidersChecked checked{command.check, {}};
  for (protocol::Provider provider : k_providers) {
    protocol::ProviderStatus status;
    status.provider = provider;
    // Unknown rather than a failed check, because nothing was looked at. The same text also fills
    // the catalogue error, so both parts of the record explain themselves.
    status.installation = protocol::CheckResult{protocol::CheckState::Unknown, not_yet()};
    status.catalog_error = not_yet();
    checked.providers.push_back(std::move(status));
  }
  protocol::Envelope answer = page_answer(command.page, std::move(checked));
  // Unlike the jobs that get an Outgoing, this one waits for room in the channel. If the receiver
  // is gone there is nobody left to tell, so the result is ignored.
  auto sent = co_await to_loop.send(std::move(answer));
  (void)sent;
}

boost::asio::awaitable<void> UnsupportedJobs::list_sessions(protocol::command::ListSessions command, Outgoing out) {
  (void)out.send(page_answer(command.page, event::SessionsListed{command.check, {}, not_yet()}));
  // This keyword is what makes the function a coroutine. Without it the body would be a plain
  // function that returns no awaitable, and the same holds for the short jobs below.
  co_return;
}

boost::asio::awaitable<void> UnsupportedJobs::open_session(protocol::command::OpenSession command, Outgoing out) {
  (void)out.send(page_answer(command.page, event::SessionOpened{command.check, std::nullopt, {}, not_yet()}));
  co_return;
}

boost::asio::awaitable<void> UnsupportedJobs::list_folders(protocol::command::ListFolders command, Outgoing out) {
  // The answer has no error member: an empty list is all it can say.
  (void)out.send(page_answer(command.page, event::FoldersListed{command.check, {}}));
  co_return;
}

// Addressed to the chat that asked, not to a page; the missing session together with the error
// marks the failure.
boost::asio::awaitable<void> UnsupportedJobs::fork(protocol::command::Fork command, Outgoing out) {
  (void)out.send(protocol::Envelope{command.chat, 0, event::Forked{std::nullopt, not_yet()}});
  co_return;
}

// The action is sent back so that the page knows which of its requests has ended.
boost::asio::awaitable<void> UnsupportedJobs::provider_action(protocol::command::ProviderAction command,
                                                              Outgoing out) {
  (void)out.send(page_answer(command.page, event::ProviderActionDone{command.action, not_yet()}));
  co_return;
}

// The receiver for codes has no name because no code is ever read; the sign-in goes straight to
// its Failed state.
boost::asio::awaitable<void> UnsupportedJobs::account_sign_in(protocol::command::AccountSignIn command,
                                                              runtime::Receiver<std::string>, Outgoing out) {
  (void)out.send(page_answer(command.page, event::AccountSignIn{command.dir, protocol::sign_in::Failed{not_yet()}}));
  co_return;
}

boost::asio::awaitable<void> UnsupportedJobs::account_check(protocol::command::AccountCheck command, Outgoing out) {
  // The answer has no error member: no identity and no limits is all it can say.
  (void)out.send(page_answer(command.page, event::AccountChecked{command.provider, command.dir, std::nullopt, {}}));
  co_return;
}

// The limits stay empty, the error says why, and the retry wait is 0.
boost::asio::awaitable<void> UnsupportedJobs::read_limits(protocol::command::ReadLimits command, Outgoing out) {
  (void)out.send(page_answer(command.page, event::LimitsRead{command.provider, command.dir, {}, not_yet(), 0}));
  co_return;
}

}  // namespace engine::server
