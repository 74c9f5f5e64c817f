// Opening URLs with the desktop's default handler: `xdg-open <url>`, started
// without a shell and reaped when it ends.
#pragma once

#include <functional>
#include <string_view>

#include <sys/types.h>

#include "base/result.h"

namespace fendrel::sdl {

// Starts `xdg-open` with `url` as its one argument, found in the folders of
// `search_path` (a PATH value: folders separated by ':', empty ones skipped)
// and run directly, never through a shell, so nothing in the URL is
// interpreted. The opener gets the process's environment, /dev/null for its
// standard streams and a process group of its own (a terminal's Ctrl-C for
// the program does not reach the browser it starts). A detached thread waits
// for it, so it never stays a zombie, and hands `ended` (when given, on that
// thread) how it ended: success for exit status 0, else a failure naming the
// status or the signal; xdg-open exits non-zero when it could not open the
// address (4 where no browser could be started). Returns its pid once it
// runs; fails when no folder holds an xdg-open that starts, and then
// `ended` is never called. Threading: any thread.
using OpenerEnded = std::function<void(base::Result<void>)>;
base::Result<pid_t> start_desktop_opener(std::string_view url, std::string_view search_path, OpenerEnded ended = {});

// `start_desktop_opener`, whose failures, to start and to open, are logged
// as warnings ("fendrel::sdl"); the failure to start is given back without
// the pid, and `ended` hears how the opener ended.
base::Result<void> open_with_desktop(std::string_view url, std::string_view search_path, OpenerEnded ended = {});

}  // namespace fendrel::sdl
