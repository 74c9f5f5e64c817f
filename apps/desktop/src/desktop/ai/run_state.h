// How far a thread has got, and what a project tells the shell about its
// working threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai {

enum class RunState : std::uint8_t { Idle, Working, Waiting, Stopping, Completed, Failed, Stopped };

// "Ready", "Running", "Waiting for you", "Stopping", "Completed", "Failed",
// "Stopped": the words of the thread's caption.
std::string_view label(RunState state);

// The counts of one project's threads, and the most urgent counted one.
struct WorkSummary {
  std::optional<std::uint64_t> first;
  std::uint32_t waiting = 0;
  std::uint32_t failed_unseen = 0;
  std::uint32_t running = 0;
  std::uint32_t completed_unseen = 0;
  std::uint32_t stopped_unseen = 0;

  // "1 waiting for you; 2 running": the counts other than 0 with their
  // labels, joined by "; "; empty without any.
  std::string description() const;

  friend bool operator==(const WorkSummary&, const WorkSummary&) = default;
};

// One row of the shell's list of working threads.
struct WorkingThread {
  std::string activity;
  std::string age;
  fendrel::SharedString title;
  std::uint64_t thread = 0;
  // 0 waiting, 1 failed, 2 running or stopping, 3 completed, 4 stopped.
  std::uint32_t rank = 0;
  RunState state = RunState::Idle;
};

}  // namespace desktop::ai
