// The JSON lines the driver writes to Claude Code, and shorthands for the
// effects it returns. Private to the driver's files.
#pragma once

#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"

namespace engine::providers::claude {

// {"type": "control_request", "request_id": id, "request": request}.
json::Value control_request(std::string_view id, json::Value request);

// An error answer to one of Claude Code's control requests.
json::Value error_response(std::string_view id, std::string_view error);

// A decision answer to one of Claude Code's permission requests.
json::Value decision_response(std::string_view id, json::Value decision);

// {"behavior": "deny", "message": message}.
json::Value deny(std::string_view message);

// {"behavior": "allow", "updatedInput": input}.
json::Value allow(json::Value input);

inline Effect event(protocol::Event e) { return Effect::event(std::move(e)); }
inline Effect status_event(std::string text) { return Effect::event(protocol::event::Status{std::move(text)}); }

}  // namespace engine::providers::claude
