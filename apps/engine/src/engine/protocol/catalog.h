// What an agent offers: its model catalogue (ModelOption, and AccountCatalog
// for each extra account folder) and its capability catalogue of skills,
// commands, MCP servers, instruction files and sub-agents.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::protocol {

// ---------------------------------------------------------------------------
// Models

struct ModelOption {
  // The agent's own id of the model: what SessionOptions::model carries.
  std::string id;
  std::string label;
  std::string description;
  // The reasoning-effort levels the model accepts, in the agent's order.
  std::vector<std::string> efforts;
  std::optional<std::string> default_effort;
  // The model the agent uses when none is chosen.
  bool is_default = false;
  std::optional<FastTier> fast;

  friend bool operator==(const ModelOption&, const ModelOption&) = default;
};

// The models that one extra account folder of an agent offers.
struct AccountCatalog {
  std::filesystem::path dir;
  std::vector<ModelOption> models;
  // Why this account's catalogue could not be read, in the user's words.
  std::optional<std::string> catalog_error;

  friend bool operator==(const AccountCatalog&, const AccountCatalog&) = default;
};

// ---------------------------------------------------------------------------
// Capabilities

enum class CapabilityKind { Skill, Command, Mcp, Instruction, Agent };

struct Capability {
  CapabilityKind kind = CapabilityKind::Skill;
  // As the agent knows it: the command's, skill's, server's or file's name.
  std::string name;
  std::string description;
  // The file that defines it, when there is one.
  std::optional<std::filesystem::path> path;
  bool enabled = false;

  friend bool operator==(const Capability&, const Capability&) = default;
};

// The capabilities of one agent in one folder, in the order found, with
// remarks on the catalogue as a whole.
struct CapabilityCatalog {
  std::vector<Capability> entries;
  std::vector<std::string> notes;

  friend bool operator==(const CapabilityCatalog&, const CapabilityCatalog&) = default;
};

}  // namespace engine::protocol

// "fast" may be left out of the array form as well as of the object.
template <>
struct base::json::Record<engine::protocol::ModelOption> {
  using T = engine::protocol::ModelOption;
  static constexpr std::string_view name = "ModelOption";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("label", &T::label),
      json::field("description", &T::description), json::field("efforts", &T::efforts),
      json::nullable("default_effort", &T::default_effort), json::field("is_default", &T::is_default),
      json::defaulted("fast", &T::fast));
};

template <>
struct base::json::Record<engine::protocol::AccountCatalog> {
  using T = engine::protocol::AccountCatalog;
  static constexpr std::string_view name = "AccountCatalog";
  static constexpr auto fields =
      std::make_tuple(json::field("dir", &T::dir), json::field("models", &T::models),
                      json::nullable("catalog_error", &T::catalog_error));
};

template <>
struct base::json::Enum<engine::protocol::CapabilityKind> {
  using E = engine::protocol::CapabilityKind;
  static constexpr std::string_view name = "CapabilityKind";
  static constexpr std::array values = {
      std::pair{E::Skill, std::string_view("skill")},
      std::pair{E::Command, std::string_view("command")},
      std::pair{E::Mcp, std::string_view("mcp")},
      std::pair{E::Instruction, std::string_view("instruction")},
      std::pair{E::Agent, std::string_view("agent")},
  };
};

template <>
struct base::json::Record<engine::protocol::Capability> {
  using T = engine::protocol::Capability;
  static constexpr std::string_view name = "Capability";
  static constexpr auto fields = std::make_tuple(
      json::field("kind", &T::kind), json::field("name", &T::name),
      json::field("description", &T::description), json::nullable("path", &T::path),
      json::field("enabled", &T::enabled));
};

template <>
struct base::json::Record<engine::protocol::CapabilityCatalog> {
  using T = engine::protocol::CapabilityCatalog;
  static constexpr std::string_view name = "CapabilityCatalog";
  static constexpr auto fields =
      std::make_tuple(json::field("entries", &T::entries), json::field("notes", &T::notes));
};
