// Copying the window selection as one text, piece by piece in document
// order, and the touch edit menu's select-all.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_boundary.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

// Only white space and line breaks; bytes that are not UTF-8 count as text.
bool copy_is_blank(std::string_view text) {
  text_boundary::Utf8Chars chars = text_boundary::Utf8Chars::forwards(text, 0);
  while (const std::optional<char32_t> c = chars.next()) {
    const text_boundary::CharType type = text_boundary::CharType::from(*c);
    if (type != text_boundary::CharType::Whitespace && type != text_boundary::CharType::Newline)
      return false;
  }
  return true;
}

}  // namespace

std::vector<CopyItem> WindowSelectionState::copy_items(App& app) const {
  std::vector<CopyItem> items;
  for (const auto& [id, entry] : participants) {
    const std::optional<Entity<SelectableTextState>> alive = entry.participant.upgrade();
    if (!alive)
      continue;
    const SelectableTextState& participant = alive->read(app);
    if (!participant.snapshot && !participant.local_selection)
      continue;
    items.push_back(CopyItem{participant.selected_text_cache ? *participant.selected_text_cache : participant.text,
                             entry.registration->order, entry.sequence, participant.on_copy});
  }
  return items;
}

std::vector<std::string> resolve_copy_items(std::vector<CopyItem> items, App& app) {
  std::stable_sort(items.begin(), items.end(), [](const CopyItem& a, const CopyItem& b) {
    return std::pair(a.order, a.sequence) < std::pair(b.order, b.sequence);
  });
  std::vector<std::string> pieces;
  pieces.reserve(items.size());
  for (CopyItem& item : items) {
    std::string text = item.copy ? (*item.copy)(app) : std::move(item.text);
    if (!copy_is_blank(text))
      pieces.push_back(std::move(text));
  }
  return pieces;
}

std::string TextSelection::selected_text(Window& window, App& app) {
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return {};
  // The copy handlers run after the state is read, outside any update.
  std::vector<CopyItem> items = state->read(app).copy_items(app);
  std::string joined;
  bool first = true;
  for (const std::string& piece : resolve_copy_items(std::move(items), app)) {
    if (!first)
      joined += '\n';
    joined += piece;
    first = false;
  }
  return joined;
}

void TextSelection::select_all(Window& window, App& app) {
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return;
  state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& cx) {
    if (!kept.touch.handles_visible)
      return;
    const auto found = kept.anchor_registration();
    if (!found)
      return;
    const auto& [participant_entity, registration] = *found;
    const SelectableTextState& participant = participant_entity.read(cx.app());
    const std::vector<TextSelectionRun>& runs = participant.runs;
    if (runs.empty())
      return;
    // The first run of the smallest order and the last of the greatest.
    const TextSelectionRun* first = &runs.front();
    const TextSelectionRun* last = &runs.front();
    for (const TextSelectionRun& run : runs) {
      if (run.order < first->order)
        first = &run;
      if (run.order >= last->order)
        last = &run;
    }
    // A run drawn with another text, or never drawn, places nothing.
    auto placed = [](const TextSelectionRun& run) {
      const std::optional<TextLayoutInner>& inner = run.layout.inner();
      return inner && inner->bounds && inner->len == run.text.view().size();
    };
    if (!placed(*first) || !placed(*last))
      return;
    const std::optional<Point<Pixels>> start = first->layout.position_for_index(0);
    const std::optional<Point<Pixels>> end_at = last->layout.position_for_index(last->text.view().size());
    if (!start || !end_at)
      return;
    auto make = [&](Point<Pixels> window_point) {
      SelectionEndpoint endpoint;
      endpoint.participant = participant_entity.downgrade();
      endpoint.position = window_point - registration->bounds.origin - registration->content_offset;
      endpoint.key_point = endpoint.position;
      endpoint.content_key_resolver = participant.on_resolve_content_key;
      endpoint.inside = true;
      endpoint.on_text = true;
      return endpoint;
    };
    // One pixel in and half a line down: inside the first and the last
    // character cell, so that exactly the whole text is selected.
    const float first_half = first->layout.line_height().value() / 2;
    const float last_half = last->layout.line_height().value() / 2;
    kept.anchor = make({start->x + px(1), start->y + px(first_half)});
    kept.head = make({end_at->x - px(1), end_at->y + px(last_half)});
    kept.selecting = false;
    kept.has_extent = true;
    kept.touch.menu_visible = true;
    kept.publish_snapshots(cx.app());
    kept.touch_changed(cx.app());
  });
}

}  // namespace fendrel_base::text_selection
