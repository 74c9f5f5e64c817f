// A window: the framework's state for one native window. It draws frames
// from its root view's element tree (render, layout, prepaint, paint) into
// the next frame's scene, swaps its two frames and presents through the
// platform window; it keeps the stacks that elements push while a frame is
// drawn, element state across frames, hitboxes and listeners.
//
// Index (one .cpp per concern):
//   window_construction.cpp  placement, construction, platform callbacks
//   window_draw.cpp          the draw, invalidation and frame requests
//   window_frame.cpp         element state, scoped helpers, listeners,
//                            deferred draws, hitboxes, layout requests
//   window_paint.cpp         paint operations (through device_pixels.h)
//   window_images.cpp        images, SVGs and paths; dropping images
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "fendrel/a11y/a11y.h"
#include "fendrel/app/prompt_builder.h"
#include "fendrel/asset_cache/image_source.h"
#include "fendrel/element/any_element.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/executor/instant.h"
#include "fendrel/entity/subscriber_set.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/gestures/touch_gestures.h"
#include "fendrel/executor/task.h"
#include "fendrel/keymap/keystroke_matcher.h"
#include "fendrel/platform/platform.h"
#include "fendrel/scene/atlas_tile.h"
#include "fendrel/scene/path.h"
#include "fendrel/scene/render_glyph_params.h"
#include "fendrel/scene/transformation_matrix.h"
#include "fendrel/style/style.h"
#include "fendrel/style/text_style.h"
#include "fendrel/tamsel/measure_fn.h"
#include "fendrel/tamsel/tamsel_layout_engine.h"
#include "fendrel/window/focus_reveal.h"
#include "fendrel/window/global_id_interner.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/type_id.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/any_window_handle.h"
#include "fendrel/window/arena.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/frame.h"
#include "fendrel/window/hitbox.h"
#include "fendrel/window/pointer.h"
#include "fendrel/window/window_invalidator.h"
#include "fendrel/window/window_observers.h"
#include "fendrel/window/window_options.h"

namespace fendrel {

class App;
class AppCell;
class InputHandler;
class WindowTextSystem;
template <class T>
class Entity;
template <class T>
class Context;

// The record handed to `Window::paint_quad`, in logical pixels. Plain value.
struct PaintQuad {
  Bounds<Pixels> bounds;
  Corners<Pixels> corner_radii;
  Background background;
  Edges<Pixels> border_widths;
  Hsla border_color;
  BorderStyle border_style = BorderStyle::Solid;
};

// Recent input times: while input comes at 60 events a second or faster,
// every frame request presents, for a second after the burst.
//
// Threading: main-thread-only.
class InputRateTracker {
 public:
  explicit InputRateTracker(Instant now) : m_sustain_until(now) {}
  void record_input(Instant now);
  bool is_high_rate(Instant now) const { return now < m_sustain_until; }

 private:
  std::vector<Instant> m_timestamps;
  Duration m_window = std::chrono::milliseconds(100);
  Instant m_sustain_until;
  Duration m_sustain = std::chrono::seconds(1);
  std::uint32_t m_inputs_per_second = 60;
};

// Whether VELMAR_MEASUREMENTS asks for frame timings on standard error
// (exactly "1" or "true"); read once per process.
bool frame_measurements_enabled();
// A duration as its measurement line shows it: the largest unit of s, ms,
// µs and ns in which it is at least one, with every digit of the remainder
// that is not a trailing zero ("16.667ms", "2s", "750ns"); negative as 0ns.
std::string debug_duration(Duration duration);

// A held pending-input time-out: releasing it runs its callback once, if it
// has one (taken out first, so it can never run twice). Move-only.
class PendingInputTimeoutPause {
 public:
  PendingInputTimeoutPause() = default;
  explicit PendingInputTimeoutPause(MoveOnlyFunction<void()> on_release) : m_on_release(std::move(on_release)) {}
  PendingInputTimeoutPause(PendingInputTimeoutPause&& other) noexcept : m_on_release(std::move(other.m_on_release)) {
    other.m_on_release = nullptr;
  }
  PendingInputTimeoutPause& operator=(PendingInputTimeoutPause&& other) noexcept {
    if (this != &other) {
      release();
      m_on_release = std::move(other.m_on_release);
      other.m_on_release = nullptr;
    }
    return *this;
  }
  ~PendingInputTimeoutPause() { release(); }

 private:
  void release() {
    MoveOnlyFunction<void()> callback = std::move(m_on_release);
    m_on_release = nullptr;
    if (callback)
      callback();
  }
  MoveOnlyFunction<void()> m_on_release;
};

// The time-out of keystrokes that wait for the rest of their binding:
// running (the timer's task, which releasing the record cancels, and the
// instant it started) or paused. Move-only.
class PendingInputTimeout {
 public:
  PendingInputTimeout(Instant started, Task<void> timer) : m_form(Running{started, std::move(timer)}) {}
  explicit PendingInputTimeout(PendingInputTimeoutPause pause) : m_form(std::move(pause)) {}

  bool is_running() const { return std::holds_alternative<Running>(m_form); }
  // When the running time-out started; none while paused.
  std::optional<Instant> started() const {
    const Running* running = std::get_if<Running>(&m_form);
    return running ? std::optional<Instant>(running->started) : std::nullopt;
  }
  // Lets a running timer end by itself (it is the task that is running).
  void detach() {
    if (Running* running = std::get_if<Running>(&m_form))
      running->timer.detach();
  }

 private:
  struct Running {
    Instant started;
    Task<void> timer;
  };
  std::variant<Running, PendingInputTimeoutPause> m_form;
};

// Threading: main-thread-only. Reached only through the application's
// window loans; never keep a `Window&` beyond the call that lent it.
class Window {
 public:
  using NextFrameCallback = std::move_only_function<void(Window&, App&)>;
  using NextFrameCallbacks = CheckedCell<std::vector<NextFrameCallback>>;

  // Opens the platform window and builds the record over it; the root view
  // is set afterwards. The only error is the platform's.
  static base::Result<std::unique_ptr<Window>> create(AnyWindowHandle handle, WindowOptions options, App& app);
  // Where a window without bounds in its options goes: the active window's
  // rectangle (or the display's default bounds) moved by (25, 25), pulled
  // back to the display's edge on an axis that would overflow it.
  static WindowBounds default_bounds(std::optional<DisplayId> display_id, App& app);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  WindowId window_id() const { return m_handle.id; }
  AnyWindowHandle handle() const { return m_handle; }
  PlatformWindow& platform_window() { return *m_platform_window; }
  // Who draws the decorations and, for a window drawing its own, its tiled
  // edges and the width of the shadow band it keeps around its content, in
  // the element tree's pixels (none before the first `set_client_inset`).
  // Only recorded here: the window border tells the platform window, in its
  // own pixels (times the zoom).
  Decorations window_decorations() const { return m_platform_window->window_decorations(); }
  std::optional<Pixels> client_inset() const { return m_client_inset; }
  void set_client_inset(Pixels inset) { m_client_inset = inset; }
  // Whether the user may resize the window: fixed by the opening options.
  bool is_resizable() const { return m_resizable; }

  const std::optional<AnyView>& root_view() const { return m_root; }
  void set_root_view(AnyView view) {
    m_handle.root_type = view.entity_type();
    m_root.emplace(std::move(view));
  }

  // Closing: the window is closed when the update that set this ends.
  bool removed() const { return m_removed; }
  void remove_window() { m_removed = true; }
  // `f(Window&, App&)` answers each close request of the platform window:
  // true lets the window close, false keeps it open. It replaces an earlier
  // answer and lives as long as the window. When it cannot be asked (the
  // application is quitting or busy in another update, the window is gone)
  // the window closes.
  void on_window_should_close(App& app, std::move_only_function<bool(Window&, App&)> callback);

  // -------------------------------------------------------------------------
  // Geometry

  float scale_factor() const { return m_scale_factor; }
  Size<Pixels> viewport_size() const { return m_viewport_size; }
  Point<Pixels> mouse_position() const { return m_mouse_position; }
  std::optional<DisplayId> display_id() const { return m_display_id; }
  float zoom() const { return m_zoom; }
  // Ignored unless finite, above 0 and new; then the geometry is read again.
  void set_zoom(float zoom, App& app);
  // Reads scale, viewport, display and mouse position from the platform
  // window (divided by the zoom), refreshes and tells the bounds observers.
  void bounds_changed(App& app);
  // The rem size in force: the innermost override, else the window's own.
  Pixels rem_size() const { return m_rem_size_override_stack.empty() ? m_rem_size : m_rem_size_override_stack.back(); }
  void set_rem_size(Pixels rem_size) { m_rem_size = rem_size; }
  bool is_window_active() const { return *m_active; }
  bool is_window_hovered() const { return *m_hovered; }
  WindowAppearance appearance() const { return m_appearance; }

  // -------------------------------------------------------------------------
  // Window observers (window_observers.cpp): callbacks told of changes of the
  // window's bounds, appearance, title-bar button layout, visibility and
  // active status, in registration order. Each is active at once, returns
  // whether it stays registered, and goes when its subscription is dropped.
  // Callbacks may register and drop observers while a set is being told; one
  // registered meanwhile hears of the next change, not of this one.

  // `f(Window&, App&)` after every change of bounds, scale or zoom.
  Subscription observe_window_bounds(WindowStateObserver observer);
  // After each appearance report of the platform, changed or not.
  Subscription observe_window_appearance(WindowStateObserver observer);
  // When the desktop's title-bar button layout changed.
  Subscription observe_window_button_layout(WindowStateObserver observer);
  // `f(WindowVisibility, Window&, App&)` with the new visibility, only when
  // it differs from the one stored before.
  Subscription observe_window_visibility(WindowVisibilityObserver observer);
  // Each time the platform reports the window active or inactive.
  Subscription observe_window_activation(WindowStateObserver observer);
  WindowVisibility visibility() const { return m_visibility; }
  // The state changes that the platform's callbacks apply: store what the
  // platform window says now and tell the observers.
  void appearance_changed(App& app);
  void refresh_visibility(App& app);
  void button_layout_changed(App& app);
  // Stores the flag, re-reads modifiers and caps lock, tells the activation
  // observers, then re-reads the geometry and refreshes.
  void active_status_changed(bool active, App& app);

  // -------------------------------------------------------------------------
  // Frames and invalidation

  const WindowInvalidator& invalidator() const { return m_invalidator; }
  // Unless a frame is being drawn: marks the window refreshing and dirty.
  // `where` names the request in the frame trace (util/frame_trace.h), as
  // for the other requests of a frame below.
  void refresh(std::source_location where = std::source_location::current());
  bool refreshing() const { return m_refreshing; }
  // Marks the window refreshing and dirty whatever it is drawing (a redraw
  // of every window).
  void mark_refreshing(std::source_location where = std::source_location::current()) {
    note_frame_request("redraw of every window", where);
    m_refreshing = true;
    m_invalidator.set_dirty(true);
  }
  // Whether the flush's end must ask the platform for a frame: dirty, a
  // drawn frame not yet presented, or callbacks waiting for the next frame.
  bool needs_frame() const;
  // Notifies the view being rendered at the next frame. Fatal outside a
  // view's rendering.
  void request_animation_frame(std::source_location where = std::source_location::current());
  // `f(Window&, App&)` runs once at the start of the next frame request.
  void on_next_frame(NextFrameCallback callback, std::source_location where = std::source_location::current());
  // Records `request` made at `where` for the next frame while the frame
  // trace is on; nothing otherwise.
  void note_frame_request(std::string_view request, const std::source_location& where) const;
  // Builds one frame (the numbered steps are in window_draw.cpp) and
  // returns the token that clears the element arena after presenting.
  [[nodiscard]] ArenaClearNeeded draw(App& app);
  // The frame on screen, and the frame being drawn.
  const Frame& rendered_frame() const { return m_rendered_frame; }
  Frame& next_frame() { return m_next_frame; }
  // Frames drawn since the window opened.
  std::uint64_t frames_drawn() const { return m_frames_drawn; }
  // The views to render afresh in the frame being drawn.
  const std::unordered_set<EntityId>& dirty_views() const { return m_dirty_views; }
  // The platform's frame request, as registered with the platform window;
  // public so that shells without a loop of their own can run it.
  static void handle_frame_request(const std::shared_ptr<struct FrameRequestState>& state, RequestFrameOptions options);

  // -------------------------------------------------------------------------
  // Element ids and views

  // Pushes `id` and returns the path of ids now on the stack. The stack
  // refers to `id`, which must stay in place until it is popped.
  GlobalElementId push_element_id(const ElementId& id);
  // The same, with the path borrowed from the window's table of ids
  // (`GlobalElementId::borrowed`), which keeps it at least until the frame
  // being drawn is done: for an element, which lives no longer, and whose
  // id then costs no count of its own.
  GlobalElementId push_frame_element_id(const ElementId& id);
  void pop_element_id() {
    if (!m_element_id_stack.empty())
      m_element_id_stack.pop_back();
    if (m_element_id_keys.size() > m_element_id_stack.size())
      m_element_id_keys.pop_back();
  }
  // A copy of the ids on the stack, outermost first.
  std::vector<ElementId> element_id_stack() const;
  // `f()` with `id` pushed, when given.
  template <class F>
  decltype(auto) with_element_id(const std::optional<ElementId>& id, F&& f);
  // The same with the id by pointer (none when null); it stays in place
  // while `f` runs.
  template <class F>
  decltype(auto) with_element_id(const ElementId* id, F&& f);

  // The stack of views being rendered; its top is the current view.
  void push_rendered_view(EntityId view) { m_rendered_entity_stack.push_back(view); }
  void pop_rendered_view() {
    if (!m_rendered_entity_stack.empty())
      m_rendered_entity_stack.pop_back();
  }
  std::optional<EntityId> current_view() const {
    return m_rendered_entity_stack.empty() ? std::nullopt : std::optional(m_rendered_entity_stack.back());
  }
  // The same, null outside a view's rendering: what a caller copies field
  // by field, without an optional made on the stack and read back wider
  // than it was written.
  const EntityId* current_view_if() const {
    return m_rendered_entity_stack.empty() ? nullptr : &m_rendered_entity_stack.back();
  }
  // Fatal "no view is being rendered" outside a view's rendering.
  EntityId expect_current_view() const;
  void set_refreshing(bool refreshing) { m_refreshing = refreshing; }

  // -------------------------------------------------------------------------
  // Layout

  // A layout node with `style` and `children` in order, at the rem size in
  // force. Fatal without a layout engine (only inside a computation).
  LayoutId request_layout(const Style& style, std::span<const LayoutId> children, App& app);
  LayoutId request_measured_layout(const Style& style, MeasureFn measure);
  // A stack of layout ids that containers share while they gather their
  // children's ids: a container appends above the size it found and cuts
  // back to it when its own request is made. Kept from frame to frame.
  std::vector<LayoutId>& layout_id_scratch() { return m_layout_id_scratch; }
  // Lays out the subtree under `root`; the engine leaves the window while it
  // runs, so measure functions may use the window.
  void compute_layout(LayoutId root, Size<AvailableSpace> available, App& app);
  // The node's bounds moved by the element offset in force, the offset
  // snapped to the device-pixel grid.
  Bounds<Pixels> layout_bounds(LayoutId id);
  TamselLayoutEngine& layout_engine();

  // -------------------------------------------------------------------------
  // Scoped values: each push is popped again before the call returns, also
  // when `f` unwinds.

  // The default text style refined by every entry of the stack.
  TextStyle text_style() const;
  template <class F>
  decltype(auto) with_text_style(std::optional<TextStyleRefinement> style, F&& f);
  // The same with a refinement that outlives the call (copied onto the
  // stack only when there is one); null pushes nothing.
  template <class F>
  decltype(auto) with_text_style(const TextStyleRefinement* style, F&& f);
  // The element offset in force (absolute; (0, 0) when none).
  Point<Pixels> element_offset() const {
    return m_element_offset_stack.empty() ? Point<Pixels>{} : m_element_offset_stack.back();
  }
  // `f()` at the current offset plus `offset` (nothing pushed for zero).
  template <class F>
  decltype(auto) with_element_offset(Point<Pixels> offset, F&& f);
  // `f()` at exactly `offset`, whatever encloses the call.
  template <class F>
  decltype(auto) with_absolute_element_offset(Point<Pixels> offset, F&& f);
  // The clip in force: the innermost mask, else the whole viewport.
  Bounds<Pixels> content_mask() const;
  // `f()` with the clip narrowed to `mask`, when given.
  template <class F>
  decltype(auto) with_content_mask(std::optional<Bounds<Pixels>> mask, F&& f);
  template <class F>
  decltype(auto) with_rem_size(std::optional<Pixels> rem_size, F&& f);
  float element_opacity() const { return m_element_opacity; }
  // `f()` with the element opacity multiplied by `opacity`, when given.
  template <class F>
  decltype(auto) with_element_opacity(std::optional<float> opacity, F&& f);
  // `f()` inside a layer of the scene clipped to `bounds`; an empty clip
  // records no layer but still runs `f`.
  template <class F>
  decltype(auto) paint_layer(Bounds<Pixels> bounds, F&& f);
  // Runs `f()`, which returns a `base::Result`; on failure cuts the next
  // frame's prepaint output back to where it was, the tooltip requests and
  // the text system's line layouts included.
  template <class F>
  auto transact(F&& f) -> std::invoke_result_t<F&>;
  // Cuts the next frame's prepaint output back to `index`.
  void truncate_prepaint(const PrepaintIndex& index);

  // The loaded output of asset type A for `source` (fendrel/window/
  // window_assets.h defines it): none while the load runs, and the view
  // being rendered renders again when it ends. Fatal outside a view.
  template <class A>
  std::optional<typename A::Output> use_asset(const typename A::Source& source, App& app);

  // -------------------------------------------------------------------------
  // Element state

  ElementStateKey element_state_key(const GlobalElementId& id, TypeId type) const { return {id, type}; }
  // Records the key as read and takes its box out of the rendered frame,
  // else out of the next frame.
  std::optional<ElementStateBox> take_element_state(const ElementStateKey& key);
  // The same, with the key the state was stored under, which a caller that
  // stores the state again can use instead of a copy of its own.
  std::optional<ElementStateMap::Entry> take_element_state_entry(ElementStateKey key);
  void insert_element_state(ElementStateKey key, ElementStateBox box);
  // The same, with the key's `ElementStateMap::hash_of` known: the key's
  // path then need not be read again.
  void insert_element_state(ElementStateKey key, ElementStateBox box, std::uint64_t hash);
  // `f(std::optional<S> previous, Window&)` returns `std::pair<R, S>`; the
  // new state is kept under (id, S). Fatal when the same state is already
  // lent out ("reentrant call to with_element_state for the same state type
  // and element id").
  template <class S, class F>
  auto with_element_state(const GlobalElementId& id, F&& f);
  // The rest of `with_element_state` once the box of `key` (none when no
  // state was kept) has been taken.
  template <class S, class F>
  auto with_taken_element_state(ElementStateKey key, std::optional<ElementStateBox> box, F&& f);
  // Without an id, `f(std::nullopt, Window&)` runs and nothing is stored.
  template <class S, class F>
  auto with_optional_element_state(const std::optional<GlobalElementId>& id, F&& f);
  // An entity of S kept under `key` below the current path; made with
  // `init(Window&, Context<S>&)` the first time. A change of the entity
  // notifies the view that made it. Fatal outside a view's rendering.
  template <class S, class F>
  Entity<S> use_keyed_state(ElementId key, App& app, F&& init);
  // A callback for elements: `(const E&, Window&, App&)` runs `f(T&, const
  // E&, Window&, Context<T>&)` in an update of `entity`. It holds the entity
  // weakly, so an element never keeps its owner's state alive, and does
  // nothing once the entity is released.
  template <class E, class T, class F>
  static auto listener_for(const Entity<T>& entity, F&& f);

  // -------------------------------------------------------------------------
  // Listeners, registered while painting; they go live with the frame.

  // `f(const E&, DispatchPhase, Window&, App&)` for events of type E only.
  template <class E, class F>
  void on_mouse_event(F&& f);
  // `f(TypeId, const void* event, DispatchPhase, Window&, App&)` for every
  // mouse event: one listener that looks at the event's type itself.
  template <class F>
  void on_any_mouse_event(F&& f) {
    m_next_frame.mouse_listeners.emplace_back(std::in_place, std::forward<F>(f));
  }
  template <class E, class F>
  void on_key_event(F&& f);
  void on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f);
  // Calls the rendered frame's mouse listeners for `event` (capture in
  // registration order, then bubble in reverse) until one stops propagation.
  // Fatal on an emptied listener slot.
  template <class E>
  void dispatch_mouse_event(const E& event, App& app) {
    dispatch_mouse_event_erased(TypeId::of<E>(), &event, app);
  }
  void dispatch_mouse_event_erased(TypeId type, const void* event, App& app);

  // -------------------------------------------------------------------------
  // Hitboxes, deferred draws, positions

  Hitbox insert_hitbox(Bounds<Pixels> bounds, HitboxMode mode);
  // Records that `hitbox` is the decorations' `area` in the frame being
  // drawn, for the desktop's hit test.
  void insert_window_control_hitbox(WindowControlArea area, const Hitbox& hitbox) {
    m_next_frame.window_control_hitboxes.emplace_back(area, hitbox);
  }
  const HitTestResult& mouse_hit_test() const { return m_mouse_hit_test; }
  void set_cursor_style(CursorStyle style, std::optional<HitboxId> hitbox) {
    m_next_frame.cursor_styles.push_back({hitbox, style});
  }
  // Draws `element` after the main tree at `offset`; lower priorities first.
  // Fatal without a current view or an open dispatch node.
  void defer_draw(AnyElement element, Point<Pixels> offset, std::uint32_t priority,
                  std::optional<Bounds<Pixels>> content_mask = std::nullopt);
  PrepaintIndex prepaint_index() const;
  PaintIndex paint_index() const;
  DispatchTree& next_dispatch_tree() { return m_next_frame.dispatch_tree; }

  // -------------------------------------------------------------------------
  // Autoscroll: an area that an element asks to have scrolled into view while
  // it prepaints (a text cursor that moved out of sight); the list around it
  // takes the request and scrolls.

  void request_autoscroll(Bounds<Pixels> area) { m_requested_autoscroll = area; }
  std::optional<Bounds<Pixels>> take_autoscroll() { return std::exchange(m_requested_autoscroll, std::nullopt); }
  // The scrolling boxes that bring an element Tab focused into view.
  FocusReveal& focus_reveal() { return m_focus_reveal; }

  // -------------------------------------------------------------------------
  // Paint operations (window_paint.cpp): logical pixels in, device pixels
  // into the next frame's scene, clipped by the content mask in force and
  // with colours faded by the element opacity.

  void paint_quad(const PaintQuad& quad);
  void paint_drop_shadows(Bounds<Pixels> bounds, Corners<Pixels> corner_radii, std::span<const BoxShadow> shadows);
  void paint_inset_shadows(Bounds<Pixels> bounds, Corners<Pixels> corner_radii, std::span<const BoxShadow> shadows);
  void paint_backdrop(Bounds<Pixels> bounds, Corners<Pixels> corner_radii, const BackdropStyle& backdrop);

  // -------------------------------------------------------------------------
  // Pointer input (window_mouse.cpp): the entry of every platform input, the
  // mouse, wheel and file-drop paths, the hover test, the captured hitbox,
  // deferred callbacks, and the overlay (drag preview or tooltip) of a frame.

  // Records what the event changes in the window (position, modifiers, input
  // modality), delivers it and answers the platform. Everything arrives in
  // logical coordinates: key events go through the keymap and the key
  // listeners of the focused path, the rest to the pointer paths.
  DispatchEventResult dispatch_event(PlatformInput event, App& app);
  InputModality last_input_modality() const { return m_last_input_modality; }
  bool default_prevented() const { return m_default_prevented; }
  void prevent_default() { m_default_prevented = true; }
  Modifiers modifiers() const { return m_modifiers; }
  // Until the next mouse up, `id` counts as hovered wherever the pointer is.
  void capture_pointer(HitboxId id) { m_captured_hitbox = id; }
  std::optional<HitboxId> captured_hitbox() const { return m_captured_hitbox; }
  // The hover test: captured, or (unless the last input was the keyboard)
  // among the hovered hitboxes of the last hit test.
  // Inline: every element with a hover style or pointer listeners asks
  // several times per frame.
  bool is_hovered(HitboxId id) const {
    if (m_captured_hitbox == id)
      return true;
    return m_last_input_modality != InputModality::Keyboard && m_mouse_hit_test.is_hovered(id);
  }
  bool is_hovered(const Hitbox& hitbox) const { return is_hovered(hitbox.id); }
  // The scroll rule: anywhere in the last hit test, blocked or not.
  bool is_in_hit_test(const Hitbox& hitbox) const { return m_mouse_hit_test.contains(hitbox.id); }
  // `f(Window&, App&)` after the current effects, in an update of this
  // window; dropped silently when the window has closed by then.
  void defer(App& app, std::move_only_function<void(Window&, App&)> f);
  // Offers a tooltip for the frame being drawn; returns its id.
  std::uint64_t request_tooltip(AnyTooltip tooltip);
  // The tooltip drawn by the last frame and its bounds.
  const std::optional<std::pair<std::uint64_t, Bounds<Pixels>>>& tooltip_bounds() const { return m_tooltip_bounds; }
  // The text check's records (fendrel/window/text_record.h): off unless
  // asked for, since only tests and gallery checks read them. The last
  // frame's are kept in the rendered frame.
  void set_records_text(bool on) { m_records_text = on; }
  bool records_text() const { return m_records_text; }
  const TextRecord& rendered_text_record() const { return m_rendered_frame.text_record; }
  // `f()` with what the text painted inside it may do widened by `allowance`.
  template <class F>
  decltype(auto) with_text_allowance(TextAllowance allowance, F&& f);
  // `f()` with the clip narrowed to `mask` as a scrolling viewport's: what
  // it cuts is content scrolled out of view.
  template <class F>
  decltype(auto) with_scroll_viewport(Bounds<Pixels> mask, F&& f);
  // Records an opaque box about to be painted (no-op unless recording).
  void record_cover(const Bounds<ScaledPixels>& visible);
  // Text (window_text.cpp): the window's shaping, glyphs and decorations
  // painted through the sprite atlas, and the line height in force.

  // Shaping over the application's text system with this window's own
  // line-layout cache; null when the platform has no font back end.
  const std::shared_ptr<WindowTextSystem>& text_system() const { return m_text_system; }
  // The same, or a stop with a message naming the missing font back end.
  WindowTextSystem& expect_text_system() const;
  // The text style's line height, rounded to whole logical pixels (halves
  // away from zero).
  Pixels line_height() const;
  // One glyph at quarter-pixel horizontal positions, as a monochrome sprite
  // (subpixel when the window and the mode allow it). Empty rasters paint
  // nothing; errors of the font back end and the atlas are returned.
  base::Result<void> paint_glyph(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                 Hsla color);
  // One colour glyph at a whole device pixel, as a polychrome sprite.
  base::Result<void> paint_emoji(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size);
  // The underline primitive for a segment; the caller inserts it.
  Underline underline(Point<Pixels> origin, Pixels width, const UnderlineStyle& style) const;
  void paint_strikethrough(Point<Pixels> origin, Pixels width, const StrikethroughStyle& style);
  // Pictures (window_images.cpp): image frames and SVG masks placed in the
  // sprite atlas once per key, filled vector paths, and the image caches
  // that elements push for their children.

  // Draws frame `frame_index` of `image` fitted into `image_bounds`, cut to
  // the part inside `clip_bounds` (the tile is cropped to match); radii are
  // limited to half the visible part's smaller side. An empty visible part
  // draws nothing. Fatal for a frame index past the image's frames; an
  // atlas error is returned.
  base::Result<void> paint_image(Bounds<Pixels> clip_bounds, Bounds<Pixels> image_bounds,
                                 Corners<Pixels> corner_radii, std::shared_ptr<const RenderImage> image,
                                 std::size_t frame_index, bool grayscale);
  // Draws the SVG under `path` (its `bytes`, else the application's asset of
  // that path) as a mask tinted with `color`: rasterised at twice the
  // device size of `bounds`, drawn centred at half that size through
  // `transformation` (device pixels). The renderer's errors are returned.
  base::Result<void> paint_svg(Bounds<Pixels> bounds, const SharedString& path,
                               std::optional<std::span<const std::uint8_t>> bytes,
                               const TransformationMatrix& transformation, Hsla color, App& app);
  // Fills `path` (logical pixels) with `color`, clipped by the content mask.
  void paint_path(Path<Pixels> path, Hsla color);
  // Removes every frame of `image` from this window's sprite atlas.
  void drop_image(const std::shared_ptr<const RenderImage>& image);
  // The innermost image cache pushed by an enclosing element, if any.
  std::optional<AnyImageCache> image_cache() const {
    return m_image_cache_stack.empty() ? std::nullopt : std::optional(m_image_cache_stack.back());
  }
  // `f()` with `cache` pushed on the image-cache stack, when given.
  template <class F>
  decltype(auto) with_image_cache(std::optional<AnyImageCache> cache, F&& f);

  // -------------------------------------------------------------------------
  // Focus

  std::optional<FocusId> focused() const { return m_focus; }
  bool focus_enabled() const { return m_focus_enabled; }
  void set_focus_enabled(bool enabled) { m_focus_enabled = enabled; }
  std::uint64_t focus_change_count() const { return m_focus_change_count; }
  void focus(const FocusHandle& handle);
  void blur();
  // Pending keystrokes of a multi-key binding; cleared when focus moves.
  // The pending-input observers hear of it at the next effect flush.
  void clear_pending_keystrokes();
  // Queues an effect that runs the pending-input observers at the next
  // flush, unless the window is gone by then.
  void defer_pending_input_changed();
  std::uint64_t pending_keystroke_clears() const { return m_pending_keystroke_clears; }

  // -------------------------------------------------------------------------
  // Keyboard input, actions and focus movement (window_input.cpp,
  // window_focus.cpp)

  // The action on `node` of the rendered frame with the application-wide
  // listeners around it: capture root to target, bubble back, each bubble
  // listener stopping the action unless it asks for propagation.
  void dispatch_action_on_node(DispatchNodeId node, const Action& action, App& app);
  // The action on the focused element at the next effect flush.
  void dispatch_action(BoxedAction action, App& app);
  bool is_action_available(const Action& action, App& app) const;
  // The key contexts of the focused path, root first.
  std::vector<KeyContext> context_stack() const;
  // The same for a handle's element; none when it was not drawn.
  std::optional<std::vector<KeyContext>> context_stack_for_focus_handle(const FocusHandle& handle) const;
  // The binding that typing would dispatch first for `action` within the
  // handle's contexts; none when the handle was not drawn.
  std::optional<KeyBinding> highest_precedence_binding_for_action_in(const Action& action, const FocusHandle& handle,
                                                                     App& app) const;
  // `f(const A&, DispatchPhase, Window&, App&)` on the current dispatch node
  // of the frame being painted.
  template <class A, class F>
  void on_action(F&& f);
  // Records a focusable element in the tab order of the frame being painted,
  // and opens or closes a tab group around elements.
  void insert_tab_stop(const FocusHandle& handle) { m_next_frame.tab_stops.insert(handle); }
  void begin_tab_group(std::int64_t tab_index) { m_next_frame.tab_stops.begin_group(tab_index); }
  void end_tab_group() { m_next_frame.tab_stops.end_group(); }
  // While painting: the text input of the element with `handle`; kept for
  // the platform only when that element has the focus.
  void handle_input(const FocusHandle& handle, std::unique_ptr<InputHandler> handler, App& app);
  // Moves the focus to the next (previous) tab stop of the rendered frame.
  void focus_next();
  void focus_prev();
  // Moves the focus to the first tab stop inside the element of
  // `container` in the rendered frame; false, the focus unmoved, when the
  // frame shows no tab stop inside it.
  bool focus_first_within(FocusId container);
  // Moves the focus to the next (previous) tab stop among the tab stops inside `scope`'s element only, wrapping
  // from its last to its first (a menu's rows under the arrow keys), and
  // brings the stop it focuses into view as Tab does; false, with the focus
  // left where it was, when `scope` holds no tab stop.
  bool focus_next_within(FocusId scope);
  bool focus_prev_within(FocusId scope);
  // The focused element's id path (root first) in the rendered frame.
  std::vector<FocusId> focus_path() const;
  // Whether `id`'s element is the focused one or contains it; whether the
  // focused element is `id`'s or contains it. False with nothing focused.
  bool contains_focused(FocusId id, App& app) const;
  bool within_focused(FocusId id, App& app) const;
  // The previous and current focus paths of a frame whose focus or
  // activation changed (empty while the window is inactive).
  struct FocusEvent {
    std::vector<FocusId> previous_focus_path;
    std::vector<FocusId> current_focus_path;
  };
  using FocusListener = MoveOnlyFunction<bool(const FocusEvent&, Window&, App&)>;
  using WindowObserver = WindowStateObserver;
  // Each returns whether it stays registered; dropping the subscription
  // unregisters it. A focus listener hears only the draws after the effects
  // queued before it was registered (its activation is deferred), so one
  // registered during a draw does not hear that draw's focus change. The
  // focus-lost and pending-input observers hear from the next walk on.
  [[nodiscard]] Subscription on_focus_changed(FocusListener listener, App& app);
  [[nodiscard]] Subscription on_focus_lost(WindowObserver listener);
  [[nodiscard]] Subscription observe_pending_input(WindowObserver observer);
  // The focus path that lost the focus, while the focus-lost listeners run;
  // empty at any other time.
  const std::vector<FocusId>& lost_focus_path() const { return m_lost_focus_path; }
  // The keystrokes of an unfinished binding, and whether they wait with a
  // time-out.
  std::vector<Keystroke> pending_keystrokes() const;
  bool pending_input_has_timeout() const;
  // The pending keystrokes' time-out, while they wait with one.
  const PendingInputTimeout* pending_timeout() const {
    return m_pending_input && m_pending_input->timer ? &*m_pending_input->timer : nullptr;
  }
  // The pending-input time-out's step: flushes and replays the pending
  // keystrokes when they are still the ones the time-out was started for.
  void flush_pending_input(std::uint64_t generation, App& app);

  // -------------------------------------------------------------------------
  // View caching (window_reuse.cpp) and touch input (window_touch.cpp)

  // Carries the last frame's prepaint (paint) output of `range` over into the
  // frame being drawn, as a clean cached view does instead of drawing again:
  // hitboxes, cursor requests, element-state keys, line layouts, dispatch
  // nodes, tab stops, deferred draws and scene operations are copied;
  // listeners, input handlers and tooltip requests are moved. Fatal for a
  // range outside the last frame's lists.
  void reuse_prepaint(const IndexRange<PrepaintIndex>& range);
  void reuse_paint(const IndexRange<PaintIndex>& range);
  // The last frame's tooltip requests, which cached views replay.
  const std::vector<TooltipRequest>& rendered_tooltip_requests() const { return m_rendered_tooltip_requests; }

  const TouchGestureRecognizer& touch_gestures() const { return m_touch_gestures; }
  // The element that claimed the current long press, if one did.
  std::optional<EntityId> long_press_owner() const { return m_long_press_owner; }
  void set_long_press_owner(std::optional<EntityId> owner) { m_long_press_owner = owner; }
  // When off, the platform's alternate touch positions are ignored.
  void set_use_alternate_touch_position(bool use) { m_use_alternate_touch_position = use; }
  bool has_long_press_timer() const { return m_long_press_timer.has_value(); }
  // Delivers one recognised gesture as the mouse-style event it stands for
  // and applies an element's claim of a drag or long press.
  void dispatch_recognized_touch_gesture(const RecognizedTouchGesture& gesture, App& app);
  // The long-press timer's step: fires the long press of the touch `id`
  // when that touch is still pressed and unresolved.
  void fire_long_press(std::uint64_t id, App& app);
  // Accessibility (window_a11y.cpp) and prompts (window_prompt.cpp)

  // Whether the frame being drawn builds an accessibility tree: an
  // assistive technology was connected when it began.
  bool a11y_active() const { return m_a11y.active_this_frame(); }
  A11y& a11y() { return m_a11y; }
  const A11y& a11y() const { return m_a11y; }
  // Registers `handler` for `action` on `id` for the frame being painted.
  void on_a11y_action(A11yNodeId id, A11yAction action, A11yActionHandler handler) {
    m_a11y.add_action_handler(id, action, std::move(handler));
  }
  // Applies one request of the assistive technology: the node's handlers
  // for the action, else the window's default (click at the bounds' centre,
  // focus, blur).
  void handle_a11y_action(A11yActionRequest request, App& app);
  // The platform window's title and the accessibility root's label.
  void set_window_title(std::string_view title);

  // Asks the user: the platform's dialog when it has one, else a prompt
  // drawn inside the window. The receiver yields the chosen answer's index,
  // or nothing when the prompt was replaced or the window closed. Fatal
  // while another prompt is being built.
  OneshotReceiver<std::size_t> prompt(PromptLevel level, std::string_view message,
                                      std::optional<std::string_view> detail, std::span<const std::string_view> answers,
                                      App& app);
  // Builds an in-window prompt with `builder` (the fallback prompt when it
  // is absent or the default) and shows it, replacing any shown prompt.
  OneshotReceiver<std::size_t> build_custom_prompt(PromptBuilder* builder, PromptLevel level, std::string_view message,
                                                   std::optional<std::string_view> detail,
                                                   std::span<const PromptButton> buttons, App& app);
  bool has_prompt() const { return m_prompt != nullptr; }
  const PromptViewHandle* prompt_view() const { return m_prompt.get(); }
  void remove_prompt() { m_prompt.reset(); }

 private:
  Window(AnyWindowHandle handle, std::unique_ptr<PlatformWindow> platform_window, App& app);
  void register_callbacks(App& app, std::optional<Duration> min_frame_interval);

  // The numbered steps of the draw.
  void mark_dirty_views();
  void prepaint_deferred_draws(App& app);
  void paint_deferred_draws(App& app);
  void hand_over_input_handler(App& app);
  // Keyboard input (window_input.cpp, window_focus.cpp).
  void dispatch_key_event(TypeId type, const void* event, App& app);
  void finish_dispatch_key_event(TypeId type, const void* event, std::optional<Keystroke> keystroke,
                                 const std::vector<DispatchNodeId>& path, std::vector<KeyContext> context_stack,
                                 App& app);
  void dispatch_key_down_up_event(TypeId type, const void* event, const std::vector<DispatchNodeId>& path, App& app);
  void replay_pending_input(std::vector<Replay> replays, App& app);
  void start_pending_input_timeout(App& app);
  void pending_input_changed(App& app);
  void dispatch_keystroke_observers(const Keystroke& keystroke, const Action* action,
                                    std::vector<KeyContext> context_stack, App& app, bool interceptors = false);
  DispatchNodeId focused_node() const;
  bool focused_input_accepts_text(App& app);
  bool focus_step_within(FocusId scope, bool forward);
  // Steps 28 of the draw; `focus_remembered` is the focus to compare with
  // at the end of the draw, taken again after the focus-lost listeners.
  void dispatch_focus_change(const std::vector<FocusId>& previous_path, bool previous_active,
                             std::optional<FocusId>& focus_remembered, App& app);
  void expect_empty_element_id_stack() const;
  // Replaces the element id stack (a deferred draw's own, or none).
  void set_element_id_stack(const std::vector<ElementId>& stack);
  // Pointer input (window_mouse.cpp).
  void dispatch_file_drop(FileDropEvent& event, App& app);
  void drag_out_of_window(const MouseMoveEvent& event, App& app);
  void prepaint_overlay(App& app);
  void paint_overlay(App& app);

  Hsla faded(Hsla color) const;
  // Records a glyph painted with `bounds` under `mask` (device pixels).
  void record_glyph(const Bounds<ScaledPixels>& bounds, const Bounds<ScaledPixels>& mask, bool icon = false);
  // Pushes `id` and returns the key of the path now on the stack.
  std::uint64_t push_element_id_key(const ElementId& id);

  // Fields, in the order a window releases them.
  WindowInvalidator m_invalidator;
  std::unique_ptr<PlatformWindow> m_platform_window;
  std::shared_ptr<PlatformAtlas> m_sprite_atlas;
  // The glyphs painted in the frame being drawn, with their raster bounds
  // and atlas tiles: a glyph that repeats (most of them in a page of text)
  // is looked up once per frame rather than once per occurrence. Emptied
  // at the start of each draw, so a tile the atlas drops between frames is
  // never reused.
  struct FrameGlyph {
    Bounds<DevicePixels> raster;
    AtlasTile tile;
  };
  struct FrameGlyphHash {
    std::size_t operator()(const RenderGlyphParams& params) const { return hash_value(params); }
  };
  std::unordered_map<RenderGlyphParams, FrameGlyph, FrameGlyphHash> m_frame_glyphs;
  std::shared_ptr<WindowTextSystem> m_text_system;
  std::shared_ptr<std::uint8_t> m_text_rendering_mode;
  std::vector<Pixels> m_rem_size_override_stack;
  std::unique_ptr<TamselLayoutEngine> m_layout_engine;
  std::optional<AnyView> m_root;
  // The ids being visited, by address: every id pushed lives in its element
  // or its global id while it is on the stack, and three pushes per element
  // and frame cost no copies of ids that way.
  std::vector<const ElementId*> m_element_id_stack;
  // The ids of a stack set whole (a deferred draw's), which it points into.
  std::vector<ElementId> m_restored_element_ids;
  // The keys whose states `with_element_state` has lent to a callback that
  // is still running, innermost last: a nested use of one of them is a
  // broken invariant.
  std::vector<const ElementStateKey*> m_lent_element_states;
  // Frame speed: the interning keys of the stack's first prefixes (never
  // more than the stack holds), so that a push hashes only the new ids.
  std::vector<std::uint64_t> m_element_id_keys;
  std::vector<TextStyleRefinement> m_text_style_stack;
  std::vector<EntityId> m_rendered_entity_stack;
  std::vector<Point<Pixels>> m_element_offset_stack;
  std::vector<Bounds<Pixels>> m_content_mask_stack;
  // The text check's state: whether to record, the allowance in force and
  // the scrolling viewports' clips.
  bool m_records_text = false;
  TextAllowance m_text_allowance = TextAllowance::None;
  std::vector<Bounds<Pixels>> m_scroll_viewport_stack;
  std::vector<LayoutId> m_layout_id_scratch;
  // Image caches pushed by elements (pictures).
  std::vector<AnyImageCache> m_image_cache_stack;
  Frame m_rendered_frame;
  Frame m_next_frame;
  // Frame speed: the global element ids of the last frame, handed out again
  // for the same paths.
  GlobalIdInterner m_global_ids;
  std::shared_ptr<NextFrameCallbacks> m_next_frame_callbacks;
  // The views whose notify for the next frame is queued among those
  // callbacks and has not run yet: one queued notify serves every request
  // of the view until it runs (a frame of many moving parts asks once per
  // part).
  std::vector<EntityId> m_animation_frame_views;
  std::unordered_set<EntityId> m_dirty_views;
  HitTestResult m_mouse_hit_test;
  // Window observers (window_observers.cpp).
  SubscriberSet<std::monostate, WindowStateObserver> m_bounds_observers;
  SubscriberSet<std::monostate, WindowStateObserver> m_appearance_observers;
  SubscriberSet<std::monostate, WindowStateObserver> m_button_layout_observers;
  SubscriberSet<std::monostate, WindowVisibilityObserver> m_visibility_observers;
  SubscriberSet<std::monostate, WindowStateObserver> m_activation_observers;
  std::shared_ptr<bool> m_active;
  std::shared_ptr<bool> m_hovered;
  std::shared_ptr<bool> m_needs_present;
  std::shared_ptr<CheckedCell<InputRateTracker>> m_input_rate_tracker;
  // Pointer input (window_mouse.cpp).
  std::vector<TooltipRequest> m_tooltip_requests;
  std::optional<std::pair<std::uint64_t, Bounds<Pixels>>> m_tooltip_bounds;
  std::optional<AnyElement> m_overlay;
  std::optional<HitboxId> m_captured_hitbox;
  std::uint64_t m_next_tooltip_id = 0;
  InputModality m_last_input_modality = InputModality::Mouse;
  // True until the first input event clears it.
  bool m_default_prevented = true;

  // Plain fields.
  AnyWindowHandle m_handle;
  std::optional<DisplayId> m_display_id;
  Point<Pixels> m_mouse_position;
  Modifiers m_modifiers;
  Capslock m_capslock;
  Size<Pixels> m_viewport_size;
  float m_scale_factor = 1;
  float m_zoom = 1;
  Pixels m_rem_size = Pixels(16);
  float m_element_opacity = 1;
  WindowAppearance m_appearance = WindowAppearance::Light;
  WindowVisibility m_visibility = WindowVisibility::Visible;
  std::uint64_t m_next_hitbox_id = 0;
  std::uint64_t m_frames_drawn = 0;
  std::optional<Bounds<Pixels>> m_requested_autoscroll;
  FocusReveal m_focus_reveal;
  std::optional<TextInputConfiguration> m_text_input_configuration;
  bool m_last_text_input_state = false;
  std::optional<FocusId> m_focus;
  std::uint64_t m_focus_change_count = 0;
  std::uint64_t m_pending_keystroke_clears = 0;
  bool m_focus_enabled = true;
  // Keyboard input.
  struct PendingInput {
    std::vector<Keystroke> keystrokes;
    std::optional<FocusId> focus;
    // Dropping it cancels a running time-out or releases a paused one.
    std::optional<PendingInputTimeout> timer;
  };
  std::optional<PendingInput> m_pending_input;
  std::uint64_t m_pending_input_generation = 0;
  Modifiers m_pending_modifier;
  bool m_keystroke_seen = false;
  SubscriberSet<std::monostate, FocusListener> m_focus_listeners;
  SubscriberSet<std::monostate, WindowObserver> m_focus_lost_listeners;
  std::vector<FocusId> m_lost_focus_path;
  SubscriberSet<std::monostate, WindowObserver> m_pending_input_observers;
  // The application that owns the window (and outlives it), for effects
  // queued by operations that are not handed it.
  App* m_app = nullptr;
  bool m_removed = false;
  bool m_resizable = true;
  std::optional<Pixels> m_client_inset;
  bool m_refreshing = false;
  // View caching and touch input.
  std::vector<TooltipRequest> m_rendered_tooltip_requests;
  TouchGestureRecognizer m_touch_gestures;
  std::optional<Task<void>> m_long_press_timer;
  std::optional<EntityId> m_long_press_owner;
  bool m_use_alternate_touch_position = true;
  void dispatch_touch(TouchEvent event, App& app);
  void schedule_long_press_timer(std::uint64_t id, Duration delay, App& app);
  void schedule_touch_momentum_tick();
  // Accessibility and prompts.
  void setup_a11y(App& app);
  // A new platform window's place in the native tab groups, asked of it
  // before anything else is read from it.
  static void join_system_tabs(PlatformWindow& platform, AnyWindowHandle handle,
                               const std::optional<SharedString>& title, App& app);
  // The platform's five tab commands, registered after every other callback.
  void register_tab_callbacks(App& app);
  bool prepaint_prompt(App& app);
  void send_a11y_update();
  std::unique_ptr<PromptViewHandle> m_prompt;
  A11y m_a11y{false, std::nullopt};
  // The tasks that bring the bridge's messages to the main thread; they end
  // with the window.
  std::vector<Task<void>> m_a11y_tasks;
  // The action requests handled so far; each tree update carries it.
  std::uint64_t m_a11y_requests_handled = 0;
};

// What the platform window's frame-request callback keeps between frames.
// Threading: main-thread-only.
struct FrameRequestState {
  WindowId window;
  std::weak_ptr<AppCell> app;
  std::optional<Duration> min_frame_interval;
  std::shared_ptr<Window::NextFrameCallbacks> next_frame_callbacks;
  std::shared_ptr<bool> active;
  std::shared_ptr<bool> needs_present;
  std::shared_ptr<CheckedCell<InputRateTracker>> input_rate_tracker;
  WindowInvalidator invalidator;
  std::optional<Instant> last_frame_time;
  bool pending_render = false;
};

// ---------------------------------------------------------------------------
// Template members

namespace detail {
// Pops on every path out of a scope, unwinding included.
template <class Pop>
struct ScopeExit {
  Pop pop;
  bool armed = true;
  ~ScopeExit() {
    if (armed)
      pop();
  }
};
template <class Pop>
ScopeExit(Pop) -> ScopeExit<Pop>;
}  // namespace detail

template <class F>
decltype(auto) Window::with_element_id(const std::optional<ElementId>& id, F&& f) {
  return with_element_id(id ? &*id : nullptr, std::forward<F>(f));
}

template <class F>
decltype(auto) Window::with_element_id(const ElementId* id, F&& f) {
  if (!id)
    return std::forward<F>(f)();
  m_element_id_stack.push_back(id);
  detail::ScopeExit pop{[this] { pop_element_id(); }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_text_style(const TextStyleRefinement* style, F&& f) {
  if (!style)
    return std::forward<F>(f)();
  m_text_style_stack.push_back(*style);
  detail::ScopeExit pop{[this] {
    if (!m_text_style_stack.empty())
      m_text_style_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_text_style(std::optional<TextStyleRefinement> style, F&& f) {
  if (!style)
    return std::forward<F>(f)();
  m_text_style_stack.push_back(std::move(*style));
  detail::ScopeExit pop{[this] {
    if (!m_text_style_stack.empty())
      m_text_style_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_element_offset(Point<Pixels> offset, F&& f) {
  if (offset.x.value() == 0 && offset.y.value() == 0)
    return std::forward<F>(f)();
  return with_absolute_element_offset(element_offset() + offset, std::forward<F>(f));
}

template <class F>
decltype(auto) Window::with_absolute_element_offset(Point<Pixels> offset, F&& f) {
  m_element_offset_stack.push_back(offset);
  detail::ScopeExit pop{[this] {
    if (!m_element_offset_stack.empty())
      m_element_offset_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_content_mask(std::optional<Bounds<Pixels>> mask, F&& f) {
  if (!mask)
    return std::forward<F>(f)();
  const Bounds<Pixels> current = content_mask();
  const float x0 = std::max(mask->origin.x.value(), current.origin.x.value());
  const float y0 = std::max(mask->origin.y.value(), current.origin.y.value());
  const float x1 = std::max(std::min(mask->right().value(), current.right().value()), x0);
  const float y1 = std::max(std::min(mask->bottom().value(), current.bottom().value()), y0);
  m_content_mask_stack.push_back({{Pixels(x0), Pixels(y0)}, {Pixels(x1 - x0), Pixels(y1 - y0)}});
  detail::ScopeExit pop{[this] {
    if (!m_content_mask_stack.empty())
      m_content_mask_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_text_allowance(TextAllowance allowance, F&& f) {
  if (allowance == TextAllowance::None)
    return std::forward<F>(f)();
  const TextAllowance previous = m_text_allowance;
  m_text_allowance = previous | allowance;
  detail::ScopeExit restore{[this, previous] { m_text_allowance = previous; }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_scroll_viewport(Bounds<Pixels> mask, F&& f) {
  if (!m_records_text)
    return with_content_mask(mask, std::forward<F>(f));
  m_scroll_viewport_stack.push_back(mask);
  detail::ScopeExit pop{[this] {
    if (!m_scroll_viewport_stack.empty())
      m_scroll_viewport_stack.pop_back();
  }};
  return with_content_mask(mask, std::forward<F>(f));
}

template <class F>
decltype(auto) Window::with_image_cache(std::optional<AnyImageCache> cache, F&& f) {
  if (!cache)
    return std::forward<F>(f)();
  m_image_cache_stack.push_back(std::move(*cache));
  detail::ScopeExit pop{[this] {
    if (!m_image_cache_stack.empty())
      m_image_cache_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_rem_size(std::optional<Pixels> rem_size, F&& f) {
  if (!rem_size)
    return std::forward<F>(f)();
  m_rem_size_override_stack.push_back(*rem_size);
  detail::ScopeExit pop{[this] {
    if (!m_rem_size_override_stack.empty())
      m_rem_size_override_stack.pop_back();
  }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_element_opacity(std::optional<float> opacity, F&& f) {
  if (!opacity)
    return std::forward<F>(f)();
  const float previous = m_element_opacity;
  m_element_opacity = previous * *opacity;
  detail::ScopeExit restore{[this, previous] { m_element_opacity = previous; }};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::paint_layer(Bounds<Pixels> bounds, F&& f) {
  const Bounds<Pixels> mask = content_mask();
  const float x0 = std::max(bounds.origin.x.value(), mask.origin.x.value());
  const float y0 = std::max(bounds.origin.y.value(), mask.origin.y.value());
  const float x1 = std::max(std::min(bounds.right().value(), mask.right().value()), x0);
  const float y1 = std::max(std::min(bounds.bottom().value(), mask.bottom().value()), y0);
  const bool layered = x1 - x0 > 0 && y1 - y0 > 0;
  if (layered) {
    const float s = m_scale_factor;
    const float dx0 = std::floor(x0 * s);
    const float dy0 = std::floor(y0 * s);
    m_next_frame.scene.push_layer({{ScaledPixels(dx0), ScaledPixels(dy0)},
                                   {ScaledPixels(std::ceil(x1 * s) - dx0), ScaledPixels(std::ceil(y1 * s) - dy0)}});
  }
  detail::ScopeExit pop{[this, layered] {
    if (layered)
      m_next_frame.scene.pop_layer();
  }};
  return std::forward<F>(f)();
}

template <class F>
auto Window::transact(F&& f) -> std::invoke_result_t<F&> {
  const PrepaintIndex start = prepaint_index();
  auto result = f();
  if (!result)
    truncate_prepaint(start);
  return result;
}

template <class S, class F>
auto Window::with_element_state(const GlobalElementId& id, F&& f) {
  ElementStateKey key{id, TypeId::of<S>()};
  std::optional<ElementStateBox> box = take_element_state(key);
  return with_taken_element_state<S>(std::move(key), std::move(box), std::forward<F>(f));
}

template <class S, class F>
auto Window::with_taken_element_state(ElementStateKey key, std::optional<ElementStateBox> box, F&& f) {
  // A state lent to a running callback is out of both frames, so a nested
  // use of its key would otherwise find nothing, store a state of its own
  // and see it replaced in silence when the outer callback returns.
  for (const ElementStateKey* lent : m_lent_element_states) {
    if (lent->type == key.type && lent->id == key.id)
      fatal(
          "reentrant call to with_element_state for the same state type and "
          "element id");
  }
  std::optional<S> previous;
  if (box) {
    std::optional<S>* slot = box->template slot<S>();
    if (!slot)
      fatal("invalid element state type for id, requested \"" + type_name<S>() + "\"");
    if (!slot->has_value())
      fatal(
          "reentrant call to with_element_state for the same state type and "
          "element id");
    previous = std::move(*slot);
    slot->reset();
  } else {
    box = ElementStateBox::make_empty<S>();
  }
  m_lent_element_states.push_back(&key);
  detail::ScopeExit returned{[this] { m_lent_element_states.pop_back(); }};
  auto [result, state] = std::forward<F>(f)(std::move(previous), *this);
  returned.pop();
  returned.armed = false;
  box->template slot<S>()->emplace(std::move(state));
  insert_element_state(std::move(key), std::move(*box));
  return std::move(result);
}

template <class S, class F>
auto Window::with_optional_element_state(const std::optional<GlobalElementId>& id, F&& f) {
  if (!id) {
    auto [result, state] = std::forward<F>(f)(std::optional<std::optional<S>>(), *this);
    static_cast<void>(state);
    return std::move(result);
  }
  return with_element_state<S>(*id, [&](std::optional<S> previous, Window& window) {
    auto [result, state] = f(std::optional<std::optional<S>>(std::move(previous)), window);
    if (!state)
      fatal("you must return some state when you pass some element id");
    return std::pair(std::move(result), std::move(*state));
  });
}

template <class E, class F>
void Window::on_mouse_event(F&& f) {
  m_next_frame.mouse_listeners.emplace_back(
      std::in_place, TypeId::of<E>(),
      [f = std::forward<F>(f)](TypeId type, const void* event, DispatchPhase phase, Window& window, App& app) mutable {
        if (type == TypeId::of<E>())
          f(*static_cast<const E*>(event), phase, window, app);
      });
}

template <class E, class F>
void Window::on_key_event(F&& f) {
  m_next_frame.dispatch_tree.on_key_event(
      std::make_shared<const std::function<void(TypeId, const void*, DispatchPhase, Window&, App&)>>(
          [f = std::forward<F>(f)](TypeId type, const void* event, DispatchPhase phase, Window& window, App& app) {
            if (type == TypeId::of<E>())
              f(*static_cast<const E*>(event), phase, window, app);
          }));
}

template <class A, class F>
void Window::on_action(F&& f) {
  m_next_frame.dispatch_tree.on_action(
      TypeId::of<A>(), std::make_shared<const std::function<void(const Action&, DispatchPhase, Window&, App&)>>(
                           [f = std::forward<F>(f)](const Action& action, DispatchPhase phase, Window& window,
                                                    App& app) { f(static_cast<const A&>(action), phase, window, app); }));
}

}  // namespace fendrel
