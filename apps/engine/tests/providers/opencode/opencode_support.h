// Shared helpers of the OpenCode driver's unit tests: a driver on a manual
// clock and a fixed wall clock, fed the bridge's lines as the relay writes
// them, with the results of its calls matched to their numbers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/opencode/driver.h"
#include "support/effects.h"

namespace engine::test {

using providers::opencode::OpenCode;

// The wall clock of every fixture: 2026-01-01 in seconds since the epoch.
inline constexpr std::uint64_t k_wall = 1767225600;

// The root session every fixture opens.
inline constexpr std::string_view k_root = "ses_root";

// "METHOD path" of each write, in order.
inline std::vector<std::string> calls_of(const Effects& effects) {
  std::vector<std::string> out;
  for (const json::Value& w : writes(effects))
    out.push_back(w["method"].get<std::string>() + " " + w["path"].get<std::string>());
  return out;
}

struct OpenCodeFixture {
  std::unique_ptr<OpenCode> driver;
  runtime::Instant now = runtime::Instant(std::chrono::hours(1));

  explicit OpenCodeFixture(protocol::SessionOptions options = {}, std::optional<std::string> resume = std::nullopt) {
    driver = std::make_unique<OpenCode>("/project", std::move(resume), 4660, std::move(options),
                                        [this] { return now; }, [] { return k_wall; });
  }

  Effects feed(const json::Value& value) {
    providers::Reading reading = driver->receive(value);
    EXPECT_TRUE(reading) << (reading ? "" : reading.error().message) << " after " << json::dump(value);
    if (!reading || !*reading)
      return {};
    return std::move(**reading);
  }
  Effects feed(std::string_view line) { return feed(parse(line)); }
  Effects feed(const char* line) { return feed(std::string_view(line)); }

  std::string fail(const json::Value& value) {
    providers::Reading reading = driver->receive(value);
    EXPECT_FALSE(reading) << json::dump(value);
    return reading ? std::string() : reading.error().message;
  }

  // The result of call `id`.
  static json::Value http(std::uint64_t id, std::uint64_t status, std::string_view body = "null") {
    json::Value line = json::Value::object();
    line["transport"] = "http";
    line["id"] = id;
    line["status"] = status;
    line["body"] = parse(body);
    return line;
  }
  Effects ok(std::uint64_t id, std::string_view body = "{}") { return feed(http(id, 200, body)); }

  // One event of the stream; "sessionID" of the data defaults to the root.
  static json::Value event_line(std::string_view type, std::string_view data = "{}", bool root = true) {
    json::Value d = parse(data);
    if (root && d.is_object() && !d.contains("sessionID"))
      d["sessionID"] = std::string(k_root);
    json::Value event = json::Value::object();
    event["type"] = std::string(type);
    event["data"] = std::move(d);
    json::Value line = json::Value::object();
    line["transport"] = "event";
    line["event"] = std::move(event);
    return line;
  }
  Effects emit(std::string_view type, std::string_view data = "{}") { return feed(event_line(type, data)); }

  // The number of the last write among `effects`.
  static std::uint64_t last_id(const Effects& effects) {
    std::vector<json::Value> all = writes(effects);
    EXPECT_FALSE(all.empty());
    return all.empty() ? 0 : all.back()["id"].get<std::uint64_t>();
  }

  // Ready, agents listed, the session open and the first prompt sent: the
  // effects of the session's answer (its session event, the status and the
  // prompt request).
  Effects open(std::string text = "hi", std::string_view agents = R"([{"id":"build"},{"id":"plan"}])") {
    driver->initialize(prompt(std::move(text)));
    Effects listing = feed(R"({"transport":"ready"})");
    Effects opening = ok(last_id(listing), agents);
    return ok(last_id(opening), R"({"id":"ses_root"})");
  }

  // Opened, the prompt queued as "in_1" and delivered, the run started.
  Effects run(std::string text = "hi") {
    Effects opened = open(std::move(text));
    Effects all = opened;
    for (Effects more : {ok(last_id(opened), R"({"id":"in_1"})"),
                         emit("session.inbox.delivered", R"({"inboxID":"in_1"})"), emit("session.execution.started")})
      all.insert(all.end(), more.begin(), more.end());
    return all;
  }
};

}  // namespace engine::test
