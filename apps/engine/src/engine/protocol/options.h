// The chat's choices, attached items and the small enumerations that commands
// and events share: agent kind, mode, permission, set-up action, attachment
// kind and a model's fast tier, with their JSON forms.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::protocol {

// The agent kind. Declaration order is the order in which a refusal lists the
// names; there is no default value.
enum class Provider { Codex, Claude, Cursor, Grok, Antigravity, Pi, Omp, Opencode, Muse };

// "Codex", "Claude Code", ...: how messages and titles name the agent.
std::string_view display_name(Provider provider);

// The chat's working mode; how an agent is put into it is its driver's.
enum class Mode { Agent, Plan, Ask };

// How freely the agent may act without asking.
enum class Permission { Standard, ReadOnly, AcceptEdits, Auto, DontAsk, FullAccess };

// Whether the agent has a mode for the permission profile: standard and full
// access everywhere, the profiles in between only where the agent has them.
bool accepts_permission(Provider provider, Permission permission);

// What a send with a profile the agent lacks is refused with.
inline constexpr std::string_view k_unsupported_permission =
    "This provider does not support the selected permission profile.";

// A set-up action on an agent.
enum class ProviderAction { Install, SignIn, SignOut };

enum class AttachmentKind { File, Folder, Selection, Image, Skill };

// A model's fast service tier; `id` is what SessionOptions::tier names.
struct FastTier {
  std::string id{};
  std::string description{};

  friend bool operator==(const FastTier&, const FastTier&) = default;
};

// True when two paths name the same place component by component: repeated
// separators, a trailing separator and "." after the first component make no
// difference, while a leading "." and every ".." count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The choices a chat sends with every message. An empty text is a present
// value: it never turns into an absent one.
struct SessionOptions {
  std::optional<std::string> model{};
  std::optional<std::string> effort{};
  Permission permission = Permission::Standard;
  Mode mode = Mode::Agent;
  std::optional<std::string> tier{};
  std::optional<std::filesystem::path> account{};

  // Texts byte for byte, absent equal only to absent, account folders by
  // same_path. The engine starts a new agent session when a message's options
  // are not equal to those of the running one.
  friend bool operator==(const SessionOptions& a, const SessionOptions& b);
};

// One item attached to a message or a steer.
struct Attachment {
  std::string name{};
  std::filesystem::path path{};
  AttachmentKind kind = AttachmentKind::File;
  // The selected text of a selection, taken from the editor with unsaved
  // changes; absent for the other kinds.
  std::optional<std::string> content{};
  // First and last line of a selection, counted from 1, both included.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> lines{};

  // The short text that shows the attachment in the composer and in queued
  // drafts: "Skill: NAME" for a skill, "NAME:FIRST-LAST" with a line range,
  // a folder's name with one trailing "/", else the name.
  std::string label() const;

  // Every member equal, the path by same_path. Lists of attachments are equal
  // when they hold equal attachments in the same order.
  friend bool operator==(const Attachment& a, const Attachment& b);
};

// True when `list` holds an attachment equal to `item`: the composer uses it
// to ignore an item that the draft already holds.
bool contains(const std::vector<Attachment>& list, const Attachment& item);

// The attachment as the JSON object that an agent's prompt lists: the five
// members in declaration order, absent ones null. Fails only when the path
// is not UTF-8 ("path contains invalid UTF-8 characters").
Result<nlohmann::ordered_json> attachment_object(const Attachment& attachment);

// An agent paired with one of its account folders, written as [agent, folder].
using ProviderFolder = std::pair<Provider, std::filesystem::path>;

}  // namespace engine::protocol

template <>
struct base::json::Enum<engine::protocol::Provider> {
  using E = engine::protocol::Provider;
  static constexpr std::string_view name = "Provider";
  static constexpr std::array values = {
      std::pair{E::Codex, std::string_view("codex")},
      std::pair{E::Claude, std::string_view("claude")},
      std::pair{E::Cursor, std::string_view("cursor")},
      std::pair{E::Grok, std::string_view("grok")},
      std::pair{E::Antigravity, std::string_view("antigravity")},
      std::pair{E::Pi, std::string_view("pi")},
      std::pair{E::Omp, std::string_view("omp")},
      std::pair{E::Opencode, std::string_view("opencode")},
      std::pair{E::Muse, std::string_view("muse")},
  };
};

template <>
struct base::json::Enum<engine::protocol::Mode> {
  using E = engine::protocol::Mode;
  static constexpr std::string_view name = "Mode";
  static constexpr std::array values = {
      std::pair{E::Agent, std::string_view("agent")},
      std::pair{E::Plan, std::string_view("plan")},
      std::pair{E::Ask, std::string_view("ask")},
  };
};

template <>
struct base::json::Enum<engine::protocol::Permission> {
  using E = engine::protocol::Permission;
  static constexpr std::string_view name = "Permission";
  static constexpr std::array values = {
      std::pair{E::Standard, std::string_view("standard")},
      std::pair{E::ReadOnly, std::string_view("read_only")},
      std::pair{E::AcceptEdits, std::string_view("accept_edits")},
      std::pair{E::Auto, std::string_view("auto")},
      std::pair{E::DontAsk, std::string_view("dont_ask")},
      std::pair{E::FullAccess, std::string_view("full_access")},
  };
};

template <>
struct base::json::Enum<engine::protocol::ProviderAction> {
  using E = engine::protocol::ProviderAction;
  static constexpr std::string_view name = "ProviderAction";
  static constexpr std::array values = {
      std::pair{E::Install, std::string_view("install")},
      std::pair{E::SignIn, std::string_view("sign_in")},
      std::pair{E::SignOut, std::string_view("sign_out")},
  };
};

template <>
struct base::json::Enum<engine::protocol::AttachmentKind> {
  using E = engine::protocol::AttachmentKind;
  static constexpr std::string_view name = "AttachmentKind";
  static constexpr std::array values = {
      std::pair{E::File, std::string_view("file")},
      std::pair{E::Folder, std::string_view("folder")},
      std::pair{E::Selection, std::string_view("selection")},
      std::pair{E::Image, std::string_view("image")},
      std::pair{E::Skill, std::string_view("skill")},
  };
};

template <>
struct base::json::Record<engine::protocol::FastTier> {
  using T = engine::protocol::FastTier;
  static constexpr std::string_view name = "FastTier";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &T::id), json::field("description", &T::description));
};

// In the array form the options must still hold "model" and "effort" by
// position (null for absent); the later members may be left off.
template <>
struct base::json::Record<engine::protocol::SessionOptions> {
  using T = engine::protocol::SessionOptions;
  static constexpr std::string_view name = "SessionOptions";
  static constexpr auto fields = std::make_tuple(
      json::nullable("model", &T::model), json::nullable("effort", &T::effort),
      json::defaulted("permission", &T::permission), json::defaulted("mode", &T::mode),
      json::field("tier", &T::tier), json::field("account", &T::account));
};

template <>
struct base::json::Record<engine::protocol::Attachment> {
  using T = engine::protocol::Attachment;
  static constexpr std::string_view name = "Attachment";
  static constexpr auto fields = std::make_tuple(
      json::field("name", &T::name), json::field("path", &T::path), json::field("kind", &T::kind),
      json::field("content", &T::content), json::field("lines", &T::lines));
};
