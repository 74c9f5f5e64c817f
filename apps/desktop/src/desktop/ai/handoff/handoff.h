// A hand-over of a thread to another agent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/codec.h"
#include "engine/protocol/options.h"

namespace desktop::ai::handoff {

struct Handoff {
  engine::protocol::Provider from = engine::protocol::Provider::Codex;
  std::uint64_t turn = 0;
  // The number of messages before the hand-over.
  std::uint64_t position = 0;
  std::optional<std::string> session;
  std::optional<std::string> fork_at;
  // Records written before the options were kept read as the default ones.
  engine::protocol::SessionOptions options;

  friend bool operator==(const Handoff&, const Handoff&) = default;
};

}  // namespace desktop::ai::handoff

template <>
struct base::json::Record<desktop::ai::handoff::Handoff> {
  using T = desktop::ai::handoff::Handoff;
  static constexpr std::string_view name = "Handoff";
  static constexpr auto fields =
      std::make_tuple(json::field("from", &T::from), json::field("turn", &T::turn),
                      json::field("position", &T::position), json::nullable("session", &T::session),
                      json::nullable("fork_at", &T::fork_at), json::defaulted("options", &T::options));
};
