// A stand-in for the engine: starts one long-running child that starts a
// long-running grandchild in its group, prints the child's and the
// grandchild's pid on one line, then waits until it is killed.
#include <array>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/process/owned_child.h"

int main() {
  engine::process::Command command{.program = "/bin/sh",
                                   .arguments = {"-c", "sleep 1000 & echo $!; exec sleep 1000"}};
  auto child = engine::process::OwnedChild::spawn(command);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().error.message.c_str());
    return 1;
  }
  engine::system::Fd out = child->take_stdout();
  std::string grandchild;
  std::array<char, 1> byte{};
  while (true) {
    auto got = engine::system::read(out.get(), byte);
    if (!got || *got == 0 || byte[0] == '\n')
      break;
    grandchild.push_back(byte[0]);
  }
  std::printf("%u %s\n", child->pid(), grandchild.c_str());
  std::fflush(stdout);
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}
