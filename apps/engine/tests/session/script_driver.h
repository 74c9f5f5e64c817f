// A driver for the scripted fake agent: the agent writes the engine's own
// events as JSON and the driver passes them on, so a test script decides
// exactly what a turn reports. What the driver writes to the agent is one
// small JSON object per operation, which the script expects by its text.
//
// Agent lines the driver takes:
//   {"event": EVENT}            one event
//   {"events": [EVENT, ...]}    several events in one batch
//   {"retry": TEXT}             a timed retry notice
//   {"error": TEXT}             a reading error, which ends the chat
//   {"throw": TEXT}             a broken invariant inside the driver
//   {"flags": {"opening": B, "end_after_turn": B}}
// Anything else is not for the driver.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/driver.h"

namespace engine::test {

class ScriptDriver final : public providers::Driver {
 public:
  explicit ScriptDriver(providers::DriverStart start) : m_start(std::move(start)) {}

  providers::Effects initialize(attachments::Prompt prompt) override { return prompt_write(prompt); }

  providers::Reading receive(json::Value value) override {
    if (!value.is_object())
      return std::optional<providers::Effects>();
    providers::Effects effects;
    if (auto found = value.find("event"); found != value.end()) {
      Result<protocol::Event> event = decode(*found);
      if (!event)
        return std::unexpected(event.error());
      effects.push_back(providers::Effect::event(std::move(*event)));
    } else if (auto many = value.find("events"); many != value.end() && many->is_array()) {
      for (const json::Value& entry : *many) {
        Result<protocol::Event> event = decode(entry);
        if (!event)
          return std::unexpected(event.error());
        effects.push_back(providers::Effect::event(std::move(*event)));
      }
    } else if (auto retry = value.find("retry"); retry != value.end() && retry->is_string()) {
      effects.push_back(providers::Effect::status(retry->get<std::string>()));
    } else if (auto error = value.find("error"); error != value.end() && error->is_string()) {
      return failure(error->get<std::string>());
    } else if (auto thrown = value.find("throw"); thrown != value.end()) {
      throw std::runtime_error("script driver: " + thrown->dump());
    } else if (auto flags = value.find("flags"); flags != value.end() && flags->is_object()) {
      m_opening = flags->value("opening", m_opening);
      m_end_after_turn = flags->value("end_after_turn", m_end_after_turn);
    } else {
      return std::optional<providers::Effects>();
    }
    return std::optional(std::move(effects));
  }

  Result<providers::Effects> begin(attachments::Prompt prompt) override {
    if (prompt.text == "refuse to begin")
      return failure("The script refused the message.");
    return prompt_write(prompt);
  }

  Result<providers::Effects> steer(std::uint64_t request, attachments::Prompt prompt) override {
    if (prompt.text == "refuse to steer")
      return failure("The script refused the steer.");
    json::Value line = {{"type", "steer"}, {"request", request}, {"text", prompt.text}};
    return providers::Effects{providers::Effect::write(std::move(line))};
  }

  providers::Effects stop() override {
    return providers::Effects{providers::Effect::write(json::Value{{"type", "stop"}})};
  }

  Result<providers::Effects> respond(const std::string& request_id, bool allow, bool for_session,
                                     const providers::Answers& answers) override {
    if (request_id.starts_with("unknown"))
      return failure("The script knows no request " + request_id + ".");
    json::Value line = {{"type", "respond"}, {"id", request_id}, {"allow", allow}, {"session", for_session}};
    line["answers"] = json::Value::object();
    for (const auto& [question, chosen] : answers)
      line["answers"][question] = chosen;
    return providers::Effects{providers::Effect::write(std::move(line))};
  }

  Result<providers::Effects> approval_rule(const std::string& request_id, std::uint64_t rule) override {
    json::Value line = {{"type", "rule"}, {"id", request_id}, {"rule", rule}};
    return providers::Effects{providers::Effect::write(std::move(line))};
  }

  bool opening_conversation() const override { return m_opening; }
  bool end_after_turn() const override { return m_end_after_turn; }

 private:
  static providers::Effects prompt_write(const attachments::Prompt& prompt) {
    json::Value line = {{"type", "prompt"}, {"text", prompt.text}, {"images", prompt.images.size()}};
    return providers::Effects{providers::Effect::write(std::move(line))};
  }

  static Result<protocol::Event> decode(const json::Value& event) {
    std::string text = "{\"chat\":{\"page\":0,\"thread\":0},\"turn\":0,\"event\":" + json::dump(event) + "}";
    Result<protocol::Envelope> envelope = protocol::decode_envelope(text);
    if (!envelope)
      return std::unexpected(envelope.error());
    return std::move(envelope->event);
  }

  providers::DriverStart m_start;
  bool m_opening = false;
  bool m_end_after_turn = false;
};

inline providers::DriverFactory script_drivers() {
  return [](const providers::DriverStart& start) -> std::unique_ptr<providers::Driver> {
    return std::make_unique<ScriptDriver>(start);
  };
}

}  // namespace engine::test
