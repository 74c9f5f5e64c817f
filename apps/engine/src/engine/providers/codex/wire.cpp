// The answers the Codex driver writes to Codex's requests, and the keys it keeps
// them under.
#include "engine/providers/codex/wire.h"

namespace engine::providers::codex {

json::Value answer(const json::Value& id, json::Value result) {
  json::Value message = json::Value::object();
  message["id"] = id;
  message["result"] = std::move(result);
  return message;
}

json::Value error_answer(const json::Value& id, int code, std::string_view message) {
  json::Value error = json::Value::object();
  error["code"] = code;
  error["message"] = std::string(message);
  json::Value reply = json::Value::object();
  reply["id"] = id;
  reply["error"] = std::move(error);
  return reply;
}

std::string request_key(const json::Value& id) { return json::dump(id); }

}  // namespace engine::providers::codex
