// What /proc says about other processes: whether one still runs, its process
// group, and the members of a group; for tests that check what is left
// running after a child, an agent or the engine ended.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/system.h"
#include "engine/base_names.h"

namespace engine::test {

// The fields of /proc/<pid>/stat that the tests read.
struct ProcessStat {
  char state = '?';  // R, S, D, Z (zombie), X (dead), T, ...
  pid_t parent = 0;
  pid_t group = 0;
};

// The stat of `pid`, or nothing when the process is gone entirely (reaped).
inline std::optional<ProcessStat> process_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text))
    return std::nullopt;
  // The command name in parentheses may hold blanks and parentheses itself.
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size())
    return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  ProcessStat stat;
  rest >> stat.state >> stat.parent >> stat.group;
  if (!rest)
    return std::nullopt;
  return stat;
}

// Gone or dead: a process that no longer runs, even when whoever inherited it
// has not collected it yet.
inline bool not_running(pid_t pid) {
  if (!system::kill(pid, 0))
    return true;
  auto stat = process_stat(pid);
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

// Every process whose stat `take` accepts, collected or not.
template <class Take>
std::vector<pid_t> processes_where(Take&& take) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    auto stat = process_stat(pid);
    if (stat && take(*stat))
      found.push_back(pid);
  }
  return found;
}

// Every process whose group is `group`, collected or not.
inline std::vector<pid_t> group_members(pid_t group) {
  return processes_where([group](const ProcessStat& stat) { return stat.group == group; });
}

// Every process whose parent is `parent`, ended or not.
inline std::vector<pid_t> children_of(pid_t parent) {
  return processes_where([parent](const ProcessStat& stat) { return stat.parent == parent; });
}

// The children of `pid`, theirs, and so on, ended or not.
inline std::vector<pid_t> descendants_of(pid_t pid) {
  std::vector<pid_t> found = children_of(pid);
  for (std::size_t next = 0; next < found.size(); ++next) {
    for (pid_t child : children_of(found[next]))
      found.push_back(child);
  }
  return found;
}

// Waits until `pid` no longer runs, up to `give_up`; whether it has ended.
// Waits on the process's descriptor, which turns readable when it ends, so
// it also serves a process that is not this one's child.
inline bool wait_until_ended(pid_t pid, std::chrono::steady_clock::time_point give_up) {
  auto watched = system::pidfd_open(pid);
  for (;;) {
    if (not_running(pid))
      return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    if (!watched)
      return not_running(pid);
    pollfd ended{watched->get(), POLLIN, 0};
    (void)::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
  }
}

// Waits until each of `leaders` and every member of the process group it
// leads no longer run, up to `guard` for all of them together (a guard
// against hangs, not a measured time); whether they all ended. A member that
// joins a group while the wait runs is waited for too.
inline bool wait_until_groups_ended(const std::vector<pid_t>& leaders, std::chrono::milliseconds guard) {
  const auto give_up = std::chrono::steady_clock::now() + guard;
  for (pid_t leader : leaders) {
    for (;;) {
      std::vector<pid_t> running;
      if (!not_running(leader))
        running.push_back(leader);
      for (pid_t member : group_members(leader)) {
        if (member != leader && !not_running(member))
          running.push_back(member);
      }
      if (running.empty())
        break;
      for (pid_t pid : running) {
        if (!wait_until_ended(pid, give_up))
          return false;
      }
    }
  }
  return true;
}

// The process ids a fake program writes to `file` (white-space separated)
// once it has started what a test watches; empty when the file does not
// appear within `guard` (a guard against hangs, not a measured time).
inline std::vector<pid_t> wait_for_pids(const std::filesystem::path& file, std::chrono::milliseconds guard) {
  auto give_up = std::chrono::steady_clock::now() + guard;
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::ifstream in(file);
  std::vector<pid_t> pids;
  pid_t pid = 0;
  while (in >> pid)
    pids.push_back(pid);
  return pids;
}

}  // namespace engine::test
