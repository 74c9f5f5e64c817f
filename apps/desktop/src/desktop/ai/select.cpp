// Moving between threads: selecting one with its history of visited
// threads, going back and forward through it, focus, the provider of a fresh
// thread, the two column dividers, and revealing and scrolling to a row.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/ai/preferences.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "engine/setup/rules.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// The most ids each history keeps; the oldest go first.
constexpr std::size_t k_history_limit = 100;

// Appends first and trims afterwards: with 100 ids held, the new one makes 101 and the oldest is
// erased. Both histories are filled through here, which is what keeps them within the limit.
void push_visit(std::vector<std::uint64_t>& history, std::uint64_t id) {
  history.push_back(id);
  if (history.size() > k_history_limit)
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - k_history_limit));
}

}  // namespace

// Switches the panel to another thread. The work on the old selection comes first, then the state
// tied to it is dropped, then the new thread is loaded, scrolled to and focused.
void Ai::select_thread(std::size_t index, fendrel::Window& window, Cx& cx) {
  if (index >= threads.size())
    return;
  // This must run while selected still names the thread being left. Choosing the same thread again
  // records nothing, and a new choice clears the way forward, as in a browser. During revisit the
  // flag is set and both histories are left to that method.
  if (selected < threads.size() && threads[selected].id != threads[index].id && !visits.revisiting) {
    push_visit(visits.back, threads[selected].id);
    visits.forward.clear();
  }
  worktree_prompt.reset();
  close_popups();
  previewed_attachment.reset();
  find.shown = false;
  quote.reset();
  selected = index;
  Thread& thread = threads[index];
  // No messages in memory together with a non-zero history_start means that saved messages have
  // not been read yet. The read is detached, so the switch does not wait for it.
  if (thread.messages->empty() && thread.history_start != 0) {
    std::optional<fendrel::Task<base::Result<void>>> loading = read_history(thread.id, false, cx);
    if (loading)
      loading->detach();
  }
  name_imported(thread.id, cx);
  // The mark may sit in a different thread from the one now selected, so its owner is found by id.
  // If that thread is gone, the mark and the undo message are still cleared.
  if (!undoing && marked_row) {
    if (const auto owner = thread_index(marked_row->first))
      threads[*owner].timeline.invalidate(marked_row->second);
    marked_row.reset();
    undo_message.reset();
  }
  scroll_to_thread(index);
  focus_thread(window, cx);
  read_pull_request(std::chrono::seconds(30), cx);
  cx.notify();
}

// The list names every popover that close_popovers handles, so a new one has to be added in both
// places.
void Ai::close_popups() {
  mentions.close();
  close_popovers({Popover::ContextMenu, Popover::BranchPicker, Popover::ContextMeter, Popover::Options, Popover::Limits,
                  Popover::Filter, Popover::ThreadMenu});
}

// Changes the state without asking for a redraw, so the caller has to notify. The thread menu has
// no flag of its own: it counts as open while menu_thread holds a value.
void Ai::close_popovers(std::initializer_list<Popover> which) {
  for (const Popover popover : which) {
    switch (popover) {
      case Popover::ContextMenu:
        menu_open = false;
        break;
      case Popover::BranchPicker:
        branch_menu_open = false;
        break;
      case Popover::ContextMeter:
        context_meter_open = false;
        break;
      case Popover::Options:
        options_open = false;
        break;
      case Popover::Limits:
        limits_open = false;
        break;
      case Popover::Filter:
        filter_open = false;
        break;
      case Popover::ThreadMenu:
        menu_thread.reset();
        break;
    }
  }
}

// Open settings come first, whatever thread is selected. An archived thread takes focus on the
// thread itself and not in its composer, as send refuses archived threads. With no valid selection
// the focus stays where it is.
void Ai::focus_thread(fendrel::Window& window, Cx& cx) {
  if (settings_open) {
    window.focus(settings_focus);
    return;
  }
  if (selected >= threads.size())
    return;
  const Thread& current = threads[selected];
  if (current.archived) {
    window.focus(thread_focus);
    return;
  }
  current.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.focus(window, icx.app());
  });
}

void Ai::focus_after_popover(const fendrel::FocusHandle& inside, fendrel::Window& window, Cx& cx) {
  const std::optional<fendrel::FocusId> focused = window.focused();
  // Focus moves on when it is nowhere, on the popover or inside it. If the user has already put it
  // elsewhere, it is left there.
  if (focused && *focused != inside.id() && !window.contains_focused(inside.id(), cx.app()))
    return;
  focus_thread(window, cx);
}

void Ai::cancel_popover(fendrel::Window& window, fendrel::App& app) {
  window.dispatch_action(fendrel_base::actions::Cancel().boxed_clone(), app);
}

// An empty result means that no problem is known, which includes a provider that has no status in
// the list. The first status for the provider decides, and installation is judged before
// compatibility.
std::optional<std::string> Ai::provider_problem(protocol::Provider provider) const {
  for (const protocol::ProviderStatus& status : providers) {
    if (status.provider != provider)
      continue;
    const std::string_view name = protocol::display_name(provider);
    // An agent that was found but cannot run (Pi with a Node.js too old, an
    // executable that fails its version check) is installed: the check's
    // own sentence says what was found and what to do.
    if (status.installation.state == protocol::CheckState::Failed) {
      const std::string& detail = status.installation.detail;
      // The check's own sentence is used when an executable path was found or when the sentence is
      // the one about Node. Otherwise the generic text about installing is returned.
      if (!detail.empty() && (status.path || detail == engine::setup::k_no_node))
        return detail;
      return fmt::format("{} is not installed. Set it up in AI settings.", name);
    }
    if (status.compatibility.state == protocol::CheckState::Failed)
      return fmt::format("This {} version is not supported. Update it, then refresh.", name);
    return std::nullopt;
  }
  return std::nullopt;
}

void Ai::select_provider(protocol::Provider provider, Cx& cx) {
  if (provider_problem(provider) || selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  // A thread whose messages are saved but not yet loaded counts as started too, so its provider
  // stays fixed.
  const bool started = !thread.messages->empty() || thread.history_start != 0;
  if (started || thread.busy || thread.provider == provider)
    return;
  // A mode or permission the new agent lacks is never sent to it. The
  // switch itself maps them, so what was lost is read off the options the
  // thread had, and said only where the thread now uses the replacement.
  protocol::SessionOptions before = thread.options;
  thread.start_as_chosen(provider, cx.app());
  // Fitting the copy tells what was lost and leaves the replacement in before. If the thread ends
  // up with that same replacement, the loss is reported; if start_as_chosen picked another mode,
  // the note about the mode is dropped. Permission is treated the same way.
  options::Fitted lost = options::fit(before, provider);
  options::fit(thread.options, provider);
  lost.mode = lost.mode && thread.options.mode == before.mode;
  lost.permission = lost.permission && thread.options.permission == before.permission;
  options_note = options::fitted_note(lost, provider);
  preferences::Preferences::remember(thread, cx.app());
  cx.notify();
}

// A remembered provider that now has a problem is treated as if none were remembered, and the
// caller has to choose.
std::optional<protocol::Provider> Ai::chosen(const fendrel::App& app) const {
  if (!app.has_global<preferences::Preferences>())
    return std::nullopt;
  const std::optional<protocol::Provider> remembered = app.global<preferences::Preferences>().provider;
  if (!remembered || provider_problem(*remembered))
    return std::nullopt;
  return remembered;
}

namespace {

// Floats in their total order: the bit pattern with the sign folded in, so
// that a NaN sorts to one end instead of failing every comparison.
std::uint32_t divider_order(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Negative values are inverted so that larger magnitudes sort lower, and the others get the top
  // bit so that they sort above them. For example 1.0 becomes 0xBF800000 and -1.0 becomes
  // 0x407FFFFF.
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
float divider_min(float a, float b) { return divider_order(b) < divider_order(a) ? b : a; }
float divider_max(float a, float b) { return divider_order(b) > divider_order(a) ? b : a; }

}  // namespace

void Ai::drag_divider(const fendrel::DragMoveEvent<Divider>& event, fendrel::Window&, Cx& cx) {
  const float left = event.bounds.origin.x.value();
  const float width = event.bounds.size.width.value();
  const float mouse = event.event.position.x.value();
  if (event.drag.which == Divider::k_sidebar) {
    // The outer maximum keeps the upper limit from falling below the lower one. A width of 1200
    // allows 480, a width of 700 allows 300, and a width of 500 would allow 100 but is raised to
    // 200.
    const float most = divider_max(200.0f, divider_min(width - 400.0f, 480.0f));
    sidebar_width = divider_min(divider_max(mouse - left, 200.0f), most);
  } else {
    const float available = sidebar_visible ? width - sidebar_width : width;
    // The details may take half of the space or all but 360, whichever is more, up to 720. With
    // 900 available the limit is 540, with 600 it is 300.
    const float limit = divider_min(divider_max(available / 2.0f, available - 360.0f), 720.0f);
    const float wanted = left + width - 2.0f - mouse;
    // The minimum is applied last and wins over the limit: with 400 available the limit is 200,
    // yet the column stays at 240.
    details_width = divider_max(divider_min(wanted, limit), 240.0f);
  }
  cx.notify();
}

// With A and B behind and C selected, going back selects B, leaves A behind and puts C on the
// forward side. Going forward is the same with the two histories swapped.
void Ai::revisit(bool back, fendrel::Window& window, Cx& cx) {
  std::vector<std::uint64_t>& from = back ? visits.back : visits.forward;
  std::vector<std::uint64_t>& to = back ? visits.forward : visits.back;
  const bool has_current = selected < threads.size();
  const std::uint64_t current = has_current ? threads[selected].id : 0;
  std::optional<std::size_t> found;
  // Entries for threads that no longer exist, or for the current one, are taken off and not put
  // back. If nothing usable is left, the selection stays.
  while (!from.empty() && !found) {
    const std::uint64_t id = from.back();
    from.pop_back();
    if (!has_current || id != current)
      found = thread_index(id);
  }
  if (!found)
    return;
  if (has_current)
    push_visit(to, current);
  // The flag stops select_thread from recording this move and clearing the forward history. The
  // reveal comes before the selection because select_thread scrolls to a row, which has to be in
  // the list by then.
  visits.revisiting = true;
  reveal_thread(*found, cx);
  select_thread(*found, window, cx);
  visits.revisiting = false;
}

void Ai::reveal_thread(std::size_t index, Cx& cx) {
  if (index >= threads.size())
    return;
  thread_view.archived = threads[index].archived;
  // A thread shown under a parent has no section looked up for itself; the parent's section is the
  // one that must be expanded.
  const std::size_t shown = shown_parent(index).value_or(index);
  if (const auto section_of = section(shown))
    thread_view.collapsed.erase(section_of->first);
  cx.notify();
}

// The position among the visible rows differs from the index in threads, so the rows are searched.
// A thread without a row leaves the scroll position alone.
void Ai::scroll_to_thread(std::size_t index) {
  const std::vector<ThreadRow> rows = thread_rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].thread_index() == index) {
      thread_list.scroll_to_item(row, fendrel::ItemScrollAlignment::Nearest);
      return;
    }
  }
}

}  // namespace desktop::ai
