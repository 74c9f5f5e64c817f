// An off-by-default trace of a streamed reply's way to the screen, for the
// stream latency benchmark. With TAVROLITH_STREAM_TRACE naming a file, each
// step a streamed piece of text passes (the engine reading the agent's
// line, the engine writing its batch, the desktop reading it, the panel
// taking it, a frame drawn) appends one line to it: the step, the
// monotonic clock in nanoseconds and the piece's text. The engine and the
// desktop append to the same file; one write a line keeps lines whole.
// Without the variable each step costs one test of a flag read once.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace base {

namespace stream_trace_detail {

inline int open_trace() {
  const char* path = std::getenv("TAVROLITH_STREAM_TRACE");
  if (path == nullptr || *path == '\0')
    return -1;
  return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

inline int trace_fd() {
  static const int fd = open_trace();
  return fd;
}

}  // namespace stream_trace_detail

// Whether the trace is on in this process.
inline bool stream_trace_enabled() { return stream_trace_detail::trace_fd() >= 0; }

// Appends "`step` <nanoseconds> `text`" (line breaks in the text made
// spaces).
inline void stream_trace(std::string_view step, std::string_view text = {}) {
  const int fd = stream_trace_detail::trace_fd();
  if (fd < 0)
    return;
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::string line(step);
  line += ' ';
  line += std::to_string(nanoseconds);
  line += ' ';
  for (const char c : text)
    line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  (void)!::write(fd, line.data(), line.size());
}

}  // namespace base
