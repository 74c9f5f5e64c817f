// The contract between a chat's session task and the driver of its agent. A
// driver turns the agent's output into effects and the user's commands into
// writes to the agent; it never does input or output itself, so every
// operation is a plain computation over the driver's state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/attachments/prompt.h"
#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "engine/providers/effect.h"
#include "engine/runtime/clock.h"

namespace engine::providers {

// What reading one value of the agent gives: an error that ends the chat,
// nothing (the value was not for the driver), or effects.
using Reading = Result<std::optional<Effects>>;

// The user's answers to a request's questions: question id to the chosen
// texts.
using Answers = std::map<std::string, std::vector<std::string>>;

// What a driver is made from.
struct DriverStart {
  protocol::Provider provider = protocol::Provider::Codex;
  std::filesystem::path cwd;
  // The agent's own session to continue, if any.
  std::optional<std::string> session;
  // The agent's process id; 0 when unknown.
  std::uint32_t pid = 0;
  protocol::SessionOptions options;
};

class Driver {
 public:
  virtual ~Driver();

  // The first prompt of the chat.
  virtual Effects initialize(attachments::Prompt prompt) = 0;
  virtual Reading receive(json::Value value) = 0;
  // A line read straight from its text, for the kinds an agent sends by the
  // thousand (streamed text), so that no tree is built for them. Nothing
  // means the line goes the ordinary way: parsed, then receive(). Whatever it
  // answers must be what receive() would have answered.
  virtual std::optional<Reading> receive_text(std::string_view line);
  // A later turn.
  virtual Result<Effects> begin(attachments::Prompt prompt) = 0;
  virtual Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) = 0;
  virtual Effects stop() = 0;
  virtual Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                                  const Answers& answers) = 0;
  virtual Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule) = 0;

  // Called every tick of the session; most drivers have nothing timed.
  virtual Effects poll(runtime::Instant now);
  // Only Claude Code can stop one of its sub-agents or report its context.
  virtual Effects stop_agent(const std::string& activity);
  virtual Effects context_usage();

  // Facts of an ACP driver that the session's time limits read: whether it
  // has asked the agent to open its conversation, and whether the turn that
  // was asked to stop has settled so that the session should end.
  virtual bool opening_conversation() const;
  virtual bool end_after_turn() const;

  // Set once before `initialize`: Pi's fork point, OpenCode's session to fork
  // from, Antigravity's instructions.
  virtual void set_fork_target(std::optional<std::string> target);
  virtual void set_instructions(std::string instructions);
};

// Where a driver reads the time for its limits: `now` when given (tests pass
// a manual clock), else the running runtime's clock, or steady time outside
// a runtime.
std::function<runtime::Instant()> driver_clock(std::function<runtime::Instant()> now);

// Makes the driver of a provider; nothing when this engine has no driver for
// it yet.
using DriverFactory = std::function<std::unique_ptr<Driver>(const DriverStart&)>;

// The engine's own drivers; nothing for an agent whose driver is not built.
std::unique_ptr<Driver> make_driver(const DriverStart& start);
bool has_driver(protocol::Provider provider);

}  // namespace engine::providers
