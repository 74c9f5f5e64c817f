// Reading the lines a program under test writes to a pipe, without blocking:
// the test's end of the pipe is non-blocking and polled briefly.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/system.h"
#include "engine/base_names.h"

namespace engine::test {

// Appends what the pipe holds now, after waiting up to 10 ms for something.
inline void fill(system::Pipe& pipe, std::string& into) {
  pollfd ready{pipe.read.get(), POLLIN, 0};
  (void)::poll(&ready, 1, 10);
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(pipe.read.get(), buffer, sizeof buffer);
    if (got <= 0)
      return;
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

// Takes the first whole line out of `buffer`, without its newline.
inline std::optional<std::string> take_line(std::string& buffer) {
  std::size_t end = buffer.find('\n');
  if (end == std::string::npos)
    return std::nullopt;
  std::string line = buffer.substr(0, end);
  buffer.erase(0, end + 1);
  return line;
}

}  // namespace engine::test
