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
#include "support/effects.h"

namespace engine::test {

using providers::claude::Claude;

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
