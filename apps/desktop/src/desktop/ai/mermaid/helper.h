// The diagram helper program: a Node script that turns one diagram source
// into SVG text, started once and kept for the next diagrams, and started
// again after it hangs, crashes or answers nonsense.
//
// Threading: thread-safe; `render` blocks (it is called from the
// background executor, never from the interface thread) and one call runs
// at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace desktop::ai::mermaid {

class Helper {
 public:
  // Runs `script` with the `node` found on PATH; a drawing that takes longer
  // than `limit` fails and ends the program.
  explicit Helper(std::optional<std::filesystem::path> script,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The script the build puts beside the program ("diagram/render.mjs"),
  // or the one $TAVROLITH_DIAGRAM_HELPER names; none when neither exists.
  static std::optional<std::filesystem::path> installed();

  // Sends one request line and gives the SVG text of the answer, or the
  // message to show: the renderer's own error text, "the diagram renderer
  // is not installed.", "the diagram is too large" or "the diagram engine
  // failed".
  base::Result<std::string> render(std::string_view request);

  // How many times the program was started, and whether one runs now.
  std::uint64_t starts() const;
  bool running() const;

 private:
  struct Process;
  base::Result<void> start();
  void stop();

  std::optional<std::filesystem::path> m_script;
  std::chrono::milliseconds m_limit;
  mutable std::mutex m_mutex;
  std::unique_ptr<Process> m_process;
  std::uint64_t m_starts = 0;
};

}  // namespace desktop::ai::mermaid
