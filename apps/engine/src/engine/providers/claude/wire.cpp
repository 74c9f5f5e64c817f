/*
 * Builds the JSON objects of the control protocol and nothing more: sending is left to the caller.
 * An answer is made in layers, with the decision from deny or allow placed in decision_response
 * and that in the shared control_response envelope. A request carries its id at the top level, an
 * answer inside "response".
 */
#include "engine/providers/claude/wire.h"

namespace engine::providers::claude {

json::Value control_request(std::string_view id, json::Value request) {
  json::Value line = json::Value::object();
  line["type"] = "control_request";
  line["request_id"] = id;
  line["request"] = std::move(request);
  return line;
}

static json::Value control_response(json::Value response) {
  json::Value line = json::Value::object();
  line["type"] = "control_response";
  line["response"] = std::move(response);
  return line;
}

json::Value error_response(std::string_view id, std::string_view error) {
  json::Value response = json::Value::object();
  response["subtype"] = "error";
  response["request_id"] = id;
  response["error"] = error;
  return control_response(std::move(response));
}

json::Value decision_response(std::string_view id, json::Value decision) {
  json::Value response = json::Value::object();
  // "success" says that the request was answered, so a denial carries it too; the verdict is in
  // "behavior".
  response["subtype"] = "success";
  response["request_id"] = id;
  response["response"] = std::move(decision);
  return control_response(std::move(response));
}

json::Value deny(std::string_view message) {
  json::Value decision = json::Value::object();
  decision["behavior"] = "deny";
  decision["message"] = message;
  return decision;
}

json::Value allow(json::Value input) {
  json::Value decision = json::Value::object();
  decision["behavior"] = "allow";
  decision["updatedInput"] = std::move(input);
  return decision;
}

}  // namespace engine::providers::claude
