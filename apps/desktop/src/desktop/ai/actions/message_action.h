// The message actions a user can stage on the next message of a thread.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "base/json/codec.h"

namespace desktop::ai::actions {

// Written and read as the value's name; an absent action is null.
enum class MessageAction { Review, Explain, Fix };

}  // namespace desktop::ai::actions

template <>
struct base::json::Enum<desktop::ai::actions::MessageAction> {
  using E = desktop::ai::actions::MessageAction;
  static constexpr std::string_view name = "MessageAction";
  static constexpr std::array<std::pair<E, std::string_view>, 3> values{{
      {E::Review, "Review"},
      {E::Explain, "Explain"},
      {E::Fix, "Fix"},
  }};
};
