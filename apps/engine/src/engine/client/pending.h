// The operations of one engine run that still wait for the engine's answer,
// and the failure events that stand in for answers that will never come.
#pragma once

#include <cstdint>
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
  // steers, checks, actions, forks and rewinds, turns; the maps are emptied.
  std::vector<protocol::Envelope> fail(const std::string& message);

  bool empty() const;

 private:
  void close_page(std::uint64_t page);
  void close_chat(const protocol::ChatId& chat);

  std::map<protocol::ChatId, std::uint64_t> m_turns;
  // (page, true for capabilities) to the check number.
  std::map<std::pair<std::uint64_t, bool>, std::uint64_t> m_checks;
  // (chat, steer request) to the turn.
  std::map<std::pair<protocol::ChatId, std::uint64_t>, std::uint64_t> m_steers;
  std::map<std::uint64_t, protocol::ProviderAction> m_actions;
  // true for a fork, false for a rewind.
  std::map<protocol::ChatId, bool> m_forks;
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
