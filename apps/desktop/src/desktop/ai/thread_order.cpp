// Moving through the thread list: stepping up and down over the visible
// rows, clicks with Control and Shift that select several threads, the
// threads an operation on a row applies to, and pinned threads placed at a
// rank. Selections are kept as thread ids, so an insertion, a removal, a
// re-sort or a fold never makes them name other threads.
#include <algorithm>
#include <unordered_set>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/ai/thread_view/thread_view.h"

namespace desktop::ai {

void Ai::step_thread(bool forward, fendrel::Window& window, Cx& cx) {
  const std::vector<std::size_t> visible = visible_threads();
  if (visible.empty())
    return;
  const auto at = std::find(visible.begin(), visible.end(), selected);
  std::size_t next = 0;
  if (at == visible.end()) {
    next = forward ? 0 : visible.size() - 1;
  } else {
    const auto p = static_cast<std::size_t>(at - visible.begin());
    next = forward ? (p + 1 == visible.size() ? 0 : p + 1) : (p == 0 ? visible.size() - 1 : p - 1);
  }
  select_thread(visible[next], window, cx);
}

void Ai::prune_selection() {
  if (marked.empty() && !select_anchor)
    return;
  std::unordered_set<std::uint64_t> listed;
  listed.reserve(threads.size());
  for (const Thread& thread : threads)
    if (thread.archived == thread_view.archived)
      listed.insert(thread.id);
  std::erase_if(marked, [&](std::uint64_t id) { return !listed.contains(id); });
  if (select_anchor && !listed.contains(*select_anchor))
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
  const std::unordered_set<std::uint64_t> chosen_ids(marked.begin(), marked.end());
  std::vector<std::uint64_t> out;
  for (std::size_t i : visible_threads())
    if (chosen_ids.contains(threads[i].id))
      out.push_back(threads[i].id);
  return out;
}

void Ai::place_pins(const std::vector<std::uint64_t>& ids, std::size_t position) {
  const std::unordered_set<std::uint64_t> moved(ids.begin(), ids.end());
  std::vector<std::uint64_t> pins;
  for (std::size_t i : sorted_threads())
    if (threads[i].pinned && !moved.contains(threads[i].id))
      pins.push_back(threads[i].id);
  // Each id of a thread that still exists once, in the order given: an id
  // that names no thread would hold a rank of its own.
  std::vector<std::uint64_t> placing;
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t id : ids)
    if (thread_index(id) && seen.insert(id).second)
      placing.push_back(id);
  pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(std::min(position, pins.size())), placing.begin(),
              placing.end());
  for (std::size_t rank = 0; rank < pins.size(); ++rank) {
    if (const std::optional<std::size_t> index = thread_index(pins[rank])) {
      threads[*index].pinned = true;
      threads[*index].pin_rank = rank;
    }
  }
}

}  // namespace desktop::ai
