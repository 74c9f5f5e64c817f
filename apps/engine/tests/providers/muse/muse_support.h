// Shared helpers of the Muse Code driver's unit tests: a driver with a fixed
// wall clock, fed JSON lines as Muse writes them, with the session's
// notifications addressed to the driver's own session.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/muse/driver.h"
#include "support/effects.h"

namespace engine::test {

using providers::muse::Muse;



// The methods of the writes, in order.
inline std::vector<std::string> muse_methods(const Effects& effects) {
  std::vector<std::string> found;
  for (const json::Value& w : writes(effects))
    found.push_back(w.contains("method") ? w["method"].get<std::string>() : "reply");
  return found;
}

// Whether `text` is a lower-case hyphenated version-7 UUID.
inline bool is_uuid_v7(std::string_view text) {
  if (text.size() != 36)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    if (hyphen != (c == '-'))
      return false;
    if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return text[14] == '7' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// A request's compact text with its session id written as "S" and its
// command id, which must be a fresh UUID, as "C".
inline std::string shape(const json::Value& request, std::string_view session) {
  json::Value copy = request;
  if (copy.contains("params") && copy["params"].is_object()) {
    json::Value& params = copy["params"];
    if (params.contains("sessionId") && params["sessionId"] == session)
      params["sessionId"] = "S";
    if (params.contains("commandId") && params["commandId"].is_string()) {
      EXPECT_TRUE(is_uuid_v7(params["commandId"].get<std::string>())) << json::dump(request);
      params["commandId"] = "C";
    }
  }
  return json::dump(copy);
}

// The wall clock of every fixture: 2026-01-01 in seconds since the epoch.
inline constexpr std::uint64_t k_now = 1767225600;

struct MuseFixture {
  std::unique_ptr<Muse> driver;

  explicit MuseFixture(protocol::SessionOptions options = {}, std::optional<std::string> resume = std::nullopt) {
    driver = std::make_unique<Muse>("/project", std::move(resume), 4660, std::move(options), [] { return k_now; });
  }

  const std::string& session() const { return driver->session_id(); }

  // Reading a line that must not fail.
  Effects feed(std::string_view line) { return feed(parse(line)); }
  Effects feed(const char* line) { return feed(std::string_view(line)); }
  Effects feed(const json::Value& value) {
    providers::Reading reading = driver->receive(value);
    EXPECT_TRUE(reading) << (reading ? "" : reading.error().message) << " after " << json::dump(value);
    if (!reading || !*reading)
      return {};
    return std::move(**reading);
  }

  // Reading a line that must fail; the error text.
  std::string fail(std::string_view line) { return fail(parse(line)); }
  std::string fail(const char* line) { return fail(std::string_view(line)); }
  std::string fail(const json::Value& value) {
    providers::Reading reading = driver->receive(value);
    EXPECT_FALSE(reading) << json::dump(value);
    return reading ? std::string() : reading.error().message;
  }

  // The answer to request `id`.
  static json::Value result(std::uint64_t id, std::string_view result_json = "{}") {
    json::Value answer = json::Value::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["result"] = parse(result_json);
    return answer;
  }
  static json::Value error(std::uint64_t id, std::string_view error_json) {
    json::Value answer = json::Value::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["error"] = parse(error_json);
    return answer;
  }

  // A notification of the driver's own session.
  json::Value notice(std::string_view method, std::string_view params_json = "{}") const {
    json::Value params = parse(params_json);
    params["sessionId"] = session();
    json::Value message = json::Value::object();
    message["jsonrpc"] = "2.0";
    message["method"] = std::string(method);
    message["params"] = std::move(params);
    return message;
  }
  Effects notify(std::string_view method, std::string_view params_json = "{}") {
    return feed(notice(method, params_json));
  }

  // The answer to the open request: the session with `model`.
  json::Value session_answer(std::uint64_t id, std::string_view model = "muse-alpha") const {
    json::Value session = json::Value::object();
    session["sessionId"] = this->session();
    session["modelId"] = std::string(model);
    json::Value answer = result(id);
    answer["result"]["session"] = std::move(session);
    return answer;
  }

  // Initialized and the session started with the first message held: the
  // effects of the start answer (the session event and the first turn's
  // requests; turn/start is request 3 when no model switch is needed).
  Effects open(std::string text = "hi", std::string_view model = "muse-alpha") {
    driver->initialize(prompt(std::move(text)));
    feed(result(1, R"({"schema":{"version":1}})"));
    return feed(session_answer(2, model));
  }

  // Opened, and the first turn accepted by Muse as "turn-1".
  Effects start(std::string text = "hi") {
    Effects opened = open(std::move(text));
    Effects accepted = feed(result(3, R"({"turnId":"turn-1","disposition":"started"})"));
    opened.insert(opened.end(), accepted.begin(), accepted.end());
    return opened;
  }
};

}  // namespace engine::test
