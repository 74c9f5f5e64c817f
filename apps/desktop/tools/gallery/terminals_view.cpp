// The gallery view "terminals": a terminals page over real shells, framed
// on the outer surface the way the window shows it.
#include "terminals_view.h"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/terminal/session.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

using terminal::Terminals;
using terminal::view::TerminalView;

// The page on the outer surface, as the window's body shows a page, with
// the shell's new-terminal key.
struct TerminalsFrame {
  // The same page entity that make_terminals_view returns in its TerminalsHost, so a tab opened
  // through the key below shows up for the caller too.
  Entity<Terminals> page;

  Div render(Window&, Context<TerminalsFrame>& cx) {
    App& app = cx.app();
    // An app with no palette global gets a default-constructed one, so the frame can be drawn
    // before any theme is installed.
    const tavrolith_ui::theme::Palette palette = app.has_global<tavrolith_ui::theme::Palette>()
                                                     ? app.global<tavrolith_ui::theme::Palette>()
                                                     : tavrolith_ui::theme::Palette{};
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .display(Display::Flex)
        .background(Fill(palette.on_outer().outer))
        .on_action<commands::NewTerminal>([shown = page](const commands::NewTerminal&, Window& window, App& app) {
          shown.update(app, [&](Terminals& t, Context<Terminals>& tcx) { t.new_terminal(window, tcx); });
        })
        .child(AnyView(page));
  }
};

// Whether a terminal's reader thread has ended: it holds the terminal
// state with the session until it has sent its last event, and nothing has
// drawn the terminal yet, so the session's hold is then the only one.
bool reader_ended(const TerminalView& terminal) { return terminal.session().shared_term().use_count() <= 1; }

// Counts only the lines now on the screen, and a line of blanks is not output: a shell that has
// sent nothing but spaces or newlines still reads as not printed.
bool screen_printed(const TerminalView& terminal) {
  terminal::core::Term& term = terminal.session().term();
  // The session's reader thread works on the same state, so the lock is held over the whole scan.
  // It is released by hand below, which is why the loop ends through its condition and not with a
  // return.
  term.lock().lock();
  bool printed = false;
  for (std::int32_t line = 0; line < term.screen_lines() && !printed; ++line)
    printed = !base::unicode::is_blank(term.line_text(line));
  term.lock().unlock();
  return printed;
}

// Polls `done` about every 5 ms on the calling thread, which is blocked meanwhile, so the
// condition has to be one that another thread can bring about. It is tested before the deadline is
// looked at, so a condition that already holds succeeds even with a limit of zero.
template <class F>
bool gallery_wait(F&& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The window's keys as the program binds them, for a gallery that has not
// registered the shell's actions.
void bind_terminal_keys(App& app) {
  // One action's name stands for the whole set: if SplitTerminal is registered, the others are
  // taken to be and registration is skipped.
  const auto& names = app.action_registry().builders_by_name();
  if (names.find(commands::SplitTerminal::k_name) == names.end())
    app.register_actions(&commands::register_actions);
  commands::shortcuts::bind({}, app);
}

}  // namespace

base::Result<std::filesystem::path> prepare_failing_shell(const std::filesystem::path& scratch) {
  // Read before SHELL is changed below, since the link must point at the real shell and not at
  // itself. An unset SHELL is passed on as no choice, which leaves the pick to shell_from.
  const char* chosen = ::getenv("SHELL");
  const terminal::session::Shell real = terminal::session::shell_from(
      chosen == nullptr ? std::nullopt : std::optional<std::string_view>(chosen));
  std::error_code error;
  const std::filesystem::path folder = scratch / "shell";
  std::filesystem::create_directories(folder, error);
  if (error)
    return base::failure(fmt::format("--error cannot make {}: {}", folder.string(), error.message()));
  // The link keeps the shell's own file name, so /bin/zsh becomes shell/zsh under `scratch` and
  // whatever goes by the program's name sees the same one.
  const std::filesystem::path link = folder / std::filesystem::path(real.program).filename();
  // An existing entry of that name makes this fail, so each call needs a fresh `scratch`. SHELL is
  // set only after both steps succeed.
  std::filesystem::create_symlink(real.program, link, error);
  if (error)
    return base::failure(fmt::format("--error cannot link {}: {}", link.string(), error.message()));
  ::setenv("SHELL", link.c_str(), 1);
  return link;
}

// A page without groups is settled at once. Otherwise each poll goes through the panes again from
// the first, and one pane that is neither ended nor printed keeps the wait going.
bool settle_terminals(const Terminals& page, const App& app, std::chrono::milliseconds limit) {
  return gallery_wait(
      [&] {
        for (const terminal::Group& group : page.groups)
          for (const terminal::Pane& pane : group.panes) {
            const TerminalView& terminal = pane.view.read(app);
            if (!reader_ended(terminal) && !screen_printed(terminal))
              return false;
          }
        return true;
      },
      limit);
}

TerminalsHost make_terminals_view(const TerminalsSample& sample, Window& window, App& app) {
  bind_terminal_keys(app);
  // With no tabs the sample's own folder is ignored in favour of the fixed name, so the empty page
  // reads the same on every machine.
  const std::filesystem::path folder = sample.tabs == 0 ? std::filesystem::path(k_terminals_sample_folder) : sample.folder;
  Entity<Terminals> page = app.new_entity<Terminals>([&](Context<Terminals>& cx) { return Terminals(folder, cx.app()); });
  page.update(app, [&](Terminals& t, Context<Terminals>& cx) {
    for (std::size_t tab = 0; tab < sample.tabs; ++tab)
      t.new_terminal(window, cx);
    // Starts at one because a new tab already holds a pane: a split of 3 calls split twice. The
    // group check skips this when no tab was opened.
    for (std::size_t pane = 1; pane < sample.split && !t.groups.empty(); ++pane)
      t.split(window, cx);
  });
  const Terminals& shown = page.read(app);
  if (sample.exit_code && !shown.groups.empty()) {
    const TerminalView& first = shown.groups.front().panes.front().view.read(app);
    // The exit line is typed only once the shell has shown something. The carriage return stands
    // for the Enter key, so a code of 3 sends "exit 3" and Enter. If nothing is printed within 20
    // seconds, no exit is sent.
    if (gallery_wait([&] { return screen_printed(first); }, std::chrono::seconds(20))) {
      static_cast<void>(first.session().write(fmt::format("exit {}\r", *sample.exit_code)));
      static_cast<void>(gallery_wait([&] { return reader_ended(first); }, std::chrono::seconds(20)));
    }
  }
  // Has to come before the link is removed, so that the shells of the open tabs have started
  // through it. A time-out is not reported: the view is then built from what the page holds.
  static_cast<void>(settle_terminals(shown, app));
  if (sample.failing_shell) {
    std::error_code ignored;
    std::filesystem::remove(*sample.failing_shell, ignored);
    page.update(app, [&](Terminals& t, Context<Terminals>& cx) { t.new_terminal(window, cx); });
  }
  Entity<TerminalsFrame> frame =
      app.new_entity<TerminalsFrame>([&](Context<TerminalsFrame>&) { return TerminalsFrame{page}; });
  AnyView framed(std::move(frame));
  AnyView root(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(framed), window, cx);
  }));
  return TerminalsHost{std::move(root), page};
}

}  // namespace desktop::gallery
