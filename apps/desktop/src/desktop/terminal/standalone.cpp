#include "desktop/terminal/standalone.h"

#include "desktop/terminal/pty.h"
#include "desktop/terminal/terminals.h"

namespace desktop::terminal {

std::expected<fendrel::Entity<view::TerminalView>, std::string> standalone(const std::filesystem::path& folder,
                                                                           std::string command, fendrel::App& app) {
  // Outside any project (the setup's sign-in): a home folder that cannot
  // be entered leaves the shell in ours rather than no shell at all.
  const std::filesystem::path start_in = pty::enterable(folder) ? folder : std::filesystem::path(".");
  auto spawned = session::Session::spawn(start_in, session::Size{8, 80, 8, 17});
  if (!spawned)
    return std::unexpected(start_failure(spawned.error().message));
  fendrel::Entity<view::TerminalView> view = view::TerminalView::create(app, 0, folder, std::move(*spawned));
  view.update(app, [&](view::TerminalView& terminal, fendrel::Context<view::TerminalView>& cx) {
    terminal.type_when_ready(std::move(command), cx);
  });
  return view;
}

}  // namespace desktop::terminal
