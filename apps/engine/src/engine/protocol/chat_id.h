// ChatId: the identity of one chat, a page of the desktop's engine connection
// and a thread within it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>

#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::protocol {

// A plain value, compared and hashed over both numbers. Page 0 names no page:
// it addresses the whole connection.
struct ChatId {
  std::uint64_t page = 0;
  std::uint64_t thread = 0;

  friend bool operator==(const ChatId&, const ChatId&) = default;
  friend auto operator<=>(const ChatId&, const ChatId&) = default;
};

}  // namespace engine::protocol

template <>
struct base::json::Record<engine::protocol::ChatId> {
  static constexpr std::string_view name = "ChatId";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &engine::protocol::ChatId::page),
                      json::field("thread", &engine::protocol::ChatId::thread));
};

template <>
struct std::hash<engine::protocol::ChatId> {
  std::size_t operator()(const engine::protocol::ChatId& id) const noexcept {
    // Pages and threads are small counters; mixing keeps neighbours apart.
    std::uint64_t h = id.page * 0x9E3779B97F4A7C15ull ^ (id.thread + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};
