// A driver for an ACP agent on a clock the test moves, and the lines that
// take it to an open session.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/providers/acp/driver.h"
#include "support/effects.h"

namespace engine::test {


// The options of a Cursor-like session: mode, model and effort choices.
inline constexpr std::string_view k_config =
    R"([{"id":"mode","currentValue":"agent","options":[{"value":"agent"},{"value":"plan"},{"value":"ask"}]},)"
    R"({"id":"model","currentValue":"m1","options":[{"value":"m1"},{"value":"m2"}]},)"
    R"({"id":"effort","category":"thought_level","currentValue":"low","options":[{"value":"low"},{"value":"high"}]}])";

struct AcpFixture {
  runtime::Instant clock = runtime::Instant{} + std::chrono::hours(1);
  std::unique_ptr<providers::acp::Acp> driver;

  explicit AcpFixture(protocol::Provider provider, protocol::SessionOptions options = {},
                      std::optional<std::string> session = std::nullopt) {
    providers::acp::Settings settings;
    settings.grok_namespace = "example.test/";
    settings.now = [this] { return clock; };
    driver = std::make_unique<providers::acp::Acp>(provider, "/project", std::move(session), 4711,
                                                   std::move(options), std::move(settings));
  }
  AcpFixture(const AcpFixture&) = delete;
  AcpFixture& operator=(const AcpFixture&) = delete;

  providers::Reading read(std::string_view line) { return driver->receive(parse(line)); }

  Effects feed(std::string_view line) {
    providers::Reading reading = read(line);
    EXPECT_TRUE(reading) << line << ": " << (reading ? "" : reading.error().message);
    return reading && *reading ? **reading : Effects{};
  }

  // The error text with which a line ends the chat; empty when it does not.
  std::string fails(std::string_view line) {
    providers::Reading reading = read(line);
    return reading ? std::string() : reading.error().message;
  }

  Effects poll_after(std::chrono::milliseconds step) {
    clock += step;
    return driver->poll(clock);
  }

  // Initialize with the first prompt and a new session "s1" with `config` as its options; returns
  // the effects of the opening answer (the session event and the first
  // prompt's effects).
  Effects open(std::string first = "hello", std::string_view config = k_config,
               std::string_view init = R"({"protocolVersion":1})") {
    driver->initialize(prompt(std::move(first)));
    feed(R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(init) + "}");
    return feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":)" + std::string(config) +
                "}}");
  }
};

// The value the driver puts the agent's mode to for the chat's options.
inline std::string mode_value(protocol::Provider provider, protocol::Mode mode, protocol::Permission permission) {
  using protocol::Mode;
  using protocol::Permission;
  using protocol::Provider;
  switch (provider) {
    case Provider::Grok: return mode == Mode::Plan ? "plan" : permission == Permission::Auto ? "auto" : "default";
    case Provider::Antigravity:
      return mode == Mode::Plan                         ? "default"
             : permission == Permission::FullAccess  ? "yolo"
             : permission == Permission::AcceptEdits ? "auto_edit"
                                                     : "default";
    case Provider::Omp: return mode == Mode::Plan ? "plan" : mode == Mode::Ask ? "ask" : "default";
    default: return mode == Mode::Plan ? "plan" : mode == Mode::Ask ? "ask" : "agent";
  }
}

// A driver whose first turn runs: the session "s1" is open with the chat's
// mode already set, and its prompt (id 3) is awaiting the agent's answer.
inline std::unique_ptr<AcpFixture> running_turn(protocol::Provider provider, protocol::Mode mode = protocol::Mode::Agent,
                                                protocol::Permission permission = protocol::Permission::Standard) {
  protocol::SessionOptions options;
  options.mode = mode;
  options.permission = permission;
  auto f = std::make_unique<AcpFixture>(provider, options);
  std::string value = mode_value(provider, mode, permission);
  std::string name = provider == protocol::Provider::Omp           ? "omp"
                     : provider == protocol::Provider::Antigravity ? "antigravity-acp"
                                                                   : "agent";
  f->driver->initialize(prompt("go"));
  f->feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":")" + name + R"("}}})");
  Effects opened = f->feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","modes":{"currentModeId":")" + value +
                           R"("},"configOptions":[{"id":"mode","currentValue":")" + value + R"(","options":[{"value":")" +
                           value + R"("}]},{"id":"model","currentValue":"m1","options":[{"value":"m1"}]}]}})");
  std::vector<json::Value> sent = writes(opened);
  EXPECT_TRUE(!sent.empty() && sent.back()["method"] == "session/prompt" && sent.back()["id"] == 3)
      << "the first prompt goes out at once";
  return f;
}

// A request of the agent to the client.
inline std::string agent_request(std::string_view id, std::string_view method, std::string_view params) {
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) + R"(","params":)" +
         std::string(params) + "}";
}

// The one request that effects show to the user, if they show one.
inline std::optional<protocol::UserRequest> shown(const Effects& effects) {
  std::vector<protocol::event::Request> found = events<protocol::event::Request>(effects);
  if (found.size() != 1)
    return std::nullopt;
  return found[0].request;
}

// The method of each request or notification written, in order.
inline std::vector<std::string> methods(const Effects& effects) {
  std::vector<std::string> out;
  for (const json::Value& w : writes(effects))
    out.push_back(w.contains("method") ? w["method"].get<std::string>() : "answer");
  return out;
}

inline std::optional<protocol::event::Done> done(const Effects& effects) {
  std::vector<protocol::event::Done> found = events<protocol::event::Done>(effects);
  if (found.empty())
    return std::nullopt;
  return found.back();
}

// The three choices most permission requests of these tests offer.
inline constexpr std::string_view k_options =
    R"([{"optionId":"once","name":"Allow","kind":"allow_once"},{"optionId":"always","name":"Always allow","kind":"allow_always"},)"
    R"({"optionId":"no","name":"Reject","kind":"reject_once"}])";

// What the effects of an accepted answer are: the result for the agent, then
// the request's end and the working state.
inline std::vector<std::string> resolved(std::string_view id, std::string_view result) {
  return {R"(write:{"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":)" + std::string(result) + "}",
          "request_resolved", "status:Working"};
}

}  // namespace engine::test
