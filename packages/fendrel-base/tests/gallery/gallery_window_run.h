// What fendrel-base-gallery's window tests share: the shared window run
// over the gallery's own start-up and window root, and a recording
// stand-in for the desktop's opener.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/window/window.h"
#include "gallery_views.h"
#include "shell_window_run.h"

namespace fendrel_base::gallery::window_test {

// How a run opens its view and what it reads of it.
template <class Seen>
struct WindowRun {
  GalleryInput input;
  // Called once with the view's root as soon as it is made, for what the
  // test keeps of it (a model) before the first turn.
  std::function<void(fendrel::App&, const fendrel::AnyView&)> made = nullptr;
  // Reads the view into `seen` on every look, after the window's own state.
  std::function<void(fendrel::Window&, fendrel::App&, const fendrel::AnyView&, Seen&)> read = nullptr;
  // What must hold besides the window being active before the first step.
  std::function<bool(const Seen&)> ready = nullptr;
};

// `run_shell_window_steps` over fendrel-base-gallery's start-up with
// `run.input` and its window root.
template <class Seen>
std::pair<std::string, Seen> run_window_steps(const GalleryView& view, std::vector<Step<Seen>> steps,
                                              WindowRun<Seen> run = {}) {
  ShellWindowRun<Seen> shell;
  shell.start = [input = std::move(run.input)](fendrel::App& app) mutable { start_gallery(app, std::move(input)); };
  shell.make_root = [](const GalleryView& shown, fendrel::Window& window, fendrel::App& app,
                       std::optional<fendrel::AnyView>& made) { return make_gallery_root(shown, window, app, &made); };
  shell.options = [](const GalleryView& shown) { return gallery_window_options(shown, shown.size); };
  shell.made = std::move(run.made);
  shell.read = std::move(run.read);
  shell.ready = std::move(run.ready);
  return run_shell_window_steps<Seen>(view, std::move(steps), std::move(shell));
}

// An xdg-open first on the search path that appends each URL it gets to
// its folder's "opened", one a line; the search path is put back and the
// folder removed when it goes.
class RecordingOpener {
 public:
  explicit RecordingOpener(std::string_view prefix)
      : m_folder(std::filesystem::temp_directory_path() / fmt::format("{}-{}", prefix, ::getpid())) {
    std::filesystem::create_directories(m_folder);
    std::ofstream script(m_folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_folder / "opened").string() << "'\n";
    script.close();
    std::filesystem::permissions(m_folder / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    m_path = path ? path : "";
    ::setenv("PATH", (m_folder.string() + ":" + m_path).c_str(), 1);
  }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;
  ~RecordingOpener() {
    ::setenv("PATH", m_path.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::vector<std::string> opened() const {
    std::ifstream in(m_folder / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path m_folder;
  std::string m_path;
};

}  // namespace fendrel_base::gallery::window_test
