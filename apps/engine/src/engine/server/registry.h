// The command loop's chat registry: one session per chat, the rules by which
// a `send` is admitted, handed to the chat's session or to a new one, and how
// chats and pages are closed and rewound. A plain class owned by the loop's
// task; it starts tasks only through the starter it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/protocol/chat_id.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/task.h"

namespace engine::server {

// What a new session task is given.
struct SessionStart {
  protocol::ChatId chat;
  protocol::Provider provider = protocol::Provider::Codex;
  std::filesystem::path cwd;
  // The agent's own session to resume, if any.
  std::optional<std::string> native;
  runtime::Receiver<protocol::Command> commands;
  // The task of the session this one replaces: the new task waits for it to
  // end before it starts its agent.
  std::optional<runtime::JoinHandle<void>> previous;
};

// What a rewind job is given, with the task of the chat's removed session.
struct RewindStart {
  protocol::command::Rewind command;
  std::optional<runtime::JoinHandle<void>> previous;
};

// Starts the tasks that the registry decides on. The loop's implementation
// spawns them on the runtime with its session channel and output; tests give
// their own.
class TaskStarter {
 public:
  virtual ~TaskStarter();
  virtual runtime::JoinHandle<void> start_session(SessionStart start) = 0;
  virtual runtime::JoinHandle<void> start_rewind(RewindStart start) = 0;
};

// The engine's record of one chat.
struct Session {
  std::filesystem::path cwd;
  std::optional<std::string> native;
  protocol::SessionOptions options;
  runtime::UnboundedSender<protocol::Command> commands;
  runtime::JoinHandle<void> task;
  std::uint64_t turn = 0;
  bool busy = false;
  protocol::Provider provider = protocol::Provider::Codex;
};

// Refusal texts, as the desktop shows them.
inline constexpr std::string_view k_still_rewinding = "The conversation is still rewinding. Send again once it finishes.";
inline constexpr std::string_view k_cannot_change_project =
    "A conversation cannot change its project, or its provider while resuming a session. Start a new thread.";
inline constexpr std::string_view k_native_mismatch = "The saved native session does not match this conversation.";
inline constexpr std::string_view k_turn_still_running = "The previous turn is still running.";
inline constexpr std::string_view k_permission_unsupported = protocol::k_unsupported_permission;
inline constexpr std::string_view k_provider_disconnected =
    "Provider disconnected before accepting the message. Send it again.";
inline constexpr std::string_view k_steer_too_late =
    "The running turn ended before steering. The message is still queued.";
inline constexpr std::string_view k_request_inactive = "The request is no longer active.";
inline constexpr std::string_view k_rewind_waits = "Rewind waits until the turn ends.";

using protocol::accepts_permission;

// Main-task only (the command loop's); not thread-safe.
class Registry {
 public:
  explicit Registry(TaskStarter& starter) : m_starter(starter) {}

  // Each returns the envelope to answer with, if the command is answered.
  // `send`: admission, the choice of session and the hand-over.
  std::optional<protocol::Envelope> send(protocol::command::Send command);
  // `stop` and `context_usage`: forwarded when the chat has a session.
  void stop(protocol::command::Stop command);
  void context_usage(protocol::command::ContextUsage command);
  // `steer`, `respond`, `stop_agent`: forwarded when the chat's session runs
  // the named turn; otherwise the first two are answered.
  std::optional<protocol::Envelope> steer(protocol::command::Steer command);
  std::optional<protocol::Envelope> respond(protocol::command::Respond command);
  void stop_agent(protocol::command::StopAgent command);
  // `rewind`: refused while a turn runs or the previous rewind runs; else the
  // chat's session is let go and its task handed to the rewind job.
  std::optional<protocol::Envelope> rewind(protocol::command::Rewind command);
  // The session side of closing (no answer). close_page also aborts the
  // page's rewinds.
  void close_chat(protocol::ChatId chat);
  void close_page(std::uint64_t page);

  // An envelope from a session task: updates the session's busy and native
  // state and says whether to pass it on (false when the chat has no session).
  // Check results (capabilities_checked, providers_checked) are the loop's own
  // to filter; passing one here is a broken invariant.
  bool accept(const protocol::Envelope& envelope);

  // At the end of the loop: moves every session into the retiring list and
  // hands the whole list over, in order, for the shared final wait.
  std::vector<runtime::JoinHandle<void>> take_retiring();

  // For tests and diagnostics.
  const Session* session(protocol::ChatId chat) const;
  std::size_t retiring_count() const { return m_retiring.size(); }

 private:
  Session* find(protocol::ChatId chat);
  // Takes the chat's session out of the table, closing its queue, and keeps
  // its task handle.
  std::optional<runtime::JoinHandle<void>> remove(protocol::ChatId chat);
  // The first reason to refuse an otherwise admissible `send`.
  std::optional<std::string_view> refusal(const protocol::command::Send& command) const;

  TaskStarter& m_starter;
  std::unordered_map<protocol::ChatId, Session> m_sessions;
  std::unordered_map<protocol::ChatId, std::uint64_t> m_last_turns;
  std::unordered_set<std::uint64_t> m_closed_pages;
  std::unordered_set<protocol::ChatId> m_closed_chats;
  std::unordered_map<protocol::ChatId, runtime::JoinHandle<void>> m_rewinds;
  std::vector<runtime::JoinHandle<void>> m_retiring;
};

}  // namespace engine::server
