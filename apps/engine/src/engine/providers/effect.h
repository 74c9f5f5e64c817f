// What a driver asks its chat's session task to do. Drivers never touch the
// agent or the desktop themselves: each operation returns an ordered list of
// effects, and the session carries them out in that order, stopping at the
// first one that fails.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <iterator>
#include <vector>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"

namespace engine::providers {

struct Effect {
  // One JSON value, written to the agent's input as one compact line.
  struct Write {
    json::Value value;

    friend bool operator==(const Write&, const Write&) = default;
  };

  // One event for the desktop, sent with the chat and the current turn.
  struct Event {
    protocol::Event event;

    friend bool operator==(const Event&, const Event&) = default;
  };

  // A notice that the agent is retrying or waiting. It reaches the desktop as a
  // `status` event, and the session times it: a retry that makes no progress
  // for too long ends the chat.
  struct Status {
    std::string text;

    friend bool operator==(const Status&, const Status&) = default;
  };

  // The order of the alternatives is part of the contract between drivers and
  // the session; do not reorder.
  using Action = std::variant<Write, Event, Status>;

  Action action;

  Effect(Write write) : action(std::move(write)) {}
  Effect(Event event) : action(std::move(event)) {}
  Effect(Status status) : action(std::move(status)) {}

  static Effect write(json::Value value);
  static Effect event(protocol::Event event);
  static Effect status(std::string text);

  friend bool operator==(const Effect&, const Effect&) = default;
};

// An empty list is valid and common: most output lines need nothing done.
using Effects = std::vector<Effect>;

// Moves `more` onto the end of `effects`, in order.
inline void append(Effects& effects, Effects more) {
  effects.insert(effects.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace engine::providers
