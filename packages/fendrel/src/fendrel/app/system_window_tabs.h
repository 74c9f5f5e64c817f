// The application's record of native window tab groups: which windows share
// a tab bar, in which order, when each was last active, and whether the tab
// bar shows. The Linux shells report no groups and never send tab commands,
// so here the record stays empty; it is still kept up to date by window
// creation, activation and closing.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/any_window_handle.h"

namespace fendrel {

class App;
class AppCell;

// The record lives in a namespace of its own, after its folder, so that
// the stop for a missing record names it as "fendrel::app::
// SystemWindowTabController"; the rest of the framework uses the short name.
namespace app {

// One tab. Equal only when all four fields are. Plain value.
struct SystemWindowTab {
  WindowId id;
  SharedString title;
  AnyWindowHandle handle;
  Instant last_active;

  friend bool operator==(const SystemWindowTab&, const SystemWindowTab&) = default;
};

// An application global. Every operation but `init` fetches it mutably
// (queuing its observers' notification even when nothing changes) and stops
// the program when it is missing. Threading: main-thread-only.
class SystemWindowTabController {
 public:
  const std::map<std::size_t, std::vector<SystemWindowTab>>& tab_groups() const { return m_tab_groups; }
  std::optional<bool> visible() const { return m_visible; }
  void set_visible(bool visible) { m_visible = visible; }

  // Installs an empty record, replacing any earlier one.
  static void init(App& app);
  // Sets the visibility unless it is already known.
  static void init_visible(App& app, bool visible);
  // Records a new window's tab from the group its platform reports (the
  // window itself included): appended to the group that holds exactly the
  // other windows, else the whole list becomes a new group.
  static void add_tab(App& app, WindowId id, std::vector<SystemWindowTab> tabs);
  static std::optional<SystemWindowTab> remove_tab(App& app, WindowId id);
  static void move_tab_to_new_window(App& app, WindowId id);
  static void merge_all_windows(App& app, WindowId id);
  static void select_next_tab(App& app, WindowId id);
  static void select_previous_tab(App& app, WindowId id);
  static void update_last_active(App& app, WindowId id);

 private:
  std::size_t next_group_key() const { return m_tab_groups.empty() ? 0 : m_tab_groups.rbegin()->first + 1; }
  static void select_neighbour(App& app, WindowId id, bool next);

  std::map<std::size_t, std::vector<SystemWindowTab>> m_tab_groups;
  std::optional<bool> m_visible;
};

}  // namespace app

using app::SystemWindowTab;
using app::SystemWindowTabController;

// A closed window's tab goes, in an update of its own; nothing when the
// application is gone or busy.
void remove_closed_window_tab(const std::weak_ptr<AppCell>& app, WindowId id);

}  // namespace fendrel
