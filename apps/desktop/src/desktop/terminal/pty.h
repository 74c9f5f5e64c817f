// Pseudo-terminals: a master/slave pair with a window size, and a program
// started on the slave side as the leader of its own session.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/system.h"

namespace desktop::terminal::pty {

// A window size as the kernel keeps it: rows and columns, and the text
// area's width and height in pixels.
struct WindowSize {
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;
  std::uint16_t pixel_width = 0;
  std::uint16_t pixel_height = 0;
};

// An open pair. The master is non-blocking and close-on-exec; the slave stays
// open only until the program has started on it.
struct Pair {
  base::system::Fd master;
  base::system::Fd slave;
};

// Opens a pair with `size` applied to it.
base::Result<Pair> open(WindowSize size);

// Applies `size` to the terminal behind `master`; the program on the slave
// side gets SIGWINCH.
base::Result<void> resize(int master, WindowSize size);

// What to start: the program's path, its arguments after argv[0] (which is
// the program itself), its working folder and variables set on top of the
// calling process's environment (replacing ones of the same name).
struct Command {
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path folder;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Starts `command` on `slave`: the slave becomes its standard streams and its
// controlling terminal, in a new session whose leader it is (so its process
// group id is its pid). A folder that cannot be entered starts nothing: a
// shell in any other folder would run the user's commands in the wrong tree.
// The program gets SIGHUP when the
// calling thread ends. Returns the pid, or the error that stopped the
// program before it ran (a missing program, for one): no child is left then.
base::Result<pid_t> start(const Command& command, int slave);

// Whether a child could change into `folder`: a folder that exists and can be
// searched.
bool enterable(const std::filesystem::path& folder);

// "The terminal's working folder is unavailable: {folder}. Restore it before
// opening a terminal; no other folder was used." (ill-formed UTF-8 as U+FFFD).
std::string folder_unavailable(const std::filesystem::path& folder);

}  // namespace desktop::terminal::pty
