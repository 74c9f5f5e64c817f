// An OpenCode server process as the engine launches it: the password made
// for each launch, and the port the server announces on its output. The
// server itself is an outside program; everything else about it goes over
// HTTP through the relay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/channel.h"

namespace engine::opencode {

// Recognises the server's announcement of its address on any line of its
// output and passes the port on. Holds its own sending side of the port
// channel, so it may outlive the Server it came from. Thread-safe: listeners
// of one server run on the output reader and the error reader at once.
class Listener {
 public:
  explicit Listener(runtime::UnboundedSender<std::uint16_t> ports) : m_ports(std::move(ports)) {}

  // Sends the port of a line that announces one; never waits, and a port
  // nobody waits for any more is dropped.
  void operator()(std::string_view line);

 private:
  runtime::UnboundedSender<std::uint16_t> m_ports;
};

// The launch context of one server: its password and its port channel. Moved
// whole into the relay once the process runs.
class Server {
 public:
  Server(std::string password, runtime::UnboundedSender<std::uint16_t> ports,
         runtime::Receiver<std::uint16_t> announced)
      : m_password(std::move(password)), m_ports(std::move(ports)), m_announced(std::move(announced)) {}
  Server(Server&&) noexcept = default;
  Server& operator=(Server&&) noexcept = default;

  Listener listener() const { return Listener(m_ports); }

  // Never logged or shown; it leaves the engine only in the server's
  // environment and, encoded, in the relay's authorization header.
  const std::string& password() const { return m_password; }

  // The ports that listeners found, in the order they found them; taken once
  // by the relay. The Server keeps its own sending side, so the channel stays
  // open while the Server lives.
  runtime::Receiver<std::uint16_t> take_ports() { return std::move(m_announced); }

 private:
  std::string m_password;
  runtime::UnboundedSender<std::uint16_t> m_ports;
  runtime::Receiver<std::uint16_t> m_announced;
};

// The length of every server password: 32 random bytes in unpadded base64url.
inline constexpr std::size_t k_password_length = 43;

// Completes the launch command of a server: "--port=0", and a fresh password
// in OPENCODE_PASSWORD and then OPENCODE_SERVER_PASSWORD. Fails only when the
// system gives no random bytes; the command is then left as it was. Starts
// nothing.
Result<Server> prepare(process::Command& command);

// The port of a line that announces the server's address ("server listening
// on http://127.0.0.1:4096", in any letter case, with or without a line end),
// or nothing. Only the first occurrence of the words counts, only loopback
// hosts (127.0.0.1 or localhost) are taken, and the port must lie in 1..65535.
std::optional<std::uint16_t> listening(std::string_view line);

// A line through which the server shows its password: it begins, after
// leading white space, with "server password" in exactly these letters. Such
// lines are dropped from both output streams before anything keeps them.
bool shows_password(std::string_view line);

}  // namespace engine::opencode
