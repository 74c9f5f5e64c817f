// The window's mode pages: made when first needed, kept per folder, pointed
// at the project's working folder; switching modes, the sidebar, palettes,
// the composer's focus and opening a thread from elsewhere in the window.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktop/shell/desktop.h"
#include "desktop/shell/panel_ops.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Entity;
using fendrel::Window;

namespace {

// The components of a folder as `projects::same_folder` compares them,
// joined: one text per folder.
std::string folder_order_key(const std::filesystem::path& path) {
  // Works on the text alone and never asks the disk: links are not followed and .. stays as
  // written. For example, /a//b/c/ becomes /a/b/c.
  const std::string& text = path.native();
  std::string key;
  key.reserve(text.size());
  std::size_t at = 0;
  // Leading slashes collapse into one, which keeps absolute paths apart from relative ones: //a
  // gives /a, while a stays a. A path of nothing but slashes is finished here as a single one.
  if (!text.empty() && text.front() == '/') {
    key = "/";
    at = text.find_first_not_of('/');
    if (at == std::string::npos)
      return key;
  }
  bool first = true;
  bool any = false;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view part(text.data() + at, end - at);
    if (!part.empty()) {
      // A dot part inside the path is dropped, so a/./b gives a/b, while ./a keeps the one it
      // starts with and so differs from a.
      if (part != "." || (first && !any)) {
        // The separator goes in front of a part and not behind it, so a trailing slash leaves no
        // trace in the key.
        if (any)
          key += '/';
        key += part;
        any = true;
      }
      first = false;
    }
    // After a last part without a slash this is one past the length of the text, which ends the
    // loop.
    at = end + 1;
  }
  return key;
}

}  // namespace

// Two spellings of one folder come out as equivalent, so a container ordered by this holds a
// single entry for them. Both keys are built anew at each comparison.
bool FolderOrder::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
  return folder_order_key(a) < folder_order_key(b);
}

bool Desktop::is_active_project(const std::filesystem::path& folder) const {
  const projects::Project* tab = projects.active_tab();
  return tab && projects::same_folder(tab->path, folder);
}

// Before a project has a panel its own folder is the answer; afterwards the panel's selected
// thread decides, so the result can change from one call to the next and should not be cached.
std::filesystem::path Desktop::working_folder(const std::filesystem::path& project, const fendrel::App& app) const {
  const auto panel = ais.find(project);
  if (panel == ais.end())
    return project;
  return panel::working_directory(panel->second.read(app));
}

// Narrow and wide windows have separate flags, so hiding the sidebar in one layout leaves the
// other as it was.
bool Desktop::sidebar_shown(const Window& window) const {
  return window.viewport_size().width.value() < k_narrow_width ? narrow_sidebar : sidebar;
}

std::optional<Entity<files::Files>> Desktop::files_page(Window& window, Cx& cx) {
  const projects::Project* tab = projects.active_tab();
  if (!tab)
    return std::nullopt;
  // A copy, so that the path does not depend on the tab list staying unchanged during the calls
  // that follow.
  const std::filesystem::path project = tab->path;
  return files_for(working_folder(project, cx.app()), project, window, cx);
}

Entity<files::Files> Desktop::files_for(const std::filesystem::path& working, const std::filesystem::path& project,
                                        Window& window, Cx& cx) {
  // Recorded even when the page exists already: two projects can work in the same folder and share
  // its page, and each needs the folder among its roots.
  file_roots[project].insert(working);
  if (const auto found = files.find(working); found != files.end())
    return found->second;
  Entity<files::Files> page = cx.app().new_entity<files::Files>(
      [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(working, window, fcx); });
  // The page is watched once, when it is made; the early return above keeps a second call from
  // subscribing again.
  watch_files(page, working, window, cx);
  files.insert_or_assign(working, page);
  return page;
}

std::optional<Entity<ai::Ai>> Desktop::ai(Window& window, Cx& cx) {
  const projects::Project* tab = projects.active_tab();
  if (!tab)
    return std::nullopt;
  return ai_for(tab->path, window, cx);
}

// Returns the project's panel, making it on first use. It takes any project, not just the active
// one, which is why the focus step at the end compares folders.
Entity<ai::Ai> Desktop::ai_for(const std::filesystem::path& project, Window& window, Cx& cx) {
  if (const auto found = ais.find(project); found != ais.end())
    return found->second;
  // No panel is stored yet, so working_folder answers the project folder itself. That is why the
  // page can be entered under the project's path in file_pages below.
  const Entity<files::Files> files_of_project =
      files_for(working_folder(project, cx.app()), project, window, cx);
  const std::shared_ptr<ai::EngineLink> link = panel_engine(cx);
  const std::optional<std::filesystem::path> database = database_path;
  Entity<ai::Ai> panel = cx.app().new_entity<ai::Ai>(
      [&](fendrel::Context<ai::Ai>& acx) { return ai::Ai::make(project, link, database, window, acx); });
  const bool hints = primary;
  panel.update(cx.app(), [&](ai::Ai& made, fendrel::Context<ai::Ai>& acx) {
    made.file_pages.insert_or_assign(project, files_of_project.downgrade());
    if (hints) {
      made.import.hints = true;
      made.run_hints(window, acx);
    }
  });
  // Comes after the setup above, so the work summary that watch_ai takes as its starting point
  // already reflects it.
  watch_ai(panel, project, window, cx);
  ais.insert_or_assign(project, panel);
  // A window that opens on a chat (a restart, a new window) makes the panel
  // as it first draws: while nothing else holds the keyboard, the composer
  // takes it, so what is typed from the first frame on, while the saved
  // conversations still load too, goes into the chat.
  const projects::Project* shown = projects.active_tab();
  if (shown && projects::same_folder(shown->path, project) && mode == Mode::Ai && !settings_open && !setup &&
      window.focused() == std::optional<fendrel::FocusId>(focus.id()))
    panel.update(cx.app(), [&](ai::Ai& made, fendrel::Context<ai::Ai>& acx) { made.focus_thread(window, acx); });
  return panel;
}

// A project has one source-control page, which follows the working folder: each call points it
// there again. Files pages differ in being kept one per folder.
std::optional<Entity<git::Git>> Desktop::git(Window& window, Cx& cx) {
  const projects::Project* tab = projects.active_tab();
  if (!tab)
    return std::nullopt;
  const std::filesystem::path project = tab->path;
  const std::filesystem::path working = working_folder(project, cx.app());
  if (const auto found = gits.find(project); found != gits.end()) {
    Entity<git::Git> page = found->second;
    // The selected thread may have changed since the last call, and with it the worktree the page
    // should show.
    page.update(cx.app(), [&](git::Git& g, fendrel::Context<git::Git>& gcx) { g.set_dir(working, gcx); });
    return page;
  }
  Entity<git::Git> page = cx.app().new_entity<git::Git>(
      [&](fendrel::Context<git::Git>& gcx) { return git::Git::make(working, window, gcx); });
  watch_git(page, project, window, cx);
  gits.insert_or_assign(project, page);
  return page;
}

std::optional<Entity<terminal::Terminals>> Desktop::terminals_page(Window&, Cx& cx) {
  const projects::Project* tab = projects.active_tab();
  if (!tab)
    return std::nullopt;
  const std::filesystem::path project = tab->path;
  const std::filesystem::path working = working_folder(project, cx.app());
  auto found = terminals.find(project);
  if (found == terminals.end()) {
    Entity<terminal::Terminals> made = cx.app().new_entity<terminal::Terminals>(
        [&](fendrel::Context<terminal::Terminals>& tcx) { return terminal::Terminals(working, tcx.app()); });
    found = terminals.insert_or_assign(project, made).first;
  }
  Entity<terminal::Terminals> page = found->second;
  // Written on every call, for a page just made as for an old one, because the working folder
  // moves with the selected thread.
  page.update(cx.app(), [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>&) { t.folder = working; });
  return page;
}

// A page without groups gets its first terminal here, so entering the mode never shows an empty
// page; otherwise the active one takes the keyboard.
void Desktop::show_terminals(Window& window, Cx& cx) {
  std::optional<Entity<terminal::Terminals>> page = terminals_page(window, cx);
  if (!page)
    return;
  page->update(cx.app(), [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>& tcx) {
    if (t.groups.empty())
      t.new_terminal(window, tcx);
    else
      t.focus_active(window, tcx);
  });
}

void Desktop::set_mode(Mode next, Window& window, Cx& cx) {
  // Goes first because closing an open search puts the focus on that panel's thread; on a change
  // of mode the window's own handle then takes it over.
  close_palettes(window, cx);
  // Choosing the mode already shown, with the settings closed, skips this, so a control that holds
  // the keyboard does not lose it to the window.
  if (next != mode || settings_open) {
    if (window.focused() != std::optional<fendrel::FocusId>(focus.id()))
      window.focus(focus);
  }
  // The flag and the mode must both be set before focus_ai_composer below, which does nothing
  // while the settings are open or another mode is current.
  settings_open = false;
  recording.reset();
  focus_before_settings.reset();
  mode = next;
  // The active index is checked against the tab list before use; without an open project the mode
  // still changes but nothing is saved.
  if (projects.active && *projects.active < projects.tabs.size()) {
    projects::Project& tab = projects.tabs[static_cast<std::size_t>(*projects.active)];
    tab.mode = mode;
    tab.sidebar_open = sidebar;
    projects::Projects::remember(projects, tab);
    projects_dirty = true;
    save_state(window, cx);
  }
  // Other modes than Terminal and Ai take no focus here: focus_ai_composer returns at once for
  // them, and a caller that wants the keys on the page uses focus_page.
  if (mode == Mode::Terminal)
    show_terminals(window, cx);
  focus_ai_composer(window, cx);
  cx.notify();
}

void Desktop::toggle_sidebar(Window& window, Cx& cx) {
  const bool narrow = window.viewport_size().width.value() < k_narrow_width;
  bool& flag = narrow ? narrow_sidebar : sidebar;
  flag = !flag;
  // When the sidebar goes away, focus inside it would rest on something no longer drawn, so it is
  // moved out first: to the thread in the panel, and through leave_sidebar in the files page.
  if (!flag) {
    if (const projects::Project* tab = projects.active_tab()) {
      if (const auto found = ais.find(tab->path); found != ais.end()) {
        found->second.update(cx.app(), [&](ai::Ai& panel, fendrel::Context<ai::Ai>& acx) {
          // Focus elsewhere in the window stays where it is, and the thread menu is closed just
          // when the keys were in the sidebar.
          if (window.contains_focused(panel.sidebar_focus.id(), acx.app())) {
            panel.menu_thread.reset();
            panel.menu_open = false;
            panel.focus_thread(window, acx);
          }
        });
      }
    }
    if (std::optional<Entity<files::Files>> page = files_page(window, cx))
      page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.leave_sidebar(window, fcx); });
  }
  // The narrow flag is not saved with the project: a sidebar opened briefly in a small window does
  // not change what the tab remembers for a wide one.
  if (!narrow && projects.active && *projects.active < projects.tabs.size()) {
    projects::Project& tab = projects.tabs[static_cast<std::size_t>(*projects.active)];
    tab.mode = mode;
    tab.sidebar_open = sidebar;
    projects::Projects::remember(projects, tab);
    projects_dirty = true;
    save_state(window, cx);
  }
  cx.notify();
}

// Goes through the panels and files pages of all projects, not just the visible ones, so no search
// or preview is still open when its tab comes back.
void Desktop::close_palettes(Window& window, Cx& cx) {
  for (auto& [folder, panel] : ais) {
    panel.update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
      if (a.search_open) {
        panel::close_search(a, window, acx);
        // The search held the keyboard, so the thread takes it back.
        a.focus_thread(window, acx);
      }
      if (a.image_view || a.previewed_attachment) {
        a.image_view.reset();
        a.previewed_attachment.reset();
        acx.notify();
      }
    });
  }
  for (auto& [folder, page] : files)
    page.update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.dismiss_palette(window, fcx); });
}

// Makes the panel if there is none yet, so calling this in Ai mode can create it.
void Desktop::focus_ai_composer(Window& window, Cx& cx) {
  if (mode != Mode::Ai || settings_open)
    return;
  if (std::optional<Entity<ai::Ai>> panel = ai(window, cx))
    panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) { a.focus_thread(window, acx); });
}

void Desktop::focus_page_start(Window& window, Cx& cx) {
  if (mode == Mode::Files) {
    if (std::optional<Entity<files::Files>> shown = files_page(window, cx)) {
      shown->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
        window.focus(f.focus_handle);
        // With the page focused it gives the keys to the open document.
        f.leave_sidebar(window, fcx);
        // While the sidebar shows, the page's handle is the tree's own Tab
        // stop: the keys already rest on a control, and no other is looked
        // for.
        if (!f.sidebar_shown) {
          f.first_control.wait(f.focus_handle);
          fcx.notify();
        }
      });
    }
  } else if (mode == Mode::Git) {
    // The page itself takes the keys: Up and Down move through its list.
    if (std::optional<Entity<git::Git>> shown = git(window, cx))
      window.focus(shown->read(cx.app()).focus);
    return;
  } else if (mode == Mode::AiSettings) {
    if (std::optional<Entity<ai::Ai>> shown = ai(window, cx)) {
      shown->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
        // The panel draws its settings page from the frame that draws the
        // switch: left to that frame's own render, it would draw its last
        // page once more, and the focused page would count as not drawn.
        a.set_settings_page(true, window, acx);
        // Focus moves after set_settings_page, so that the handle belongs to a page the next frame
        // draws.
        window.focus(a.settings_focus);
        a.settings_first_control.wait(a.settings_focus);
        acx.notify();
      });
    }
  }
}

// Terminal and Ai have their own way to take the keyboard; the remaining modes go to
// focus_page_start.
void Desktop::focus_page(Window& window, Cx& cx) {
  if (mode == Mode::Terminal)
    show_terminals(window, cx);
  else if (mode == Mode::Ai)
    focus_ai_composer(window, cx);
  else
    focus_page_start(window, cx);
}

void Desktop::open_thread(const std::filesystem::path& project, std::uint64_t thread, Window& window, Cx& cx) {
  const auto tab = std::find_if(projects.tabs.begin(), projects.tabs.end(),
                                [&](const projects::Project& p) { return projects::same_folder(p.path, project); });
  // A project whose tab has been closed is not opened again; the call then changes nothing.
  if (tab == projects.tabs.end())
    return;
  // The order matters: ai() answers for the active tab, so the tab is switched before the panel is
  // fetched, or the thread id would be looked up in another project's panel.
  activate_tab(static_cast<std::size_t>(tab - projects.tabs.begin()), window, cx);
  set_mode(Mode::Ai, window, cx);
  std::optional<Entity<ai::Ai>> panel = ai(window, cx);
  if (!panel)
    return;
  panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
    // A thread deleted in the meantime leaves the window on the project's panel with its selection
    // unchanged.
    const std::optional<std::size_t> index = a.thread_index(thread);
    if (!index)
      return;
    a.reveal_thread(*index, acx);
    a.select_thread(*index, window, acx);
  });
}

}  // namespace desktop::shell
