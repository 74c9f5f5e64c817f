/*
 * Launches a helper process through base::system and sees it through to its end. The caller makes
 * a pipe or the like and hands its writing end to start_server, waits on the reading end with
 * read_ready_line, and later passes the returned pid to terminate_and_reap. No state is kept
 * between the calls, so the caller holds the pid and the descriptors.
 */
#include "fendrel/testing/child_process.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "base/system.h"

namespace fendrel::testing {

base::Result<pid_t> start_server(std::vector<std::string> words, std::span<const char* const> candidates,
                                 int stdout_fd, std::span<const std::string> set,
                                 std::span<const std::string> unset) {
  auto null = TRY(base::system::open("/dev/null", O_RDWR));
  std::vector<char*> argv;
  // argv holds bare pointers into words, as envp does into environment below, so neither vector
  // may change or go before fork_exec has run.
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  auto environment = base::system::environment_entries();
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  // Names in set are dropped here too, so the entries inserted afterwards don't leave two values
  // for one name.
  std::erase_if(environment, [&](const std::string& entry) {
    const std::string_view name = name_of(entry);
    return std::ranges::any_of(unset, [&](const std::string& gone) { return gone == name; }) ||
           std::ranges::any_of(set, [&](const std::string& given) { return name_of(given) == name; });
  });
  environment.insert(environment.end(), set.begin(), set.end());
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = null.get();
  setup.stdout_fd = stdout_fd;
  setup.stderr_fd = null.get();
  setup.new_process_group = true;
  setup.parent_death_signal = SIGTERM;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return base::failure(fmt::format("cannot start {}: {}", words.front(), started.error().error.message));
  return started->pid;
}

base::Result<std::string> read_ready_line(int fd, std::chrono::milliseconds timeout, std::string_view program) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (line.empty() || line.back() != '\n') {
    // The cast rounds down, so less than a millisecond left counts as timed out. Leaving at zero
    // also keeps a negative timeout, which would mean no limit, out of poll.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return base::failure(fmt::format("{} did not report that it was ready in time", program));
    std::array<pollfd, 1> fds = {pollfd{fd, POLLIN, 0}};
    int events = TRY(base::system::poll(fds, static_cast<int>(left.count())));
    if (events == 0)
      continue;
    std::array<char, 256> buffer{};
    auto got = TRY(base::system::read(fd, buffer));
    if (got == 0)
      return base::failure(fmt::format("{} ended before it reported that it was ready", program));
    line.append(buffer.data(), got);
  }
  line.pop_back();
  return line;
}

void terminate_and_reap(pid_t pid, std::chrono::milliseconds grace) {
  // For kill, zero and negative pids mean process groups, zero being the caller's own.
  if (pid <= 0)
    return;
  (void)base::system::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    // With WNOHANG a pid of 0 means the child still runs; an error means there is nothing left to
    // wait for.
    base::Result<base::system::WaitStatus> ended = base::system::waitpid(pid, WNOHANG);
    if (!ended || ended->pid != 0)
      return;
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)base::system::kill(pid, SIGKILL);
      (void)base::system::waitpid(pid);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace fendrel::testing
