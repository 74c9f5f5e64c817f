// One running terminal: the login shell on a pseudo-terminal, the emulator
// state its output is parsed into, and the "PTY reader" thread between them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/terminal/core.h"
#include "fendrel/executor/channel.h"

namespace desktop::terminal::session {

// Lines and columns of the grid, and one cell's width and height in pixels.
struct Size {
  std::uint16_t lines = 0;
  std::uint16_t columns = 0;
  std::uint16_t cell_width = 0;
  std::uint16_t cell_height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The login shell: its file name, its absolute path and its arguments.
struct Shell {
  std::string name;
  std::string program;
  std::vector<std::string> args;
};

// The process's shell, read from SHELL on the first call and kept.
const Shell& shell();
// The rule behind `shell`, given SHELL's value (none when unset).
Shell shell_from(std::optional<std::string_view> value);

// The sink of the emulator's events: every event goes into the channel, but
// a wake-up only when none is queued and unhandled.
//
// Threading: thread-safe.
struct Listener {
  fendrel::Sender<core::Event> events;
  std::shared_ptr<std::atomic<bool>> wakeup_pending;
  void send_event(core::Event event) const;
};

class Session;
using Spawned = std::pair<Session, fendrel::Receiver<core::Event>>;

// Threading: used on one thread (the main thread); the terminal state is
// shared with the reader thread under its lock.
class Session {
 public:
  // Starts the process's shell in `cwd`.
  static base::Result<Spawned> spawn(const std::filesystem::path& cwd, Size size);
  // Starts `shell` instead (tests and benchmarks pick their own program).
  static base::Result<Spawned> spawn_shell(const Shell& shell, const std::filesystem::path& cwd, Size size);
  // A terminal state with no program behind it: its output is whatever the
  // caller feeds, writes go nowhere (pictures of a screen and benchmarks).
  static Spawned unattached(Size size);

  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Shuts the reader thread down, which hangs up the shell; never waits.
  ~Session();

  // Applies `size`; an unchanged size costs a comparison.
  void resize(Size size);
  const Size& size() const { return m_size; }

  // Writes `bytes` to the shell; false once the reader thread has ended.
  bool write(std::string bytes) const;

  core::Term& term() const { return *m_term; }
  const std::shared_ptr<core::Term>& shared_term() const { return m_term; }
  std::atomic<bool>& wakeup_pending() const { return *m_wakeup_pending; }

  // The shell's pid, which is also its process group and session.
  pid_t pid() const { return m_pid; }
  // Size messages sent to the reader thread so far.
  std::size_t resize_messages() const { return m_resize_messages; }

  struct Mailbox;

 private:
  Session() = default;
  void shut_down();

  std::shared_ptr<Mailbox> m_mailbox;
  std::shared_ptr<core::Term> m_term;
  std::shared_ptr<std::atomic<bool>> m_wakeup_pending;
  Size m_size;
  pid_t m_pid = 0;
  std::size_t m_resize_messages = 0;
};

// The byte budget the reader parses per turn of the terminal lock.
inline constexpr std::size_t k_parse_budget = 64 * 1024;
// How long a hung-up shell may take to end before its group is killed.
inline constexpr int k_hangup_grace_ms = 2000;

}  // namespace desktop::terminal::session
