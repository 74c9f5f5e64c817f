// Shared helpers of the Claude Code driver's unit tests: a driver with a
// clock the test moves, and readers of the effects it returns.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/claude/driver.h"
#include "engine/providers/claude/records.h"

namespace engine::test {

using providers::Effect;
using providers::Effects;
using providers::claude::Claude;

inline json::Value parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(json::Value());
}

template <class T>
const T* as_event(const Effect& effect) {
  const auto* e = std::get_if<Effect::Event>(&effect.action);
  return e ? std::get_if<T>(&e->event) : nullptr;
}

inline const json::Value* as_write(const Effect& effect) {
  const auto* w = std::get_if<Effect::Write>(&effect.action);
  return w ? &w->value : nullptr;
}

template <class T>
std::vector<T> events(const Effects& effects) {
  std::vector<T> found;
  for (const Effect& effect : effects) {
    if (const T* e = as_event<T>(effect))
      found.push_back(*e);
  }
  return found;
}

inline std::vector<json::Value> writes(const Effects& effects) {
  std::vector<json::Value> found;
  for (const Effect& effect : effects) {
    if (const json::Value* w = as_write(effect))
      found.push_back(*w);
  }
  return found;
}

// A compact description of each effect, for asserting orders: "write:<json>",
// "event:<type>", "status:<text>".
inline std::vector<std::string> kinds(const Effects& effects) {
  std::vector<std::string> out;
  for (const Effect& effect : effects) {
    if (const json::Value* w = as_write(effect)) {
      out.push_back("write:" + json::dump(*w));
    } else if (const auto* s = std::get_if<Effect::Status>(&effect.action)) {
      out.push_back("retry:" + s->text);
    } else {
      const auto& e = std::get<Effect::Event>(effect.action).event;
      std::string tag = MUST(json::encode(e));
      auto type = json::parse(tag).value_or(json::Value())["type"];
      std::string name = type.is_string() ? type.get<std::string>() : "?";
      if (const auto* status = std::get_if<protocol::event::Status>(&e))
        name += ":" + status->text;
      out.push_back(name);
    }
  }
  return out;
}

// A driver whose clock is a variable of the test.
struct Fixture {
  runtime::Instant clock = runtime::Instant(std::chrono::hours(1000));
  std::unique_ptr<Claude> driver;

  explicit Fixture(protocol::SessionOptions options = {}, std::optional<std::string> resume = std::nullopt,
                   std::uint32_t pid = 4660) {
    driver = std::make_unique<Claude>(pid, std::move(resume), std::move(options), [this] { return clock; });
  }

  Effects feed(std::string_view line) {
    auto reading = driver->receive(parse(line));
    EXPECT_TRUE(reading) << (reading ? "" : reading.error().message);
    if (!reading || !*reading)
      return {};
    return std::move(**reading);
  }

  // Initialized and running a first turn.
  void start(std::string prompt = "hi") {
    driver->initialize(attachments::Prompt{prompt, {}, {}});
    feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init","response":{}}})");
    feed(R"({"type":"system","subtype":"init","session_id":"s-1","model":"claude-opus-6"})");
  }

  void advance(std::chrono::milliseconds by) { clock += by; }
};

}  // namespace engine::test
