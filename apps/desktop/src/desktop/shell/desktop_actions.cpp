// The bodies of the window's action handlers and the values the frame hands
// to the pages.
#include "desktop/shell/desktop.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "desktop/shell/panel_ops.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Entity;
using fendrel::Window;

// Shared path for the thread shortcuts: it switches to the agent page, gets its panel and runs
// `op` inside one update of it. While `panel::busy` holds, `op` is dropped rather than queued, yet
// the mode switch has already happened and stays.
void Desktop::thread_key(Window& window, Cx& cx, const PanelOperation& op) {
  set_mode(Mode::Ai, window, cx);
  std::optional<Entity<ai::Ai>> panel = ai(window, cx);
  if (!panel)
    return;
  panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
    if (panel::busy(a))
      return;
    // `op` acts on the thread view, so the panel's own settings page is closed and the focus moved
    // to the thread before it runs.
    if (a.settings_open) {
      a.settings_open = false;
      a.focus_thread(window, acx);
    }
    op(a, window, acx);
  });
}

void Desktop::move_project(Window& window, Cx& cx) {
  // `active` can be empty or lie past the end of the list, so both are ruled out before it is used
  // as an index.
  if (!projects.active || *projects.active >= projects.tabs.size())
    return;
  move_to_new_window(projects.tabs[static_cast<std::size_t>(*projects.active)].path, window, cx);
}

void Desktop::move_to_new_window(std::filesystem::path folder, Window& window, Cx& cx) {
  // The new window is offset 32 pixels right and down from this one, so that it doesn't cover it
  // exactly: an origin of (100, 80) gives (132, 112).
  fendrel::Point<fendrel::Pixels> place = window.platform_window().window_bounds().bounds().origin;
  place.x = fendrel::Pixels(place.x.value() + 32);
  place.y = fendrel::Pixels(place.y.value() + 32);
  move_tab(std::move(folder), std::nullopt, place, window, cx);
}

void Desktop::next_project(bool forward, Window& window, Cx& cx) {
  const std::size_t count = projects.tabs.size();
  if (count == 0)
    return;
  // An index past the list counts as its own place, reduced.
  const std::uint64_t at = projects.active.value_or(0) % count;
  // Adding `count` before subtracting keeps the unsigned value from wrapping below zero. With
  // three tabs, stepping back from 0 gives (0 + 3 - 1) % 3 = 2, and stepping forward from 2 gives
  // 0.
  const std::size_t next = forward ? static_cast<std::size_t>((at + 1) % count)
                                   : static_cast<std::size_t>((at + count - 1) % count);
  activate_tab(next, window, cx);
}

void Desktop::find_in_thread(Window& window, Cx& cx) {
  if (mode != Mode::Ai || settings_open) {
    // Lets the key travel on when the agent page isn't the one in view. The later exits don't ask
    // for this.
    cx.app().set_propagate_event(true);
    return;
  }
  std::optional<Entity<ai::Ai>> panel = ai(window, cx);
  if (!panel)
    return;
  panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
    if (!a.settings_open)
      panel::open_find(a, window, acx);
  });
}

// The parameter `mode` hides the member of the same name here: it picks the kind of search, not
// the page.
void Desktop::find_files(files::SearchMode mode, Window& window, Cx& cx) {
  set_mode(Mode::Files, window, cx);
  if (std::optional<Entity<files::Files>> page = files_page(window, cx))
    page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.open_palette(mode, window, fcx); });
}

void Desktop::save_file(Window& window, Cx& cx) {
  // Unlike `find_files`, this never switches pages; it acts only while the files page is in view.
  if (mode != Mode::Files || settings_open)
    return;
  if (std::optional<Entity<files::Files>> page = files_page(window, cx))
    page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.save_current(fcx); });
}

void Desktop::close_file(Window& window, Cx& cx) {
  if (mode != Mode::Files || settings_open)
    return;
  std::optional<Entity<files::Files>> page = files_page(window, cx);
  if (!page)
    return;
  page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
    if (f.active_path)
      f.close_document(*f.active_path, window, fcx);
  });
}

void Desktop::refresh_files(Window& window, Cx& cx) {
  if (settings_open)
    return;
  // Only the files and git pages reload here; in the other modes the key does nothing.
  if (mode == Mode::Files) {
    if (std::optional<Entity<files::Files>> page = files_page(window, cx))
      page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.reload(window, fcx); });
  } else if (mode == Mode::Git) {
    if (std::optional<Entity<git::Git>> page = git(window, cx))
      page->update(cx.app(), [&](git::Git& g, fendrel::Context<git::Git>& gcx) { g.reload(gcx); });
  }
}

void Desktop::new_terminal(Window& window, Cx& cx) {
  // Without a project the key leaves everything as it is, the mode too; a
  // page that had no terminal yet opens its first one itself when shown.
  std::optional<Entity<terminal::Terminals>> page = terminals_page(window, cx);
  if (!page)
    return;
  // Must be read before `set_mode`, because showing an empty page opens its first terminal. Read
  // afterwards, an empty page would look as if it had one and end up with two.
  const bool had_one = !page->read(cx.app()).groups.empty();
  set_mode(Mode::Terminal, window, cx);
  if (had_one)
    page->update(cx.app(), [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>& tcx) {
      t.new_terminal(window, tcx);
    });
}

void Desktop::toggle_dark(Window& window, Cx& cx) {
  settings.dark = !settings.dark;
  apply_settings(window, cx);
}

void Desktop::search_threads(Window& window, Cx& cx) {
  set_mode(Mode::Ai, window, cx);
  if (std::optional<Entity<ai::Ai>> panel = ai(window, cx))
    panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) { panel::open_search(a, window, acx); });
}

// `render` calls this for each frame it draws past the setup screen, after setting `cached_narrow`
// and before reading the pages' sidebar widths, so those widths already reflect `sidebar_flag`.
void Desktop::push_to_pages(bool sidebar_flag, Window& window, Cx& cx) {
  std::optional<Entity<git::Git>> shown_git;
  if (!settings_open) {
    switch (mode) {
      case Mode::Files:
        if (std::optional<Entity<files::Files>> page = files_page(window, cx))
          page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
            f.set_sidebar(sidebar_flag, window, fcx);
          });
        break;
      case Mode::Ai:
      case Mode::AiSettings:
        if (std::optional<Entity<ai::Ai>> panel = ai(window, cx)) {
          const bool settings_page = mode == Mode::AiSettings;
          panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
            // Compares against the old `sidebar_visible`, so it has to come before the assignment
            // below. When the list is about to hide while holding the focus, its menu is closed
            // and the focus goes to the thread.
            if (a.sidebar_visible && !sidebar_flag && window.contains_focused(a.sidebar_focus.id(), acx.app())) {
              a.menu_thread.reset();
              a.menu_open = false;
              a.focus_thread(window, acx);
            }
            a.sidebar_visible = sidebar_flag;
            a.sidebar_over = cached_narrow;
            // Both agent modes share one panel, and the call is made only on a change because this
            // code runs on every frame.
            if (a.settings_open != settings_page)
              a.set_settings_page(settings_page, window, acx);
          });
        }
        break;
      case Mode::Terminal:
        if (std::optional<Entity<terminal::Terminals>> page = terminals_page(window, cx))
          page->update(cx.app(), [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>&) {
            t.sidebar = sidebar_flag;
          });
        break;
      case Mode::Git:
        shown_git = git(window, cx);
        break;
    }
  }
  // Every git page is told, not just the current one. With three pages and the second in view they
  // get false, true, false; in another mode or with settings open, all get false.
  for (auto& [folder, page] : gits) {
    const bool shown = shown_git && page == *shown_git;
    page.update(cx.app(), [&](git::Git& g, fendrel::Context<git::Git>& gcx) { g.set_visible(shown, window, gcx); });
  }
  if (!shown_git)
    return;
  const std::filesystem::path folder = shown_git->read(cx.app()).folder;
  bool running = false;
  std::optional<git::Writer> writer;
  if (const projects::Project* tab = projects.active_tab()) {
    // Looking in `ais` with `find` adds no entry: a project without a panel there leaves `running`
    // false and `writer` empty, which clears what the git page held before.
    if (const auto found = ais.find(tab->path); found != ais.end()) {
      const ai::Ai& a = found->second.read(cx.app());
      running = panel::running_in(a, folder);
      writer = panel::writer(a);
    }
  }
  shown_git->update(cx.app(), [&](git::Git& g, fendrel::Context<git::Git>&) {
    g.sidebar_open = sidebar_flag;
    g.responding = running;
    g.writer = std::move(writer);
  });
}

}  // namespace desktop::shell
