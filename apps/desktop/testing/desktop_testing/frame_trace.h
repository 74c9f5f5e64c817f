// The real program's frame trace, read from what it wrote to its standard
// error: started with FENDREL_FRAME_TRACE=1, it logs each frame it draws
// or presents with the places in its code that asked for it, and whether
// it asked for another. A test waits on these: a frame asked for by the
// code that installs what the test looks for has been drawn, and the
// window has come to rest since. Header-only and GoogleTest-free.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <initializer_list>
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

// The requests of a frame, in the order they were made: what the trace
// lists between "asked by:" and how the window went on.
inline std::vector<std::string_view> traced_requests(const TracedFrame& frame) {
  static constexpr std::string_view k_asked_by = "; asked by: ";
  static constexpr std::string_view k_then = "; then ";
  std::vector<std::string_view> requests;
  const std::size_t from = frame.line.find(k_asked_by);
  const std::size_t to = frame.line.rfind(k_then);
  if (from == std::string::npos || to == std::string::npos || to <= from)
    return requests;
  std::string_view rest = std::string_view(frame.line).substr(from + k_asked_by.size(), to - from - k_asked_by.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find("; ");
    requests.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  return requests;
}

// Whether every request of the frame names one of `sites` (a source file of
// the program, or what its caller observes).
inline bool traced_asked_only_by(const TracedFrame& frame, std::initializer_list<std::string_view> sites) {
  const std::vector<std::string_view> requests = traced_requests(frame);
  return !requests.empty() && std::all_of(requests.begin(), requests.end(), [&](std::string_view request) {
    return std::any_of(sites.begin(), sites.end(),
                       [&](std::string_view site) { return request.find(site) != std::string_view::npos; });
  });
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
// `asked` and `answered` say whether a request is one: callables taking
// the request's text.
template <class Asked, class Answered>
bool traced_answered(const DesktopRun& run, const Asked& asked, const Answered& answered, std::size_t after = 0) {
  const std::vector<TracedFrame> frames = traced_frames(run);
  if (frames.size() <= after || !traced_windows_rest(frames))
    return false;
  bool asked_seen = false;
  bool answered_since = false;
  for (std::size_t i = after; i < frames.size(); ++i)
    for (const std::string_view request : traced_requests(frames[i])) {
      if (answered(request)) {
        answered_since = asked_seen;
      } else if (asked(request)) {
        asked_seen = true;
        answered_since = false;
      }
    }
  return asked_seen && answered_since;
}

// Whether the latest run of `work` (a function named so in the trace, such
// as "Files::search(") that the frames after the first `after` show
// started has written its answer back through a lambda of its own, and the
// windows are at rest now: see traced_answered.
inline bool traced_work_answered(const DesktopRun& run, std::string_view work, std::size_t after = 0) {
  const auto started = [work](std::string_view request) { return request.find(work) != std::string_view::npos; };
  const auto done = [&](std::string_view request) {
    return started(request) && request.find("<lambda") != std::string_view::npos;
  };
  return traced_answered(run, started, done, after);
}

// How many frames the program has traced so far: a mark to pass as
// `after` before an action whose frames a test waits for.
inline std::size_t traced_count(const DesktopRun& run) { return traced_frames(run).size(); }

// Types `text` (plain ASCII) a key at a time through `type`, which gets a
// one-character text, each key once the program has drawn its answer to
// the key before: `answered(mark)` says whether the frames after `mark`,
// the count taken just before the key, hold that answer with the windows
// at rest (traced_answered, traced_work_answered). Keys sent at once reach
// a busy program over a stretch of time, so the answer to the first of
// them, drawn while the others still wait in the queue, would pass for the
// answer to the last; sent one at a time, the answer after the last key's
// mark is that key's. Whether every key was answered within `limit`.
template <class Type, class Answered>
bool traced_type_answered(const DesktopRun& run, std::string_view text, const Type& type, const Answered& answered,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t mark = traced_count(run);
    type(text.substr(i, 1));
    if (!wait_for([&] { return answered(mark); }, limit))
      return false;
  }
  return true;
}

// Whether every request of the frame is the caret's blink: its phase step,
// and the input that observes it and redraws.
inline bool traced_blink(const TracedFrame& frame) {
  return traced_asked_only_by(frame, {"input/base/blink_cursor.cpp", "fendrel::Entity<fendrel_base::input::BlinkCursor>"});
}

// How many of the frames are not the caret's blink.
inline std::size_t traced_changes(const std::vector<TracedFrame>& frames) {
  std::size_t count = 0;
  for (const TracedFrame& frame : frames)
    count += !traced_blink(frame);
  return count;
}

// What `read` takes from the screen once the windows are at rest, read
// while no frame came out but the caret's blink (which a reading of more
// than half a second meets on a busy machine, and which a test keeps out
// of what it reads): a picture of what the program drew last, not of a
// frame on its way. None when the windows did not rest within `limit`.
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
        const std::vector<TracedFrame> after = traced_frames(run);
        return seen && traced_windows_rest(after) && traced_changes(after) == traced_changes(before);
      },
      limit);
  return still ? std::move(seen) : decltype(read()){};
}

}  // namespace desktop::testing
