// Native window tab groups as the platform reports and commands them.
#include "fendrel/app/system_window_tabs.h"

#include <algorithm>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel::app {

namespace {

// Edits the tab groups, a map from a number to an ordered list of tabs, held in an application
// global. Operations find a tab by scanning the groups for its window id, while a new window's
// group is matched by sorted ids, so tab order plays no part. A removal erases a group it leaves
// empty. Selecting a neighbour changes no group; it activates the other window.
std::vector<WindowId> sorted_ids(const std::vector<SystemWindowTab>& tabs, std::optional<WindowId> except) {
  std::vector<WindowId> ids;
  ids.reserve(tabs.size());
  for (const SystemWindowTab& tab : tabs)
    if (!except || tab.id != *except)
      ids.push_back(tab.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

void SystemWindowTabController::init(App& app) { app.set_global(SystemWindowTabController{}); }

void SystemWindowTabController::init_visible(App& app, bool visible) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  // Tests whether a value is known, not what it is: a stored false stays even when `visible` is
  // true.
  if (!controller.m_visible)
    controller.m_visible = visible;
}

void SystemWindowTabController::add_tab(App& app, WindowId id, std::vector<SystemWindowTab> tabs) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  const auto own = std::find_if(tabs.begin(), tabs.end(), [&](const SystemWindowTab& tab) { return tab.id == id; });
  // A reported list that lacks the window itself is ignored whole.
  if (own == tabs.end())
    return;
  SystemWindowTab tab = *own;
  // For window 3 and a reported list 3, 1, 2 this gives 1, 2, which matches a stored group 2, 1
  // but not 1, 2, 4.
  const std::vector<WindowId> others = sorted_ids(tabs, id);
  for (auto& [key, group] : controller.m_tab_groups) {
    if (sorted_ids(group, std::nullopt) == others) {
      // Only the new tab is taken from the report; tabs already in the group keep their recorded
      // titles and times.
      group.push_back(std::move(tab));
      return;
    }
  }
  const std::size_t key = controller.next_group_key();
  controller.m_tab_groups.emplace(key, std::move(tabs));
}

std::optional<SystemWindowTab> SystemWindowTabController::remove_tab(App& app, WindowId id) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  std::optional<SystemWindowTab> removed;
  // The scan goes on after a match, so the id leaves every group that holds it, and the last tab
  // found is returned. Erasing a group yields the next position, which is why the loop header does
  // not advance.
  for (auto group = controller.m_tab_groups.begin(); group != controller.m_tab_groups.end();) {
    std::vector<SystemWindowTab>& tabs = group->second;
    if (!tabs.empty()) {
      const auto found =
          std::find_if(tabs.begin(), tabs.end(), [&](const SystemWindowTab& tab) { return tab.id == id; });
      if (found != tabs.end()) {
        removed = std::move(*found);
        tabs.erase(found);
      }
    }
    if (tabs.empty())
      group = controller.m_tab_groups.erase(group);
    else
      ++group;
  }
  return removed;
}

void SystemWindowTabController::move_tab_to_new_window(App& app, WindowId id) {
  std::optional<SystemWindowTab> tab = remove_tab(app, id);
  if (!tab)
    return;
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  // The key is computed after the removal: with groups 0 and 1, moving the only tab of group 1
  // erases that group and uses key 1 again.
  const std::size_t key = controller.next_group_key();
  controller.m_tab_groups.emplace(key, std::vector<SystemWindowTab>{std::move(*tab)});
}

void SystemWindowTabController::merge_all_windows(App& app, WindowId id) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  if (controller.m_tab_groups.empty())
    return;
  const std::vector<SystemWindowTab>* own = nullptr;
  for (const auto& [key, tabs] : controller.m_tab_groups) {
    if (std::any_of(tabs.begin(), tabs.end(), [&](const SystemWindowTab& tab) { return tab.id == id; })) {
      own = &tabs;
      break;
    }
  }
  if (!own)
    return;
  // Copied before the map is emptied below, because `own` points into it.
  std::vector<SystemWindowTab> merged = *own;
  const std::vector<SystemWindowTab> first = merged;
  std::map<std::size_t, std::vector<SystemWindowTab>> taken = std::exchange(controller.m_tab_groups, {});
  // The window's own group comes first, then the others in key order: with 0 holding A and 1
  // holding B and C, merging from B gives B, C, A. Tabs equal in all fields to one in the own
  // group are skipped.
  for (auto& [key, tabs] : taken)
    for (SystemWindowTab& tab : tabs)
      if (std::find(first.begin(), first.end(), tab) == first.end())
        merged.push_back(std::move(tab));
  controller.m_tab_groups.emplace(0, std::move(merged));
}

void SystemWindowTabController::select_next_tab(App& app, WindowId id) { select_neighbour(app, id, true); }

void SystemWindowTabController::select_previous_tab(App& app, WindowId id) { select_neighbour(app, id, false); }

void SystemWindowTabController::select_neighbour(App& app, WindowId id, bool next) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  if (controller.m_tab_groups.empty())
    return;
  std::optional<AnyWindowHandle> target;
  for (const auto& [key, tabs] : controller.m_tab_groups) {
    const auto found = std::find_if(tabs.begin(), tabs.end(), [&](const SystemWindowTab& tab) { return tab.id == id; });
    if (found == tabs.end())
      continue;
    const std::size_t at = static_cast<std::size_t>(found - tabs.begin());
    const std::size_t count = tabs.size();
    // Wraps at both ends: of three tabs, next from 2 is 0 and previous from 0 is 2. Adding the
    // count before subtracting keeps the unsigned index from going below zero. A lone tab selects
    // itself.
    target = tabs[next ? (at + 1) % count : (at + count - 1) % count].handle;
    break;
  }
  if (!target)
    return;
  // A window that cannot be lent out now is simply not activated.
  static_cast<void>(app.update_window(*target, [](AnyView&, Window& window, App&) {
    window.platform_window().activate();
    return 0;
  }));
}

void SystemWindowTabController::update_last_active(App& app, WindowId id) {
  SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
  for (auto& [key, tabs] : controller.m_tab_groups)
    for (SystemWindowTab& tab : tabs)
      if (tab.id == id)
        tab.last_active = app.foreground_executor().now();
}

}  // namespace fendrel::app

namespace fendrel {

void remove_closed_window_tab(const std::weak_ptr<AppCell>& weak, WindowId id) {
  // Declared before the borrow, so the cell outlives it: locals are destroyed in reverse order.
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return;
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow)
    return;
  (*borrow)->update([id](App& app) { static_cast<void>(SystemWindowTabController::remove_tab(app, id)); });
}

}  // namespace fendrel
