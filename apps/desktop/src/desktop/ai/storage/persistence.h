// The saving state of a project's conversations, and the palette's search
// over saved messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop::ai::storage {

// The saving state for one conversations database.
struct Persistence {
  std::filesystem::path database;
  // The saved conversations are being read.
  bool loading = false;
  bool failed = false;
  // The last load or save failure.
  std::optional<std::string> error;
  // A debounced save is waiting for its timer.
  bool save_queued = false;

  explicit Persistence(std::filesystem::path path) : database(std::move(path)) {}
};

// Whether a project may close now, must wait for a save, or holds changes
// that could not be saved.
enum class CloseState { Ready, Wait, Unsaved };

}  // namespace desktop::ai::storage

namespace desktop::ai {

// The palette's search over saved messages.
struct HistorySearch {
  std::optional<std::string> error;
  bool searching = false;
};

}  // namespace desktop::ai
