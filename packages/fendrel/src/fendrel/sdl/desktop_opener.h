// Opening URLs with the desktop's default handler: `xdg-open <url>`, started
// without a shell and reaped when it ends.
#pragma once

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
// for it, so it never stays a zombie. Returns its pid once it runs; fails
// when no folder holds an xdg-open that starts. Threading: any thread.
base::Result<pid_t> start_desktop_opener(std::string_view url, std::string_view search_path);

// `start_desktop_opener`, whose failure is logged as a warning
// ("fendrel::sdl") and given back without the pid.
base::Result<void> open_with_desktop(std::string_view url, std::string_view search_path);

}  // namespace fendrel::sdl
