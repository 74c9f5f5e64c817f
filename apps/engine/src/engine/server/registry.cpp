// The command loop's chat registry: admission, session choice, closing and
// rewinding.
#include "engine/server/registry.h"

#include <utility>
#include <variant>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::server {

TaskStarter::~TaskStarter() = default;


// The queue counts as open while the session task still holds its receiving
// side; once the task has let go, nothing sent there will ever be read.
static bool is_open(const Session& session) { return !session.commands.is_closed(); }

// A session that is running a turn and can still be reached: the only state
// in which commands aimed at a turn make sense.
static bool runs_turn(const Session& session, std::uint64_t turn) {
  return session.busy && session.turn == turn && is_open(session);
}

static protocol::Envelope failed_turn(protocol::ChatId chat, std::uint64_t turn, std::string_view error) {
  return protocol::Envelope{
      .chat = chat,
      .turn = turn,
      .event = protocol::event::Done{.status = protocol::TurnStatus::Failed, .error = std::string(error)},
  };
}

static void prune_finished(std::vector<runtime::JoinHandle<void>>& handles) {
  std::erase_if(handles, [](const runtime::JoinHandle<void>& handle) { return handle.is_finished(); });
}

static bool rewind_running(const std::unordered_map<protocol::ChatId, runtime::JoinHandle<void>>& rewinds,
                           protocol::ChatId chat) {
  auto found = rewinds.find(chat);
  return found != rewinds.end() && !found->second.is_finished();
}

Session* Registry::find(protocol::ChatId chat) {
  auto found = m_sessions.find(chat);
  return found == m_sessions.end() ? nullptr : &found->second;
}

const Session* Registry::session(protocol::ChatId chat) const {
  auto found = m_sessions.find(chat);
  return found == m_sessions.end() ? nullptr : &found->second;
}

std::optional<runtime::JoinHandle<void>> Registry::remove(protocol::ChatId chat) {
  auto found = m_sessions.find(chat);
  if (found == m_sessions.end())
    return std::nullopt;
  runtime::JoinHandle<void> task = std::move(found->second.task);
  // Erasing drops the only sender, which closes the queue: the old task reads
  // what is left and winds down on its own.
  m_sessions.erase(found);
  return task;
}

std::optional<std::string_view> Registry::refusal(const protocol::command::Send& command) const {
  if (rewind_running(m_rewinds, command.chat))
    return k_still_rewinding;
  if (const Session* current = session(command.chat)) {
    if (!protocol::same_path(current->cwd, command.cwd))
      return k_cannot_change_project;
    bool same_agent = current->provider == command.provider;
    if (same_agent && current->native && command.resume && *current->native != *command.resume)
      return k_native_mismatch;
    if (!same_agent && command.resume)
      return k_cannot_change_project;
    if (current->busy && is_open(*current))
      return k_turn_still_running;
  }
  if (!accepts_permission(command.provider, command.options.permission))
    return k_permission_unsupported;
  return std::nullopt;
}

std::optional<protocol::Envelope> Registry::send(protocol::command::Send command) {
  const protocol::ChatId chat = command.chat;
  const std::uint64_t turn = command.turn;

  // A turn number the chat has already used is a repeat or arrived late.
  if (auto last = m_last_turns.find(chat); last != m_last_turns.end() && turn <= last->second)
    return std::nullopt;
  if (m_closed_pages.contains(chat.page) || m_closed_chats.contains(chat))
    return std::nullopt;
  // A refused turn is not recorded, so the desktop may send the same turn again
  // once the cause is gone.
  if (std::optional<std::string_view> reason = refusal(command))
    return failed_turn(chat, turn, *reason);
  m_last_turns[chat] = turn;

  // Whether the running agent can take this message, or a new one must start.
  Session* current = find(chat);
  bool let_go = !current || !is_open(*current) || current->options != command.options;
  bool restart = false;
  std::optional<std::string> native;
  if (command.fork) {
    restart = true;
  } else if (command.resume) {
    restart = let_go;
    // The session may have learnt its id from the agent since it started; that
    // id is the conversation as it is now.
    native = current && current->native ? current->native : command.resume;
  } else {
    // Without a resume the desktop asks for a fresh conversation, which an agent
    // that already named its session, or another agent, cannot continue.
    restart = let_go || current->native || current->provider != command.provider;
  }

  if (restart) {
    std::optional<runtime::JoinHandle<void>> previous = remove(chat);
    auto [sender, receiver] = runtime::unbounded<protocol::Command>();
    runtime::JoinHandle<void> task = m_starter.start_session(SessionStart{
        .chat = chat,
        .provider = command.provider,
        .cwd = command.cwd,
        .native = native,
        .commands = std::move(receiver),
        .previous = std::move(previous),
    });
    auto [entry, inserted] = m_sessions.emplace(chat, Session{
                                                          .cwd = command.cwd,
                                                          .native = std::move(native),
                                                          .options = command.options,
                                                          .commands = std::move(sender),
                                                          .task = std::move(task),
                                                          .turn = turn,
                                                          .busy = true,
                                                          .provider = command.provider,
                                                      });
    if (!inserted)
      panic("a restarted chat still had a session record");
    current = &entry->second;
  }

  current->turn = turn;
  current->busy = true;
  if (!current->commands.send(protocol::Command(std::move(command)))) {
    // The task let go of its queue just now. The record stays; the next send
    // finds the queue closed and starts a new session.
    current->busy = false;
    return failed_turn(chat, turn, k_provider_disconnected);
  }
  return std::nullopt;
}

void Registry::stop(protocol::command::Stop command) {
  if (Session* current = find(command.chat))
    (void)current->commands.send(protocol::Command(std::move(command)));
}

void Registry::context_usage(protocol::command::ContextUsage command) {
  if (Session* current = find(command.chat))
    (void)current->commands.send(protocol::Command(std::move(command)));
}

std::optional<protocol::Envelope> Registry::steer(protocol::command::Steer command) {
  Session* current = find(command.chat);
  if (current && runs_turn(*current, command.turn)) {
    (void)current->commands.send(protocol::Command(std::move(command)));
    return std::nullopt;
  }
  // The desktop keeps the steer text queued and sends it with the next turn.
  return protocol::Envelope{
      .chat = command.chat,
      .turn = command.turn,
      .event = protocol::event::SteerResult{.request = command.request, .error = std::string(k_steer_too_late)},
  };
}

std::optional<protocol::Envelope> Registry::respond(protocol::command::Respond command) {
  Session* current = find(command.chat);
  if (current && runs_turn(*current, command.turn)) {
    (void)current->commands.send(protocol::Command(std::move(command)));
    return std::nullopt;
  }
  return protocol::Envelope{
      .chat = command.chat,
      .turn = command.turn,
      .event = protocol::event::RequestFailed{.id = std::move(command.request_id),
                                              .error = std::string(k_request_inactive)},
  };
}

void Registry::stop_agent(protocol::command::StopAgent command) {
  Session* current = find(command.chat);
  if (current && runs_turn(*current, command.turn))
    (void)current->commands.send(protocol::Command(std::move(command)));
}

std::optional<protocol::Envelope> Registry::rewind(protocol::command::Rewind command) {
  const protocol::ChatId chat = command.chat;
  const Session* current = session(chat);
  // Cutting the agent's history while it writes to it, or while another cut is
  // under way, would leave the conversation in an unknown state.
  if ((current && current->busy && is_open(*current)) || rewind_running(m_rewinds, chat)) {
    return protocol::Envelope{
        .chat = chat,
        .turn = 0,
        .event = protocol::event::Rewound{.error = std::string(k_rewind_waits)},
    };
  }
  std::optional<runtime::JoinHandle<void>> previous = remove(chat);
  runtime::JoinHandle<void> job =
      m_starter.start_rewind(RewindStart{.command = std::move(command), .previous = std::move(previous)});
  // An older handle here belongs to a job that has finished (the guard above
  // let this one through), so replacing it only forgets it.
  m_rewinds.insert_or_assign(chat, std::move(job));
  return std::nullopt;
}

void Registry::close_chat(protocol::ChatId chat) {
  m_closed_chats.insert(chat);
  if (auto found = m_rewinds.find(chat); found != m_rewinds.end()) {
    found->second.abort();
    m_rewinds.erase(found);
  }
  if (!m_sessions.contains(chat))
    return;
  prune_finished(m_retiring);
  // Session tasks are never aborted: each ends its agent itself once its queue
  // is closed.
  if (std::optional<runtime::JoinHandle<void>> task = remove(chat))
    m_retiring.push_back(std::move(*task));
}

void Registry::close_page(std::uint64_t page) {
  m_closed_pages.insert(page);
  std::vector<protocol::ChatId> chats;
  for (const auto& [chat, _] : m_sessions) {
    if (chat.page == page)
      chats.push_back(chat);
  }
  prune_finished(m_retiring);
  for (protocol::ChatId chat : chats) {
    if (std::optional<runtime::JoinHandle<void>> task = remove(chat))
      m_retiring.push_back(std::move(*task));
  }
  std::erase_if(m_rewinds, [page](const auto& entry) {
    if (entry.first.page != page)
      return false;
    entry.second.abort();
    return true;
  });
}

bool Registry::accept(const protocol::Envelope& envelope) {
  if (std::holds_alternative<protocol::event::CapabilitiesChecked>(envelope.event) ||
      std::holds_alternative<protocol::event::ProvidersChecked>(envelope.event))
    panic("check results go through the page's check slots, not through the chat registry");
  Session* current = find(envelope.chat);
  if (!current)
    return false;
  // Only the current turn moves busy: a woke or done of an older turn that was
  // still in the channel must not undo the hand-over of a newer one.
  if (std::holds_alternative<protocol::event::Woke>(envelope.event)) {
    if (envelope.turn == current->turn)
      current->busy = true;
  } else if (std::holds_alternative<protocol::event::Done>(envelope.event)) {
    if (envelope.turn == current->turn)
      current->busy = false;
  } else if (const auto* named = std::get_if<protocol::event::Session>(&envelope.event)) {
    current->native = named->id;
  }
  return true;
}

std::vector<runtime::JoinHandle<void>> Registry::take_retiring() {
  for (auto& [_, remaining] : m_sessions)
    m_retiring.push_back(std::move(remaining.task));
  // Clearing drops every sender, so each remaining session sees its queue end.
  m_sessions.clear();
  return std::exchange(m_retiring, {});
}

}  // namespace engine::server
