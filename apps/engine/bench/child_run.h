// Running a program for a benchmark's set-up or baseline: standard output
// read from a pipe and dropped, standard error to /dev/null, and the exit
// status returned. A program that cannot start ends the benchmark.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/panic.h"
#include "base/result.h"
#include "base/system.h"

extern char** environ;

namespace bench {

// Runs `words` (looked up in PATH) in `folder`, with `input` on standard
// input; the exit status, or -1 for a program ended by a signal. The input
// is written before the output is read: the programs run here read all of
// theirs before they answer.
inline int run_child(const std::filesystem::path& folder, const std::vector<std::string>& words,
                     std::string_view input = {}) {
  namespace system = base::system;
  system::Pipe out = MUST(system::pipe2());
  system::Pipe in = MUST(system::pipe2());
  system::Fd null = MUST(system::open("/dev/null", O_RDWR | O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, null.get(), 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    base::panic("cannot start " + words[0]);
  out.write.reset();
  in.read.reset();
  if (!input.empty())
    MUST(system::write_all(in.write.get(), input));
  in.write.reset();
  char buffer[65536];
  while (::read(out.read.get(), buffer, sizeof buffer) > 0) {
  }
  system::WaitStatus waited = MUST(system::waitpid(pid));
  return WIFEXITED(waited.status) ? WEXITSTATUS(waited.status) : -1;
}

}  // namespace bench
