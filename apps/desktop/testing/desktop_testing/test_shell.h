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
#include <string_view>

#include "desktop/terminal/session.h"

namespace desktop::testing {

// Makes /bin/sh the terminals' shell; false when the process had already
// chosen another one.
inline bool use_test_shell() {
  ::setenv("SHELL", "/bin/sh", 1);
  ::unsetenv("ENV");
  return terminal::session::shell().program == "/bin/sh";
}

// The screen's text as the program printed it, each line followed by a
// line feed. A row the output filled to its last cell runs on into the next
// (the terminal wraps a line longer than it is wide), so such a row is
// joined to the next one whole, blanks it printed at its end kept: a
// command or a `pwd` answer longer than the terminal reads as typed
// wherever its spaces fall, whatever the clone's path. Read under the
// terminal's lock.
inline std::string screen_text(terminal::core::Term& term) {
  using Blanks = terminal::core::Term::Blanks;
  term.lock().lock();
  std::string out;
  for (std::int32_t line = 0; line < term.screen_lines(); ++line) {
    const bool runs_on = line + 1 < term.screen_lines() && term.fills_width(line);
    out += term.line_text(line, runs_on ? Blanks::Keep : Blanks::Drop);
    if (!runs_on)
      out += "\n";
  }
  term.lock().unlock();
  return out;
}

// Whether the program printed a line that reads `text` on the screen. A line
// that filled its last row exactly is joined to the next row's text, so it
// may also start such a joined line.
inline bool screen_reads_line(terminal::core::Term& term, std::string_view text) {
  const std::string lines = screen_text(term);
  const std::size_t width = term.columns();
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    const std::string_view line = std::string_view(lines).substr(at, end - at);
    if (line == text || (width > 0 && !text.empty() && text.size() % width == 0 && line.starts_with(text)))
      return true;
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return false;
}

// Whether no process of the group `leader` leads is left (zombies are
// reaped by the terminal that started it).
inline bool group_gone(pid_t leader) { return ::kill(-leader, 0) != 0 && errno == ESRCH; }

}  // namespace desktop::testing
