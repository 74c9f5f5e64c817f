// Runs a piece of a test in a forked child, for cases that change process-wide
// state (the panic hook, the terminate handler) or end the process.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "base/result.h"
#include "base/system.h"

namespace base::test {

struct ChildEnd {
  int status = 0;  // as from waitpid
  std::string error_output;

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed_by(int signal_number) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_number; }
};

// Runs `body` in a child whose standard error is captured. The child exits 0
// when `body` returns and 125 when an exception leaves it. GoogleTest
// assertions do not reach the parent from there: let `body` act, and check
// its effects in the parent.
inline ChildEnd run_in_child(const std::function<void()>& body) {
  system::Pipe error_pipe = MUST(system::pipe2());
  pid_t pid = MUST(system::fork());
  if (pid == 0) {
    if (!system::dup2(error_pipe.write.get(), STDERR_FILENO))
      std::_Exit(126);
    error_pipe.read.reset();
    error_pipe.write.reset();
    try {
      body();
    } catch (...) {
      std::_Exit(125);
    }
    // _Exit skips the parent's copies of GoogleTest's buffers and handlers.
    std::_Exit(0);
  }
  error_pipe.write.reset();
  ChildEnd end;
  end.error_output = MUST(system::read_all(error_pipe.read.get()));
  end.status = MUST(system::waitpid(pid)).status;
  return end;
}

}  // namespace base::test
