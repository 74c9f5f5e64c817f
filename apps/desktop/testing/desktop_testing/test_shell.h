// The login shell of a test process's terminals, what they show and the
// processes they leave: /bin/sh, chosen before the process starts its first
// terminal (SHELL is read once per process), a terminal's screen as text,
// and whether a shell's process group has ended. GoogleTest-free.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "desktop/terminal/session.h"

namespace desktop::testing {

// Makes /bin/sh the terminals' shell; false when the process had already
// chosen another one.
inline bool use_test_shell() {
  ::setenv("SHELL", "/bin/sh", 1);
  ::unsetenv("ENV");
  return terminal::session::shell().program == "/bin/sh";
}

// The screen's lines, each followed by a line feed, read under the
// terminal's lock.
inline std::string screen_text(terminal::core::Term& term) {
  term.lock().lock();
  std::string out;
  for (std::int32_t line = 0; line < term.screen_lines(); ++line)
    out += term.line_text(line) + "\n";
  term.lock().unlock();
  return out;
}

// Whether no process of the group `leader` leads is left (zombies are
// reaped by the terminal that started it).
inline bool group_gone(pid_t leader) { return ::kill(-leader, 0) != 0 && errno == ESRCH; }

}  // namespace desktop::testing
