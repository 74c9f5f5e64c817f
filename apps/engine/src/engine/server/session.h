// One chat's session task: starts the chat's agent, feeds it the user's
// messages, turns its output into events through the agent's driver, watches
// its time limits, and winds the chat down when the agent or the chat ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/changes/turn_capture.h"
#include "engine/opencode/settings.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/driver.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/clock.h"
#include "engine/server/registry.h"
#include "engine/server/running.h"

namespace engine::server {

// What the command of a chat's agent is built from.
struct LaunchRequest {
  protocol::Provider provider = protocol::Provider::Codex;
  std::filesystem::path cwd;
  // The native session to continue.
  std::optional<std::string> session;
  protocol::SessionOptions options;
};

using Launcher = std::function<Result<process::Command>(const LaunchRequest&)>;

// How long an agent may stay silent while it connects, and how long a stopped
// turn may take to end by itself.
struct AgentLimits {
  runtime::Duration silence;
  runtime::Duration stop_grace;
};

AgentLimits agent_limits(protocol::Provider provider);

// The time limits and the parts a session is built from. Tests shrink the
// limits and give their own agents and drivers.
struct SessionSettings {
  runtime::Duration tick = std::chrono::milliseconds(100);
  // A retry notice that makes no progress for longer ends the chat.
  runtime::Duration retry_limit = std::chrono::minutes(10);
  // An agent that has not answered within this much time in all.
  runtime::Duration start_limit = std::chrono::minutes(10);
  // An ACP agent that is opening its conversation may stay silent this long.
  runtime::Duration opening_limit = std::chrono::minutes(5);
  // When set, replace every agent's own limits. The stop grace also bounds
  // how long an agent whose process has exited may keep its output open
  // (through something it started) before its turn fails.
  std::optional<runtime::Duration> silence_limit;
  std::optional<runtime::Duration> stop_grace;
  // The waits before the second, third and fourth start of an agent whose
  // program was busy.
  std::vector<runtime::Duration> start_delays = {std::chrono::milliseconds(250), std::chrono::milliseconds(1000),
                                                 std::chrono::milliseconds(3000)};
  // How long an ending session waits for its agent to exit by itself.
  runtime::Duration retire_limit = std::chrono::seconds(3);
  // How long the agent's last output is read to explain its exit.
  runtime::Duration drain_limit = std::chrono::seconds(2);
  changes::CaptureOptions capture;
  // The limits of an OpenCode chat's relay.
  std::shared_ptr<const opencode::Settings> opencode = std::make_shared<const opencode::Settings>();
  // Empty: providers::launch.
  Launcher launch;
  // Empty: the engine's own drivers.
  providers::DriverFactory driver;
  // Waits for Claude Code's sign-in refresh to settle before its process is
  // ended; empty: setup::settle_refresh_lock.
  std::function<boost::asio::awaitable<void>(std::optional<std::filesystem::path>)> settle_refresh_lock;
};

// The first `send` of a chat and what the command loop chose for it.
struct ProviderInputs {
  protocol::ChatId chat;
  protocol::Provider provider = protocol::Provider::Codex;
  std::filesystem::path cwd;
  std::string text;
  std::vector<protocol::Attachment> attachments;
  std::optional<std::string> resume;
  std::optional<std::string> fork;
  protocol::SessionOptions options;
};

// What the session task lends the chat's run, and finds filled afterwards.
struct SessionSlots {
  std::uint64_t turn = 0;
  runtime::Receiver<protocol::Command> commands;
  runtime::Sender<protocol::Envelope> envelopes;
  std::unordered_set<std::uint64_t> pending_steers;
  std::optional<changes::TurnCapture> capture;
  std::optional<Running> running;
};

// Runs the chat until it ends: success when the chat was closed, the agent
// ended between turns or a stopped turn finished; otherwise the message that
// ends the turn.
boost::asio::awaitable<Result<void>> run_provider(ProviderInputs inputs, SessionSlots& slots,
                                                  std::shared_ptr<const SessionSettings> settings);

// The whole session task of one chat: waits for the session it replaces,
// takes the first `send`, runs the chat and winds it down, answering every
// message and steer that can no longer be delivered and ending the agent.
boost::asio::awaitable<void> serve_session(SessionStart start, runtime::Sender<protocol::Envelope> envelopes,
                                           std::shared_ptr<const SessionSettings> settings);

// Texts the session answers with.
inline constexpr std::string_view k_steer_refused =
    "The running turn ended or is stopping. The message is still queued.";
inline constexpr std::string_view k_steer_unconfirmed =
    "The provider stopped before confirming the steering message. It remains queued; check the response before "
    "sending it again.";
inline constexpr std::string_view k_send_unaccepted =
    "The provider exited before accepting this message. Send it again.";
inline constexpr std::string_view k_session_crashed =
    "Tavrolith hit an internal error in this conversation and stopped it. Send the message again.";

}  // namespace engine::server
