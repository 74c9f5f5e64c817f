// What /proc says about other processes: whether one still runs, its process
// group, and the members of a group; for tests that check what is left
// running after a child, an agent or the engine ended.
#pragma once

#include <sys/types.h>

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

// Every process whose group is `group`, collected or not.
inline std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> members;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    auto stat = process_stat(pid);
    if (stat && stat->group == group)
      members.push_back(pid);
  }
  return members;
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
