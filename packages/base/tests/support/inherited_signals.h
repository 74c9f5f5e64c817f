// What a program inherits when it is started as a shell's background job
// (SIGINT and SIGQUIT ignored) under nohup (SIGHUP ignored) by a caller that
// blocks a signal, and the reading of a process's signal masks, for tests
// that check that the programs it starts in turn inherit none of it.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <pthread.h>

namespace base::test {

// The signals a program started with `nohup cmd &` ignores, and the one the
// caller blocks.
inline constexpr int k_inherited_ignored[] = {SIGINT, SIGQUIT, SIGHUP};
inline constexpr int k_inherited_blocked = SIGUSR1;

// While alive, this process ignores the signals above and the calling thread
// (with every thread it starts) blocks the one: a child forked and executed
// meanwhile starts as if from such a shell. Dropping it restores both.
class InheritedSignals {
 public:
  InheritedSignals() {
    for (std::size_t i = 0; i < std::size(k_inherited_ignored); ++i)
      m_previous[i] = std::signal(k_inherited_ignored[i], SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, k_inherited_blocked);
    pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
  }
  InheritedSignals(const InheritedSignals&) = delete;
  InheritedSignals& operator=(const InheritedSignals&) = delete;
  ~InheritedSignals() {
    pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    for (std::size_t i = 0; i < std::size(k_inherited_ignored); ++i)
      std::signal(k_inherited_ignored[i], m_previous[i]);
  }

 private:
  sighandler_t m_previous[std::size(k_inherited_ignored)] = {};
  sigset_t m_mask{};
};

// The ignored and blocked signals of a process, bit n-1 for signal n.
struct SignalMasks {
  std::uint64_t ignored = 0;
  std::uint64_t blocked = 0;
};

// Reads the "SigIgn:" and "SigBlk:" lines of a /proc/PID/status text (or any
// text holding them, other lines around them); none when either is missing.
inline std::optional<SignalMasks> read_signal_masks(std::string_view status) {
  std::optional<std::uint64_t> ignored;
  std::optional<std::uint64_t> blocked;
  std::istringstream lines{std::string(status)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    const std::string name = line.substr(0, colon);
    if (name != "SigIgn" && name != "SigBlk")
      continue;
    std::uint64_t value = 0;
    std::istringstream(line.substr(colon + 1)) >> std::hex >> value;
    (name == "SigIgn" ? ignored : blocked) = value;
  }
  if (!ignored || !blocked)
    return std::nullopt;
  return SignalMasks{*ignored, *blocked};
}

}  // namespace base::test
