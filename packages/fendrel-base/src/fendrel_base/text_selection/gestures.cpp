// Pointer gestures on the window selection: which participant a window
// point belongs to, what a press does before and after the content has seen
// it, the drag that moves the head, and the word and line of double and
// triple presses.
#include <cstdint>
#include <optional>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text_boundary.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

// Whether the point lies in any of the rectangles (left and top edges in,
// right and bottom out).
bool gesture_in_any(const std::vector<Bounds<Pixels>>& rects, Point<Pixels> point) {
  for (const Bounds<Pixels>& rect : rects)
    if (rect.contains(point))
      return true;
  return false;
}

// Ranks overlapping participants in endpoint(), where the smaller area wins: a 50 by 20 label
// (1000) beats the 200 by 100 panel (20000) around it.
float gesture_area(const Bounds<Pixels>& bounds) {
  return bounds.size.width.value() * bounds.size.height.value();
}

// The participant-local form of a window point.
Point<Pixels> gesture_local(const TextSelectionRegistration& registration, Point<Pixels> point) {
  // The exact inverse of SelectionEndpoint::resolve. With bounds at y 100 and a content offset of
  // -30, a point at y 150 is stored as 80; once the offset is -50, resolve gives 130, so the
  // endpoint travels with the scrolled content.
  return point - registration.bounds.origin - registration.content_offset;
}

// An endpoint made over the participant's text, as word and line
// selection and select-all make them.
SelectionEndpoint gesture_endpoint_on_text(const WeakEntity<SelectableTextState>& participant,
                                           const TextSelectionRegistration& registration,
                                           const ContentKeyResolver& resolver, Point<Pixels> window_point) {
  SelectionEndpoint endpoint;
  endpoint.participant = participant;
  endpoint.position = gesture_local(registration, window_point);
  endpoint.key_point = endpoint.position;
  endpoint.content_key_resolver = resolver;
  endpoint.inside = true;
  endpoint.on_text = true;
  return endpoint;
}

// A layout that can answer positions: measured, placed, and of the run's
// text. A stale or never-drawn run answers nothing rather than fault.
bool gesture_layout_matches(const TextSelectionRun& run) {
  const std::optional<TextLayoutInner>& inner = run.layout.inner();
  // The lengths are compared because an index into one text means nothing in a layout measured for
  // another; a text swapped for one of equal byte length still passes.
  return inner && inner->bounds && inner->len == run.text.view().size();
}

}  // namespace

std::optional<Point<Pixels>> SelectionEndpoint::resolve(
    const std::unordered_map<EntityId, ParticipantRegistration>& participants) const {
  if (!participant)
    return std::nullopt;
  // Takes the registration held now, not the one the endpoint was made with, so bounds and offset
  // are current. An entry whose participant has died counts as absent, even before it is dropped
  // from the map.
  auto found = participants.find(participant->entity_id());
  if (found == participants.end() || !found->second.participant.upgrade())
    return std::nullopt;
  const TextSelectionRegistration& registration = *found->second.registration;
  return registration.bounds.origin + position + registration.content_offset;
}

SelectionEndpoint WindowSelectionState::endpoint(const Window* window, const App& app, Point<Pixels> position) {
  struct Candidate {
    const ParticipantRegistration* entry = nullptr;
    float key = 0;
    std::uint64_t order = 0;
  };
  // Smaller key wins; equal keys fall to the smaller order.
  auto better = [](const Candidate& now, float key, std::uint64_t order) {
    if (!now.entry)
      return true;
    // A total order even for values that are no number, so the choice does not depend on the order
    // in which the map is walked unless both key and order are equal.
    const std::strong_ordering by_key = total_cmp(key, now.key);
    return by_key < 0 || (by_key == 0 && order < now.order);
  };
  // Three rankings filled in one pass: participants under the point, those whose top is at or
  // above it, and all of the scope.
  Candidate hit;
  Candidate above;
  Candidate first;
  // The dead are passed over here and dropped once the endpoint is made, so
  // that each participant is upgraded once.
  bool dead = false;
  for (const auto& [id, entry] : participants) {
    const TextSelectionRegistration& registration = *entry.registration;
    if (registration.scope != active_scope)
      continue;
    if (!entry.participant.upgrade()) {
      dead = true;
      continue;
    }
    // With a window its hover test decides; without one, plain geometry does.
    const bool hovered =
        window ? window->is_hovered(registration.hitbox) : registration.bounds.contains(position);
    const float area = gesture_area(registration.bounds);
    const float top = registration.bounds.origin.y.value();
    if (hovered && better(hit, area, registration.order))
      hit = {&entry, area, registration.order};
    // The greatest top wins: negate it so that the smaller key wins.
    if (total_cmp(top, position.y.value()) <= 0 && better(above, -top, registration.order))
      above = {&entry, -top, registration.order};
    if (better(first, top, registration.order))
      first = {&entry, top, registration.order};
  }

  SelectionEndpoint made;
  // A point over no participant falls to the one starting closest above it, else to the topmost.
  // With tops at 10 and 50, a miss at y 70 takes 50 and a miss at y 5 takes 10.
  const ParticipantRegistration* chosen = hit.entry ? hit.entry : above.entry ? above.entry : first.entry;
  if (!chosen) {
    // Without a participant the position stays in window coordinates, and resolve gives nothing
    // for such an endpoint.
    made.position = position;
    made.key_point = position;
  } else {
    const TextSelectionRegistration& registration = *chosen->registration;
    made.participant = chosen->participant;
    made.position = gesture_local(registration, position);
    made.key_point = made.position;
    if (std::optional<Entity<SelectableTextState>> alive = chosen->participant.upgrade())
      made.content_key_resolver = alive->read(app).on_resolve_content_key;
    // False for the two fallbacks, which lets anchor_registration refuse an anchor that was merely
    // near a participant.
    made.inside = hit.entry != nullptr;
    made.on_text = made.inside && gesture_in_any(registration.hit_bounds, position);
  }
  // Must come last: `chosen` points into the map, and dropping entries during the loop would upset
  // the walk.
  if (dead)
    drop_dead_participants();
  return made;
}

ClearHandlers WindowSelectionState::prepare_for_mouse_down(bool extend, App& app) {
  // Copied before clear_state and stored after it, so that clearing cannot lose the anchor a shift
  // press extends from. A press that does not extend stores none, which also discards a leftover.
  std::optional<SelectionEndpoint> saved = extend ? anchor : std::nullopt;
  touch.drag_offset = {};
  ClearHandlers handlers = clear_state(app);
  extend_anchor = std::move(saved);
  return handlers;
}

void WindowSelectionState::begin_in_window(bool extend, Window& window, App& app, Point<Pixels> position) {
  if (GlobalState::init(app).text_selection_suppressed) {
    extend_anchor.reset();
    return;
  }
  std::optional<SelectionEndpoint> kept;
  if (extend) {
    // Taken out, so that a saved anchor serves one press only.
    kept = std::exchange(extend_anchor, std::nullopt);
    if (!kept)
      kept = anchor;
    // An anchor whose participant went away starts a fresh selection.
    if (kept && !kept->resolve(participants))
      kept.reset();
  }
  head = endpoint(&window, app, position);
  anchor = kept ? std::move(kept) : head;
  // Either end on text is enough, so a drag that extends from text into blank space counts at
  // once.
  has_extent = anchor->on_text || head->on_text;
  selecting = true;
  if (head->participant)
    if (std::optional<Entity<SelectableTextState>> alive = head->participant->upgrade())
      alive->read(app).focus(window, app);
  publish_snapshots(app);
}

void WindowSelectionState::update_in_window(Window& window, App& app, Point<Pixels> position) {
  if (!selecting || app.has_active_drag())
    return;
  head = endpoint(&window, app, position);
  // Set but never cleared here: a drag begun in blank space gains its extent at the first text it
  // meets and keeps it after leaving.
  if (head->on_text)
    has_extent = true;
  publish_snapshots(app);
  auto_scroll_step(app, position);
}

// Every check comes before the first write, so a press that finds no word or line leaves anchor
// and head as they were.
void WindowSelectionState::select_at(unsigned click_count, Window& window, App& app, Point<Pixels> position) {
  if (GlobalState::init(app).text_selection_suppressed || click_count < 2)
    return;
  const SelectionEndpoint hit = endpoint(&window, app, position);
  if (!hit.on_text || !hit.participant)
    return;
  const std::optional<Entity<SelectableTextState>> alive = hit.participant->upgrade();
  if (!alive)
    return;
  // Looked up only after endpoint(), which may drop entries from this map.
  auto entry = participants.find(alive->entity_id());
  if (entry == participants.end())
    return;
  const SelectableTextState& participant = alive->read(app);
  const TextSelectionRun* run = nullptr;
  for (const TextSelectionRun& candidate : participant.runs)
    if (candidate.bounds.contains(position)) {
      run = &candidate;
      break;
    }
  if (!run || !gesture_layout_matches(*run))
    return;
  const std::expected<std::size_t, std::size_t> index = run->layout.index_for_position(position);
  if (!index)
    return;
  const std::string_view text = run->text.view();
  ByteRange range;
  if (click_count == 2) {
    const std::optional<ByteRange> word = text_boundary::word_range_at(text, *index);
    if (!word)
      return;
    range = *word;
  } else {
    range = text_boundary::line_range_at(text, *index);
  }
  // A blank line gives an empty range, as index 2 of "a\n\nb" gives 2..2, and selects nothing.
  if (range.start >= range.end)
    return;
  const std::optional<Point<Pixels>> start = run->layout.position_for_index(range.start);
  const std::optional<Point<Pixels>> end_at = run->layout.position_for_index(range.end);
  if (!start || !end_at)
    return;
  const TextSelectionRegistration& registration = *entry->second.registration;
  const ContentKeyResolver resolver = participant.on_resolve_content_key;
  anchor = gesture_endpoint_on_text(entry->second.participant, registration, resolver, *start);
  head = gesture_endpoint_on_text(entry->second.participant, registration, resolver, *end_at);
  // No drag follows: with this false, update_in_window ignores later moves, which would otherwise
  // pull the head off the word's end.
  selecting = false;
  has_extent = true;
  participant.focus(window, app);
  publish_snapshots(app);
}

std::optional<std::pair<Entity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
WindowSelectionState::anchor_registration() const {
  if (!anchor || !anchor->inside || !anchor->participant)
    return std::nullopt;
  std::optional<Entity<SelectableTextState>> alive = anchor->participant->upgrade();
  if (!alive)
    return std::nullopt;
  auto found = participants.find(alive->entity_id());
  if (found == participants.end())
    return std::nullopt;
  // Shares ownership of the registration, so the caller's copy stays valid even if the map entry
  // is replaced or dropped meanwhile.
  return std::pair(std::move(*alive), found->second.registration);
}

}  // namespace fendrel_base::text_selection
