// Provider accounts: the registry global, and the panel's card state with
// the sign-in under way and why accounts stopped turns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/accounts/identity.h"
#include "engine/protocol/options.h"
#include "fendrel/app/context.h"

namespace desktop::ai {
class Ai;
}

namespace desktop::ai::accounts {

struct Account {
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  std::optional<std::filesystem::path> dir;
  std::string label;
  std::optional<engine::accounts::Identity> identity;
};

// Application global.
struct Accounts {
  std::vector<Account> list;

  // The account of `provider` kept in `dir` (none: its own sign-in).
  std::optional<Account> find(engine::protocol::Provider provider,
                              const std::optional<std::filesystem::path>& dir) const;
};

// Why an account stopped a thread's turn.
struct Limited {
  std::optional<std::uint64_t> resets_at;
};
struct SignedOut {};
struct Refused {};
using Stop = std::variant<Limited, SignedOut, Refused>;

struct SignIn {
  std::filesystem::path dir;
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  bool waiting_for_code = false;
  bool discard_on_failure = false;
  std::optional<std::string> link;
  std::optional<std::string> error;
};

struct Panel {
  std::optional<SignIn> sign_in;
  // Thread id to the turn and why its account stopped it.
  std::map<std::uint64_t, std::pair<std::uint64_t, Stop>> stops;

  static Panel make(fendrel::Window& window, fendrel::Context<Ai>& cx);
};

}  // namespace desktop::ai::accounts
