// Who asked a window for each of its frames. With FENDREL_FRAME_TRACE=1 in
// the environment every frame a window draws or presents again is logged at
// debug level under "fendrel::frames", with the requests that led to it:
// the entity notified, the window refreshed, the callback or animation frame
// asked for, each with the place in the code that asked. A window that keeps
// drawing while nothing changes then names its cause in the first lines.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace fendrel {

inline constexpr std::string_view k_frame_trace_target = "fendrel::frames";

// Whether requests are recorded: FENDREL_FRAME_TRACE is exactly "1" or
// "true" (read once per process), unless a test set it. Main-thread-only.
bool frame_trace_enabled();
// Turns the trace on or off for this process, whatever the environment.
void set_frame_trace_enabled(bool enabled);

// "file.cpp:42 (function)" for a request's caller; the file is named from
// its package's source folder on ("fendrel/app/app.cpp"), not by the path
// the build saw.
std::string frame_request_site(const std::source_location& where);

}  // namespace fendrel
