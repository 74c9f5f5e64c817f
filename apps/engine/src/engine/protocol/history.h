// The conversations that agents keep outside the system: the sessions one can
// open (SavedSession), the folders they belong to (KnownFolder) and the
// messages of an opened one (PastMessage).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::protocol {

struct SavedSession {
  // The agent's own id of the conversation.
  std::string id;
  std::string title;
  // Seconds since the Unix epoch of the last change; 0 when unknown.
  std::int64_t updated = 0;

  friend bool operator==(const SavedSession&, const SavedSession&) = default;
};

// A project folder with past conversations.
struct KnownFolder {
  std::filesystem::path path;
  // Conversations (not messages), summed over all agents of the folder.
  std::uint64_t chats = 0;
  // The latest "updated" among those conversations.
  std::int64_t updated = 0;
  // Each agent once, in the order first found.
  std::vector<Provider> providers;

  friend bool operator==(const KnownFolder&, const KnownFolder&) = default;
};

struct PastMessage {
  // True for the user's message, false for the agent's reply (consecutive
  // replies arrive joined by a blank line).
  bool user = false;
  // Trimmed of surrounding white space; never empty.
  std::string text;
  // On a user message, the turn that it started, when the history knows it.
  std::optional<std::string> turn;

  friend bool operator==(const PastMessage&, const PastMessage&) = default;
};

}  // namespace engine::protocol

template <>
struct base::json::Record<engine::protocol::SavedSession> {
  using T = engine::protocol::SavedSession;
  static constexpr std::string_view name = "SavedSession";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("title", &T::title), json::field("updated", &T::updated));
};

template <>
struct base::json::Record<engine::protocol::KnownFolder> {
  using T = engine::protocol::KnownFolder;
  static constexpr std::string_view name = "KnownFolder";
  static constexpr auto fields =
      std::make_tuple(json::field("path", &T::path), json::field("chats", &T::chats),
                      json::field("updated", &T::updated), json::field("providers", &T::providers));
};

// The array form may stop after "text".
template <>
struct base::json::Record<engine::protocol::PastMessage> {
  using T = engine::protocol::PastMessage;
  static constexpr std::string_view name = "PastMessage";
  static constexpr auto fields = std::make_tuple(
      json::field("user", &T::user), json::field("text", &T::text), json::field("turn", &T::turn));
};
