#include "desktop/terminal/standalone.h"

#include "desktop/terminal/terminals.h"

namespace desktop::terminal {

std::expected<fendrel::Entity<view::TerminalView>, std::string> standalone(const std::filesystem::path& folder,
                                                                           std::string command, fendrel::App& app) {
  auto spawned = session::Session::spawn(folder, session::Size{8, 80, 8, 17});
  if (!spawned)
    return std::unexpected(start_failure(spawned.error().message));
  fendrel::Entity<view::TerminalView> view = view::TerminalView::create(app, 0, folder, std::move(*spawned));
  view.update(app, [&](view::TerminalView& terminal, fendrel::Context<view::TerminalView>& cx) {
    terminal.type_when_ready(std::move(command), cx);
  });
  return view;
}

}  // namespace desktop::terminal
