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

#include "engine/base/system.h"
#include "engine/json/utf8.h"
#include "engine/json/value.h"
#include "engine/runtime/time.h"

namespace engine::server {

namespace asio = boost::asio;

static constexpr std::array<std::string_view, 8> k_starting_phrases = {
    "Summoning jutsu",  "Awakening spell",  "Unleashing dawg", "Spawning portal",
    "Resurrection ritual", "Conjuring circle", "Invoking chant",  "Rousing roar",
};

// Unicode's White_Space property.
static bool white_space(std::uint32_t code_point) {
  return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85 ||
         code_point == 0xA0 || code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200A) ||
         code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F ||
         code_point == 0x3000;
}

// The code point of the well-formed sequence of `length` bytes at `p`.
static std::uint32_t code_point_of(const unsigned char* p, std::size_t length) {
  if (length == 1)
    return p[0];
  std::uint32_t value = p[0] & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (p[i] & 0x3F);
  return value;
}

// `text` without white space at either end. Bytes that are not UTF-8 count
// as text, never as white space.
static std::string_view trim(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  std::size_t begin = text.size();
  std::size_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t invalid = 0;
    std::size_t length = json::utf8::sequence(bytes + at, end, &invalid);
    bool space = length != 0 && white_space(code_point_of(bytes + at, length));
    std::size_t step = length != 0 ? length : invalid;
    if (!space) {
      begin = std::min(begin, at);
      last = at + step;
    }
    at += step;
  }
  if (begin >= last)
    return {};
  return text.substr(begin, last - begin);
}

// Reads `output` to its end (or its first read error), moving every line
// that is not JSON into the tail.
static asio::awaitable<void> drain(LineReader& output, StderrTail& tail) {
  for (;;) {
    Result<std::optional<Line>> line = co_await output.next();
    if (!line || !*line)
      co_return;
    if (json::parse((*line)->text))
      continue;
    push_tail(tail, (*line)->text);
  }
}

asio::awaitable<std::string> ended(LineReader& output, std::string fallback, StderrTail& tail,
                                   protocol::Provider provider, runtime::Duration limit) {
  runtime::Timed<void> drained = co_await runtime::timeout(limit, drain(output, tail));
  if (!drained)
    co_return std::move(fallback);
  std::string text = tail.text();
  std::string_view trimmed = trim(text);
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
