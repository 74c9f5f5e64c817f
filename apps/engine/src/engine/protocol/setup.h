// What the setup checks found for each agent (ProviderStatus with its four
// CheckResult rows, its models, limits and extra accounts) and the steps of
// an account sign-in (SignInStep).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/accounts/identity.h"
#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"
#include "engine/usage/usage.h"

namespace engine::protocol {

// ---------------------------------------------------------------------------
// Setup checks

enum class CheckState { Passed, Failed, Unknown };

struct CheckResult {
  CheckState state = CheckState::Unknown;
  // One sentence for the user about the outcome; empty when there is nothing
  // to say.
  std::string detail;

  friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

// The setup state of one agent.
struct ProviderStatus {
  Provider provider = Provider::Codex;
  // The executable the checks used; none when none was found.
  std::optional<std::filesystem::path> path;
  std::optional<std::string> version;
  CheckResult installation;
  CheckResult login;
  CheckResult compatibility;
  CheckResult connection;
  // Empty when the catalogue could not be read; catalog_error then says why.
  std::vector<ModelOption> models;
  std::optional<std::string> catalog_error;
  std::vector<usage::Limit> limits;
  // One entry per extra account folder of the agent.
  std::vector<AccountCatalog> accounts;

  friend bool operator==(const ProviderStatus&, const ProviderStatus&) = default;
};

// The catalogue error of a status that has not been checked yet.
inline constexpr std::string_view k_catalog_unavailable_error =
    "The model catalog is not available. Refresh provider setup.";

// ---------------------------------------------------------------------------
// Sign-in steps

// The variants of SignInStep.
namespace sign_in {

// The agent's sign-in program printed a link to visit; `open` asks the
// desktop to open it itself (false when the agent says it opened a browser).
struct Link {
  std::string url;
  bool open = false;

  friend bool operator==(const Link&, const Link&) = default;
};

// The sign-in waits for a code that the user pastes.
struct NeedsCode {
  friend bool operator==(const NeedsCode&, const NeedsCode&) = default;
};

// The account that is now signed in.
struct Done {
  accounts::Identity identity;

  friend bool operator==(const Done&, const Done&) = default;
};

struct Failed {
  std::string error;

  friend bool operator==(const Failed&, const Failed&) = default;
};

}  // namespace sign_in

// One step of an account sign-in, tagged by "step" (written first).
using SignInStep = std::variant<sign_in::Link, sign_in::NeedsCode, sign_in::Done, sign_in::Failed>;

}  // namespace engine::protocol

template <>
struct base::json::Enum<engine::protocol::CheckState> {
  using E = engine::protocol::CheckState;
  static constexpr std::string_view name = "CheckState";
  static constexpr std::array values = {
      std::pair{E::Passed, std::string_view("passed")},
      std::pair{E::Failed, std::string_view("failed")},
      std::pair{E::Unknown, std::string_view("unknown")},
  };
};

template <>
struct base::json::Record<engine::protocol::CheckResult> {
  using T = engine::protocol::CheckResult;
  static constexpr std::string_view name = "CheckResult";
  static constexpr auto fields =
      std::make_tuple(json::field("state", &T::state), json::field("detail", &T::detail));
};

// The array form may stop after "connection": the lists and the catalogue
// error behind it take their defaults, while "path" and "version" must be
// given (null for none).
template <>
struct base::json::Record<engine::protocol::ProviderStatus> {
  using T = engine::protocol::ProviderStatus;
  static constexpr std::string_view name = "ProviderStatus";
  static constexpr auto fields = std::make_tuple(
      json::field("provider", &T::provider), json::nullable("path", &T::path),
      json::nullable("version", &T::version), json::field("installation", &T::installation),
      json::field("login", &T::login), json::field("compatibility", &T::compatibility),
      json::field("connection", &T::connection), json::defaulted("models", &T::models),
      json::defaulted("catalog_error", &T::catalog_error), json::defaulted("limits", &T::limits),
      json::defaulted("accounts", &T::accounts));
};

template <>
struct base::json::Record<engine::protocol::sign_in::Link> {
  using T = engine::protocol::sign_in::Link;
  static constexpr std::string_view name = "Link";
  static constexpr std::string_view tag = "link";
  static constexpr auto fields = std::make_tuple(json::field("url", &T::url), json::field("open", &T::open));
};

template <>
struct base::json::Record<engine::protocol::sign_in::NeedsCode> {
  static constexpr std::string_view name = "NeedsCode";
  static constexpr std::string_view tag = "needs_code";
  static constexpr auto fields = std::tuple<>();
};

template <>
struct base::json::Record<engine::protocol::sign_in::Done> {
  using T = engine::protocol::sign_in::Done;
  static constexpr std::string_view name = "Done";
  static constexpr std::string_view tag = "done";
  static constexpr auto fields = std::make_tuple(json::field("identity", &T::identity));
};

template <>
struct base::json::Record<engine::protocol::sign_in::Failed> {
  using T = engine::protocol::sign_in::Failed;
  static constexpr std::string_view name = "Failed";
  static constexpr std::string_view tag = "failed";
  static constexpr auto fields = std::make_tuple(json::field("error", &T::error));
};

// The desktop reads steps from the held members of an "account_sign_in"
// event, and accepts the variant's index as its tag.
template <>
struct base::json::Union<engine::protocol::SignInStep> {
  static constexpr std::string_view name = "SignInStep";
  static constexpr std::string_view tag_key = "step";
  static constexpr bool holds_members = true;
  static constexpr bool numbered_tags = true;
};
