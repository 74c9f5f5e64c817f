// Shared helpers of the Codex driver's unit tests: a driver with a clock the
// test moves, fed JSON lines as Codex writes them.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/codex/driver.h"
#include "support/effects.h"

namespace engine::test {

using providers::codex::Codex;



// A Codex driver whose clock is a variable of the test.
struct CodexFixture {
  runtime::Instant clock = runtime::Instant(std::chrono::hours(1000));
  std::unique_ptr<Codex> driver;

  explicit CodexFixture(protocol::SessionOptions options = {}, std::optional<std::string> resume = std::nullopt) {
    driver = std::make_unique<Codex>("/project", std::move(resume), 4660, std::move(options), [this] { return clock; });
  }

  // Reading a line that must not fail.
  Effects feed(std::string_view line) {
    providers::Reading reading = driver->receive(parse(line));
    EXPECT_TRUE(reading) << (reading ? "" : reading.error().message) << " after " << line;
    if (!reading || !*reading)
      return {};
    return std::move(**reading);
  }

  // Reading a line that must fail; the error text.
  std::string fail(std::string_view line) {
    providers::Reading reading = driver->receive(parse(line));
    EXPECT_FALSE(reading) << line;
    return reading ? std::string() : reading.error().message;
  }

  // Initialized with a new thread "thread-1" and the first turn requested
  // (turn/start is request 3).
  Effects start(std::string text = "hi") {
    driver->initialize(prompt(std::move(text)));
    feed(R"({"id":1,"result":{}})");
    return feed(R"({"id":2,"result":{"thread":{"id":"thread-1"},"model":"gpt-fake","reasoningEffort":"medium"}})");
  }

  // Started and the first turn "turn-1" confirmed.
  Effects confirm() {
    start();
    Effects effects = feed(R"({"id":3,"result":{"turn":{"id":"turn-1"}}})");
    Effects started = feed(R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"turn-1"}}})");
    effects.insert(effects.end(), started.begin(), started.end());
    return effects;
  }

  void advance(std::chrono::milliseconds by) { clock += by; }
};

}  // namespace engine::test
