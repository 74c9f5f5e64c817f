// The terminals page's operations as the window calls them: each records
// its call; opening a terminal counts a group without starting a shell.
#include <string>
#include <utility>

#include "desktop/shell/view_parts.h"
#include "desktop/terminal/terminals.h"
#include "fendrel/window/window.h"

namespace desktop::terminal {

Terminals::Terminals(std::filesystem::path start_folder, fendrel::App& app)
    : folder(std::move(start_folder)), focus(app.focus_handles()) {}

void Terminals::focus_active(fendrel::Window& window, fendrel::Context<Terminals>&) {
  log.push_back("focus_active()");
  window.focus(focus);
}

void Terminals::new_terminal(fendrel::Window& window, fendrel::Context<Terminals>& cx) {
  log.push_back("new_terminal(" + folder.generic_string() + ")");
  groups.push_back(TerminalGroup{});
  active = groups.size() - 1;
  list_scroll.scroll_to_item(active);
  window.focus(focus);
  cx.notify();
}

void Terminals::run(std::string command, bool submit, fendrel::Window& window, fendrel::Context<Terminals>& cx) {
  log.push_back(std::string("run(") + (submit ? "submit" : "type") + ")");
  new_terminal(window, cx);
  groups.back().command = submit ? std::move(command) + "\r" : std::move(command);
}

void Terminals::watch_window(fendrel::Window&, fendrel::Context<Terminals>&) { log.push_back("watch_window()"); }

float Terminals::shown_sidebar_width() const { return sidebar_shown ? sidebar_width : 0.0f; }

fendrel::Div Terminals::render(fendrel::Window&, fendrel::Context<Terminals>& cx) {
  shell::EmptyCanvas canvas;
  canvas.mode = projects::Mode::Terminal;
  canvas.folder = folder;
  fendrel::Div out = fendrel::div().track_focus(focus);
  shell::view_style::row(out.style());
  shell::view_style::full(out.style());
  if (sidebar_shown)
    out = auto(std::move(out)).child(shell::placeholder_sidebar(projects::Mode::Terminal, folder, cx.app()));
  return std::move(out).child(shell::empty_canvas(std::move(canvas), cx.app()));
}

}  // namespace desktop::terminal
