// The real engine program asked about outside sessions as the desktop asks:
// page commands written as JSON lines, envelopes read back and kept.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/protocol/envelope.h"
#include "support/engine_process.h"

namespace engine::test {

class PageClient {
 public:
  explicit PageClient(const std::vector<std::string>& environment) : m_engine(environment) {}

  void command(const nlohmann::ordered_json& line) { m_engine.write(line.dump() + "\n"); }

  // Reads envelopes until one holds a T; nothing when the engine goes quiet
  // past the hang guard.
  template <class T>
  std::optional<protocol::Envelope> next(std::chrono::seconds guard = std::chrono::seconds(90)) {
    for (;;) {
      std::optional<std::string> line = m_engine.next_line(guard);
      if (!line)
        return std::nullopt;
      auto envelope = protocol::decode_envelope(*line);
      EXPECT_TRUE(envelope) << *line;
      if (!envelope)
        continue;
      m_seen.push_back(*envelope);
      if (std::holds_alternative<T>(envelope->event))
        return *envelope;
    }
  }

  template <class T>
  std::optional<T> event(std::chrono::seconds guard = std::chrono::seconds(90)) {
    auto found = next<T>(guard);
    if (!found)
      return std::nullopt;
    return std::get<T>(found->event);
  }

  template <class T>
  std::size_t count() const {
    std::size_t found = 0;
    for (const protocol::Envelope& e : m_seen)
      found += std::holds_alternative<T>(e.event) ? 1 : 0;
    return found;
  }

  // Ends the engine's input; its exit status once it ended by itself.
  std::optional<int> close_and_wait(std::chrono::seconds guard = std::chrono::seconds(60)) {
    m_engine.close_input();
    return m_engine.exit_within(guard);
  }

  std::string errors() { return m_engine.next_error_line(std::chrono::milliseconds(10)).value_or(""); }

 private:
  testing::EngineProcess m_engine;
  std::vector<protocol::Envelope> m_seen;
};

}  // namespace engine::test
