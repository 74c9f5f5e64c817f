// The agent choices the panel remembers between threads and runs: the
// provider that fresh threads start with and whether a hand-off asks
// first, kept in "ai-preferences.json" in the data folder and held as an
// application global once read.
//
// Threading: main-thread-only, as an application global.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/protocol/options.h"

namespace desktop::ai::preferences {

// The file's name in the data folder.
inline constexpr const char* k_file_name = "ai-preferences.json";

struct Preferences {
  // The provider last chosen for a fresh thread; none before any choice.
  std::optional<engine::protocol::Provider> provider;
  // Whether a thread's hand-off to another agent asks first.
  bool confirm_handoff = true;
  // The file `save` writes; none turns saving off. Not in the file.
  std::optional<std::filesystem::path> path;

  // Writes the record to `path` whole or not at all; every failure is
  // ignored and leaves the old file. FIXME: the whole record and its reader
  // come with the conversation storage.
  void save() const;

  // Records `provider` with `options` as the latest choice.
  void remember(engine::protocol::Provider provider, const engine::protocol::SessionOptions& options);
};

}  // namespace desktop::ai::preferences
