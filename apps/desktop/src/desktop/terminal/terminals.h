// The terminals page of one project: its groups of terminals, the active
// group and the list sidebar. Until the page arrives this is a stand-in that
// keeps the page's fields, records each call in `log`, counts a group for
// every terminal it is asked to open (no shell starts) and draws its mode's
// empty state.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::terminal {

// One group of terminals side by side.
struct TerminalGroup {
  std::size_t terminals = 1;
  // The command a new terminal types once its shell is ready.
  std::optional<std::string> command;
};

class Terminals {
 public:
  // A page that opens its terminals in `folder`.
  Terminals(std::filesystem::path folder, fendrel::App& app);

  void focus_active(fendrel::Window& window, fendrel::Context<Terminals>& cx);
  void new_terminal(fendrel::Window& window, fendrel::Context<Terminals>& cx);
  // Opens a terminal that types `command`, and a carriage return when
  // `submit` is set.
  void run(std::string command, bool submit, fendrel::Window& window, fendrel::Context<Terminals>& cx);
  void watch_window(fendrel::Window& window, fendrel::Context<Terminals>& cx);
  // The list sidebar's width when shown, else 0.
  float shown_sidebar_width() const;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<Terminals>& cx);

  std::filesystem::path folder;
  std::vector<TerminalGroup> groups;
  std::size_t active = 0;
  fendrel::FocusHandle focus;
  fendrel::ScrollHandle list_scroll;
  float sidebar_width = 240;
  bool sidebar_shown = true;
  std::optional<std::string> error;
  std::vector<std::string> log;
};

}  // namespace desktop::terminal
