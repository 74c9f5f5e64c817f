// One text selection per window over every element that shows selectable
// text. The window's `WindowSelectionState` holds the two endpoints and the
// participants registered in the current frame; each participant element
// keeps a `SelectableTextState` that receives its own share of the selection
// as a `SelectionSnapshot`, and talks to the window through a
// `TextSelectionHandle`. `SelectionStateRegistry` finds a window's state
// without keeping it alive.
//
// Everything here is main-thread-only. Operations on the window state never
// call participants' handlers themselves: they hand them back (clear
// handlers) for the caller to run once its own update has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/elements/text.h"
#include "fendrel/entity/entity.h"
#include "fendrel/entity/subscription.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/auto_scroll/auto_scroll.h"
#include "fendrel_base/text/touch_selection.h"
#include "fendrel_base/text_selection/run_ranges.h"

// What the touch handles look like; the touch selection module defines it.
namespace fendrel_base::touch_selection {
struct TouchSelectionSnapshot;
}  // namespace fendrel_base::touch_selection

namespace fendrel_base::text_selection {

// A region of the window (a dialog, say) whose participants alone may show
// and copy the selection while it is active. Non-zero. Plain value.
struct TextSelectionScopeId {
  std::uint64_t value = 0;

  // A fresh identifier from a process-wide counter that starts at 1, so no
  // two calls give the same one. Thread-safe. Fatal "text selection scope
  // identifiers exhausted" once the counter has reached its end.
  static TextSelectionScopeId next();

  friend constexpr bool operator==(TextSelectionScopeId, TextSelectionScopeId) = default;
};

// A participant's own name for the piece of its content under a point (a
// text view answers with the index of the block). Never interpreted here.
using TextSelectionContentKey = std::uint64_t;

// Which end of the selection a touch handle stands for; the inputs' type.
using fendrel_base::SelectionEdge;
// The hit areas of the touch handles a participant draws, at most two,
// start first.
using TouchHandleList = std::vector<std::pair<SelectionEdge, fendrel::Hitbox>>;

using ContentKeyResolver = std::shared_ptr<
    const std::function<std::optional<TextSelectionContentKey>(fendrel::Point<fendrel::Pixels>, fendrel::App&)>>;
using ClearHandler = std::shared_ptr<const std::function<void(fendrel::App&)>>;
using FocusHandler = std::shared_ptr<const std::function<void(fendrel::Window&, fendrel::App&)>>;
using CopyHandler = std::shared_ptr<const std::function<std::string(fendrel::App&)>>;
using ClearHandlers = std::vector<ClearHandler>;

class SelectableTextState;
class TextSelectionHandle;
class WindowSelectionState;
struct ParticipantRegistration;
struct CopyItem;

// Kept by each participant element in its keyed element state: alive
// exactly while the element is still drawn, also from a reused paint.
struct RenderedMarker {};

// One end of the selection. Plain value.
struct SelectionEndpoint {
  // Empty until the participant's resolver has answered.
  std::optional<TextSelectionContentKey> content_key;
  // Empty only when no participant was registered when it was made.
  std::optional<fendrel::WeakEntity<SelectableTextState>> participant;
  // Relative to the participant's content (bounds origin plus content
  // offset); a window point without a participant.
  fendrel::Point<fendrel::Pixels> position;
  // Dropped once it has answered with a key.
  ContentKeyResolver content_key_resolver;
  fendrel::Point<fendrel::Pixels> key_point;
  // The pointer was over this participant itself.
  bool inside = false;
  // `inside`, and on one of the participant's hit rectangles.
  bool on_text = false;

  // The window point: the participant's current bounds origin plus
  // `position` plus its content offset; none without a participant, or
  // while it is not registered in `participants` or gone.
  std::optional<fendrel::Point<fendrel::Pixels>> resolve(
      const std::unordered_map<fendrel::EntityId, ParticipantRegistration>& participants) const;
};

// What a participant element hands in every frame it is drawn. Plain value.
struct TextSelectionRegistration {
  std::vector<fendrel::Bounds<fendrel::Pixels>> hit_bounds;
  fendrel::Hitbox hitbox;
  fendrel::Bounds<fendrel::Pixels> bounds;
  // The participant's scroll position; endpoints are relative to
  // bounds origin plus this offset.
  fendrel::Point<fendrel::Pixels> content_offset;
  std::optional<TextSelectionScopeId> scope;
  // Document order: participants are ordered by it.
  std::uint64_t order = 0;
  std::optional<fendrel::WeakEntity<RenderedMarker>> rendered;
  std::optional<std::pair<fendrel::Bounds<fendrel::Pixels>, fendrel::Bounds<fendrel::Pixels>>> touch_geometry;
  // The content can move under a held drag (a scrolling list of blocks).
  bool tracks_motion = false;

  // Attaches the element's rendered marker, kept under the element id
  // "text-selection-participant" with the participant's entity id; only the
  // element state keeps the marker. Must run while a view renders.
  static TextSelectionRegistration with_rendered_element(TextSelectionRegistration registration,
                                                         const TextSelectionHandle& handle, fendrel::Window& window,
                                                         fendrel::App& app);
};

// A participant as the window knows it. Plain value.
struct ParticipantRegistration {
  fendrel::WeakEntity<SelectableTextState> participant;
  std::shared_ptr<const TextSelectionRegistration> registration;
  // The window state's frame number when it registered.
  std::uint64_t frame = 0;
  // Counts every registration of the window: within a frame, participants
  // drawn earlier (higher up) carry smaller numbers. Breaks ties of `order`
  // when copying.
  std::uint64_t sequence = 0;
};

// How the selection covers the participant that receives a snapshot.
enum class ParticipantCoverage : std::uint8_t {
  // Both ends lie in it.
  Within = 0,
  // It holds the later end: covered from its start to that end.
  EndsHere = 1,
  // It holds the earlier end: covered from that end to its end.
  StartsHere = 2,
  // It lies between the two ends' participants: covered whole.
  Spans = 3,
};

// The selection as published to a participant. Plain value; equal when
// every field is, floats compared exactly.
struct SelectionSnapshot {
  std::optional<TextSelectionContentKey> anchor_content_key;
  std::optional<fendrel::EntityId> anchor_participant;
  fendrel::Point<fendrel::Pixels> anchor_position;
  std::optional<TextSelectionContentKey> head_content_key;
  std::optional<fendrel::EntityId> head_participant;
  fendrel::Point<fendrel::Pixels> head_position;
  // Window positions of anchor and head.
  std::pair<fendrel::Point<fendrel::Pixels>, fendrel::Point<fendrel::Pixels>> resolved;
  bool selecting = false;
  ParticipantCoverage coverage = ParticipantCoverage::Within;

  friend bool operator==(const SelectionSnapshot&, const SelectionSnapshot&) = default;
};

// What a `SelectableTextState` emits. Plain value.
struct TextSelectionEvent {
  enum class Kind : std::uint8_t {
    // The snapshot was replaced by a different value, or cleared (none).
    Changed,
    // Auto-scroll your own content at `speed`, or stop without one.
    AutoScrollRequest,
    // Sent just before `Changed` without a value when cleared.
    Cleared,
    TouchChanged,
  };

  Kind kind = Kind::Changed;
  std::optional<SelectionSnapshot> snapshot;
  std::optional<float> speed;

  static TextSelectionEvent changed(std::optional<SelectionSnapshot> snapshot) {
    return {Kind::Changed, std::move(snapshot), std::nullopt};
  }
  static TextSelectionEvent cleared() { return {Kind::Cleared, std::nullopt, std::nullopt}; }
  static TextSelectionEvent auto_scroll_request(std::optional<float> speed) {
    return {Kind::AutoScrollRequest, std::nullopt, speed};
  }
  static TextSelectionEvent touch_changed() { return {Kind::TouchChanged, std::nullopt, std::nullopt}; }

  friend bool operator==(const TextSelectionEvent&, const TextSelectionEvent&) = default;
};

// What `update_runs` answers: one optional byte range per run, in run
// order, and whether the participant holds a snapshot at all. Plain value.
struct TextSelectionProjection {
  std::vector<std::optional<fendrel::ByteRange>> ranges;
  bool active = false;
};

// Threading: main-thread-only; an entity, one per participant element.
class SelectableTextState {
 public:
  explicit SelectableTextState(std::string text) : text(std::move(text)) {}

  // Stores `value`, emits `Changed` with it and notifies (so that windows
  // that drew the participant draw it again), unless it equals the stored
  // snapshot; a new value drops the selected-text cache.
  void publish(std::optional<SelectionSnapshot> value, fendrel::Context<SelectableTextState>& cx);
  // Drops the snapshot, the cache and the local selection, emits `Cleared`
  // then `Changed` without a value and notifies (always), and returns the
  // clear handler.
  ClearHandler clear(fendrel::Context<SelectableTextState>& cx);
  // Calls the focus handler, later, with the window.
  void focus(fendrel::Window& window, fendrel::App& app) const;

  std::optional<SelectionSnapshot> snapshot;
  // The whole plain text given when made; not updated afterwards.
  std::string text;
  std::vector<TextSelectionRun> runs;
  std::optional<std::string> selected_text_cache;
  FocusHandler on_focus;
  ClearHandler on_clear;
  CopyHandler on_copy;
  ContentKeyResolver on_resolve_content_key;
  // A selection of its own (a view's select-all or multi-click).
  bool local_selection = false;
};

// The participant side. Plain value over the participant's entity.
class TextSelectionHandle {
 public:
  explicit TextSelectionHandle(fendrel::Entity<SelectableTextState> state) : m_state(std::move(state)) {}
  // A handle on a new state holding `text`.
  static TextSelectionHandle make(std::string text, fendrel::App& app);

  const fendrel::Entity<SelectableTextState>& entity() const { return m_state; }
  fendrel::EntityId entity_id() const { return m_state.entity_id(); }

  // Hands in this frame's registration. A window without a selection state
  // drops it.
  void register_in(TextSelectionRegistration registration, fendrel::Window& window, fendrel::App& app) const;
  // Stores the runs and answers what of each lies inside the selection;
  // rebuilds the selected-text cache.
  TextSelectionProjection update_runs(std::vector<TextSelectionRun> runs, fendrel::App& app) const;
  // Stores the runs only.
  void set_hit_test_runs(std::vector<TextSelectionRun> runs, fendrel::App& app) const;
  void set_local_selection(bool local, fendrel::App& app) const;

  void clear_with(std::function<void(fendrel::App&)> f, fendrel::App& app) const;
  void focus_with(std::function<void(fendrel::Window&, fendrel::App&)> f, fendrel::App& app) const;
  void copy_with(std::function<std::string(fendrel::App&)> f, fendrel::App& app) const;
  void resolve_content_key_with(
      std::function<std::optional<TextSelectionContentKey>(fendrel::Point<fendrel::Pixels>, fendrel::App&)> f,
      fendrel::App& app) const;

  // `f(const TextSelectionEvent&, App&)` on every event of the participant.
  template <class F>
  fendrel::Subscription subscribe(fendrel::App& app, F&& f) const {
    return app.subscribe<TextSelectionEvent>(
        m_state, [f = std::forward<F>(f)](fendrel::Entity<SelectableTextState>, const TextSelectionEvent& event,
                                          fendrel::App& app) mutable { f(event, app); });
  }

  // Touch handles of this participant, in its prepaint: a hit area for each
  // handle it draws, blocking what lies beneath; empty without a window
  // selection state.
  TouchHandleList prepaint_touch_handles(fendrel::Window& window, fendrel::App& app) const;
  // In its paint: the handles as placed now, in `color`, and for each of
  // `handles` its hit area reserved for the touch interface and the
  // listeners that start a handle drag.
  void paint_touch_handles(const TouchHandleList& handles, fendrel::Hsla color, fendrel::Window& window,
                           fendrel::App& app) const;

  friend bool operator==(const TextSelectionHandle&, const TextSelectionHandle&) = default;

 private:
  fendrel::Entity<SelectableTextState> m_state;
};

// Where the touch handles stood at the last lookup that found them, and
// whether each lay within its participant's visible bounds. Plain value.
struct TouchHandleGeometry {
  fendrel::Bounds<fendrel::Pixels> start;
  fendrel::Bounds<fendrel::Pixels> end;
  bool start_visible = false;
  bool end_visible = false;
};

// The touch side of the selection: rectangles the touch interface reserves,
// the handle being dragged and what is shown. Plain value.
struct TouchSelection {
  std::vector<fendrel::Bounds<fendrel::Pixels>> ui_bounds;
  std::vector<fendrel::Bounds<fendrel::Pixels>> previous_ui_bounds;
  fendrel::Point<fendrel::Pixels> drag_offset;
  std::optional<SelectionEdge> dragging;
  // A cache that keeps the handles on screen while a handle drag runs over
  // text that reports no geometry (scrolled out of view); refreshed by
  // every lookup, also one that only reads the state.
  mutable std::optional<TouchHandleGeometry> last_geometry;
  bool handles_visible = false;
  bool menu_visible = false;

  // Whether a press at `point` lands on the shown handles or edit menu, as
  // placed in this frame or the previous one; such presses belong to them.
  bool covers(fendrel::Point<fendrel::Pixels> point) const;
};

// An application global: each window's selection state, held weakly.
struct SelectionStateRegistry {
  std::unordered_map<fendrel::WindowId, fendrel::WeakEntity<WindowSelectionState>> states;
};

// Threading: main-thread-only; an entity, one per window, kept alive by the
// window's selection layer.
class WindowSelectionState {
 public:
  // The window's state, made (and entered in the registry) when there is
  // none alive.
  static fendrel::Entity<WindowSelectionState> acquire(fendrel::WindowId window, fendrel::App& app);
  // The window's live state; never makes one.
  static std::optional<fendrel::Entity<WindowSelectionState>> existing(fendrel::WindowId window,
                                                                       const fendrel::App& app);

  // The current selection, when it can be shown: it has an extent and both
  // ends resolve to two different window points.
  std::optional<SelectionSnapshot> snapshot() const;
  // Hands every live participant its value.
  void publish_snapshots(fendrel::App& app);
  // The end-of-frame step: prunes participants neither registered nor
  // drawn in this frame, publishes and counts the frame. Returns the clear
  // handlers of the pruned participants.
  [[nodiscard]] ClearHandlers finish_frame(fendrel::App& app);
  // Clears the selection, its touch state and every live participant;
  // the participants stay registered.
  [[nodiscard]] ClearHandlers clear_state(fendrel::App& app);
  // The pointer was released: ends a drag gesture.
  void end(fendrel::App& app);
  // Asks the endpoints' resolvers for their content keys, outside any
  // update of the state, then stores the answers and publishes.
  static void resolve_content_keys(const fendrel::Entity<WindowSelectionState>& state, fendrel::App& app);
  // Enters a participant's registration and publishes: to every
  // participant when it holds an end of the selection, else to it alone.
  void register_participant(fendrel::WeakEntity<SelectableTextState> participant,
                            TextSelectionRegistration registration, fendrel::App& app);

  // Gestures. Positions are window points.

  // The endpoint a pointer at `position` makes: on the participant under
  // the pointer (with a window, its hover test of the hitbox; without one,
  // the point in its bounds), the smallest such by area; else snapped to
  // the lowest participant whose top is at or above the pointer; else to
  // the topmost. Only participants of the active scope count; with none,
  // an endpoint without participant at the window point.
  SelectionEndpoint endpoint(const fendrel::Window* window, const fendrel::App& app,
                             fendrel::Point<fendrel::Pixels> position);
  // A left button went down: drops the selection, the touch interface and
  // every participant's share (a plain click clears), saving the anchor in
  // `extend_anchor` when `extend` (a shift-click). Returns the clear
  // handlers for the caller to run after its update. Other buttons leave
  // the selection alone and do not call this.
  [[nodiscard]] ClearHandlers prepare_for_mouse_down(bool extend, fendrel::App& app);
  // A single press starts a drag: the head at the pointer, the anchor
  // there too, or, with `extend`, the saved anchor while it still
  // resolves. Nothing while a control holds the press back.
  void begin_in_window(bool extend, fendrel::Window& window, fendrel::App& app,
                       fendrel::Point<fendrel::Pixels> position);
  // The pointer moved during a drag: the head follows it. Nothing unless a
  // drag is in progress and no drag-and-drop payload is active.
  void update_in_window(fendrel::Window& window, fendrel::App& app, fendrel::Point<fendrel::Pixels> position);
  // A double press selects the word, a triple (or later) press the line of
  // the text under the pointer; nothing off the text or on a stale run.
  void select_at(unsigned click_count, fendrel::Window& window, fendrel::App& app,
                 fendrel::Point<fendrel::Pixels> position);
  // The anchor's participant and its registration, while the anchor was
  // made over it and it is still registered and alive.
  std::optional<std::pair<fendrel::Entity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
  anchor_registration() const;

  // Copying: one piece for every live participant that shows a selection
  // (or holds one of its own), unsorted.
  std::vector<CopyItem> copy_items(fendrel::App& app) const;

  // Auto-scroll: the last step of every drag update, with the pointer the
  // update was given. The anchor's participant is the reference, wherever
  // the pointer is. One that moves its own content (`tracks_motion`) is
  // asked to scroll itself at the speed the pointer gives inside its
  // visible rectangle; for any other the window scrolls: every 16 ms a
  // synthetic wheel event goes to the pointer clamped into the anchor's
  // clip rectangle, so that whatever container holds the anchor scrolls.
  void update_auto_scroll(fendrel::App& app, fendrel::Point<fendrel::Pixels> position,
                          const TextSelectionRegistration& registration);
  void update_participant_auto_scroll(fendrel::App& app, fendrel::Point<fendrel::Pixels> position,
                                      const fendrel::Entity<SelectableTextState>& participant,
                                      const TextSelectionRegistration& registration);
  // Stops the window's own auto-scroll and tells the anchor's participant,
  // when the anchor was taken over it, to stop its own.
  void stop_anchor_auto_scroll(fendrel::App& app);
  // The window's drag lost its button: the window lost the keyboard focus,
  // or the pointer moved without the left button. Ends the drag, which
  // stops its auto-scroll, and re-arms the next press.
  void end_lost_drag(fendrel::App& app);
  // From the first call on, for as long as the state lives, a drag ends
  // when `window` stops being the active window. The layer's prepaint calls
  // it in every frame; later calls change nothing.
  void watch_focus(fendrel::Window& window, fendrel::App& app);
  // Tells the participants that hold part of the selection, and then the
  // state's observers, that the touch interface changed; both after the
  // current update.
  void touch_changed(fendrel::App& app) const;

  // Touch selection.

  // Where the handles stand now: none while they are hidden, or when no
  // participant of the active scope reports handle geometry (except during a
  // handle drag, which keeps the geometry last found).
  std::optional<touch_selection::TouchSelectionSnapshot> touch_selection() const;
  // The handles participant `id` draws, start first: the start handle by
  // the first participant of the selection, the end handle by the last,
  // each only while its caret lies within the participant's visible bounds.
  std::vector<std::pair<SelectionEdge, fendrel::Bounds<fendrel::Pixels>>> touch_handles_of(fendrel::EntityId id) const;
  // A handle begins to be dragged from `position`: the other end stays in
  // place and the dragged end follows the handle's centre. Returns the
  // clear handlers of the participants that lost their selection.
  [[nodiscard]] ClearHandlers begin_edge_drag(SelectionEdge edge, fendrel::Window& window, fendrel::App& app,
                                              fendrel::Point<fendrel::Pixels> position);
  // The dragged handle moved: the dragged end follows it, unless that would
  // leave nothing selected; the handles swap roles when the dragged end
  // crosses the fixed one.
  void update_edge_drag(fendrel::Window& window, fendrel::App& app, fendrel::Point<fendrel::Pixels> position);
  // Whether some live participant shows a non-empty piece of the current
  // selection in its runs.
  bool selection_shows_text(const fendrel::App& app) const;

  // The window position of an endpoint, from its participant's current
  // registration; none while the participant is missing or gone.
  std::optional<fendrel::Point<fendrel::Pixels>> window_position(const SelectionEndpoint& endpoint) const;

  std::optional<SelectionEndpoint> anchor;
  std::optional<SelectionEndpoint> head;
  std::optional<SelectionEndpoint> extend_anchor;
  TouchSelection touch;
  auto_scroll::AutoScroll auto_scroll;
  std::optional<std::pair<fendrel::Bounds<fendrel::Pixels>, fendrel::Point<fendrel::Pixels>>> auto_scroll_watch;
  std::uint8_t auto_scroll_stalls = 0;
  std::optional<fendrel::Point<fendrel::Pixels>> auto_scroll_position;
  // While the window's auto-scroll dispatches its own wheel event: the
  // drag update that the event causes moves the head but leaves the speed,
  // the position and the stall watch as they are.
  bool dispatching_auto_scroll = false;
  std::unordered_map<fendrel::EntityId, ParticipantRegistration> participants;
  // None: the window's root scope.
  std::optional<TextSelectionScopeId> active_scope;
  std::uint64_t frame = 0;
  fendrel::EntityId entity_id;
  bool selecting = false;
  bool has_extent = false;
  bool finish_scheduled = false;
  bool anchor_participant_moved = false;
  bool press_prepared = false;

 private:
  // What a publish hands out, worked out once for all participants.
  struct PublishContext {
    // None unless both ends' participants are registered.
    std::optional<SelectionSnapshot> shown;
    std::optional<fendrel::EntityId> anchor_id;
    std::optional<fendrel::EntityId> head_id;
    std::uint64_t anchor_order = 0;
    std::uint64_t head_order = 0;
    bool single = false;
  };

  WindowSelectionState(fendrel::WindowId window, fendrel::WeakEntity<WindowSelectionState> self)
      : entity_id(self.entity_id()), m_window(window), m_self(std::move(self)) {}

  // The auto-scroll step that ends a drag update (see `update_auto_scroll`).
  void auto_scroll_step(fendrel::App& app, fendrel::Point<fendrel::Pixels> position);
  // One 16 ms tick of the window's auto-scroll at `speed`.
  bool auto_scroll_tick(float speed, fendrel::Context<WindowSelectionState>& cx);

  PublishContext publish_context() const;
  // The share of participant `id`: none outside the active scope and
  // outside the two ends' document order.
  std::optional<SelectionSnapshot> value_for(const PublishContext& context, fendrel::EntityId id,
                                             const ParticipantRegistration& entry) const;

  void drop_dead_participants();

  // The window whose registry entry the release removes.
  fendrel::WindowId m_window;
  // The next registration's `sequence`.
  std::uint64_t m_next_sequence = 0;
  // The state itself, for the auto-scroll task it starts from updates that
  // are given only the application.
  fendrel::WeakEntity<WindowSelectionState> m_self;
  // Ends a running drag when the window loses the keyboard focus.
  std::optional<fendrel::Subscription> m_activation;
};

// One participant's piece of the copied text. Plain value.
struct CopyItem {
  // Its selected text, or its whole text before the runs were updated.
  std::string text;
  // The participant's `order`: the sort key.
  std::uint64_t order = 0;
  // The order of registration: breaks ties of `order`, so that equal
  // orders copy top to bottom as drawn.
  std::uint64_t sequence = 0;
  // Replaces `text` when set.
  CopyHandler copy;
};

// The pieces in copying order (by `order`, then `sequence`), each replaced
// by its copy handler's answer when it has one; blank pieces are dropped,
// the others kept untrimmed.
std::vector<std::string> resolve_copy_items(std::vector<CopyItem> items, fendrel::App& app);

// Keeps the window's state in the selection layer's element state under
// `id` (making it the first time) and enters it in the registry again.
// Fatal without an id: "TextSelection has a stable element id".
fendrel::Entity<WindowSelectionState> retain_text_selection_state(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app);

// Calls each handler in order with the application, dropping each after its
// call.
void dispatch_clear_handlers(ClearHandlers handlers, fendrel::App& app);

// The window-wide operations that other code uses.
struct TextSelection {
  // Ends a drag gesture of the window's selection, if the window has one.
  static void end(fendrel::Window& window, fendrel::App& app);
  // Clears the window's selection and then runs the clear handlers.
  static void clear(fendrel::Window& window, fendrel::App& app);
  // The selected text of every participant in document order, joined with
  // one line break; empty when the window has no selection state.
  static std::string selected_text(fendrel::Window& window, fendrel::App& app);
  // Selects the whole text of the anchor's participant, while the touch
  // handles are shown, and shows the edit menu.
  static void select_all(fendrel::Window& window, fendrel::App& app);
  // Makes `scope` the window's active scope (none: its base content). A
  // change clears the selection in every scope and then runs the clear
  // handlers; the scope already active changes nothing. A window without a
  // selection state keeps it as pending for the state to start with; a
  // window that is being closed keeps nothing.
  static void activate_scope(std::optional<TextSelectionScopeId> scope, fendrel::Window& window, fendrel::App& app);
  // The layer of `closed` went away: clears the selection when either of its
  // ends lies on a participant of that scope, so that none of the layer's
  // text stays selected or copyable, then activates `below`, the scope of
  // the layer now on top.
  static void close_scope(TextSelectionScopeId closed, std::optional<TextSelectionScopeId> below,
                          fendrel::Window& window, fendrel::App& app);

  // The touch interface, for the overlay that draws the edit menu.

  // The window's touch selection now; none without a selection state.
  static std::optional<touch_selection::TouchSelectionSnapshot> touch_selection(fendrel::Window& window,
                                                                                fendrel::App& app);
  // `f(T&, Context<T>&)`, in an update of the observing entity, each time
  // the window's selection state announces a change; makes the state when
  // the window has none. Nothing runs while the observer is gone.
  template <class T, class F>
  static fendrel::Subscription observe_touch_selection(fendrel::Window& window, fendrel::Context<T>& cx, F&& f);
  // Reserves `bounds` for the touch interface in the frame being built, so
  // that presses there start no selection.
  static void register_touch_ui(fendrel::Window& window, fendrel::App& app, fendrel::Bounds<fendrel::Pixels> bounds);
  // Hides the edit menu; the handles stay.
  static void close_edit_menu(fendrel::Window& window, fendrel::App& app);
};

// The window's id; keeps the window's header out of this one.
fendrel::WindowId text_selection_window_id(const fendrel::Window& window);

template <class T, class F>
fendrel::Subscription TextSelection::observe_touch_selection(fendrel::Window& window, fendrel::Context<T>& cx, F&& f) {
  const fendrel::Entity<WindowSelectionState> state = WindowSelectionState::acquire(text_selection_window_id(window), cx.app());
  return cx.app().observe_internal(
      state, [observer = cx.weak_entity(), f = std::forward<F>(f)](fendrel::Entity<WindowSelectionState>,
                                                                  fendrel::App& app) mutable {
        if (std::optional<fendrel::Entity<T>> alive = observer.upgrade())
          app.update_entity(*alive, [&](T& kept, fendrel::Context<T>& kept_cx) { f(kept, kept_cx); });
        return true;
      });
}

}  // namespace fendrel_base::text_selection
