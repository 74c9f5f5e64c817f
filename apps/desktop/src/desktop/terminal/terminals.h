// The terminals page of one working folder: its tabs of side-by-side panes,
// each pane one terminal view over its own shell, the tab and pane that are
// active, the sidebar that lists them, and the page's reactions to what its
// terminals report. Its rendering is in terminals_view.cpp.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/shell/view_parts.h"
#include "desktop/terminal/session.h"
#include "desktop/terminal/view.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::terminal {

// One terminal of a tab. The pane holds the only long-lived strong handle
// of its view, so removing the pane ends the terminal and its subscription.
struct Pane {
  fendrel::Entity<view::TerminalView> view;
  fendrel::Subscription subscription;
};

// One tab: its panes left to right (never empty) and the focused one.
struct Group {
  std::vector<Pane> panes;
  std::size_t focused = 0;
};

// The first size of a page's first terminal, and the fewest columns a new
// pane is given.
inline constexpr session::Size k_first_size{24, 80, 8, 17};
inline constexpr std::uint16_t k_min_columns = 2;
// The sidebar's width while nobody dragged it.
inline constexpr float k_sidebar_width = 240;

// The divider's rule, which the files page shares.
using shell::dragged_sidebar_width;

// "Could not start {shell}: {reason}".
std::string start_failure(std::string_view reason);

class Terminals {
 public:
  using Cx = fendrel::Context<Terminals>;

  // A page without tabs that opens its terminals in `folder`.
  Terminals(std::filesystem::path folder, fendrel::App& app);

  // Opens a tab with one terminal in `folder`, makes it active and focuses
  // it; a shell that cannot start shows `error` instead.
  void new_terminal(fendrel::Window& window, Cx& cx);
  // Adds a terminal right of the active tab's focused one, in that
  // terminal's folder, and focuses it; nothing without a tab.
  void split(fendrel::Window& window, Cx& cx);
  // Removes pane `pane` of tab `group` (both valid), and the tab with its
  // last pane; the focus follows when the closed terminal had it.
  void close(std::size_t group, std::size_t pane, fendrel::Window& window, Cx& cx);
  // Focuses the active tab's focused terminal, or the page without a tab.
  void focus_active(fendrel::Window& window, Cx& cx);
  // Opens a tab as `new_terminal` does and types `command` into it once its
  // shell is ready, with a carriage return when `enter` is set; nothing is
  // typed when no tab was added.
  void run(std::string command, bool enter, fendrel::Window& window, Cx& cx);
  // The first size of a new pane that gets 1/`divisor` of the active tab's
  // width (at least 2 columns); the first terminal's size without a tab.
  session::Size size(std::size_t divisor, const fendrel::App& app) const;
  // Starts a terminal in `folder` with `size` and returns its pane, or
  // nothing after setting `error`. The page's tabs do not change.
  std::optional<Pane> spawn(const std::filesystem::path& folder, session::Size size, fendrel::Window& window,
                            Cx& cx);
  // The next and previous pane of the active tab, wrapping round; nothing
  // in a tab of one pane.
  void focus_next(fendrel::Window& window, Cx& cx);
  void focus_previous(fendrel::Window& window, Cx& cx);
  // The sidebar's buttons, by the terminal's `id`: make it the active
  // terminal (scrolling its tab into view), that and a split, or closing
  // it. An `id` no longer on the page does nothing.
  void activate(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void split_terminal(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void close_terminal(std::uint64_t id, fendrel::Window& window, Cx& cx);
  // Subscribes to every terminal's events again in `window`, where the page
  // is shown from now on (a project moved to another window).
  void watch_window(fendrel::Window& window, Cx& cx);

  // The tab and pane whose view has `id`, tabs and panes in order.
  std::optional<std::pair<std::size_t, std::size_t>> find(std::uint64_t id, const fendrel::App& app) const;
  // The view of the active tab's focused pane.
  std::optional<fendrel::Entity<view::TerminalView>> active_view() const;
  // The sidebar's width while shown, else 0.
  float shown_sidebar_width() const { return sidebar ? sidebar_width : 0.0f; }

  // The page root "terminal-page" (terminals_view.cpp).
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, Cx& cx);
  // The sidebar row of pane `pane` of tab `group`.
  fendrel::AnyElement row(std::size_t group, std::size_t pane, bool active_row, fendrel::Window& window, Cx& cx);

  // The folder new tabs start in; the desktop shell may replace it.
  std::filesystem::path folder;
  // The page's own focus, tracked by its root and focused without a tab.
  fendrel::FocusHandle focus_handle;
  std::vector<Group> groups;
  // The message of the last failed start, until a shell starts.
  std::optional<std::string> error;
  // The sidebar list's scroll state.
  fendrel::ScrollHandle scroll;
  // The active tab, meaningful while `groups` is not empty.
  std::size_t active = 0;
  float sidebar_width = k_sidebar_width;
  // Written by the desktop shell before each render.
  bool sidebar = true;

 private:
  fendrel::Subscription watch(const fendrel::Entity<view::TerminalView>& terminal, fendrel::Window& window, Cx& cx);
  void react(std::uint64_t id, view::TerminalEvent event, fendrel::Window& window, Cx& cx);
  std::uint64_t free_id(const fendrel::App& app) const;
};

}  // namespace desktop::terminal
