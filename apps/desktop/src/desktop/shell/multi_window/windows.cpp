// Several windows: opening one, moving a project tab with its live pages
// from one window to another, leaving the group of windows, sharing the
// recent list and settings, and showing a folder where it is already open.
// Work in another window is always deferred until the current update ends.
#include "desktop/shell/multi_window/windows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "desktop/ai/preferences.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/multi_window/close.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

namespace {

using namespace fendrel;

// Runs `f(Desktop&, Window&, Context<Desktop>&)` in an update of another
// window's desktop; false when that window or desktop has gone.
template <class F>
bool windows_update(AnyWindowHandle handle, const WeakEntity<Desktop>& weak, App& app, F&& f) {
  std::optional<Entity<Desktop>> desktop = weak.upgrade();
  if (!desktop)
    return false;
  base::Result<void> updated = app.update_window(handle, [&](AnyView&, Window& window, App& app) {
    app.update_entity(*desktop, [&](Desktop& d, Context<Desktop>& dcx) { f(d, window, dcx); });
  });
  return updated.has_value();
}

#ifndef NDEBUG
// Every page a window holds belongs to no other window's desktop.
void windows_check_single_owner(const Desktop& mine, AnyWindowHandle me, App& app) {
  for (const auto& [handle, other] : app_windows::siblings(me, app)) {
    const Desktop& theirs = other.read(app);
    for (const auto& [folder, panel] : mine.ais)
      for (const auto& [_, held] : theirs.ais)
        assert(held.entity_id() != panel.entity_id() && "an agent panel held by two windows");
    for (const auto& [folder, page] : mine.files)
      for (const auto& [_, held] : theirs.files)
        assert(held.entity_id() != page.entity_id() && "a files page held by two windows");
    for (const auto& [folder, page] : mine.terminals)
      for (const auto& [_, held] : theirs.terminals)
        assert(held.entity_id() != page.entity_id() && "a terminals page held by two windows");
  }
}
#endif

}  // namespace

bool contains_point(const Bounds<Pixels>& bounds, Point<Pixels> point) {
  const float x = point.x.value();
  const float y = point.y.value();
  return bounds.origin.x.value() <= x && x < bounds.origin.x.value() + bounds.size.width.value() &&
         bounds.origin.y.value() <= y && y < bounds.origin.y.value() + bounds.size.height.value();
}

Point<Pixels> drop_origin(Point<Pixels> point, Size<Pixels> size, std::optional<Bounds<Pixels>> visible) {
  float x = point.x.value() - 160;
  float y = point.y.value() - 20;
  if (visible) {
    const auto pull = [](float at, float origin, float extent, float own) {
      return std::min(std::max(at, origin), std::max(origin, origin + extent - own));
    };
    x = pull(x, visible->origin.x.value(), visible->size.width.value(), size.width.value());
    y = pull(y, visible->origin.y.value(), visible->size.height.value(), size.height.value());
  }
  return {Pixels(x), Pixels(y)};
}

void release_moved(Moved moved, std::optional<WeakEntity<Desktop>> source, std::optional<AnyWindowHandle> source_window,
                   App& app) {
  // Taken back where it came from, its chats, documents and terminals go
  // on as before.
  if (source && source_window) {
    bool taken = false;
    if (std::optional<Entity<Desktop>> desktop = source->upgrade()) {
      taken = app.update_window(*source_window, [&](AnyView&, Window& window, App& app) {
                   app.update_entity(*desktop, [&](Desktop& d, Context<Desktop>& dcx) {
                     d.adopt(std::move(moved), window, dcx);
                   });
                 }).has_value();
    }
    if (taken)
      return;
  }
  // Nobody takes it: whatever the panel holds is written before it goes.
  if (moved.ai)
    moved.ai->update(app, [](ai::Ai& a, Context<ai::Ai>& acx) { a.save_before_quit(acx); });
}

void Desktop::open_window(std::optional<Moved> moved, Point<Pixels> place, Window& window, Cx& cx) {
  const Size<Pixels> size = window.platform_window().window_bounds().bounds().size;
  Seed seed{projects_path, settings_path, settings_error, database_path, client, settings, projects.recent, primary};
  cx.app().defer([seed = std::move(seed), moved = std::move(moved), bounds = Bounds<Pixels>{place, size},
                  source = cx.weak_entity(), source_window = window.handle()](App& app) mutable {
    std::optional<std::pair<AnyWindowHandle, Entity<Desktop>>> opened = app_windows::open(
        bounds, [&](Window& w, Context<Desktop>& dcx) { return Desktop::sibling(std::move(seed), w, dcx); }, app);
    if (!moved)
      return;
    if (!opened || !windows_update(opened->first, opened->second.downgrade(), app,
                                   [&](Desktop& d, Window& w, Context<Desktop>& dcx) { d.adopt(std::move(*moved), w, dcx); }))
      release_moved(std::move(*moved), source, source_window, app);
  });
}

void Desktop::new_window(Window& window, Cx& cx) {
  Point<Pixels> place = window.platform_window().window_bounds().bounds().origin;
  place.x = Pixels(place.x.value() + 32);
  place.y = Pixels(place.y.value() + 32);
  open_window(std::nullopt, place, window, cx);
}

Desktop Desktop::sibling(Seed seed, Window& window, Cx& cx) {
  Desktop desktop = with_state(std::nullopt, window, cx);
  // Every window uses the same files and the same engine connection.
  desktop.projects_path = std::move(seed.projects_path);
  desktop.settings_path = std::move(seed.settings_path);
  desktop.settings_error = std::move(seed.settings_error);
  // Each window's root view reads the agent preferences again, from the
  // data folder that holds the settings and projects files too: what was
  // written there since the last window opened is what this one starts
  // from.
  if (const std::optional<std::filesystem::path>& beside =
          desktop.settings_path ? desktop.settings_path : desktop.projects_path)
    cx.app().set_global(ai::preferences::Preferences::load(beside->parent_path() / ai::preferences::k_file_name));
  desktop.database_path = std::move(seed.database_path);
  desktop.client = std::move(seed.client);
  desktop.primary = seed.primary;
  desktop.projects.recent = std::move(seed.recent);
  desktop.saved_projects = desktop.projects;
  // Only one window plays the background's sound.
  desktop.mute_sound = true;
  // The settings apply as another window's would, so that the opener's
  // background picture or video loads here too.
  desktop.take_settings(std::move(seed.settings), window, cx);
  desktop.guard_quit(window, cx);
  app_windows::front(window.handle(), cx.weak_entity(), cx.app());
  return desktop;
}

void Desktop::move_tab(std::filesystem::path folder, std::optional<WindowDesktop> target, Point<Pixels> place,
                       Window& window, Cx& cx) {
  // 1, 2. A path that is no tab, a drop on this very window, or the only
  // tab into a new window: nothing moves.
  const std::optional<std::size_t> index = tab_of(folder);
  if (!index)
    return;
  if (target && target->first.id == window.handle().id)
    return;
  if (!target && projects.tabs.size() == 1)
    return;
  // 3, 4. The tab leaves, and the next save keeps it in the projects file.
  Moved moved;
  moved.project = projects.tabs[*index];
  const std::filesystem::path project = moved.project.path;
  projects.tabs.erase(projects.tabs.begin() + static_cast<std::ptrdiff_t>(*index));
  std::erase_if(saved_projects.tabs, [&](const projects::Project& tab) { return projects::same_folder(tab.path, project); });
  if (saving)
    moved_out.push_back(project);
  // 5. Files pages no other project of this window works in.
  if (auto roots = file_roots.extract(project)) {
    moved.folders = std::move(roots.mapped());
    for (const std::filesystem::path& root : moved.folders) {
      const bool kept = std::any_of(file_roots.begin(), file_roots.end(),
                                    [&](const auto& entry) { return entry.second.contains(root); });
      if (kept)
        continue;
      files_watch.erase(root);
      if (auto page = files.extract(root))
        moved.files.emplace_back(root, std::move(page.mapped()));
    }
  }
  // 6. The other pages and every subscription.
  ai_watch.erase(project);
  git_watch.erase(project);
  close_after_save.erase(project);
  discard_edits.erase(project);
  if (auto panel = ais.extract(project))
    moved.ai = std::move(panel.mapped());
  if (auto page = terminals.extract(project))
    moved.terminals = std::move(page.mapped());
  if (auto page = gits.extract(project))
    moved.git = std::move(page.mapped());
  // 7.
  tab_gone(*index, window, cx);
  // 8. To a new window, or to the target after this update.
  if (!target) {
    open_window(std::move(moved), place, window, cx);
  } else {
    cx.app().defer([moved = std::move(moved), target = *target, source = cx.weak_entity(),
                    source_window = window.handle()](App& app) mutable {
      const bool adopted = windows_update(target.first, target.second.downgrade(), app,
                                          [&](Desktop& d, Window& w, Context<Desktop>& dcx) {
                                            d.adopt(std::move(moved), w, dcx);
                                            w.platform_window().activate();
                                          });
      if (!adopted)
        release_moved(std::move(moved), source, source_window, app);
    });
  }
  // 9. A window without tabs goes without asking.
  if (projects.tabs.empty()) {
    leave(window, cx);
    window.remove_window();
  }
}

void Desktop::adopt(Moved moved, Window& window, Cx& cx) {
  App& app = cx.app();
  const std::filesystem::path project = moved.project.path;
  const WindowId here = window.handle().id;
  // A receiver that shows the folder already keeps its own tab; what the
  // moved panel holds is written before it goes.
  if (const std::optional<std::size_t> own = tab_of(project)) {
    if (moved.ai)
      moved.ai->update(app, [](ai::Ai& a, fendrel::Context<ai::Ai>& acx) { a.save_before_quit(acx); });
    activate_tab(*own, window, cx);
    return;
  }
  // 1. Files pages, unless this window has its own for the folder.
  for (auto& [folder, page] : moved.files) {
    if (files.contains(folder))
      continue;
    app.assign_window(page.entity_id(), here);
    watch_files(page, folder, window, cx);
    files.insert_or_assign(folder, page);
  }
  // 2. The terminals keep running; their events now reach this window.
  if (moved.terminals) {
    app.assign_window(moved.terminals->entity_id(), here);
    moved.terminals->update(app, [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>& tcx) {
      t.watch_window(window, tcx);
    });
    terminals.insert_or_assign(project, *moved.terminals);
  }
  // 3.
  if (moved.git) {
    app.assign_window(moved.git->entity_id(), here);
    moved.git->update(app, [&](git::Git& g, fendrel::Context<git::Git>& gcx) { g.window_watch = g.watch_window(window, gcx); });
    watch_git(*moved.git, project, window, cx);
    gits.insert_or_assign(project, *moved.git);
  }
  // 4. This window's pages of every working folder of the project.
  std::vector<std::pair<std::filesystem::path, WeakEntity<files::Files>>> pages;
  for (const std::filesystem::path& folder : moved.folders)
    pages.emplace_back(folder, files_for(folder, project, window, cx).downgrade());
  // 5.
  if (moved.ai) {
    app.assign_window(moved.ai->entity_id(), here);
    moved.ai->update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
      a.activation_watch = a.watch_window(window, acx);
      for (auto& [folder, page] : pages)
        a.file_pages.insert_or_assign(folder, page);
    });
    watch_ai(*moved.ai, project, window, cx);
    ais.insert_or_assign(project, *moved.ai);
  }
  // 6.
  projects.tabs.push_back(std::move(moved.project));
  activate_tab(projects.tabs.size() - 1, window, cx);
#ifndef NDEBUG
  windows_check_single_owner(*this, window.handle(), app);
#endif
}

std::optional<WindowDesktop> Desktop::drop_tab(Point<Pixels> point, Window& window, Cx& cx) {
  App& app = cx.app();
  for (auto& [handle, desktop] : app_windows::siblings(window.handle(), app)) {
    base::Result<Bounds<Pixels>> bounds =
        app.update_window(handle, [](AnyView&, Window& w, App&) { return w.platform_window().bounds(); });
    if (bounds && contains_point(*bounds, point))
      return WindowDesktop{handle, desktop};
  }
  return std::nullopt;
}

void Desktop::tab_released(const MouseUpEvent& event, Window& window, Cx& cx) {
  // 1. The drag ends here, whatever comes of it.
  const std::optional<WeakEntity<TabDrag>> weak = std::exchange(drag, std::nullopt);
  if (!weak)
    return;
  const std::optional<Entity<TabDrag>> dragged = weak->upgrade();
  if (!dragged)
    return;
  // 2. A drop inside the window is the tab strip's.
  const float x = event.position.x.value();
  const float y = event.position.y.value();
  if (!std::isfinite(x) || !std::isfinite(y))
    return;
  const Size<Pixels> viewport = window.viewport_size();
  if (x >= 0 && x < viewport.width.value() && y >= 0 && y < viewport.height.value())
    return;
  // 3, 4.
  const Bounds<Pixels> own = window.platform_window().window_bounds().bounds();
  const float zoom = window.zoom();
  const Point<Pixels> point{Pixels(own.origin.x.value() + x * zoom), Pixels(own.origin.y.value() + y * zoom)};
  std::filesystem::path path = dragged->read(cx.app()).path;
  // 5.
  std::optional<WindowDesktop> target = drop_tab(point, window, cx);
  // 6, 7. A new window opens where the pointer is, inside its display.
  std::optional<Bounds<Pixels>> visible;
  for (const std::shared_ptr<PlatformDisplay>& display : cx.app().platform()->displays()) {
    if (display && contains_point(display->bounds(), point)) {
      visible = display->visible_bounds();
      break;
    }
  }
  if (!visible && window.display_id()) {
    if (std::shared_ptr<PlatformDisplay> display = cx.app().find_display(*window.display_id()))
      visible = display->visible_bounds();
  }
  const Point<Pixels> origin = drop_origin(point, own.size, visible);
  // 8.
  move_tab(std::move(path), std::move(target), origin, window, cx);
}

void Desktop::leave(Window& window, Cx& cx) {
  App& app = cx.app();
  // 1. The last window's tabs stay for the next start.
  std::vector<WindowDesktop> others = app_windows::siblings(window.handle(), app);
  if (others.empty())
    return;
  // 2. The background's sound goes on in the next window.
  if (!mute_sound && settings.background_sound) {
    app.defer([next = others.front().first, weak = others.front().second.downgrade()](App& app) {
      windows_update(next, weak, app, [](Desktop& d, Window&, Context<Desktop>& dcx) {
        d.mute_sound = false;
        // A playing video takes the sound over at once, and plays or
        // pauses as that window's own state says.
        d.send_video(background::Mute{false});
        d.send_video(background::Pause{d.video_pause()});
        dcx.notify();
      });
    });
  }
  // 3. The merge base counts this window's tabs, so the save removes them.
  projects::Projects old;
  old.active = saved_projects.active;
  old.tabs = saved_projects.tabs;
  old.tabs.insert(old.tabs.end(), projects.tabs.begin(), projects.tabs.end());
  old.recent = saved_projects.recent;
  // 4. The active tab becomes the first recent entry, then the others from
  // last to first.
  const std::optional<std::uint64_t> active = std::exchange(projects.active, std::nullopt);
  std::vector<std::pair<std::size_t, projects::Project>> tabs;
  for (std::size_t i = 0; i < projects.tabs.size(); ++i)
    tabs.emplace_back(i, std::move(projects.tabs[i]));
  projects.tabs.clear();
  std::stable_partition(tabs.begin(), tabs.end(), [&](const auto& tab) { return !(active && tab.first == *active); });
  for (auto& [position, tab] : tabs)
    projects::Projects::remember(projects, std::move(tab));
  // 5.
  share(false, window, cx);
  // 6. Runs on after the window has gone; the quit waits for it.
  if (projects_path) {
    projects::Projects current;
    current.recent = projects.recent;
    pending_writes::run(
        "projects.json",
        [current = std::move(current), path = *projects_path, old = std::move(old)] {
          static_cast<void>(projects::Projects::save(current, path, old));
        },
        app);
  }
}

void Desktop::share(bool with_settings, Window& window, Cx& cx) {
  App& app = cx.app();
  std::vector<WindowDesktop> others = app_windows::siblings(window.handle(), app);
  if (others.empty())
    return;
  std::vector<std::pair<AnyWindowHandle, WeakEntity<Desktop>>> targets;
  for (const auto& [handle, desktop] : others)
    targets.emplace_back(handle, desktop.downgrade());
  std::optional<settings::Settings> shared_settings;
  if (with_settings)
    shared_settings = settings;
  app.defer([targets = std::move(targets), recent = projects.recent, shared_settings = std::move(shared_settings)](App& app) {
    for (const auto& [handle, weak] : targets) {
      windows_update(handle, weak, app, [&](Desktop& d, Window& w, Context<Desktop>& dcx) {
        const bool has = d.projects.recent.size() >= recent.size() &&
                         std::equal(recent.begin(), recent.end(), d.projects.recent.begin());
        if (!has) {
          for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            projects::Projects::remember(d.projects, *it);
          dcx.notify();
        }
        if (shared_settings)
          d.take_settings(*shared_settings, w, dcx);
      });
    }
  });
}

bool Desktop::show_elsewhere(const std::filesystem::path& folder, Window& window, Cx& cx) {
  App& app = cx.app();
  for (const auto& [handle, desktop] : app_windows::siblings(window.handle(), app)) {
    if (!desktop.read(app).tab_of(folder))
      continue;
    app.defer([handle, weak = desktop.downgrade(), folder](App& app) {
      windows_update(handle, weak, app, [&](Desktop& d, Window& w, Context<Desktop>& dcx) {
        if (const std::optional<std::size_t> tab = d.tab_of(folder))
          d.activate_tab(*tab, w, dcx);
        w.platform_window().activate();
      });
    });
    return true;
  }
  return false;
}

}  // namespace desktop::shell
