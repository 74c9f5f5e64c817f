// Booking commands that wait for an answer, crossing them off as the engine
// answers, and the failure events of a run that ended first.
#include "engine/client/pending.h"

#include <type_traits>

#include "engine/base_names.h"

namespace engine::client {

namespace command = protocol::command;
namespace event = protocol::event;
using protocol::ChatId;
using protocol::Envelope;

// Page-level answers travel on thread 0 and turn 0 of the page.
static Envelope page_answer(std::uint64_t page, protocol::Event event) {
  return Envelope{ChatId{page, 0}, 0, std::move(event)};
}

template <class Map, class Predicate>
static void erase_keys(Map& map, Predicate predicate) {
  // Erasing from a map invalidates only the erased entry's iterator, and erase returns the next
  // one, so the loop steps forward itself only when it keeps an entry.
  for (auto entry = map.begin(); entry != map.end();) {
    if (predicate(entry->first))
      entry = map.erase(entry);
    else
      ++entry;
  }
}

// Forgets whatever the page still waits for, in its chats as well as at page level, so a later
// fail() makes no events for it. A new map keyed by page or chat needs a line here too.
void Pending::close_page(std::uint64_t page) {
  erase_keys(m_turns, [&](const ChatId& chat) { return chat.page == page; });
  erase_keys(m_checks, [&](const auto& key) { return key.first == page; });
  erase_keys(m_steers, [&](const auto& key) { return key.first.page == page; });
  erase_keys(m_actions, [&](std::uint64_t key) { return key == page; });
  erase_keys(m_forks, [&](const ChatId& chat) { return chat.page == page; });
  m_histories.erase(page);
  erase_keys(m_folder_lists, [&](const auto& key) { return key.first == page; });
  erase_keys(m_limit_reads, [&](const Account& key) { return key.page == page; });
  erase_keys(m_account_checks, [&](const Account& key) { return key.page == page; });
  erase_keys(m_sign_ins, [&](const auto& key) { return key.first == page; });
}

// One answer of a kind whose commands are counted has come.
template <class Map, class Key>
static void answer_one(Map& map, const Key& key) {
  // An answer nobody waits for is ignored. An entry goes when its count reaches zero, so a stored
  // count is at least 1. Two equal folder lists give a count of 2; the first answer leaves 1 and
  // the second removes the entry.
  auto found = map.find(key);
  if (found == map.end())
    return;
  if (--found->second == 0)
    map.erase(found);
}

// Only the maps keyed by chat are touched; checks, histories and account work belong to the page
// and go on waiting.
void Pending::close_chat(const ChatId& chat) {
  m_turns.erase(chat);
  erase_keys(m_steers, [&](const auto& key) { return key.first == chat; });
  m_forks.erase(chat);
}

void Pending::book(const protocol::Command& command) {
  std::visit(
      [this](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // Each branch reads members that other command types lack, so the choice must be made at
        // compile time. A command type with no branch, such as Respond, books nothing and so gets
        // no event from fail().
        if constexpr (std::is_same_v<C, command::Send>) {
          // One turn per chat: a newer Send replaces the number, and observe() then ignores a late
          // Done of the older turn.
          m_turns[c.chat] = c.turn;
        } else if constexpr (std::is_same_v<C, command::Steer>) {
          // The request is part of the key, so several steers of one chat can wait side by side.
          // The turn is kept only to address the failure event.
          m_steers[{c.chat, c.request}] = c.turn;
        } else if constexpr (std::is_same_v<C, command::CheckProviders>) {
          // A newer check of the same kind takes the slot. After checks 4 and 5, the answer to 4
          // matches nothing, and the answer to 5 clears the entry.
          m_checks[{c.page, false}] = c.check;
        } else if constexpr (std::is_same_v<C, command::CheckCapabilities>) {
          m_checks[{c.page, true}] = c.check;
        } else if constexpr (std::is_same_v<C, command::ProviderAction>) {
          m_actions[c.page] = c.action;
        } else if constexpr (std::is_same_v<C, command::Fork>) {
          // Fork and rewind share one slot per chat, so the later of the two decides which failure
          // event the chat gets.
          m_forks[c.chat] = true;
        } else if constexpr (std::is_same_v<C, command::Rewind>) {
          m_forks[c.chat] = false;
        } else if constexpr (std::is_same_v<C, command::ListSessions>) {
          // Listing and opening share the page's slot; the flag remembers which answer is due.
          m_histories[c.page] = History{false, c.check};
        } else if constexpr (std::is_same_v<C, command::OpenSession>) {
          m_histories[c.page] = History{true, c.check};
        } else if constexpr (std::is_same_v<C, command::ListFolders>) {
          // A missing key starts at zero, so the first command makes the count 1.
          ++m_folder_lists[{c.page, c.check}];
        } else if constexpr (std::is_same_v<C, command::ReadLimits>) {
          // A command without a folder has a key of its own, apart from that of any named folder.
          ++m_limit_reads[Account{c.page, c.provider, c.dir}];
        } else if constexpr (std::is_same_v<C, command::AccountCheck>) {
          ++m_account_checks[Account{c.page, c.provider, c.dir}];
        } else if constexpr (std::is_same_v<C, command::AccountSignIn>) {
          ++m_sign_ins[{c.page, c.dir}];
        } else if constexpr (std::is_same_v<C, command::AccountCancel>) {
          // The page's sign-ins are removed for every folder and whatever their count, since the
          // command is matched by page alone.
          erase_keys(m_sign_ins, [&](const auto& key) { return key.first == c.page; });
        } else if constexpr (std::is_same_v<C, command::ClosePage>) {
          close_page(c.page);
        } else if constexpr (std::is_same_v<C, command::CloseChat>) {
          close_chat(c.chat);
        }
      },
      command);
}

void Pending::observe(const Envelope& envelope) {
  const ChatId& chat = envelope.chat;
  // Clears a check only when the number is still the booked one, so an answer to a replaced check
  // leaves the newer one waiting.
  auto answer_check = [&](bool capabilities, std::uint64_t check) {
    auto found = m_checks.find({chat.page, capabilities});
    if (found != m_checks.end() && found->second == check)
      m_checks.erase(found);
  };
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Done>) {
          auto found = m_turns.find(chat);
          // The turn must match, or a late Done of an earlier turn would end the wait for the
          // current one.
          if (found != m_turns.end() && found->second == envelope.turn)
            m_turns.erase(found);
        } else if constexpr (std::is_same_v<E, event::Woke>) {
          // The only event that adds an entry: a turn that no Send booked is now running, and
          // fail() must be able to end it with a Done.
          m_turns[chat] = envelope.turn;
        } else if constexpr (std::is_same_v<E, event::ProvidersChecked> ||
                             std::is_same_v<E, event::ProviderCheckFailed>) {
          // Success and failure both carry the check number and end the wait alike.
          answer_check(false, e.check);
        } else if constexpr (std::is_same_v<E, event::CapabilitiesChecked>) {
          answer_check(true, e.check);
        } else if constexpr (std::is_same_v<E, event::SteerResult>) {
          // Matched by chat and request only; the turn is not compared. Erasing an absent key does
          // nothing.
          m_steers.erase({chat, e.request});
        } else if constexpr (std::is_same_v<E, event::ProviderActionDone>) {
          auto found = m_actions.find(chat.page);
          if (found != m_actions.end() && found->second == e.action)
            m_actions.erase(found);
        } else if constexpr (std::is_same_v<E, event::Forked> || std::is_same_v<E, event::Rewound>) {
          // Either event clears the chat's slot, without a look at the flag that tells fork from
          // rewind.
          m_forks.erase(chat);
        } else if constexpr (std::is_same_v<E, event::SessionsListed> || std::is_same_v<E, event::SessionOpened>) {
          auto found = m_histories.find(chat.page);
          // Both the kind and the number must agree. If list 7 was replaced by open 8,
          // SessionsListed with check 7 leaves the entry in place.
          if (found != m_histories.end() && found->second.open == std::is_same_v<E, event::SessionOpened> &&
              found->second.check == e.check)
            m_histories.erase(found);
        } else if constexpr (std::is_same_v<E, event::FoldersListed>) {
          answer_one(m_folder_lists, std::pair{chat.page, e.check});
        } else if constexpr (std::is_same_v<E, event::LimitsRead>) {
          answer_one(m_limit_reads, Account{chat.page, e.provider, e.dir});
        } else if constexpr (std::is_same_v<E, event::AccountChecked>) {
          answer_one(m_account_checks, Account{chat.page, e.provider, e.dir});
        } else if constexpr (std::is_same_v<E, event::AccountSignIn>) {
          // Links and requests for a code are steps on the way.
          if (std::holds_alternative<protocol::sign_in::Done>(e.step) ||
              std::holds_alternative<protocol::sign_in::Failed>(e.step))
            answer_one(m_sign_ins, std::pair{chat.page, e.dir});
        }
      },
      envelope.event);
}

// Builds the events from the maps and then resets the object, so a second call returns nothing and
// the caller holds the only copy of these answers.
std::vector<Envelope> Pending::fail(const std::string& message) {
  std::vector<Envelope> out;
  for (const auto& [key, turn] : m_steers) {
    // A booked steer may or may not have reached the engine, so the text says that delivery is
    // unconfirmed. refusal() sends the bare message instead.
    out.push_back(Envelope{key.first, turn,
                           event::SteerResult{key.second, message +
                                                               " Steering delivery is unconfirmed; the message is "
                                                               "still queued."}});
  }
  for (const auto& [key, check] : m_checks) {
    // Capabilities have no failure event of their own; the message travels as an error inside an
    // otherwise empty catalog.
    if (key.second)
      out.push_back(page_answer(key.first, event::CapabilitiesChecked{check, protocol::CapabilityCatalog{{}, {message}}}));
    else
      out.push_back(page_answer(key.first, event::ProviderCheckFailed{check, message}));
  }
  for (const auto& [page, action] : m_actions)
    out.push_back(page_answer(page, event::ProviderActionDone{action, message}));
  for (const auto& [chat, fork] : m_forks) {
    if (fork)
      out.push_back(Envelope{chat, 0, event::Forked{std::nullopt, message}});
    else
      out.push_back(Envelope{chat, 0, event::Rewound{message}});
  }
  // The number comes from the last Send or Woke of the chat, so the page can match this Done to
  // the turn it shows as running.
  for (const auto& [chat, turn] : m_turns)
    out.push_back(Envelope{chat, turn, event::Done{protocol::TurnStatus::Failed, message}});
  for (const auto& [page, history] : m_histories) {
    if (history.open)
      out.push_back(page_answer(page, event::SessionOpened{history.check, std::nullopt, {}, message}));
    else
      out.push_back(page_answer(page, event::SessionsListed{history.check, {}, message}));
  }
  for (const auto& [key, count] : m_folder_lists) {
    // One event per counted command: three equal requests in flight get three answers, as the
    // engine would have given.
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(page_answer(key.first, event::FoldersListed{key.second, {}}));
  }
  for (const auto& [account, count] : m_limit_reads) {
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(page_answer(account.page, event::LimitsRead{account.provider, account.dir, {}, message, 0}));
  }
  for (const auto& [account, count] : m_account_checks) {
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(page_answer(account.page, event::AccountChecked{account.provider, account.dir, std::nullopt, {}}));
  }
  for (const auto& [key, count] : m_sign_ins) {
    // Failed is a final step, so it ends the wait in the same way as a failure reported by the
    // engine.
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(page_answer(key.first, event::AccountSignIn{key.second, protocol::sign_in::Failed{message}}));
  }
  *this = Pending();
  return out;
}

bool Pending::empty() const {
  // Testing the counted maps for emptiness is enough, because answer_one never leaves an entry
  // with a count of zero.
  return m_turns.empty() && m_checks.empty() && m_steers.empty() && m_actions.empty() && m_forks.empty() &&
         m_histories.empty() && m_folder_lists.empty() && m_limit_reads.empty() && m_account_checks.empty() &&
         m_sign_ins.empty();
}

// Reads and changes no Pending. If the command was also booked, its entry stays, and fail() would
// answer it a second time.
std::optional<Envelope> refusal(const protocol::Command& command, const std::string& message,
                                const std::optional<std::filesystem::path>& sign_in_dir) {
  // The return type is spelled out because std::visit needs the same type from every branch, while
  // the branches return an Envelope or std::nullopt.
  return std::visit(
      [&](const auto& c) -> std::optional<Envelope> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::Send>) {
          return Envelope{c.chat, c.turn, event::Done{protocol::TurnStatus::Failed, message}};
        } else if constexpr (std::is_same_v<C, command::Steer>) {
          return Envelope{c.chat, c.turn, event::SteerResult{c.request, message}};
        } else if constexpr (std::is_same_v<C, command::Respond>) {
          // Respond is answered only here: it is never booked, so fail() has no matching event.
          return Envelope{c.chat, c.turn, event::RequestFailed{c.request_id, message}};
        } else if constexpr (std::is_same_v<C, command::CheckCapabilities>) {
          return page_answer(c.page, event::CapabilitiesChecked{c.check, protocol::CapabilityCatalog{{}, {message}}});
        } else if constexpr (std::is_same_v<C, command::CheckProviders>) {
          return page_answer(c.page, event::ProviderCheckFailed{c.check, message});
        } else if constexpr (std::is_same_v<C, command::ProviderAction>) {
          return page_answer(c.page, event::ProviderActionDone{c.action, message});
        } else if constexpr (std::is_same_v<C, command::Fork>) {
          return Envelope{c.chat, 0, event::Forked{std::nullopt, message}};
        } else if constexpr (std::is_same_v<C, command::Rewind>) {
          return Envelope{c.chat, 0, event::Rewound{message}};
        } else if constexpr (std::is_same_v<C, command::ListSessions>) {
          return page_answer(c.page, event::SessionsListed{c.check, {}, message});
        } else if constexpr (std::is_same_v<C, command::OpenSession>) {
          return page_answer(c.page, event::SessionOpened{c.check, std::nullopt, {}, message});
        } else if constexpr (std::is_same_v<C, command::ListFolders>) {
          // A folder list has no error member; an empty list ends the wait.
          return page_answer(c.page, event::FoldersListed{c.check, {}});
        } else if constexpr (std::is_same_v<C, command::AccountSignIn>) {
          return page_answer(c.page, event::AccountSignIn{c.dir, protocol::sign_in::Failed{message}});
        } else if constexpr (std::is_same_v<C, command::AccountCode>) {
          // The command names no folder, so the answer uses the one the caller passes, or an empty
          // path when there is none.
          return page_answer(c.page, event::AccountSignIn{sign_in_dir.value_or(std::filesystem::path()),
                                                          protocol::sign_in::Failed{message}});
        } else if constexpr (std::is_same_v<C, command::AccountCheck>) {
          // The answer has no error member: no identity and no limits is all
          // it can say, and it ends the wait.
          return page_answer(c.page, event::AccountChecked{c.provider, c.dir, std::nullopt, {}});
        } else if constexpr (std::is_same_v<C, command::ReadLimits>) {
          // The lists stay empty and the message fills the error member, the same shape that
          // fail() gives a waiting reading.
          return page_answer(c.page, event::LimitsRead{c.provider, c.dir, {}, message, 0});
        } else {
          // Commands such as ClosePage, CloseChat and AccountCancel end here: no page waits for an
          // answer to them.
          return std::nullopt;
        }
      },
      command);
}

}  // namespace engine::client
