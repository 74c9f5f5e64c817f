// Custom groups of threads and the drops of the sidebar: the groups in use,
// making, renaming and removing a group, moving threads into one, dropping
// threads onto a section or a row, and reordering sections.
#include <algorithm>
#include <unordered_set>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/ai/storage/thread_view_json.h"
#include "desktop/ai/threads/drag.h"
#include "desktop/files/fs/text.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

// Letter case is compared as the list sorts sections: lower-cased.
std::string lower(std::string_view text) { return files::fs::lower(files::fs::lossy(text)); }

// A custom group's section key is this prefix followed by the group's name: the group Work has the
// key "group:Work". Folds are stored under that key, and a drop reads the name back by cutting the
// prefix off.
constexpr std::string_view k_group_prefix = "group:";

// The group in use whose name equals `name` ignoring letter case, other than
// `except`, with its own letter case; else `name` itself.
fendrel::SharedString group_named(const std::vector<fendrel::SharedString>& in_use, const std::string& name,
                                  std::optional<std::string_view> except) {
  // Folded once here, since the loop compares it with every name in use.
  const std::string folded = lower(name);
  // Without an `except` the first test holds for every group, as a view never equals an empty
  // optional. With Work in use, "work" gives back Work; when Work itself is the exception, "work"
  // matches nothing and is returned as typed.
  for (const fendrel::SharedString& existing : in_use)
    if (existing.view() != except && lower(existing.view()) == folded)
      return existing;
  return fendrel::SharedString(name);
}

}  // namespace

fendrel::Div drag_chip(fendrel::SharedString label, const fendrel::App& app) {
  // An app with no palette set gets a default-made one, so the chip does not depend on the theme
  // being there.
  const tavrolith_ui::theme::Palette palette = app.has_global<tavrolith_ui::theme::Palette>()
                                                   ? app.global<tavrolith_ui::theme::Palette>()
                                                   : tavrolith_ui::theme::Palette{};
  fendrel::Div chip = fendrel::div();
  fendrel::StyleRefinement& s = chip.style();
  s.max_size.width = fendrel::Length(fendrel::px(228));
  s.padding.top = s.padding.bottom = fendrel::DefiniteLength(fendrel::px(4));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(8));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
  s.border_color = palette.border;
  s.background = fendrel::Fill(palette.raised);
  s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  s.text.color = palette.text;
  return std::move(chip).truncate().child(std::move(label));
}

fendrel::Div ThreadDrag::render(fendrel::Window&, fendrel::Context<ThreadDrag>& cx) { return drag_chip(label, cx.app()); }

fendrel::Div SectionDrag::render(fendrel::Window&, fendrel::Context<SectionDrag>& cx) {
  return drag_chip(label, cx.app());
}

// A group has no record of its own: it exists as long as some thread carries its name. The names
// are paired with their lower-cased form and sorted by it, so threads in beta, Alpha and beta give
// Alpha, beta.
std::vector<fendrel::SharedString> Ai::groups() const {
  std::vector<std::pair<std::string, fendrel::SharedString>> named;
  for (const Thread& thread : threads)
    if (thread.group)
      named.emplace_back(lower(thread.group->view()), *thread.group);
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fendrel::SharedString> out;
  // After the sort equal names stand side by side, so a name is added only when its spelling
  // differs from the one added last.
  for (const auto& [key, name] : named)
    if (out.empty() || out.back().view() != name.view())
      out.push_back(name);
  return out;
}

// Making a group is moving the menu's threads into a name. A name that equals a group in use but
// for letter case joins that group instead, and a name that `group_name` refuses changes nothing.
void Ai::create_group(fendrel::Window& window, Cx& cx) {
  if (!menu_thread || !menu_still_open(window, cx))
    return;
  const std::optional<std::string> name = thread_view::group_name(group_input.read(cx.app()).text().to_string());
  if (!name)
    return;
  move_to_group(*menu_thread, group_named(groups(), *name, std::nullopt), window, cx);
}

// Gives the group, or with none takes it away, for every thread that `targets` names for `id`.
// Giving one also switches the list to custom groups, so that the new section shows; taking one
// away leaves the grouping alone.
void Ai::move_to_group(std::uint64_t id, std::optional<fendrel::SharedString> group, fendrel::Window& window, Cx& cx) {
  if (group)
    thread_view.group = thread_view::GroupBy::Custom;
  const std::vector<std::uint64_t> moving = targets(id);
  const std::unordered_set<std::uint64_t> wanted(moving.begin(), moving.end());
  for (Thread& thread : threads)
    if (wanted.contains(thread.id))
      thread.group = group;
  close_thread_menu(true, window, cx);
  // The section is asked for after the change, so it is the one the thread has now. It is unfolded
  // before the scroll, as a folded section would hide the row.
  if (const std::optional<std::size_t> index = thread_index(id)) {
    if (const auto section_of = section(*index))
      thread_view.collapsed.erase(section_of->first);
    scroll_to_thread(*index);
  }
}

void Ai::rename_group(fendrel::Window& window, Cx& cx) {
  if (!renaming_group)
    return;
  // A copy of the name, which is still needed after the first threads have been renamed.
  const fendrel::SharedString old = *renaming_group;
  const std::optional<std::string> name = thread_view::group_name(group_input.read(cx.app()).text().to_string());
  if (!name)
    return;
  // A name of another group merges the two; a change of case alone renames.
  const fendrel::SharedString chosen = group_named(groups(), *name, old.view());
  // The match is by exact spelling and covers archived and pinned threads too, since a thread
  // passed over would keep the old group alive.
  for (Thread& thread : threads)
    if (thread.group && thread.group->view() == old.view())
      thread.group = chosen;
  const std::string old_key = std::string(k_group_prefix) + std::string(old.view());
  // Folds are kept by key and the key holds the name, so the fold moves along: with "group:Work"
  // folded, a rename to Jobs leaves "group:Jobs" folded. An unfolded group leaves the new key as
  // it was.
  if (thread_view.collapsed.erase(old_key))
    thread_view.collapsed.insert(std::string(k_group_prefix) + std::string(chosen.view()));
  close_group_menu(window, cx);
}

void Ai::ungroup(fendrel::SharedString group, fendrel::Window& window, Cx& cx) {
  for (Thread& thread : threads)
    if (thread.group && thread.group->view() == group.view())
      thread.group.reset();
  // The fold goes with the group, so a later group of the same name does not start folded.
  thread_view.collapsed.erase(std::string(k_group_prefix) + std::string(group.view()));
  close_group_menu(window, cx);
}

// The section key that a drop on this thread's row stands for; empty when the thread is gone or
// its row belongs to no section.
std::string Ai::drop_key(std::uint64_t id) const {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return {};
  if (const auto section_of = section(*index))
    return section_of->first;
  // In an ungrouped list a pinned row still answers "pinned" when `section` names nothing, so that
  // a drop on it pins.
  if (thread_view.group == thread_view::GroupBy::None && threads[*index].pinned)
    return "pinned";
  return {};
}

void Ai::drop_threads(const std::vector<std::uint64_t>& ids, std::string_view key, bool on_row, std::uint64_t row,
                      Cx& cx) {
  if (key.starts_with(k_group_prefix)) {
    // A group's key comes from its header or row; a name that is not a
    // group's cleaned name (a section that vanished, a forged key) is
    // refused rather than made into a group.
    const std::string_view name = key.substr(k_group_prefix.size());
    const std::optional<std::string> cleaned = thread_view::group_name(name);
    if (!cleaned || *cleaned != name)
      return;
  }
  if (key == "pinned") {
    // The front is the place for a drop on the header, and for a drop on a row that is not among
    // the pins.
    std::size_t position = 0;
    if (on_row) {
      std::vector<std::uint64_t> pins;
      for (std::size_t i : sorted_threads())
        if (threads[i].pinned)
          pins.push_back(threads[i].id);
      if (const auto at = std::find(pins.begin(), pins.end(), row); at != pins.end())
        position = static_cast<std::size_t>(at - pins.begin());
      // The dropped threads leave their places first, so the place counts
      // only the pins that stay before the row.
      const std::unordered_set<std::uint64_t> moved(ids.begin(), ids.end());
      // With pins A, B, C, D and A dropped on C, C's place is 2; of the two before it only B
      // stays, so the position becomes 1.
      position = static_cast<std::size_t>(
          std::count_if(pins.begin(), pins.begin() + static_cast<std::ptrdiff_t>(position),
                        [&](std::uint64_t id) { return !moved.contains(id); }));
    }
    place_pins(ids, position);
  } else {
    const std::unordered_set<std::uint64_t> dropped(ids.begin(), ids.end());
    for (Thread& thread : threads) {
      if (!dropped.contains(thread.id))
        continue;
      // A drop outside the pins unpins in every case; for a key that none of the branches below
      // knows, that is all it does.
      thread.pinned = false;
      if (key.starts_with(k_group_prefix)) {
        thread.group = fendrel::SharedString(std::string(key.substr(k_group_prefix.size())));
      } else if (key == "inbox" || key == "working") {
        thread.settled = false;
        // Zero stands for no snooze, as it does in `settle`.
        thread.snoozed_until = 0;
      } else if (key == "settled") {
        thread.settled = true;
        thread.snoozed_until = 0;
      } else if (key == "ungrouped") {
        thread.group.reset();
      }
    }
  }
  marked.clear();
  cx.notify();
}

// The dragged section takes the target's place. Nothing happens when either key is no longer in
// the list or both are the same.
void Ai::move_section(std::string_view dragged, std::string_view target, Cx& cx) {
  std::vector<std::string> keys;
  for (const ThreadRow& row : thread_rows())
    if (const auto* header = std::get_if<ThreadRow::Section>(&row.row))
      keys.push_back(header->key);
  const auto from = std::find(keys.begin(), keys.end(), dragged);
  const auto to = std::find(keys.begin(), keys.end(), target);
  if (from == keys.end() || to == keys.end() || from == to)
    return;
  // Kept as a number because the erase invalidates the iterators. From A, B, C, D, dragging A onto
  // C gives B, C, A, D, and dragging C onto A gives C, A, B, D.
  const auto target_at = static_cast<std::size_t>(to - keys.begin());
  std::string moving = std::move(*from);
  keys.erase(from);
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(target_at), std::move(moving));
  const std::string grouping(base::json::Codec<thread_view::GroupBy>::text(thread_view.group));
  // Each grouping keeps one saved order, so the old entry is removed before the new one is added;
  // the orders of the other groupings stay.
  std::erase_if(thread_view.order, [&](const auto& pair) { return pair.first == grouping; });
  thread_view.order.emplace_back(grouping, std::move(keys));
  cx.notify();
}

}  // namespace desktop::ai
