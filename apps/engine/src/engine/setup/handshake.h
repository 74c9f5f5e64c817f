// The connection step of a setup check: the agent's program started in its
// machine-readable mode, the first messages of its own protocol exchanged,
// and from the answers its connection, compatibility and sign-in rows, its
// model catalogue and (Codex) its plan limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/setup.h"
#include "engine/runtime/clock.h"
#include "engine/server/line_writer.h"

namespace engine::setup {

// Standard output and standard error are each read up to this much.
inline constexpr std::size_t k_handshake_output_limit = 1048576;

inline constexpr std::string_view k_handshake_closed =
    "The local CLI closed before the setup check finished. Run the CLI to inspect its configuration, then refresh.";
inline constexpr std::string_view k_invalid_codex_line =
    "The CLI returned an invalid protocol response. Update or repair it.";
inline constexpr std::string_view k_empty_catalog = "The CLI returned no models. Check your account and refresh.";

struct HandshakeSettings {
  // The whole exchange, named in its failure text.
  std::uint64_t limit_seconds = 20;
  // How long Codex's plan limits are waited for once asked.
  runtime::Duration limits_wait = std::chrono::seconds(4);
  // One message write.
  runtime::Duration write_limit = server::k_write_limit;
};

// What the dialogue makes of one answer.
struct Step {
  enum class Kind {
    Ignore,
    // Write `messages` in order and read on.
    Send,
    // The same, then wait for later answers only until the limits wait ends.
    SendAndWait,
    Complete,
    // The exchange fails with `text`.
    Fail,
  };
  Kind kind = Kind::Ignore;
  std::vector<json::Value> messages;
  std::string text;
};

// One provider's side of the exchange: its first message, and its rule for
// each answer, which writes the rows of `status` as the answers come. Holds
// what the dialogue must remember between answers (Codex's catalogue pages
// and account kind, Pi's state). Not for OpenCode or Antigravity.
class Dialogue {
 public:
  explicit Dialogue(protocol::Provider provider);
  ~Dialogue();
  Dialogue(Dialogue&&) noexcept;
  Dialogue& operator=(Dialogue&&) noexcept;

  json::Value first() const;
  // Lines that are not JSON end Codex's exchange; other agents' are skipped.
  bool strict() const { return m_provider == protocol::Provider::Codex; }
  Step answer(const json::Value& message, protocol::ProviderStatus& status);

 private:
  struct Memory;
  protocol::Provider m_provider;
  std::unique_ptr<Memory> m_memory;
};

// Runs the agent at `executable` (its probe command, pointed at
// `account_folder` when one is given) in `folder` and talks `dialogue`'s
// protocol with it under the settings' limit; Claude Code's refresh lock is
// settled afterwards. The child's whole process group is ended before this
// returns. A failure of the exchange becomes a failed `connection` row.
boost::asio::awaitable<void> handshake(protocol::Provider provider, std::filesystem::path executable,
                                       std::filesystem::path folder, std::optional<std::filesystem::path> account_folder,
                                       protocol::ProviderStatus& status, HandshakeSettings settings = {});

}  // namespace engine::setup
