// The source-control page of one project. Until the model arrives this is
// a stand-in: it keeps the folder and the values the window hands it, records
// each call in `log`, emits its event when a test asks it to, and draws its
// mode's empty state.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/protocol/options.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::git {

// What the source-control page tells the window.
struct GitEvent {
  struct OpenFile {
    std::filesystem::path path;
    friend bool operator==(const OpenFile&, const OpenFile&) = default;
  };
  struct Changed {
    std::filesystem::path folder;
    std::optional<std::string> branch;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  std::variant<OpenFile, Changed> what;

  friend bool operator==(const GitEvent&, const GitEvent&) = default;
};

// The agent and model that would write commit and pull-request texts.
using Writer = std::pair<engine::protocol::Provider, std::string>;

class Git {
 public:
  explicit Git(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  static Git make(std::filesystem::path folder, fendrel::Window& window, fendrel::Context<Git>& cx);

  const std::filesystem::path& folder() const { return m_folder; }
  void set_dir(std::filesystem::path folder, fendrel::Window& window, fendrel::Context<Git>& cx);
  void reload(fendrel::Context<Git>& cx);
  void set_visible(bool visible, fendrel::Window& window, fendrel::Context<Git>& cx);
  void watch_window(fendrel::Window& window, fendrel::Context<Git>& cx);
  // Emit the page's two events.
  void open_file(std::filesystem::path path, fendrel::Context<Git>& cx);
  void files_changed(std::filesystem::path folder, std::optional<std::string> branch, fendrel::Context<Git>& cx);
  // The sidebar's width when shown, else 0.
  float sidebar_width() const;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<Git>& cx);

  bool visible = false;
  bool sidebar_shown = true;
  bool running = false;
  std::optional<Writer> writer;
  std::vector<std::string> log;

 private:
  std::filesystem::path m_folder;
};

}  // namespace desktop::git
