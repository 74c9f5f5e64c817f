// The terminals page's operations: starting, splitting and closing
// terminals, the focus rules, typing a command into a new tab, and the
// reactions to each terminal's events.
#include "desktop/terminal/terminals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/panic.h"
#include "desktop/terminal/pty.h"
#include "fendrel/window/window.h"

namespace desktop::terminal {

using fendrel::Entity;
using fendrel::Window;
using view::TerminalEvent;
using view::TerminalView;

// The reason is wrapped with the name of the process's own shell: with SHELL set to `/bin/zsh`, a
// failure reads "Could not start zsh: " and then the reason.
std::string start_failure(std::string_view reason) {
  return fmt::format("Could not start {}: {}", session::shell().name, reason);
}

Terminals::Terminals(std::filesystem::path start_folder, fendrel::App& app)
    : folder(std::move(start_folder)), focus_handle(app.focus_handles()) {}

// Estimates the tab's full width as the focused pane's columns times the number of panes, then
// divides it. Lines and cell sizes carry over from the focused pane unchanged.
session::Size Terminals::size(std::size_t divisor, const fendrel::App& app) const {
  const std::optional<Entity<TerminalView>> shown = active_view();
  if (!shown)
    return k_first_size;
  session::Size size = shown->read(app).session().size();
  const std::uint64_t panes = groups[active].panes.size();
  // Two panes of 80 columns and a divisor of 3 give 80 * 2 / 3 = 53. A divisor of 0 counts as 1,
  // so the division is always defined.
  const std::uint64_t share = static_cast<std::uint64_t>(size.columns) * panes / std::max<std::size_t>(divisor, 1);
  // The clamp comes before the cast, so a wide total cannot wrap round in 16 bits.
  size.columns = static_cast<std::uint16_t>(
      std::clamp<std::uint64_t>(share, k_min_columns, std::numeric_limits<std::uint16_t>::max()));
  return size;
}

// Finds the lowest id from 1 up that no pane on the page holds, so the id of a closed terminal is
// given out again.
std::uint64_t Terminals::free_id(const fendrel::App& app) const {
  std::vector<std::uint64_t> used;
  for (const Group& group : groups)
    for (const Pane& pane : group.panes)
      used.push_back(pane.view.read(app).id());
  std::sort(used.begin(), used.end());
  std::uint64_t next = 1;
  // The walk needs sorted ids: for 1, 2, 4, `next` goes to 2, then 3, and the 4 ends the loop with
  // 3 as the answer. A repeated id is below `next` and is passed over.
  for (const std::uint64_t id : used) {
    if (id == next)
      ++next;
    else if (id > next)
      break;
  }
  return next;
}

std::optional<Pane> Terminals::spawn(const std::filesystem::path& start_in, session::Size size, Window& window,
                                     Cx& cx) {
  // The project's folder or none: the message names the folder, so nothing
  // says "could not start" about a shell that was never tried.
  if (!pty::enterable(start_in)) {
    error = pty::folder_unavailable(start_in);
    cx.notify();
    return std::nullopt;
  }
  base::Result<session::Spawned> spawned = session::Session::spawn(start_in, size);
  if (!spawned) {
    error = start_failure(spawned.error().message);
    cx.notify();
    return std::nullopt;
  }
  // Only panes already in `groups` count as used, so the caller must insert the returned pane
  // before it spawns another, or both would get the same id.
  const std::uint64_t id = free_id(cx.app());
  Entity<TerminalView> terminal = TerminalView::create(cx.app(), id, start_in, std::move(*spawned));
  fendrel::Subscription subscription = watch(terminal, window, cx);
  error.reset();
  return Pane{std::move(terminal), std::move(subscription)};
}

fendrel::Subscription Terminals::watch(const Entity<TerminalView>& terminal, Window& window, Cx& cx) {
  // Events are handled in the window the page is shown in, the one given
  // here: a page moved to another window is watched again from there.
  const fendrel::WindowId shown_in = window.handle().id;
  // The page is held weakly because the subscription is stored in the page's own panes; a strong
  // handle here would let the page keep itself alive.
  return cx.app().subscribe<TerminalEvent>(
      terminal, [page = cx.weak_entity(), shown_in](Entity<TerminalView> emitter, const TerminalEvent& event,
                                                      fendrel::App& app) {
        std::optional<Entity<Terminals>> self = page.upgrade();
        if (!self)
          return;
        // The terminal is passed on by id, not by tab and pane index, since indexes shift as panes
        // are opened and closed; `react` looks the place up afresh.
        const std::uint64_t id = emitter.read(app).id();
        static_cast<void>(app.with_window(shown_in, [&](Window& window, fendrel::App& app) {
          self->update(app, [&](Terminals& terminals, Cx& cx) { terminals.react(id, event, window, cx); });
        }));
      });
}

void Terminals::watch_window(Window& window, Cx& cx) {
  for (Group& group : groups)
    for (Pane& pane : group.panes)
      pane.subscription = watch(pane.view, window, cx);
}

void Terminals::new_terminal(Window& window, Cx& cx) {
  // A divisor of 1 asks for the whole width of the active tab: two panes of 40 columns give a new
  // tab of 80.
  const session::Size first = size(1, cx.app());
  const std::filesystem::path start_in = folder;
  std::optional<Pane> pane = spawn(start_in, first, window, cx);
  // On failure `spawn` has already set `error` and asked for a redraw. `groups` is left as it was,
  // which `run` relies on.
  if (!pane)
    return;
  Group group;
  group.panes.push_back(std::move(*pane));
  groups.push_back(std::move(group));
  active = groups.size() - 1;
  scroll.scroll_to_item(active);
  focus_active(window, cx);
  cx.notify();
}

void Terminals::split(Window& window, Cx& cx) {
  const std::optional<Entity<TerminalView>> shown = active_view();
  if (!shown)
    return;
  const std::filesystem::path start_in = shown->read(cx.app()).cwd();
  // The divisor counts the pane about to be added: a lone pane of 80 columns gives the new one 40.
  const session::Size share = size(groups[active].panes.size() + 1, cx.app());
  std::optional<Pane> pane = spawn(start_in, share, window, cx);
  if (!pane)
    return;
  Group& group = groups[active];
  // Moved first, the index serves both as the insertion point and as the new focus. With pane 0 of
  // two focused, the new pane lands at 1 and the old pane 1 becomes 2.
  ++group.focused;
  group.panes.insert(group.panes.begin() + static_cast<std::ptrdiff_t>(group.focused), std::move(*pane));
  focus_active(window, cx);
  cx.notify();
}

void Terminals::close(std::size_t g, std::size_t i, Window& window, Cx& cx) {
  if (g >= groups.size() || i >= groups[g].panes.size())
    base::panic(fmt::format("no pane {} in tab {} of the terminals page", i, g));
  Group& group = groups[g];
  // Read before the erase, which drops the pane's handle to its view.
  const fendrel::FocusId closed_focus = group.panes[i].view.read(cx.app()).focus_handle().id();
  const bool had_focus = window.focused() == std::optional<fendrel::FocusId>(closed_focus);
  group.panes.erase(group.panes.begin() + static_cast<std::ptrdiff_t>(i));
  if (!group.panes.empty()) {
    const std::size_t n = group.panes.size();
    // Keeps the same terminal focused when one to its left goes: focus 2, closing 0, gives 1. If
    // the focused pane itself closes, its right neighbour takes over the index, or the left one
    // when it was last.
    if (i < group.focused || group.focused == n)
      --group.focused;
  } else {
    // From here on `group` no longer refers to the closed tab and must not be used.
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
    const std::size_t m = groups.size();
    // The same rule for tabs; the check for zero keeps the index from wrapping when the only tab
    // closes.
    if ((g < active || active == m) && active > 0)
      --active;
  }
  // Closing a terminal that lacks the focus leaves the keyboard where it is.
  if (had_focus)
    focus_active(window, cx);
  cx.notify();
}

void Terminals::focus_active(Window& window, Cx& cx) {
  if (const std::optional<Entity<TerminalView>> shown = active_view())
    window.focus(shown->read(cx.app()).focus_handle());
  else
    window.focus(focus_handle);
}

void Terminals::run(std::string command, bool enter, Window& window, Cx& cx) {
  // `new_terminal` returns nothing, so the tab count tells whether it succeeded; without this
  // check the command would be typed into the previously active terminal.
  const std::size_t before = groups.size();
  new_terminal(window, cx);
  if (groups.size() <= before)
    return;
  const std::optional<Entity<TerminalView>> shown = active_view();
  if (!shown)
    return;
  if (enter)
    command += '\r';
  shown->update(cx.app(), [&](TerminalView& terminal, fendrel::Context<TerminalView>& tcx) {
    terminal.type_when_ready(std::move(command), tcx);
  });
}

void Terminals::focus_next(Window& window, Cx& cx) {
  if (groups.empty() || groups[active].panes.size() < 2)
    return;
  Group& group = groups[active];
  group.focused = (group.focused + 1) % group.panes.size();
  focus_active(window, cx);
  cx.notify();
}

void Terminals::focus_previous(Window& window, Cx& cx) {
  if (groups.empty() || groups[active].panes.size() < 2)
    return;
  Group& group = groups[active];
  const std::size_t n = group.panes.size();
  // Adding `n` first avoids an unsigned underflow: from pane 0 of 3, (3 + 0 - 1) % 3 = 2.
  group.focused = (n + group.focused - 1) % n;
  focus_active(window, cx);
  cx.notify();
}

std::optional<std::pair<std::size_t, std::size_t>> Terminals::find(std::uint64_t id, const fendrel::App& app) const {
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t i = 0; i < groups[g].panes.size(); ++i)
      if (groups[g].panes[i].view.read(app).id() == id)
        return std::pair(g, i);
  return std::nullopt;
}

std::optional<Entity<TerminalView>> Terminals::active_view() const {
  if (groups.empty())
    return std::nullopt;
  const Group& group = groups[std::min(active, groups.size() - 1)];
  // Relies on a tab never being empty, or the size minus one would wrap.
  return group.panes[std::min(group.focused, group.panes.size() - 1)].view;
}

void Terminals::activate(std::uint64_t id, Window& window, Cx& cx) {
  const std::optional<std::pair<std::size_t, std::size_t>> found = find(id, cx.app());
  if (!found)
    return;
  active = found->first;
  groups[active].focused = found->second;
  scroll.scroll_to_item(active);
  focus_active(window, cx);
  cx.notify();
}

void Terminals::split_terminal(std::uint64_t id, Window& window, Cx& cx) {
  // `activate` returns silently on an unknown id, and `split` would then divide whichever tab is
  // active.
  if (!find(id, cx.app()))
    return;
  activate(id, window, cx);
  split(window, cx);
}

void Terminals::close_terminal(std::uint64_t id, Window& window, Cx& cx) {
  // `close` panics on indexes out of range, so an id that is gone must stop here.
  if (const std::optional<std::pair<std::size_t, std::size_t>> found = find(id, cx.app()))
    close(found->first, found->second, window, cx);
}

void Terminals::react(std::uint64_t id, TerminalEvent event, Window& window, Cx& cx) {
  const std::optional<std::pair<std::size_t, std::size_t>> found = find(id, cx.app());
  if (!found)
    return;
  switch (event) {
    case TerminalEvent::Exited:
      // The pane stays on the page after its shell exits and is only redrawn; it takes a `Close`
      // event to remove it.
      cx.notify();
      return;
    case TerminalEvent::Close:
      close(found->first, found->second, window, cx);
      return;
    case TerminalEvent::Activate:
      // The view took the focus itself when it was clicked; the sidebar
      // keeps its place.
      active = found->first;
      groups[active].focused = found->second;
      cx.notify();
      return;
  }
  // Every case returns, so this is reached only by a value outside those handled.
  base::panic("unknown terminal event");
}

}  // namespace desktop::terminal
