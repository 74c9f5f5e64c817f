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

inline attachments::Prompt prompt(std::string text) { return attachments::Prompt{std::move(text), {}, {}}; }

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

}  // namespace engine::test
