// Tool calls of agents that speak the Agent Client Protocol (Cursor, Grok
// Build, Antigravity, omp) as activities.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The prefix of Grok Build's own extension methods and "_meta" members: its
// vendor's internet domain followed by a slash.
inline constexpr std::string_view k_grok_namespace = "x.ai/";

namespace detail {
template <std::size_t N>
constexpr std::array<char, N> joined(std::string_view first, std::string_view second) {
  std::array<char, N> out{};
  for (std::size_t i = 0; i < first.size(); ++i)
    out[i] = first[i];
  for (std::size_t i = 0; i < second.size(); ++i)
    out[first.size() + i] = second[i];
  return out;
}
inline constexpr std::string_view k_tool_suffix = "tool";
inline constexpr auto k_grok_tool_meta_chars =
    joined<k_grok_namespace.size() + k_tool_suffix.size()>(k_grok_namespace, k_tool_suffix);
}  // namespace detail

// The member of a tool call's "_meta" in which Grok Build describes its own
// tool (its kind and name): the namespace followed by "tool".
inline constexpr std::string_view k_grok_tool_meta{detail::k_grok_tool_meta_chars.data(),
                                                   detail::k_grok_tool_meta_chars.size()};

// The complete record of one ACP tool call, given the call's object with
// every later update merged into it: output, exit code and state included,
// duration left absent. Never fails; a call without an id maps to a record
// with an empty id.
// `tool_meta` names Grok Build's tool member of "_meta".
protocol::Activity acp(const json::Value& tool_call, std::string_view tool_meta = k_grok_tool_meta);

}  // namespace engine::providers::activity
