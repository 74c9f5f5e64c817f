// Starting xdg-open for the desktop's URL handler.
#include "fendrel/sdl/desktop_opener.h"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <fmt/format.h>

#include "base/panic.h"
#include "base/system.h"
#include "fendrel/platform/session_bus.h"
#include "fendrel/util/log.h"

namespace fendrel::sdl {

namespace {

constexpr std::string_view k_opener_log_target = "fendrel::sdl";
constexpr std::string_view k_opener = "xdg-open";
constexpr std::string_view k_bus_variable = "DBUS_SESSION_BUS_ADDRESS=";

// `<folder>/xdg-open` for each folder of the search path, in order.
std::vector<std::string> opener_candidates(std::string_view search_path) {
  std::vector<std::string> candidates;
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos)
      end = search_path.size();
    std::string_view folder = search_path.substr(start, end - start);
    start = end + 1;
    if (folder.empty())
      continue;
    std::string candidate(folder);
    if (!candidate.ends_with('/'))
      candidate.push_back('/');
    candidate += k_opener;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

}  // namespace

base::Result<pid_t> start_desktop_opener(std::string_view url, std::string_view search_path, OpenerEnded ended) {
  std::vector<std::string> paths = opener_candidates(search_path);
  if (paths.empty())
    return base::failure(fmt::format("cannot start {}: the search path names no folder", k_opener));
  std::vector<const char*> candidates;
  for (const std::string& path : paths)
    candidates.push_back(path.c_str());

  std::string program(k_opener);
  std::string argument(url);
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::vector<std::string> environment = base::system::environment_entries();
  // Where no session bus runs, a browser or a helper of xdg-open would
  // autolaunch one, which outlives the program; an address no library can
  // connect to keeps them from it, as it keeps this program.
  if (!session_bus_address()) {
    std::erase_if(environment, [](const std::string& entry) { return entry.starts_with(k_bus_variable); });
    environment.push_back(std::string(k_bus_variable) + no_bus_address());
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  base::system::Fd null = TRY(base::system::open("/dev/null", O_RDWR | O_CLOEXEC));

  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv;
  setup.envp = envp.data();
  setup.stdin_fd = null.get();
  setup.stdout_fd = null.get();
  setup.stderr_fd = null.get();
  setup.new_process_group = true;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return base::failure(fmt::format("cannot start {}: {}", k_opener, started.error().error.message));

  const pid_t pid = started->pid;
  try {
    std::thread([pid, ended = std::move(ended)] {
      base::set_thread_name("url-opener");
      // The wait reaps the child, and its status says whether it opened.
      base::Result<base::system::WaitStatus> waited = base::system::waitpid(pid);
      if (!ended)
        return;
      if (!waited)
        ended(base::failure(fmt::format("cannot learn how {} ended: {}", k_opener, waited.error().message)));
      else if (WIFEXITED(waited->status) && WEXITSTATUS(waited->status) == 0)
        ended({});
      else if (WIFEXITED(waited->status))
        ended(base::failure(
            fmt::format("{} could not open the address (exit status {})", k_opener, WEXITSTATUS(waited->status))));
      else
        ended(base::failure(fmt::format("{} ended by signal {}", k_opener,
                                        WIFSIGNALED(waited->status) ? WTERMSIG(waited->status) : 0)));
    }).detach();
  } catch (const std::system_error& error) {
    // The opener runs; without a waiter it stays a zombie until the program
    // ends, which beats a URL that is not opened.
    log_warn(k_opener_log_target, "cannot wait for {} (pid {}): {}", k_opener, pid, error.what());
  }
  return pid;
}

base::Result<void> open_with_desktop(std::string_view url, std::string_view search_path, OpenerEnded ended) {
  // A failure to open is logged as one to start is: otherwise a guide
  // button that opens nothing leaves no trace.
  OpenerEnded logged = [address = std::string(url), ended = std::move(ended)](base::Result<void> outcome) {
    if (!outcome)
      log_warn(k_opener_log_target, "cannot open {}: {}", address, outcome.error().message);
    if (ended)
      ended(std::move(outcome));
  };
  base::Result<pid_t> started = start_desktop_opener(url, search_path, std::move(logged));
  if (!started) {
    log_warn(k_opener_log_target, "cannot open {}: {}", url, started.error().message);
    return base::failure(started.error().message);
  }
  return {};
}

}  // namespace fendrel::sdl
