// Starting and exit texts. The exit message drains the agent's remaining
// output first, because an agent often prints why it failed just before it
// exits, after the last line the session read.
#include "engine/server/agent_messages.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/system.h"
#include "base/text.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/runtime/time.h"

namespace engine::server {

namespace asio = boost::asio;

static constexpr std::array<std::string_view, 8> k_starting_phrases = {
    "Summoning jutsu",  "Awakening spell",  "Unleashing dawg", "Spawning portal",
    "Resurrection ritual", "Conjuring circle", "Invoking chant",  "Rousing roar",
};

// Reads `output` to its end (or its first read error), moving every line
// that is not JSON into the tail.
static asio::awaitable<void> drain(LineSource& output, StderrTail& tail) {
  for (;;) {
    Result<std::optional<Line>> line = co_await output.next();
    if (!line || !*line)
      co_return;
    if (json::parse((*line)->text))
      continue;
    push_tail(tail, (*line)->text);
  }
}

asio::awaitable<std::string> ended(LineSource& output, std::string fallback, StderrTail& tail,
                                   protocol::Provider provider, runtime::Duration limit) {
  runtime::Timed<void> drained = co_await runtime::timeout(limit, drain(output, tail));
  if (!drained)
    co_return std::move(fallback);
  std::string text = tail.text();
  std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty())
    co_return std::move(fallback);
  co_return fmt::format("{} exited before completing the turn. {}", protocol::display_name(provider), trimmed);
}

std::string starting(protocol::Provider provider) {
  std::array<std::byte, 4> bytes{};
  Result<void> filled = system::getrandom(bytes);
  if (!filled)
    return starting(provider, std::unexpected(std::move(filled).error()));
  return starting(provider, bytes);
}

std::string starting(protocol::Provider provider, const Result<std::array<std::byte, 4>>& random) {
  std::uint32_t number = 0;
  if (random) {
    for (std::size_t i = 0; i < 4; ++i)
      number |= std::to_integer<std::uint32_t>((*random)[i]) << (8 * i);
  }
  return fmt::format("{}: {}", k_starting_phrases[number & 7], protocol::display_name(provider));
}

}  // namespace engine::server
