// The window selection state: how it is made, found and released, how
// participants register each frame and drop out, how the two endpoints
// become each participant's snapshot, and the participant side of it.
#include "fendrel_base/text_selection/text_selection.h"

#include <algorithm>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/scope.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

// Creates the global on first use, so this is the way in for code about to write an entry.
// `existing` and the release handler test for the global themselves, because neither should bring
// an empty registry into being.
SelectionStateRegistry& selection_registry(App& app) {
  if (!app.has_global<SelectionStateRegistry>())
    app.set_global(SelectionStateRegistry{});
  return app.global_mut<SelectionStateRegistry>();
}

// Folds "no endpoint" and "endpoint without a participant" into one empty answer. Compared with a
// real id that answer is unequal, but two empty answers equal each other, so code comparing both
// ends must first check that both are present.
std::optional<EntityId> selection_participant_id(const std::optional<SelectionEndpoint>& endpoint) {
  if (!endpoint || !endpoint->participant)
    return std::nullopt;
  return endpoint->participant->entity_id();
}

void selection_publish_to(const Entity<SelectableTextState>& participant, std::optional<SelectionSnapshot> value,
                          App& app) {
  app.update_entity(participant, [&](SelectableTextState& state, Context<SelectableTextState>& cx) {
    state.publish(std::move(value), cx);
  });
}

// Hands the handler back instead of calling it, since the window state is usually in the middle of
// its own update here. The result is null when `clear_with` was never called, so callers test it
// before keeping it.
ClearHandler selection_clear_participant(const Entity<SelectableTextState>& participant, App& app) {
  return app.update_entity(
      participant, [](SelectableTextState& state, Context<SelectableTextState>& cx) { return state.clear(cx); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Making, finding and releasing the window state

Entity<WindowSelectionState> WindowSelectionState::acquire(WindowId window, App& app) {
  SelectionStateRegistry& registry = selection_registry(app);
  // An entry whose state has died fails the upgrade and falls through to making a new state, whose
  // `insert_or_assign` below then replaces the dead entry.
  if (auto found = registry.states.find(window); found != registry.states.end())
    if (std::optional<Entity<WindowSelectionState>> alive = found->second.upgrade())
      return std::move(*alive);
  // A scope activated before the window had a state is where it starts.
  const std::optional<TextSelectionScopeId> pending = take_pending_text_selection_scope(window, app);
  Entity<WindowSelectionState> state = app.new_entity<WindowSelectionState>([&](Context<WindowSelectionState>& cx) {
    // Runs when the state is released. The clearing happens first because it still needs the
    // participants and touch fields. The entity id test matters when states overlap: if the entry
    // already names entity 9, releasing entity 7 of the same window must not remove it.
    std::move(cx.on_release([](WindowSelectionState& released, App& app) {
      ClearHandlers handlers = released.clear_state(app);
      if (app.has_global<SelectionStateRegistry>()) {
        auto& states = app.global_mut<SelectionStateRegistry>().states;
        // A newer state of the same window keeps its entry.
        if (auto entry = states.find(released.m_window);
            entry != states.end() && entry->second.entity_id() == released.entity_id)
          states.erase(entry);
      }
      // The handlers are arbitrary code taking the application, so they wait until the release is
      // over. The closure owns them through shared pointers, so they outlive both the state and
      // the participants they came from.
      if (!handlers.empty())
        app.defer(
            [handlers = std::move(handlers)](App& app) mutable { dispatch_clear_handlers(std::move(handlers), app); });
    })).detach();
    // The weak handle supplies the state's own `entity_id`, which the release handler compares
    // with the registry and `touch_changed` uses to notify observers.
    WindowSelectionState made(window, cx.weak_entity());
    made.active_scope = pending;
    return made;
  });
  // Looks the global up again rather than using `registry`, a reference taken before the calls on
  // `app` in between.
  selection_registry(app).states.insert_or_assign(window, state.downgrade());
  return state;
}

// A missing global, a missing entry and an entry whose state has died all give the same empty
// answer. The application is const here, so a dead entry stays until `acquire` or
// `retain_text_selection_state` overwrites it.
std::optional<Entity<WindowSelectionState>> WindowSelectionState::existing(WindowId window, const App& app) {
  if (!app.has_global<SelectionStateRegistry>())
    return std::nullopt;
  const auto& states = app.global<SelectionStateRegistry>().states;
  auto found = states.find(window);
  if (found == states.end())
    return std::nullopt;
  return found->second.upgrade();
}

// The registry holds states weakly, so the strong handle in the element state is what carries the
// selection from frame to frame. When nothing is kept yet, `acquire` may still return a state that
// already lives, for instance one made by `observe_touch_selection`.
Entity<WindowSelectionState> retain_text_selection_state(const std::optional<GlobalElementId>& id, Window& window,
                                                         App& app) {
  if (!id)
    fatal("TextSelection has a stable element id");
  const WindowId window_id = window.window_id();
  Entity<WindowSelectionState> state = window.with_element_state<Entity<WindowSelectionState>>(
      *id, [&](std::optional<Entity<WindowSelectionState>> kept, Window&) {
        Entity<WindowSelectionState> held = kept ? std::move(*kept) : WindowSelectionState::acquire(window_id, app);
        // Two handles to one entity: one is the call's result, the other goes back into the
        // element state.
        return std::pair(held, held);
      });
  // Written again on every frame; an entry that already names this state is
  // left as it is, so that a frame queues no change of the registry.
  if (WindowSelectionState::existing(window_id, app) != state)
    selection_registry(app).states.insert_or_assign(window_id, state.downgrade());
  return state;
}

void dispatch_clear_handlers(ClearHandlers handlers, App& app) {
  for (ClearHandler& handler : handlers) {
    // The local reference keeps the callable alive during its own call, even if that call replaces
    // the participant's `on_clear`. It is released before the next handler runs.
    ClearHandler call = std::move(handler);
    if (call)
      (*call)(app);
  }
}

void TextSelection::end(Window& window, App& app) {
  if (std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app))
    state->update(app, [](WindowSelectionState& kept, Context<WindowSelectionState>& cx) { kept.end(cx.app()); });
}

void TextSelection::clear(Window& window, App& app) {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return;
  // Only the collecting happens inside the update. The handlers run after it has ended, so one of
  // them may itself update the window state.
  ClearHandlers handlers = state->update(
      app, [](WindowSelectionState& kept, Context<WindowSelectionState>& cx) { return kept.clear_state(cx.app()); });
  dispatch_clear_handlers(std::move(handlers), app);
}

// ---------------------------------------------------------------------------
// The frame cycle

TextSelectionRegistration TextSelectionRegistration::with_rendered_element(TextSelectionRegistration registration,
                                                                           const TextSelectionHandle& handle,
                                                                           Window& window, App& app) {
  // The participant's entity id is part of the key, so two participants drawn under the same
  // parent element get separate markers.
  const ElementId key =
      ElementId::named_integer(SharedString::from_static("text-selection-participant"), handle.entity_id().as_u64());
  Entity<RenderedMarker> marker = window.use_keyed_state<RenderedMarker>(
      key, app, [](Window&, Context<RenderedMarker>&) { return RenderedMarker{}; });
  // Only a weak handle travels with the registration. The local strong one goes at return, so
  // `finish_frame` can upgrade it just as long as the element state still holds the marker.
  registration.rendered = marker.downgrade();
  return registration;
}

void TextSelectionHandle::register_in(TextSelectionRegistration registration, Window& window, App& app) const {
  // Inside a scope marker the innermost open scope is the participant's;
  // outside every marker it keeps what the element gave.
  if (std::optional<TextSelectionScopeId> open = open_text_selection_scope(window.window_id(), app))
    registration.scope = open;
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return;
  state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& cx) {
    kept.register_participant(m_state.downgrade(), std::move(registration), cx.app());
  });
}

// Everything that depends on the previous registration is worked out before the new one overwrites
// it: whether the anchor's content moved under a drag and whether the touch geometry changed. Only
// then are the entry replaced and the values published.
void WindowSelectionState::register_participant(WeakEntity<SelectableTextState> participant,
                                                TextSelectionRegistration registration, App& app) {
  const EntityId id = participant.entity_id();
  auto old = participants.find(id);
  // Needs an earlier registration to compare with, so a participant's first one never counts as
  // movement. For example, unchanged bounds with a content offset going from y -40 to y -60 during
  // a drag that started here sets the flag.
  if (selecting && registration.tracks_motion && selection_participant_id(anchor) == id && old != participants.end()) {
    const TextSelectionRegistration& before = *old->second.registration;
    if (!(before.bounds == registration.bounds) || !(before.content_offset == registration.content_offset))
      anchor_participant_moved = true;
  }
  // While handles show, they follow the geometry they are placed from.
  bool touch_moved = false;
  if (touch.handles_visible) {
    if (old == participants.end()) {
      // A participant that was not registered before has no old geometry, so its arrival counts as
      // a change.
      touch_moved = true;
    } else {
      const auto& before = old->second.registration->touch_geometry;
      const auto& now = registration.touch_geometry;
      // Geometry absent both times is no change, present only once is a change, and present both
      // times is compared rectangle by rectangle.
      touch_moved = before.has_value() != now.has_value() ||
                    (before && (!(before->first == now->first) || !(before->second == now->second)));
    }
  }
  // What every other participant receives depends on this one's entry only
  // when it holds an end of the selection: then all are told again, else
  // only this one (the others' values, and so their events, stay the same).
  const bool holds_an_end = selection_participant_id(anchor) == id || selection_participant_id(head) == id;
  // `old` and the references taken through it must not be used from here on, as the entry they
  // point at is replaced. `id` was copied out earlier because `participant` is moved from in this
  // statement. Stamping the current `frame` is what lets `finish_frame` recognise the participant
  // as drawn.
  auto [entry, added] = participants.insert_or_assign(
      id, ParticipantRegistration{std::move(participant),
                                  std::make_shared<const TextSelectionRegistration>(std::move(registration)), frame,
                                  m_next_sequence++});
  if (holds_an_end) {
    publish_snapshots(app);
  } else if (std::optional<Entity<SelectableTextState>> alive = entry->second.participant.upgrade()) {
    selection_publish_to(*alive, value_for(publish_context(), id, entry->second), app);
  }
  // Comes after publishing, because `touch_changed` picks its receivers by whether they hold a
  // snapshot at that moment.
  if (touch_moved)
    touch_changed(app);
}

// Receivers are chosen now but told later. The closure holds them strongly, so they survive until
// the deferred call, while the window state is captured by id alone and `this` is not touched
// again.
void WindowSelectionState::touch_changed(App& app) const {
  std::vector<Entity<SelectableTextState>> holding;
  for (const auto& [id, entry] : participants) {
    std::optional<Entity<SelectableTextState>> alive = entry.participant.upgrade();
    if (alive && alive->read(app).snapshot)
      holding.push_back(std::move(*alive));
  }
  app.defer([holding = std::move(holding), self = entity_id](App& app) {
    for (const Entity<SelectableTextState>& participant : holding)
      participant.update(app, [](SelectableTextState&, Context<SelectableTextState>& cx) {
        cx.emit(TextSelectionEvent::touch_changed());
      });
    app.notify(self);
  });
}

// A participant is stale when its entry carries an older frame number and its marker is gone. In
// frame 8, an entry stamped 7 with a live marker was painted from reuse and stays; the same entry
// without a marker is removed and cleared.
ClearHandlers WindowSelectionState::finish_frame(App& app) {
  finish_scheduled = false;
  // Ids are collected first because erasing inside the range loop would invalidate its iterator.
  std::vector<EntityId> stale;
  for (const auto& [id, entry] : participants) {
    if (entry.frame == frame)
      continue;
    const std::optional<WeakEntity<RenderedMarker>>& rendered = entry.registration->rendered;
    if (!rendered || !rendered->upgrade())
      stale.push_back(id);
  }
  ClearHandlers handlers;
  for (EntityId id : stale) {
    auto found = participants.find(id);
    // Copied out because the erase on the next line destroys the entry that holds it.
    WeakEntity<SelectableTextState> participant = found->second.participant;
    participants.erase(found);
    if (std::optional<Entity<SelectableTextState>> alive = participant.upgrade())
      if (ClearHandler handler = selection_clear_participant(*alive, app))
        handlers.push_back(std::move(handler));
  }
  // After the pruning, so that an end whose participant was just removed no longer resolves and
  // the remaining participants lose their share. `anchor` and `head` themselves are left as they
  // are.
  publish_snapshots(app);
  // Last, since the staleness test above compares against the number used during this frame; later
  // registrations carry the next one.
  ++frame;
  return handlers;
}

void WindowSelectionState::drop_dead_participants() {
  std::erase_if(participants, [](const auto& item) { return !item.second.participant.upgrade(); });
}

// Computed afresh from the participant's latest registration, so a stored endpoint follows its
// content when the element moves or scrolls.
std::optional<Point<Pixels>> WindowSelectionState::window_position(const SelectionEndpoint& endpoint) const {
  if (!endpoint.participant)
    return std::nullopt;
  auto found = participants.find(endpoint.participant->entity_id());
  if (found == participants.end() || !found->second.participant.upgrade())
    return std::nullopt;
  const TextSelectionRegistration& registration = *found->second.registration;
  // With a bounds origin of (100, 200), a position of (10, 80) and a content offset of (0, -50),
  // the window point is (110, 230).
  return registration.bounds.origin + endpoint.position + registration.content_offset;
}

std::optional<SelectionSnapshot> WindowSelectionState::snapshot() const {
  if (!has_extent || !anchor || !head)
    return std::nullopt;
  const std::optional<Point<Pixels>> from = window_position(*anchor);
  const std::optional<Point<Pixels>> to = window_position(*head);
  // Ends that resolve to the same point select nothing, even when `has_extent` is set. The
  // comparison is exact, without a tolerance.
  if (!from || !to || *from == *to)
    return std::nullopt;
  SelectionSnapshot snapshot;
  snapshot.anchor_content_key = anchor->content_key;
  snapshot.anchor_participant = selection_participant_id(anchor);
  snapshot.anchor_position = anchor->position;
  snapshot.head_content_key = head->content_key;
  snapshot.head_participant = selection_participant_id(head);
  snapshot.head_position = head->position;
  snapshot.resolved = {*from, *to};
  snapshot.selecting = selecting;
  // A provisional value: `value_for` sets the coverage separately in the copy each participant
  // receives.
  snapshot.coverage = ParticipantCoverage::Within;
  return snapshot;
}

// Gathers what is the same for every participant, so that `value_for` needs no further lookups.
// Whenever `shown` is set, both ids are present and both orders are valid, and `value_for` relies
// on that.
WindowSelectionState::PublishContext WindowSelectionState::publish_context() const {
  PublishContext context;
  context.shown = snapshot();
  context.anchor_id = selection_participant_id(anchor);
  context.head_id = selection_participant_id(head);
  // Both ids are tested first, as two missing participants would otherwise compare as the same
  // one.
  context.single = context.anchor_id && context.head_id && *context.anchor_id == *context.head_id;
  auto anchor_entry = context.anchor_id ? participants.find(*context.anchor_id) : participants.end();
  auto head_entry = context.head_id ? participants.find(*context.head_id) : participants.end();
  if (anchor_entry != participants.end() && head_entry != participants.end()) {
    context.anchor_order = anchor_entry->second.registration->order;
    context.head_order = head_entry->second.registration->order;
  } else {
    // Without both ends registered nothing is shown.
    context.shown.reset();
  }
  return context;
}

std::optional<SelectionSnapshot> WindowSelectionState::value_for(const PublishContext& context, EntityId id,
                                                                 const ParticipantRegistration& entry) const {
  // Empty scopes match each other, so with no active scope only participants registered without a
  // scope receive a share.
  if (!context.shown || entry.registration->scope != active_scope)
    return std::nullopt;
  const std::uint64_t a = context.anchor_order;
  const std::uint64_t h = context.head_order;
  const std::uint64_t o = entry.registration->order;
  const bool is_anchor = id == *context.anchor_id;
  const bool is_head = id == *context.head_id;
  // Taking the minimum and maximum makes the direction of the drag irrelevant: anchor order 5 with
  // head order 2 covers orders 2 to 5, just as 2 with 5 does.
  const bool in_range = (std::min(a, h) <= o && o <= std::max(a, h)) || is_anchor || is_head;
  // With both ends in one participant, another one that happens to have the same `order` falls in
  // range too and is turned away here.
  if (!in_range || (context.single && !is_anchor))
    return std::nullopt;
  // Anchor order 2 and head order 5 give StartsHere at the anchor, EndsHere at the head and Spans
  // for order 3. With 5 and 2 the two ends swap. Equal orders in different participants give
  // EndsHere at the anchor and StartsHere at the head, so there is still exactly one of each.
  std::optional<SelectionSnapshot> value = context.shown;
  if (context.single)
    value->coverage = ParticipantCoverage::Within;
  else if (is_anchor)
    value->coverage = a < h ? ParticipantCoverage::StartsHere : ParticipantCoverage::EndsHere;
  else if (is_head)
    value->coverage = a >= h ? ParticipantCoverage::StartsHere : ParticipantCoverage::EndsHere;
  else
    value->coverage = ParticipantCoverage::Spans;
  return value;
}

void WindowSelectionState::publish_snapshots(App& app) {
  // One upgrade per participant, as a drag republishes several times a
  // frame: the living are told, the dead dropped afterwards. An end whose
  // participant is dead resolves to nothing, so the context worked out
  // before the dead are dropped shows nothing, as it would after.
  const PublishContext context = publish_context();
  std::size_t dead = 0;
  // Publishing goes through `value_for` even for participants outside the selection: an empty
  // value is how one that has just fallen out of range loses its old share.
  for (const auto& [id, entry] : participants) {
    if (std::optional<Entity<SelectableTextState>> alive = entry.participant.upgrade())
      selection_publish_to(*alive, value_for(context, id, entry), app);
    else
      ++dead;
  }
  if (dead > 0)
    drop_dead_participants();
}

void WindowSelectionState::resolve_content_keys(const Entity<WindowSelectionState>& state, App& app) {
  // A copy of what a resolver call needs. It shares ownership of the callable, so nothing in the
  // endpoints has to stay unchanged while resolvers run.
  struct Pending {
    ContentKeyResolver resolver;
    Point<Pixels> point;
  };
  auto pending_of = [](const std::optional<SelectionEndpoint>& endpoint) -> std::optional<Pending> {
    if (!endpoint || !endpoint->content_key_resolver)
      return std::nullopt;
    return Pending{endpoint->content_key_resolver, endpoint->key_point};
  };
  const WindowSelectionState& read = state.read(app);
  const std::optional<Pending> for_anchor = pending_of(read.anchor);
  const std::optional<Pending> for_head = pending_of(read.head);
  // Outside any update of the state: a resolver may read other entities.
  const std::optional<TextSelectionContentKey> anchor_key =
      for_anchor ? (*for_anchor->resolver)(for_anchor->point, app) : std::nullopt;
  const std::optional<TextSelectionContentKey> head_key =
      for_head ? (*for_head->resolver)(for_head->point, app) : std::nullopt;
  // Every operation publishes what it changed before it returns, so without
  // a new key there is nothing new to publish (a drag over labels, which
  // have no resolver, asks after every move).
  if (!anchor_key && !head_key)
    return;
  state.update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& cx) {
    // Checks the endpoint again, as it may have been dropped while the resolvers ran. Storing a
    // key also drops the resolver, so that end is not asked again; an end that got no answer keeps
    // its resolver for the next call.
    auto store = [](std::optional<SelectionEndpoint>& endpoint, std::optional<TextSelectionContentKey> key) {
      if (!endpoint || !key)
        return;
      endpoint->content_key = key;
      endpoint->content_key_resolver = nullptr;
    };
    store(kept.anchor, anchor_key);
    store(kept.head, head_key);
    // Content keys are part of the snapshot's equality, so a newly stored key reaches the
    // participants as a changed value.
    kept.publish_snapshots(cx.app());
  });
}

ClearHandlers WindowSelectionState::clear_state(App& app) {
  // Must precede the reset of `anchor`, because the participant to be told to stop scrolling is
  // found through it.
  stop_anchor_auto_scroll(app);
  anchor.reset();
  head.reset();
  extend_anchor.reset();
  selecting = false;
  has_extent = false;
  // Remembered before the flag is lowered, so that observers hear of a touch change only if
  // handles were showing.
  const bool handles_were_visible = touch.handles_visible;
  touch.handles_visible = false;
  touch.menu_visible = false;
  touch.dragging.reset();
  touch.last_geometry.reset();
  // Has to come before the participants are cleared: `touch_changed` gathers those that still hold
  // a snapshot, and after the loop below there would be none to tell.
  if (handles_were_visible)
    touch_changed(app);
  drop_dead_participants();
  // Clearing emits events and updates other entities, so the loop runs over strong handles
  // gathered beforehand and not over the map itself.
  std::vector<Entity<SelectableTextState>> alive;
  alive.reserve(participants.size());
  for (const auto& [id, entry] : participants)
    if (std::optional<Entity<SelectableTextState>> participant = entry.participant.upgrade())
      alive.push_back(std::move(*participant));
  ClearHandlers handlers;
  for (const Entity<SelectableTextState>& participant : alive)
    if (ClearHandler handler = selection_clear_participant(participant, app))
      handlers.push_back(std::move(handler));
  return handlers;
}

// The saved shift-click anchor goes even when no drag is running; everything else is skipped in
// that case, so a second call changes nothing more.
void WindowSelectionState::end(App& app) {
  extend_anchor.reset();
  if (!selecting)
    return;
  selecting = false;
  // A press that never gained an extent leaves no selection, so its endpoints are dropped. With an
  // extent they stay, and the selection remains after the release.
  if (!has_extent) {
    anchor.reset();
    head.reset();
  }
  stop_anchor_auto_scroll(app);
  // `selecting` is part of the snapshot, so participants see the end of the drag as a changed
  // value even when the ends have not moved.
  publish_snapshots(app);
}

// ---------------------------------------------------------------------------
// The participant side

void SelectableTextState::publish(std::optional<SelectionSnapshot> value, Context<SelectableTextState>& cx) {
  // Registering publishes in every frame and the notify below asks for another draw. Without this
  // early return an unchanged selection would keep causing redraws.
  if (value == snapshot)
    return;
  snapshot = value;
  // The cached text belongs to the old snapshot; it stays empty until `update_runs` fills it for
  // the new one.
  selected_text_cache.reset();
  cx.emit(TextSelectionEvent::changed(std::move(value)));
  // The windows that drew this participant draw it again with its new share.
  cx.notify();
}

// Unlike `publish`, this has no equality check, so subscribers get both events even if nothing was
// selected. The handler is returned as a shared copy and stays stored for the next clear.
ClearHandler SelectableTextState::clear(Context<SelectableTextState>& cx) {
  snapshot.reset();
  selected_text_cache.reset();
  local_selection = false;
  cx.emit(TextSelectionEvent::cleared());
  cx.emit(TextSelectionEvent::changed(std::nullopt));
  cx.notify();
  return on_clear;
}

void SelectableTextState::focus(Window& window, App& app) const {
  if (!on_focus)
    return;
  // The closure holds its own reference to the handler, so replacing `on_focus` before the
  // deferred call does not affect it.
  window.defer(app, [handler = on_focus](Window& window, App& app) { (*handler)(window, app); });
}

TextSelectionHandle TextSelectionHandle::make(std::string text, App& app) {
  return TextSelectionHandle(app.new_entity<SelectableTextState>(
      [&](Context<SelectableTextState>&) { return SelectableTextState(std::move(text)); }));
}

// Stores the runs even without a snapshot, and then returns one empty range per run with `active`
// false and leaves the cache alone. With a snapshot, each run is cut against the two resolved
// window points and the pieces are joined into the cache.
TextSelectionProjection TextSelectionHandle::update_runs(std::vector<TextSelectionRun> runs, App& app) const {
  return m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) {
    state.runs = std::move(runs);
    TextSelectionProjection projection;
    projection.ranges.resize(state.runs.size());
    if (!state.snapshot)
      return projection;
    projection.active = true;
    struct Piece {
      std::uint64_t order;
      std::size_t index;
      std::string_view text;
    };
    // The pieces view text owned by `state.runs`, which must therefore stay unchanged until the
    // cache string has been built.
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < state.runs.size(); ++i) {
      const TextSelectionRun& run = state.runs[i];
      projection.ranges[i] =
          selection_range_for_run(run, state.snapshot->resolved.first, state.snapshot->resolved.second);
      if (!projection.ranges[i])
        continue;
      const ByteRange range = *projection.ranges[i];
      const std::string_view text = run.text.view();
      // Cutting inside a multi-byte character would put invalid UTF-8 into the cache. For the
      // two-byte "é", the range 0..2 passes and 0..1 is fatal.
      if (range.start > range.end || range.end > text.size() || !utf8::is_char_boundary(text, range.start) ||
          !utf8::is_char_boundary(text, range.end))
        fatal("byte range " + std::to_string(range.start) + ".." + std::to_string(range.end) +
              " is not on character boundaries of the run's text");
      pieces.push_back(Piece{run.order, i, text.substr(range.start, range.end - range.start)});
    }
    // Only the copied text follows `order`; the projection keeps the order in which runs were
    // given. Runs "world" with order 2 and "hello " with order 1 yield "hello world". Equal orders
    // fall back to the position in the list.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
      return std::pair(a.order, a.index) < std::pair(b.order, b.index);
    });
    std::string cache;
    for (const Piece& piece : pieces)
      cache += piece.text;
    // Set even when no run was touched, so an empty string means "nothing selected in these runs",
    // while a missing cache means the runs have not been measured against the current snapshot.
    state.selected_text_cache = std::move(cache);
    return projection;
  });
}

// Leaves the selected-text cache and the snapshot alone, so it does not recompute what is selected
// in the new runs.
void TextSelectionHandle::set_hit_test_runs(std::vector<TextSelectionRun> runs, App& app) const {
  m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) { state.runs = std::move(runs); });
}

void TextSelectionHandle::set_local_selection(bool local, App& app) const {
  m_state.update(app,
                 [&](SelectableTextState& state, Context<SelectableTextState>&) { state.local_selection = local; });
}

void TextSelectionHandle::clear_with(std::function<void(App&)> f, App& app) const {
  m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) {
    // A new shared object each time, so handlers already collected by a running clear are
    // unaffected. `f` must hold a callable: later checks look only at the pointer, which is set
    // here even for an empty function.
    state.on_clear = std::make_shared<const std::function<void(App&)>>(std::move(f));
  });
}

void TextSelectionHandle::focus_with(std::function<void(Window&, App&)> f, App& app) const {
  m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) {
    state.on_focus = std::make_shared<const std::function<void(Window&, App&)>>(std::move(f));
  });
}

void TextSelectionHandle::copy_with(std::function<std::string(App&)> f, App& app) const {
  m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) {
    state.on_copy = std::make_shared<const std::function<std::string(App&)>>(std::move(f));
  });
}

// The answer may be empty, which leaves the question open: `resolve_content_keys` keeps the
// endpoint's resolver and asks it again on its next call.
void TextSelectionHandle::resolve_content_key_with(
    std::function<std::optional<TextSelectionContentKey>(Point<Pixels>, App&)> f, App& app) const {
  m_state.update(app, [&](SelectableTextState& state, Context<SelectableTextState>&) {
    state.on_resolve_content_key =
        std::make_shared<const std::function<std::optional<TextSelectionContentKey>(Point<Pixels>, App&)>>(
            std::move(f));
  });
}

}  // namespace fendrel_base::text_selection
