// The JSON-RPC messages the Codex driver writes, and shorthands for the
// effects it returns. Private to the driver's files.
#pragma once

#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"

namespace engine::providers::codex {

// {"id": id, "result": result}: the answer to one of Codex's requests.
json::Value answer(const json::Value& id, json::Value result);

// {"id": id, "error": {"code": code, "message": message}}.
json::Value error_answer(const json::Value& id, int code, std::string_view message);

// The key under which a server request is kept: the compact JSON text of its
// id, so that 7 and "7" stay apart.
std::string request_key(const json::Value& id);

inline Effect event(protocol::Event e) { return Effect::event(std::move(e)); }
inline Effect status_event(std::string text) { return Effect::event(protocol::event::Status{std::move(text)}); }

}  // namespace engine::providers::codex
