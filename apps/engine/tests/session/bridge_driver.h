// A driver that speaks the OpenCode bridge's line protocol in the simplest
// way, for chats whose agent is an OpenCode server: each message names one
// request ("METHOD /api/path", or just the path for GET), written as a
// request line; the bridge's lines come back as events. A chat thus shows
// what the relay did: its greeting, its events, its answers and its failure.
//
//   "ready"        a session event (with the agent's process id) and the text "ready"
//   "event"        the text "event " and the event's type
//   "lost", "reconnected"   the text of the line
//   "http"         the answer as text, then the turn's done; an answer whose
//                  body says "exiting" leaves the turn running
//   "failed"       ends the chat with the line's error
#pragma once

#include <memory>
#include <string>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/driver.h"

namespace engine::test {

class BridgeDriver final : public providers::Driver {
 public:
  explicit BridgeDriver(providers::DriverStart start) : m_start(std::move(start)) {}

  providers::Effects initialize(attachments::Prompt prompt) override { return request(prompt.text); }

  providers::Reading receive(json::Value value) override {
    const std::string kind = value.value("transport", std::string());
    providers::Effects effects;
    if (kind == "ready") {
      effects.push_back(providers::Effect::event(protocol::event::Session{"opencode", "fake", m_start.pid}));
      effects.push_back(text("ready"));
    } else if (kind == "event") {
      effects.push_back(text("event " + value["event"].value("type", std::string())));
    } else if (kind == "lost" || kind == "reconnected") {
      effects.push_back(text(kind));
    } else if (kind == "http") {
      effects.push_back(text(json::dump(value)));
      const json::Value& body = value.contains("body") ? value["body"] : json::Value();
      if (!(body.is_object() && body.contains("exiting")))
        effects.push_back(providers::Effect::event(protocol::event::Done{protocol::TurnStatus::Completed, {}}));
    } else if (kind == "failed") {
      return failure(value.value("error", std::string()));
    } else {
      return std::optional<providers::Effects>();
    }
    return std::optional(std::move(effects));
  }

  Result<providers::Effects> begin(attachments::Prompt prompt) override { return request(prompt.text); }
  Result<providers::Effects> steer(std::uint64_t, attachments::Prompt) override { return providers::Effects{}; }
  providers::Effects stop() override {
    return {providers::Effect::event(protocol::event::Done{protocol::TurnStatus::Interrupted, {}})};
  }
  Result<providers::Effects> respond(const std::string&, bool, bool, const providers::Answers&) override {
    return providers::Effects{};
  }
  Result<providers::Effects> approval_rule(const std::string&, std::uint64_t) override {
    return providers::Effects{};
  }

 private:
  providers::Effects request(const std::string& message) {
    std::string method = "GET";
    std::string path = message;
    if (std::size_t blank = message.find(' '); blank != std::string::npos) {
      method = message.substr(0, blank);
      path = message.substr(blank + 1);
    }
    json::Value line = {{"id", ++m_next_id}, {"method", method}, {"path", path}};
    return {providers::Effect::write(std::move(line))};
  }

  static providers::Effect text(std::string words) {
    return providers::Effect::event(protocol::event::Text{"bridge", std::move(words) + "\n", true});
  }

  providers::DriverStart m_start;
  std::uint64_t m_next_id = 0;
};

inline providers::DriverFactory bridge_drivers() {
  return [](const providers::DriverStart& start) -> std::unique_ptr<providers::Driver> {
    return std::make_unique<BridgeDriver>(start);
  };
}

}  // namespace engine::test
