// The working folder of the agent runs that the engine starts by itself
// (setup checks, model lists, capability probes, history and usage
// readings): an empty folder of the engine's own, so that nothing a
// project's files name (an agent's settings, hooks, servers, plugins) can run
// before the user asks the agent for anything.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::process {

// One empty folder, readable by its owner alone, made anew for one run and
// removed with everything the run left in it when the owner is dropped.
// Moved, never copied.
class ProbeFolder {
 public:
  // Makes the folder under the data folder's "probes" folder, whose parents
  // are the user's own, or under the folder TAVROLITH_PROBES_DIR names when
  // it is not empty (a desktop that runs on a throw-away data folder of its
  // own points it there); where that cannot be made, in the user's runtime
  // folder (XDG_RUNTIME_DIR), never in the shared temporary folder. Run
  // folders there an hour old, left by an engine that was killed, are
  // removed first. The error is the system's text for the first folder.
  static Result<ProbeFolder> make();

  ProbeFolder(ProbeFolder&& other) noexcept;
  ProbeFolder& operator=(ProbeFolder&& other) noexcept;
  ProbeFolder(const ProbeFolder&) = delete;
  ProbeFolder& operator=(const ProbeFolder&) = delete;
  ~ProbeFolder();

  const std::filesystem::path& path() const { return m_path; }

 private:
  explicit ProbeFolder(std::filesystem::path path) : m_path(std::move(path)) {}
  void remove();

  std::filesystem::path m_path;
};

}  // namespace engine::process
