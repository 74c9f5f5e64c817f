// What the agent panel tells the desktop shell, emitted on the panel's
// entity. Plain values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop::ai {

// Type a command into a new terminal of the panel's project. `run` adds the
// carriage return that runs it: only the panel's own checked commands set
// it; text an agent wrote waits for the user's Enter.
struct RunInTerminal {
  std::string command;
  bool run = false;

  friend bool operator==(const RunInTerminal&, const RunInTerminal&) = default;
};

// A thread ended its turn or waits for the user.
struct Attention {
  std::uint64_t thread = 0;

  friend bool operator==(const Attention&, const Attention&) = default;
};

}  // namespace desktop::ai

namespace desktop::ai::changes {

// A line and column in a file, both counted as the link wrote them.
struct FilePosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend bool operator==(const FilePosition&, const FilePosition&) = default;
};

// Open a file of the project in its Files page, at a position when given.
struct OpenFile {
  std::filesystem::path path;
  std::optional<FilePosition> position;

  friend bool operator==(const OpenFile&, const OpenFile&) = default;
};

}  // namespace desktop::ai::changes

namespace desktop::ai::workspace {

// A thread's working folder is ready: the shell enters its Files page.
struct WorkspaceReady {
  std::filesystem::path folder;

  friend bool operator==(const WorkspaceReady&, const WorkspaceReady&) = default;
};

}  // namespace desktop::ai::workspace
