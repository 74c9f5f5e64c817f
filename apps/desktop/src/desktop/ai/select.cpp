// Moving between threads: selecting one with its history of visited threads,
// stepping through the list, clicks that select several, the threads an
// operation applies to, revealing and scrolling to a row, and focus.
#include <algorithm>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/ai/thread_view/thread_view.h"

namespace desktop::ai {

namespace {

// The most ids each history keeps; the oldest go first.
constexpr std::size_t k_history_limit = 100;

void push_visit(std::vector<std::uint64_t>& history, std::uint64_t id) {
  history.push_back(id);
  if (history.size() > k_history_limit)
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - k_history_limit));
}

}  // namespace

void Ai::select_thread(std::size_t index, fendrel::Window& window, Cx& cx) {
  if (index >= threads.size())
    return;
  if (selected < threads.size() && threads[selected].id != threads[index].id && !visits.revisiting) {
    push_visit(visits.back, threads[selected].id);
    visits.forward.clear();
  }
  worktree_prompt.reset();
  mentions.close();
  previewed_attachment.reset();
  menu_thread.reset();
  menu_open = false;
  branch_menu_open = false;
  context_meter_open = false;
  options_open = false;
  limits_open = false;
  find.shown = false;
  quote.reset();
  selected = index;
  Thread& thread = threads[index];
  if (thread.messages->empty() && thread.history_start != 0) {
    std::optional<fendrel::Task<void>> loading = read_history(thread.id, 0, cx);
    if (loading)
      loading->detach();
  }
  name_imported(thread.id, cx);
  if (!undoing && marked_row) {
    if (const auto owner = thread_index(marked_row->first))
      threads[*owner].timeline.invalidate(marked_row->second);
    marked_row.reset();
    undo_message.reset();
  }
  scroll_to_thread(index);
  focus_thread(window, cx);
  cx.notify();
}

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

void Ai::revisit(bool back, fendrel::Window& window, Cx& cx) {
  std::vector<std::uint64_t>& from = back ? visits.back : visits.forward;
  std::vector<std::uint64_t>& to = back ? visits.forward : visits.back;
  const std::optional<std::uint64_t> current =
      selected < threads.size() ? std::optional(threads[selected].id) : std::nullopt;
  std::optional<std::size_t> found;
  while (!from.empty() && !found) {
    const std::uint64_t id = from.back();
    from.pop_back();
    if (id != current)
      found = thread_index(id);
  }
  if (!found)
    return;
  if (current)
    push_visit(to, *current);
  visits.revisiting = true;
  reveal_thread(*found, cx);
  select_thread(*found, window, cx);
  visits.revisiting = false;
}

void Ai::step_thread(bool forward, fendrel::Window& window, Cx& cx) {
  const std::vector<std::size_t> visible = visible_threads();
  if (visible.empty())
    return;
  const auto at = std::find(visible.begin(), visible.end(), selected);
  std::size_t next = 0;
  if (at == visible.end())
    next = forward ? 0 : visible.size() - 1;
  else {
    const auto p = static_cast<std::size_t>(at - visible.begin());
    next = forward ? (p + 1 == visible.size() ? 0 : p + 1) : (p == 0 ? visible.size() - 1 : p - 1);
  }
  select_thread(visible[next], window, cx);
}

void Ai::prune_selection() {
  const auto gone = [&](std::uint64_t id) {
    const std::optional<std::size_t> index = thread_index(id);
    return !index || threads[*index].archived != thread_view.archived;
  };
  std::erase_if(marked, gone);
  if (select_anchor && gone(*select_anchor))
    select_anchor.reset();
}

void Ai::click_thread(std::uint64_t id, fendrel::Modifiers modifiers, fendrel::Window& window, Cx& cx) {
  prune_selection();
  if (modifiers.control) {
    if (const auto at = std::find(marked.begin(), marked.end(), id); at != marked.end())
      marked.erase(at);
    else
      marked.push_back(id);
    select_anchor = id;
  } else if (modifiers.shift) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i : visible_threads())
      ids.push_back(threads[i].id);
    const std::optional<std::uint64_t> anchor =
        select_anchor ? select_anchor
                      : (selected < threads.size() ? std::optional(threads[selected].id) : std::nullopt);
    const auto from = anchor ? std::find(ids.begin(), ids.end(), *anchor) : ids.end();
    const auto to = std::find(ids.begin(), ids.end(), id);
    if (from != ids.end() && to != ids.end())
      marked.assign(std::min(from, to), std::max(from, to) + 1);
  } else {
    marked.clear();
    select_anchor.reset();
    if (const auto index = thread_index(id))
      select_thread(*index, window, cx);
  }
  cx.notify();
}

std::vector<std::uint64_t> Ai::targets(std::uint64_t id) const {
  if (std::find(marked.begin(), marked.end(), id) == marked.end())
    return {id};
  std::vector<std::uint64_t> out;
  for (std::size_t i : visible_threads())
    if (std::find(marked.begin(), marked.end(), threads[i].id) != marked.end())
      out.push_back(threads[i].id);
  return out;
}

void Ai::reveal_thread(std::size_t index, Cx& cx) {
  if (index >= threads.size())
    return;
  thread_view.archived = threads[index].archived;
  const std::size_t shown = shown_parent(index).value_or(index);
  if (const auto section_of = section(shown))
    thread_view.collapsed.erase(section_of->first);
  cx.notify();
}

void Ai::scroll_to_thread(std::size_t index) {
  const std::vector<ThreadRow> rows = thread_rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const auto* top = std::get_if<ThreadRow::Thread>(&rows[row].row);
    const auto* child = std::get_if<ThreadRow::Child>(&rows[row].row);
    if ((top && top->index == index) || (child && child->index == index)) {
      thread_list.scroll_to_item(row, fendrel::ItemScrollAlignment::Nearest);
      return;
    }
  }
}

}  // namespace desktop::ai
