// The records of a thread's transcript: who wrote a message, the message
// itself, and one tool step of a turn placed among the messages. Plain
// values with their stored JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai {

// The author of a message; Reasoning is the agent's visible reasoning.
enum class Role { User, Assistant, Reasoning };

struct Message {
  Role role = Role::User;
  // Markdown; shared so a long reply is never copied for a save.
  fendrel::SharedString body;
  // The key of the streamed agent message this one collects (turn, ":" and
  // the engine's id; ":reasoning:" in between for reasoning).
  std::optional<std::string> provider_id;
  std::vector<engine::protocol::Attachment> attachments;
  // Unix seconds (UTC) of creation.
  std::int64_t time = 0;
  // Unix seconds when a reasoning block closed or a turn's last reply ended;
  // 0 while open.
  std::int64_t ended = 0;

  friend bool operator==(const Message&, const Message&) = default;
};

// One tool step of a turn, shown after `position` messages of the whole
// conversation (unloaded older messages included).
struct ActivityEntry {
  std::uint64_t turn = 0;
  std::uint64_t position = 0;
  engine::protocol::Activity item;

  friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

}  // namespace desktop::ai

template <>
struct base::json::Enum<desktop::ai::Role> {
  using E = desktop::ai::Role;
  static constexpr std::string_view name = "Role";
  static constexpr std::array<std::pair<E, std::string_view>, 3> values{{
      {E::User, "User"},
      {E::Assistant, "Assistant"},
      {E::Reasoning, "Reasoning"},
  }};
};

template <>
struct base::json::Record<desktop::ai::ActivityEntry> {
  using T = desktop::ai::ActivityEntry;
  static constexpr std::string_view name = "ActivityEntry";
  static constexpr auto fields = std::make_tuple(json::field("turn", &T::turn), json::field("position", &T::position),
                                                 json::field("item", &T::item));
};
