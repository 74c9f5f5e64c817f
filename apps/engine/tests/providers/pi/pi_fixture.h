// Helpers for the Pi driver's tests: effects as plain JSON, responses and
// events in Pi's shapes, and a driver brought to the ready state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/pi/driver.h"
#include "support/effects.h"

namespace engine::test {

using providers::pi::Pi;

// One effect as JSON: {"write": command}, {"event": event} or {"retry": text}.
inline json::Value item(const Effect& effect) {
  json::Value out = json::Value::object();
  if (const auto* write = std::get_if<Effect::Write>(&effect.action)) {
    out["write"] = write->value;
  } else if (const auto* event = std::get_if<Effect::Event>(&effect.action)) {
    std::string text;
    EXPECT_TRUE(protocol::encode_envelope(text, protocol::Envelope{{}, 0, event->event}));
    out["event"] = parse(text)["event"];
  } else {
    out["retry"] = std::get<Effect::Status>(effect.action).text;
  }
  return out;
}

inline std::vector<json::Value> items(const Effects& effects) {
  std::vector<json::Value> out;
  for (const Effect& effect : effects)
    out.push_back(item(effect));
  return out;
}

// "write:<type>", "event:<type>" or "retry:<text>" per effect, for order checks.
inline std::vector<std::string> pi_kinds(const Effects& effects) {
  std::vector<std::string> out;
  for (const json::Value& one : items(effects)) {
    if (one.contains("write"))
      out.push_back("write:" + one["write"].value("type", std::string()));
    else if (one.contains("event"))
      out.push_back("event:" + one["event"].value("type", std::string()));
    else
      out.push_back("retry:" + one["retry"].get<std::string>());
  }
  return out;
}

inline std::string describe(const Effects& effects) {
  std::string out;
  for (const json::Value& one : items(effects))
    out += json::dump(one) + "\n";
  return out;
}


inline std::vector<json::Value> events(const Effects& effects) {
  std::vector<json::Value> out;
  for (const json::Value& one : items(effects))
    if (one.contains("event"))
      out.push_back(one["event"]);
  return out;
}

// The id of the last command written.
inline std::string last_id(const Effects& effects) {
  std::vector<json::Value> all = writes(effects);
  EXPECT_FALSE(all.empty()) << "no command was written";
  return all.empty() ? std::string() : all.back().value("id", std::string());
}

inline json::Value ok(std::string_view id, json::Value data = json::Value::object()) {
  json::Value line = json::Value::object();
  line["type"] = "response";
  line["id"] = std::string(id);
  line["success"] = true;
  line["data"] = std::move(data);
  return line;
}

inline json::Value refused(std::string_view id, std::string_view error) {
  json::Value line = json::Value::object();
  line["type"] = "response";
  line["id"] = std::string(id);
  line["success"] = false;
  line["error"] = std::string(error);
  return line;
}

// Effects of a reading that must succeed.
inline Effects read(Pi& pi, const json::Value& value) {
  providers::Reading reading = pi.receive(value);
  EXPECT_TRUE(reading) << (reading ? "" : reading.error().message) << " for " << json::dump(value);
  if (!reading || !*reading)
    return {};
  return **reading;
}

inline std::string read_error(Pi& pi, const json::Value& value) {
  providers::Reading reading = pi.receive(value);
  EXPECT_FALSE(reading) << "no error for " << json::dump(value);
  return reading ? std::string() : reading.error().message;
}


inline constexpr std::string_view k_session = "/home/u/.pi/agent/sessions/s.jsonl";

// A driver through start-up whose model and thinking level already match the
// options: the effects of the guard check's response (status, then the
// prompt command).
struct Started {
  Effects effects;
  std::string prompt_id;
};

inline Started start(Pi& pi, std::string text = "hello") {
  Effects first = pi.initialize(prompt(std::move(text)));
  json::Value state = parse(R"({"model":{"provider":"p","id":"m"},"thinkingLevel":"off"})");
  state["sessionFile"] = std::string(k_session);
  Effects checked = read(pi, ok(last_id(first), state));
  Effects ready = read(pi, ok(last_id(checked), parse(R"({"commands":[{"name":"tavrolith-guard"}]})")));
  return Started{ready, writes(ready).empty() ? std::string() : last_id(ready)};
}

}  // namespace engine::test
