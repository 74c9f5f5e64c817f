// Command: the one record that the desktop writes to the engine, one per line,
// tagged by "type"; the engine's decoder and the desktop's encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/chat_id.h"
#include "engine/protocol/options.h"

namespace engine::protocol {

// The variants, one struct each, named as the protocol names them. Presence
// on reading: std::optional members may be null or missing; members declared
// with json::defaulted below may be missing (null is an error); every other
// member is required.
namespace command {

// Confirms the connection; the engine answers with "connection".
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

// The capability catalogue of one agent for one folder.
struct CheckCapabilities {
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  friend bool operator==(const CheckCapabilities&, const CheckCapabilities&) = default;
};

// The setup checks of every agent, with the catalogues of extra accounts.
struct CheckProviders {
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  std::filesystem::path cwd{};
  std::vector<ProviderFolder> accounts{};  // defaulted: empty
  friend bool operator==(const CheckProviders&, const CheckProviders&) = default;
};

// Starts turn `turn` of the chat.
struct Send {
  ChatId chat{};
  std::uint64_t turn = 0;
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  std::string text{};
  std::vector<Attachment> attachments{};  // defaulted: empty
  SessionOptions options{};               // defaulted: the default options
  std::optional<std::string> resume{};
  std::optional<std::string> fork{};
  friend bool operator==(const Send&, const Send&) = default;
};

struct Stop {
  ChatId chat{};
  friend bool operator==(const Stop&, const Stop&) = default;
};

// Adds text to the running turn; "steer_result" echoes `request`.
struct Steer {
  ChatId chat{};
  std::uint64_t turn = 0;
  std::uint64_t request = 0;
  std::string text{};
  std::vector<Attachment> attachments{};  // defaulted: empty
  friend bool operator==(const Steer&, const Steer&) = default;
};

// Answers the agent's open request `request_id`.
struct Respond {
  ChatId chat{};
  std::uint64_t turn = 0;
  std::string request_id{};
  bool allow = false;
  bool session = false;  // defaulted: false
  // Position, from 0, of the chosen entry of the request's rules.
  std::optional<std::uint64_t> rule{};
  // Answers keyed by question id; std::map keeps the byte order the writer needs.
  std::map<std::string, std::vector<std::string>> answers{};  // defaulted: empty
  friend bool operator==(const Respond&, const Respond&) = default;
};

// Stops the sub-agent that runs in activity `activity`.
struct StopAgent {
  ChatId chat{};
  std::uint64_t turn = 0;
  std::string activity{};
  friend bool operator==(const StopAgent&, const StopAgent&) = default;
};

struct ContextUsage {
  ChatId chat{};
  friend bool operator==(const ContextUsage&, const ContextUsage&) = default;
};

struct ClosePage {
  std::uint64_t page = 0;
  friend bool operator==(const ClosePage&, const ClosePage&) = default;
};

struct CloseChat {
  ChatId chat{};
  friend bool operator==(const CloseChat&, const CloseChat&) = default;
};

// Forks agent session `session` through message `through`.
struct Fork {
  ChatId chat{};
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  std::string session{};
  std::string through{};
  friend bool operator==(const Fork&, const Fork&) = default;
};

// Cuts agent session `session` back to before message `before`.
struct Rewind {
  ChatId chat{};
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  std::string session{};
  std::string before{};
  friend bool operator==(const Rewind&, const Rewind&) = default;
};

struct ListSessions {
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  std::vector<std::string> known{};  // required, unlike most lists
  friend bool operator==(const ListSessions&, const ListSessions&) = default;
};

struct ListFolders {
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  friend bool operator==(const ListFolders&, const ListFolders&) = default;
};

struct OpenSession {
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  Provider provider = Provider::Codex;
  std::filesystem::path cwd{};
  std::string session{};
  friend bool operator==(const OpenSession&, const OpenSession&) = default;
};

struct ProviderAction {
  std::uint64_t page = 0;
  Provider provider = Provider::Codex;
  protocol::ProviderAction action = protocol::ProviderAction::Install;
  friend bool operator==(const ProviderAction&, const ProviderAction&) = default;
};

struct AccountSignIn {
  std::uint64_t page = 0;
  Provider provider = Provider::Codex;
  std::filesystem::path dir{};
  friend bool operator==(const AccountSignIn&, const AccountSignIn&) = default;
};

struct AccountCode {
  std::uint64_t page = 0;
  std::string code{};
  friend bool operator==(const AccountCode&, const AccountCode&) = default;
};

struct AccountCancel {
  std::uint64_t page = 0;
  friend bool operator==(const AccountCancel&, const AccountCancel&) = default;
};

// An absent `dir` means the agent's default account.
struct AccountCheck {
  std::uint64_t page = 0;
  Provider provider = Provider::Codex;
  std::optional<std::filesystem::path> dir{};
  friend bool operator==(const AccountCheck&, const AccountCheck&) = default;
};

struct ReadLimits {
  std::uint64_t page = 0;
  Provider provider = Provider::Codex;
  std::optional<std::filesystem::path> dir{};
  friend bool operator==(const ReadLimits&, const ReadLimits&) = default;
};

// Ends the command loop and with it the engine.
struct Shutdown {
  friend bool operator==(const Shutdown&, const Shutdown&) = default;
};

}  // namespace command

// The 23 variants in declaration order, which is also the order in which a
// refused tag's message lists them.
using Command = std::variant<command::Reconnect, command::CheckCapabilities, command::CheckProviders,
                             command::Send, command::Stop, command::Steer, command::Respond,
                             command::StopAgent, command::ContextUsage, command::ClosePage,
                             command::CloseChat, command::Fork, command::Rewind, command::ListSessions,
                             command::ListFolders, command::OpenSession, command::ProviderAction,
                             command::AccountSignIn, command::AccountCode, command::AccountCancel,
                             command::AccountCheck, command::ReadLimits, command::Shutdown>;

// The engine's reading of one input line (without its line feed). Lenient as
// the protocol allows: keys in any order, "type" anywhere, optional and
// defaulted keys missing, unknown keys skipped. The error is the reader's
// message ending in " at line L column C". Pure: it changes no state.
Result<Command> decode_command(std::string_view line);

// The desktop's writing of one command: "type" first, then every member in
// declaration order, absent values as null, no line feed. Fails only when a
// path is not UTF-8, with "path contains invalid UTF-8 characters", and then
// yields no text at all.
Result<std::string> encode_command(const Command& command);

// The "type" tag of a command, e.g. "send".
std::string_view tag(const Command& command);

}  // namespace engine::protocol

// ---------------------------------------------------------------------------
// JSON forms: the member tables, in declaration order.

// The engine reads a command as a whole object first and its members after
// the tag, as from a parsed tree: so an enumeration also reads from
// {"name": {}}, and the array form counts the members without the tag.
template <>
struct base::json::Union<engine::protocol::Command> {
  static constexpr std::string_view name = "Command";
  static constexpr std::string_view tag_key = "type";
  static constexpr bool holds_members = true;
};

template <>
struct base::json::Record<engine::protocol::command::Reconnect> {
  static constexpr std::string_view name = "Reconnect";
  static constexpr std::string_view tag = "reconnect";
  static constexpr auto fields = std::tuple<>();
};

template <>
struct base::json::Record<engine::protocol::command::CheckCapabilities> {
  using T = engine::protocol::command::CheckCapabilities;
  static constexpr std::string_view name = "CheckCapabilities";
  static constexpr std::string_view tag = "check_capabilities";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &T::page), json::field("check", &T::check),
                      json::field("provider", &T::provider), json::field("cwd", &T::cwd));
};

template <>
struct base::json::Record<engine::protocol::command::CheckProviders> {
  using T = engine::protocol::command::CheckProviders;
  static constexpr std::string_view name = "CheckProviders";
  static constexpr std::string_view tag = "check_providers";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &T::page), json::field("check", &T::check),
                      json::field("cwd", &T::cwd), json::defaulted("accounts", &T::accounts));
};

template <>
struct base::json::Record<engine::protocol::command::Send> {
  using T = engine::protocol::command::Send;
  static constexpr std::string_view name = "Send";
  static constexpr std::string_view tag = "send";
  static constexpr auto fields = std::make_tuple(
      json::field("chat", &T::chat), json::field("turn", &T::turn), json::field("provider", &T::provider),
      json::field("cwd", &T::cwd), json::field("text", &T::text),
      json::defaulted("attachments", &T::attachments), json::defaulted("options", &T::options),
      json::field("resume", &T::resume), json::field("fork", &T::fork));
};

template <>
struct base::json::Record<engine::protocol::command::Stop> {
  static constexpr std::string_view name = "Stop";
  static constexpr std::string_view tag = "stop";
  static constexpr auto fields = std::make_tuple(json::field("chat", &engine::protocol::command::Stop::chat));
};

template <>
struct base::json::Record<engine::protocol::command::Steer> {
  using T = engine::protocol::command::Steer;
  static constexpr std::string_view name = "Steer";
  static constexpr std::string_view tag = "steer";
  static constexpr auto fields =
      std::make_tuple(json::field("chat", &T::chat), json::field("turn", &T::turn),
                      json::field("request", &T::request), json::field("text", &T::text),
                      json::defaulted("attachments", &T::attachments));
};

template <>
struct base::json::Record<engine::protocol::command::Respond> {
  using T = engine::protocol::command::Respond;
  static constexpr std::string_view name = "Respond";
  static constexpr std::string_view tag = "respond";
  static constexpr auto fields = std::make_tuple(
      json::field("chat", &T::chat), json::field("turn", &T::turn), json::field("request_id", &T::request_id),
      json::field("allow", &T::allow), json::defaulted("session", &T::session), json::field("rule", &T::rule),
      json::defaulted("answers", &T::answers));
};

template <>
struct base::json::Record<engine::protocol::command::StopAgent> {
  using T = engine::protocol::command::StopAgent;
  static constexpr std::string_view name = "StopAgent";
  static constexpr std::string_view tag = "stop_agent";
  static constexpr auto fields = std::make_tuple(
      json::field("chat", &T::chat), json::field("turn", &T::turn), json::field("activity", &T::activity));
};

template <>
struct base::json::Record<engine::protocol::command::ContextUsage> {
  static constexpr std::string_view name = "ContextUsage";
  static constexpr std::string_view tag = "context_usage";
  static constexpr auto fields =
      std::make_tuple(json::field("chat", &engine::protocol::command::ContextUsage::chat));
};

template <>
struct base::json::Record<engine::protocol::command::ClosePage> {
  static constexpr std::string_view name = "ClosePage";
  static constexpr std::string_view tag = "close_page";
  static constexpr auto fields = std::make_tuple(json::field("page", &engine::protocol::command::ClosePage::page));
};

template <>
struct base::json::Record<engine::protocol::command::CloseChat> {
  static constexpr std::string_view name = "CloseChat";
  static constexpr std::string_view tag = "close_chat";
  static constexpr auto fields = std::make_tuple(json::field("chat", &engine::protocol::command::CloseChat::chat));
};

template <>
struct base::json::Record<engine::protocol::command::Fork> {
  using T = engine::protocol::command::Fork;
  static constexpr std::string_view name = "Fork";
  static constexpr std::string_view tag = "fork";
  static constexpr auto fields =
      std::make_tuple(json::field("chat", &T::chat), json::field("provider", &T::provider),
                      json::field("cwd", &T::cwd), json::field("session", &T::session),
                      json::field("through", &T::through));
};

template <>
struct base::json::Record<engine::protocol::command::Rewind> {
  using T = engine::protocol::command::Rewind;
  static constexpr std::string_view name = "Rewind";
  static constexpr std::string_view tag = "rewind";
  static constexpr auto fields =
      std::make_tuple(json::field("chat", &T::chat), json::field("provider", &T::provider),
                      json::field("cwd", &T::cwd), json::field("session", &T::session),
                      json::field("before", &T::before));
};

template <>
struct base::json::Record<engine::protocol::command::ListSessions> {
  using T = engine::protocol::command::ListSessions;
  static constexpr std::string_view name = "ListSessions";
  static constexpr std::string_view tag = "list_sessions";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &T::page), json::field("check", &T::check),
                      json::field("provider", &T::provider), json::field("cwd", &T::cwd),
                      json::field("known", &T::known));
};

template <>
struct base::json::Record<engine::protocol::command::ListFolders> {
  using T = engine::protocol::command::ListFolders;
  static constexpr std::string_view name = "ListFolders";
  static constexpr std::string_view tag = "list_folders";
  static constexpr auto fields = std::make_tuple(json::field("page", &T::page), json::field("check", &T::check));
};

template <>
struct base::json::Record<engine::protocol::command::OpenSession> {
  using T = engine::protocol::command::OpenSession;
  static constexpr std::string_view name = "OpenSession";
  static constexpr std::string_view tag = "open_session";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &T::page), json::field("check", &T::check),
                      json::field("provider", &T::provider), json::field("cwd", &T::cwd),
                      json::field("session", &T::session));
};

template <>
struct base::json::Record<engine::protocol::command::ProviderAction> {
  using T = engine::protocol::command::ProviderAction;
  static constexpr std::string_view name = "ProviderAction";
  static constexpr std::string_view tag = "provider_action";
  static constexpr auto fields = std::make_tuple(
      json::field("page", &T::page), json::field("provider", &T::provider), json::field("action", &T::action));
};

template <>
struct base::json::Record<engine::protocol::command::AccountSignIn> {
  using T = engine::protocol::command::AccountSignIn;
  static constexpr std::string_view name = "AccountSignIn";
  static constexpr std::string_view tag = "account_sign_in";
  static constexpr auto fields = std::make_tuple(
      json::field("page", &T::page), json::field("provider", &T::provider), json::field("dir", &T::dir));
};

template <>
struct base::json::Record<engine::protocol::command::AccountCode> {
  using T = engine::protocol::command::AccountCode;
  static constexpr std::string_view name = "AccountCode";
  static constexpr std::string_view tag = "account_code";
  static constexpr auto fields = std::make_tuple(json::field("page", &T::page), json::field("code", &T::code));
};

template <>
struct base::json::Record<engine::protocol::command::AccountCancel> {
  static constexpr std::string_view name = "AccountCancel";
  static constexpr std::string_view tag = "account_cancel";
  static constexpr auto fields =
      std::make_tuple(json::field("page", &engine::protocol::command::AccountCancel::page));
};

template <>
struct base::json::Record<engine::protocol::command::AccountCheck> {
  using T = engine::protocol::command::AccountCheck;
  static constexpr std::string_view name = "AccountCheck";
  static constexpr std::string_view tag = "account_check";
  static constexpr auto fields = std::make_tuple(
      json::field("page", &T::page), json::field("provider", &T::provider), json::field("dir", &T::dir));
};

template <>
struct base::json::Record<engine::protocol::command::ReadLimits> {
  using T = engine::protocol::command::ReadLimits;
  static constexpr std::string_view name = "ReadLimits";
  static constexpr std::string_view tag = "read_limits";
  static constexpr auto fields = std::make_tuple(
      json::field("page", &T::page), json::field("provider", &T::provider), json::field("dir", &T::dir));
};

template <>
struct base::json::Record<engine::protocol::command::Shutdown> {
  static constexpr std::string_view name = "Shutdown";
  static constexpr std::string_view tag = "shutdown";
  static constexpr auto fields = std::tuple<>();
};
