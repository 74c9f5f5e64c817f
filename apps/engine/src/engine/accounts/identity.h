// The signed-in account of an agent, as sign-in steps and account checks
// report it and as the desktop keeps it in its accounts file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::accounts {

struct Identity {
  // A stable key of the account, built from the agent's own account ids.
  std::string key;
  std::string email;
  // The plan's name, when the agent's login files give one.
  std::optional<std::string> plan;

  friend bool operator==(const Identity&, const Identity&) = default;
};

}  // namespace engine::accounts

template <>
struct base::json::Record<engine::accounts::Identity> {
  using T = engine::accounts::Identity;
  static constexpr std::string_view name = "Identity";
  static constexpr auto fields = std::make_tuple(
      json::field("key", &T::key), json::field("email", &T::email), json::nullable("plan", &T::plan));
};
