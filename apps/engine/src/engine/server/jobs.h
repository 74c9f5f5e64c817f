// The tasks that the command loop starts: one session task per chat, and the
// one-off jobs of pages and chats. The loop decides when each starts and what
// becomes of its answers; a Jobs implementation decides what the task does.
#pragma once

#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/server/outgoing.h"
#include "engine/server/registry.h"

namespace engine::server {

// Every task gets its inputs by value: it may outlive the loop that started it.
// Implementations must outlive the runtime's tasks.
class Jobs {
 public:
  virtual ~Jobs();

  // Serves one chat: waits for `start.previous` to end, then takes the chat's
  // commands in order (the first is the `send` that created it) and sends the
  // chat's envelopes to the loop. Ends once its command queue is closed and
  // drained.
  virtual boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) = 0;
  // Waits for `start.previous`, rewinds, and answers with "rewound".
  virtual boost::asio::awaitable<void> rewind(RewindStart start, Outgoing out) = 0;

  // Checks answer on the session channel; the loop drops stale answers.
  virtual boost::asio::awaitable<void> check_capabilities(protocol::command::CheckCapabilities command,
                                                          runtime::Sender<protocol::Envelope> to_loop) = 0;
  virtual boost::asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                                       runtime::Sender<protocol::Envelope> to_loop) = 0;

  virtual boost::asio::awaitable<void> list_sessions(protocol::command::ListSessions command, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> open_session(protocol::command::OpenSession command, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> list_folders(protocol::command::ListFolders command, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> fork(protocol::command::Fork command, Outgoing out) = 0;
  // Only for Antigravity: every other agent is refused by the loop itself.
  virtual boost::asio::awaitable<void> provider_action(protocol::command::ProviderAction command, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command,
                                                       runtime::Receiver<std::string> codes, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out) = 0;
  virtual boost::asio::awaitable<void> read_limits(protocol::command::ReadLimits command, Outgoing out) = 0;
};

// The answer of work this engine does not do yet.
inline constexpr std::string_view k_not_yet = "This engine cannot do that yet.";

// Jobs that answer every command at once with k_not_yet in the answer's error,
// so the desktop never waits for an answer that cannot come. The engine's own
// jobs derive from it and replace what they can do.
class UnsupportedJobs : public Jobs {
 public:
  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> rewind(RewindStart start, Outgoing out) override;
  boost::asio::awaitable<void> check_capabilities(protocol::command::CheckCapabilities command,
                                                  runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                               runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> list_sessions(protocol::command::ListSessions command, Outgoing out) override;
  boost::asio::awaitable<void> open_session(protocol::command::OpenSession command, Outgoing out) override;
  boost::asio::awaitable<void> list_folders(protocol::command::ListFolders command, Outgoing out) override;
  boost::asio::awaitable<void> fork(protocol::command::Fork command, Outgoing out) override;
  boost::asio::awaitable<void> provider_action(protocol::command::ProviderAction command, Outgoing out) override;
  boost::asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command,
                                               runtime::Receiver<std::string> codes, Outgoing out) override;
  boost::asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out) override;
  boost::asio::awaitable<void> read_limits(protocol::command::ReadLimits command, Outgoing out) override;
};

// The envelope of a page's answer: chat {page, 0}, turn 0.
protocol::Envelope page_answer(std::uint64_t page, protocol::Event event);

}  // namespace engine::server
