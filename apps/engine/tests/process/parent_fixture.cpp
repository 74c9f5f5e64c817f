// A stand-in for the engine: starts one long-running child, prints the
// child's pid on one line, then waits until it is killed.
#include <cstdio>
#include <thread>

#include "engine/process/owned_child.h"

int main() {
  engine::process::Command command{.program = "/bin/sh", .arguments = {"-c", "exec sleep 1000"}};
  auto child = engine::process::OwnedChild::spawn(command);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().error.message.c_str());
    return 1;
  }
  std::printf("%u\n", child->pid());
  std::fflush(stdout);
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}
