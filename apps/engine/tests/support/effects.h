// Readers of the effects that drivers return, shared by the drivers' unit
// tests: the events and writes among them, and a compact description of each
// for asserting orders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/attachments/prompt.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"

namespace engine::test {

using providers::Effect;
using providers::Effects;

inline attachments::Prompt prompt(std::string text) { return attachments::Prompt{std::move(text), {}, {}}; }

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

// The last write among the effects whose method is `method`.
inline const json::Value* last_request(const Effects& effects, std::string_view method) {
  const json::Value* found = nullptr;
  for (const Effect& effect : effects) {
    const json::Value* w = as_write(effect);
    if (w && w->is_object() && w->contains("method") && (*w)["method"] == method)
      found = w;
  }
  return found;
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

}  // namespace engine::test
