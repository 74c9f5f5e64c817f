// What the tests' private servers (Xvfb, Weston, a D-Bus daemon) share: reading the
// line a server prints once it is ready, and ending it without hanging.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "base/result.h"

namespace fendrel::testing {

// Starts a server: `words` is its command line, the program run from the
// first of `candidates` that exists. It leads a process group of its own,
// reads and logs nothing (standard input and error on /dev/null), writes
// its standard output to `stdout_fd`, and gets SIGTERM when the starting
// thread ends. Its environment is the test's, less the variables named in
// `unset`, with the NAME=value entries of `set` over it.
base::Result<pid_t> start_server(std::vector<std::string> words, std::span<const char* const> candidates,
                                 int stdout_fd, std::span<const std::string> set = {},
                                 std::span<const std::string> unset = {});

// Reads `fd` up to a newline and returns the line without it. Fails, naming
// `program`, when the writer ends first or `timeout` passes.
base::Result<std::string> read_ready_line(int fd, std::chrono::milliseconds timeout, std::string_view program);

// Sends SIGTERM to `pid` and reaps it; a process still there after `grace`
// (a client holding it up) is killed, so a test's teardown never hangs.
void terminate_and_reap(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace fendrel::testing
