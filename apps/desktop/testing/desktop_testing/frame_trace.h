// The real program's frame trace, read from what it wrote to its standard
// error: started with FENDREL_FRAME_TRACE=1, it logs each frame it draws
// or presents with the places in its code that asked for it, and whether
// it asked for another. A test waits on these: a frame asked for by the
// code that installs what the test looks for has been drawn, and the
// window has come to rest since. Header-only and GoogleTest-free.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/wait_for.h"

namespace desktop::testing {

// One line of the trace: one frame drawn or presented again.
struct TracedFrame {
  std::string line;
  // The program's own number for the window ("window 3 frame 12 …").
  std::string window;
  // Whether the window asked for its next frame once this one was out.
  bool continues = false;
};

// The environment entry that turns the trace on.
inline constexpr const char* k_frame_trace = "FENDREL_FRAME_TRACE";

// The frames the program has traced so far, in order.
inline std::vector<TracedFrame> traced_frames(const DesktopRun& run) {
  static constexpr std::string_view k_prefix = "DEBUG fendrel::frames: ";
  std::vector<TracedFrame> frames;
  std::istringstream lines(run.err_so_far());
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(k_prefix))
      continue;
    const bool continues = line.ends_with("; then the next frame is asked for");
    std::string text = line.substr(k_prefix.size());
    std::string window;
    if (text.starts_with("window "))
      window = text.substr(7, text.find(' ', 7) - 7);
    frames.push_back({std::move(text), std::move(window), continues});
  }
  return frames;
}

// Whether every window of the program is at rest in `frames`: the last
// frame each one traced asked for no other.
inline bool traced_windows_rest(const std::vector<TracedFrame>& frames) {
  std::map<std::string, bool> continues;
  for (const TracedFrame& frame : frames)
    continues[frame.window] = frame.continues;
  for (const auto& [window, more] : continues)
    if (more)
      return false;
  return !frames.empty();
}

// Whether, among the frames after the first `after`, one was asked for by
// `site` (what the trace names a request by: a function, "Desktop::
// finish_background", or a source file), and the windows are at rest now:
// the last frame of each asked for no other. What the site's change set
// off is then on the screen, and no frame of it is still to come.
inline bool traced_at_rest(const DesktopRun& run, std::string_view site, std::size_t after = 0) {
  const std::vector<TracedFrame> frames = traced_frames(run);
  if (frames.size() <= after || !traced_windows_rest(frames))
    return false;
  for (std::size_t i = after; i < frames.size(); ++i)
    if (frames[i].line.find(site) != std::string::npos)
      return true;
  return false;
}

// Whether, among the frames after the first `after`, a request named by
// `answered` came after the last one named by `asked` (a frame lists its
// requests in the order they were made), and the windows are at rest now:
// the answer to the latest of several asks, such as a search's results to
// the last key typed into it, is on the screen, not an older one's.
inline bool traced_answered(const DesktopRun& run, std::string_view asked, std::string_view answered,
                            std::size_t after = 0) {
  static constexpr std::string_view k_asked_by = "; asked by: ";
  const std::vector<TracedFrame> frames = traced_frames(run);
  if (frames.size() <= after || !traced_windows_rest(frames))
    return false;
  bool asked_seen = false;
  bool answered_since = false;
  for (std::size_t i = after; i < frames.size(); ++i) {
    const std::string_view line = frames[i].line;
    const std::size_t from = line.find(k_asked_by);
    if (from == std::string_view::npos)
      continue;
    // The requests, "; "-separated, in the order made.
    std::string_view rest = line.substr(from + k_asked_by.size());
    while (!rest.empty()) {
      const std::size_t end = rest.find("; ");
      const std::string_view request = rest.substr(0, end);
      if (request.find(asked) != std::string_view::npos) {
        asked_seen = true;
        answered_since = false;
      } else if (request.find(answered) != std::string_view::npos) {
        answered_since = true;
      }
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
  }
  return asked_seen && answered_since;
}

// How many frames the program has traced so far: a mark to pass as
// `after` before an action whose frames a test waits for.
inline std::size_t traced_count(const DesktopRun& run) { return traced_frames(run).size(); }

// What `read` takes from the screen once the windows are at rest, read
// while no frame came out: a picture of what the program drew last, not of
// a frame on its way. None when the windows did not rest within `limit`.
template <class F>
auto traced_still(const DesktopRun& run, F&& read, std::chrono::milliseconds limit = std::chrono::seconds(30))
    -> decltype(read()) {
  decltype(read()) seen{};
  const bool still = wait_for(
      [&] {
        const std::vector<TracedFrame> before = traced_frames(run);
        if (!traced_windows_rest(before))
          return false;
        seen = read();
        return seen && traced_count(run) == before.size();
      },
      limit);
  return still ? std::move(seen) : decltype(read()){};
}

}  // namespace desktop::testing
