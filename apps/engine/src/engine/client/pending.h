// The operations of one engine run that still wait for the engine's answer,
// and the failure events that stand in for answers that will never come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"

namespace engine::client {

class Pending {
 public:
  // Adds or removes entries for a command on its way to the engine.
  void book(const protocol::Command& command);
  // Removes the entries that an event from the engine answers.
  void observe(const protocol::Envelope& envelope);
  // One failure event per waiting operation, carrying `message`, in the order
  // steers, checks, actions, forks and rewinds, turns, then the page jobs:
  // history readings, folder lists, limit readings, account checks and
  // sign-ins. Each has the shape its kind's answer has for a failure (the
  // answers of folder lists and account checks have no room for `message`:
  // they come empty). The maps are emptied.
  std::vector<protocol::Envelope> fail(const std::string& message);

  bool empty() const;

 private:
  void close_page(std::uint64_t page);
  void close_chat(const protocol::ChatId& chat);

  // One page's history reading: a session list or an opened session. The
  // engine keeps one per page, a newer one replacing the one before, so the
  // newer one is the only one that will be answered.
  struct History {
    bool open = false;
    std::uint64_t check = 0;
  };
  // An account of one agent on one page: which answer a check, a limit
  // reading or a sign-in waits for. The engine answers each command of
  // these kinds, so equal commands in flight are counted.
  struct Account {
    std::uint64_t page = 0;
    protocol::Provider provider = protocol::Provider::Codex;
    std::optional<std::filesystem::path> dir;

    auto operator<=>(const Account&) const = default;
  };

  std::map<protocol::ChatId, std::uint64_t> m_turns;
  // (page, true for capabilities) to the check number.
  std::map<std::pair<std::uint64_t, bool>, std::uint64_t> m_checks;
  // (chat, steer request) to the turn.
  std::map<std::pair<protocol::ChatId, std::uint64_t>, std::uint64_t> m_steers;
  std::map<std::uint64_t, protocol::ProviderAction> m_actions;
  // true for a fork, false for a rewind.
  std::map<protocol::ChatId, bool> m_forks;
  std::map<std::uint64_t, History> m_histories;
  // (page, check) of each folder list, to the number in flight.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> m_folder_lists;
  std::map<Account, std::size_t> m_limit_reads;
  std::map<Account, std::size_t> m_account_checks;
  // (page, folder) of each sign-in, to the number in flight; a sign-in
  // waits until its last step (signed in or failed), or until it is
  // cancelled, which the engine does not answer.
  std::map<std::pair<std::uint64_t, std::filesystem::path>, std::size_t> m_sign_ins;
};

// The message of the answers given while no engine runs.
inline constexpr std::string_view k_disconnected = "The local engine is disconnected.";

// The event that answers `command` when it cannot reach the engine at all
// (no engine runs, or the command cannot be written), carrying `message`.
// Nothing for commands that expect no answer. `sign_in_dir` is the folder of
// the page's last account sign-in, which "account_code" does not name.
std::optional<protocol::Envelope> refusal(const protocol::Command& command, const std::string& message,
                                          const std::optional<std::filesystem::path>& sign_in_dir = std::nullopt);

}  // namespace engine::client
