// What makes a container interactive: state styles that fade in and out,
// mouse, keyboard and drag listeners, clicks, hover callbacks, scrolling with
// glides, and tooltips. `Interactivity` is built by a view's render through
// the builders of `InteractiveElement`; its three phases run inside the
// element's own; what must outlive a frame lives in the element's
// `InteractiveElementState`, kept by the window under the element's id.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/app/drag.h"
#include "fendrel/elements/base_style_slot.h"
#include "fendrel/elements/packed_style_refinement.h"
#include "fendrel/elements/smooth_scroll.h"
#include "fendrel/executor/instant.h"
#include "fendrel/element/style_paint.h"
#include "fendrel/executor/task.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/style/style.h"
#include "fendrel/util/late_value.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/arena_ptr.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Fades

// How long hover and press styles take to fade in and out. An application
// global; without it state styles switch at once. Plain value.
struct InteractionMotion {
  Duration hover_fade_in = std::chrono::milliseconds(300);
  Duration hover_fade_out = std::chrono::milliseconds(450);
  Duration press_fade_in = std::chrono::milliseconds(50);
  Duration press_fade_out = std::chrono::milliseconds(180);
};

enum class FadeKind : std::uint8_t { GroupHover = 0, Hover = 1, GroupActive = 2, Active = 3 };

// How far one state style is applied (0 not at all, 1 fully) and where it is
// heading. Plain value.
struct FadeSlot {
  std::optional<Instant> last_update;
  float value = 0;
  float target = 0;
};

// The fade durations with the time of the style computation.
struct MotionNow {
  InteractionMotion durations;
  Instant now;
};

// Four slots: group hover, hover, group active, active. Plain value.
class InteractionFades {
 public:
  // Applies `refinement` as far as the slot says, without moving the slot;
  // whether that changed `style`.
  bool hold(FadeKind kind, Style& style, LazyRefinement&& refinement, bool active, bool motion) const;
  // Whether `hold` can change anything: false for an inactive style whose
  // slot rests at 0 or was never made, whatever the motion.
  bool may_hold(FadeKind kind, bool active) const { return active || !at_rest(kind, false); }
  // Moves the slot towards `active` and applies `refinement` as far as it
  // got; whether that changed `style`.
  bool apply(FadeKind kind, Style& style, LazyRefinement&& refinement, bool active,
             const std::optional<MotionNow>& motion);
  // What `apply` does to a slot at rest (`at_rest(kind, active)`) without a
  // clock: the slot stays where it is and forgets when it last moved.
  void settle(FadeKind kind, bool active) {
    const float target = active ? 1.0f : 0.0f;
    m_slots[index(kind)] = FadeSlot{std::nullopt, target, target};
    note(kind);
  }
  // Some slot has not reached its target.
  bool animating() const { return m_moving != 0; }
  // The slot rests where `active` puts it: moving it towards `active` needs
  // no clock, since it changes nothing.
  bool at_rest(FadeKind kind, bool active) const {
    const std::uint8_t bit = bit_of(kind);
    return (m_made & bit) == 0 || ((m_moving & bit) == 0 && ((m_on & bit) != 0) == active);
  }
  std::optional<FadeSlot> slot(FadeKind kind) const {
    if ((m_made & bit_of(kind)) == 0)
      return std::nullopt;
    return m_slots[index(kind)];
  }

 private:
  static std::size_t index(FadeKind kind) { return static_cast<std::size_t>(kind); }
  static std::uint8_t bit_of(FadeKind kind) { return static_cast<std::uint8_t>(1u << index(kind)); }
  // Records the slot as made, and whether it has reached its target and
  // which target that is.
  void note(FadeKind kind) {
    const std::uint8_t bit = bit_of(kind);
    const FadeSlot& slot = m_slots[index(kind)];
    m_made |= bit;
    m_moving = static_cast<std::uint8_t>(slot.value != slot.target ? m_moving | bit : m_moving & ~bit);
    m_on = static_cast<std::uint8_t>(slot.target == 1.0f ? m_on | bit : m_on & ~bit);
  }

  // One bit per slot: whether it was made, whether it has not reached its
  // target, and whether that target is 1. Every phase of every element
  // asks whether its fades rest; these answer without reading the slots.
  std::uint8_t m_made = 0;
  std::uint8_t m_moving = 0;
  std::uint8_t m_on = 0;
  std::array<FadeSlot, 4> m_slots{};
};

// Whether a state style sets a property that fades (background, border
// colour, text colour, opacity, visibility).
bool is_fadeable(const StyleRefinement& refinement);
// `a` to `b` at `t`, through premultiplied red, green and blue.
Hsla mix(Hsla a, Hsla b, float t);
// `to` (or `from`) with the fading properties blended at `t`.
Style blend(const Style& from, const Style& to, float t, bool prefer_to);

// A state style that applies while a named group is hovered or pressed.
struct GroupStyle {
  std::string group;
  StyleRefinement style;
};

// The hitboxes of the named groups being painted: an element of a group
// pushes its hitbox while it paints its content. Application global.
struct GroupHitboxes {
  std::unordered_map<std::string, std::vector<HitboxId>> stacks;

  static void push(const std::string& group, HitboxId id, App& app);
  // Fatal for a group that was never pushed.
  static void pop(const std::string& group, App& app);
  static std::optional<HitboxId> get(const std::string& group, App& app);
};

// ---------------------------------------------------------------------------
// Listener records

struct ActiveState {
  bool group = false;
  bool element = false;
  bool is_active() const { return group || element; }
};

struct HoverFlags {
  bool group = false;
  bool element = false;
};

struct KeyboardPress {
  bool pressed = false;
  std::uint64_t focus_change_count = 0;
};

enum class ClickKey : std::uint8_t { Enter, Space };

// A click by mouse (press and release) or by keyboard (Enter or Space on a
// focused element). Plain value.
struct ClickEvent {
  struct Mouse {
    MouseDownEvent down;
    MouseUpEvent up;
  };
  struct Keyboard {
    ClickKey key;
    Bounds<Pixels> bounds;
  };
  std::variant<Mouse, Keyboard> kind;

  bool is_keyboard() const { return std::holds_alternative<Keyboard>(kind); }
  const Mouse* mouse() const { return std::get_if<Mouse>(&kind); }
};

// A pointer move during a drag of a T. The dragged value is borrowed for the
// call.
template <class T>
struct DragMoveEvent {
  MouseMoveEvent event;
  Bounds<Pixels> bounds;
  const T& drag;
};

// ---------------------------------------------------------------------------
// Scrolling

// Glides a container's scroll offset towards where the wheel sent it,
// anchored to the offset it last set. Threading: main-thread-only, shared by
// an element and its listeners.
using ScrollGlide = SmoothScroll<Point<Pixels>>;

enum class ScrollStrategy : std::uint8_t { Top, Nearest };

struct ScrollHandleState {
  std::vector<Bounds<Pixels>> child_bounds;
  std::optional<std::pair<std::size_t, ScrollStrategy>> scroll_to_item;
  std::shared_ptr<Point<Pixels>> offset = std::make_shared<Point<Pixels>>();
  std::shared_ptr<OngoingScroll> ongoing = std::make_shared<OngoingScroll>();
  std::shared_ptr<ScrollGlide> smooth = std::make_shared<ScrollGlide>();
  Bounds<Pixels> bounds{};
  Size<Pixels> max_offset{};
  Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  bool scroll_to_bottom = false;
};

// Moves the handle's offset so that its requested item shows (top or
// nearest), once the item's bounds are known; the request waits till then.
void serve_scroll_to_item(ScrollHandleState& handle, Bounds<Pixels> viewport);

// A view's hold on one scrolling container: read its offset and extent,
// steer it. Cheap to copy. Threading: main-thread-only.
class ScrollHandle {
 public:
  ScrollHandle() : m_state(std::make_shared<ScrollHandleState>()) {}

  Point<Pixels> offset() const { return *m_state->offset; }
  void set_offset(Point<Pixels> offset) { *m_state->offset = offset; }
  Size<Pixels> max_offset() const { return m_state->max_offset; }
  Bounds<Pixels> bounds() const { return m_state->bounds; }
  const std::vector<Bounds<Pixels>>& child_bounds() const { return m_state->child_bounds; }
  // Served by the container's next prepaint that has that many children.
  void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest) {
    m_state->scroll_to_item = std::pair(index, strategy);
  }
  void scroll_to_bottom() { m_state->scroll_to_bottom = true; }
  const std::shared_ptr<ScrollHandleState>& state() const { return m_state; }

  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.m_state == b.m_state; }

 private:
  std::shared_ptr<ScrollHandleState> m_state;
};

// A place inside a scrolling container: the container's handle and where
// the anchored element last stood within the container's content (its
// origin in the window as laid out, before any scroll offset moved it),
// which the element's prepaint records. Cheap to copy; copies share the
// origin. Threading: main-thread-only.
class ScrollAnchor {
 public:
  explicit ScrollAnchor(ScrollHandle handle)
      : m_handle(std::move(handle)), m_last_origin(std::make_shared<Point<Pixels>>()) {}

  const ScrollHandle& handle() const { return m_handle; }
  Point<Pixels> last_origin() const { return *m_last_origin; }
  void set_last_origin(Point<Pixels> origin) const { *m_last_origin = origin; }
  // Scrolls the container so that the anchored element's top left corner
  // meets the viewport's, as the last frame placed them; the container's
  // next prepaint keeps the offset within its extent.
  void scroll_to() {
    const Point<Pixels> viewport = m_handle.bounds().origin;
    m_handle.set_offset(viewport - *m_last_origin);
  }

 private:
  ScrollHandle m_handle;
  std::shared_ptr<Point<Pixels>> m_last_origin;
};

// ---------------------------------------------------------------------------
// Tooltips

// The tooltip activity of one element.
struct ActiveTooltip {
  struct WaitingForShow {
    Task<void> task;
  };
  struct Visible {
    AnyTooltip tooltip;
    bool hoverable = false;
  };
  struct WaitingForHide {
    AnyTooltip tooltip;
    Task<void> task;
  };
  std::variant<WaitingForShow, Visible, WaitingForHide> state;
};
using ActiveTooltipCell = std::optional<ActiveTooltip>;

inline constexpr Duration k_tooltip_show_delay = std::chrono::milliseconds(700);
inline constexpr Duration k_tooltip_hide_delay = std::chrono::milliseconds(500);
inline constexpr float k_drag_threshold = 2.0f;

// ---------------------------------------------------------------------------
// Element state

struct PointerCells;

// The cells that an element's listeners share with its state, in one block:
// every frame reads several of them, and apart each would be a cache miss
// of its own. The tooltip comes first so that its presence flag shares a
// line with the flags after it.
struct SharedElementCells {
  ActiveTooltipCell active_tooltip;
  ActiveState active_state;
  HoverFlags hover_flags;
  bool hover_listener_state = false;
  bool long_press = false;
  KeyboardPress keyboard_press;
  std::optional<MouseDownEvent> pending_mouse_down;
};

// Kept by the window under the element's id from frame to frame; the shared
// cells are held by the element's listeners too.
struct InteractiveElementState {
  // What every phase reads first: the shared cells (hover flags, pressed
  // state, tooltip), the listener block and the fades.
  std::shared_ptr<SharedElementCells> shared_cells = std::make_shared<SharedElementCells>();
  // The cells of the element's own pointer listeners, refilled by each
  // paint rather than made anew (see `PointerCells`).
  std::shared_ptr<PointerCells> pointer_cells;
  InteractionFades fades;
  std::optional<FocusHandle> focus_handle;
  std::shared_ptr<Point<Pixels>> scroll_offset;
  std::shared_ptr<OngoingScroll> ongoing_scroll;
  std::shared_ptr<ScrollGlide> smooth_scroll;

  // A listener's own hold on one of the shared cells.
  template <class T>
  std::shared_ptr<T> share(T SharedElementCells::*cell) const {
    return std::shared_ptr<T>(shared_cells, &(*shared_cells.*cell));
  }
};

// ---------------------------------------------------------------------------
// Interactivity

template <class E>
using HitboxListener = std::function<void(const E&, DispatchPhase, const Hitbox&, Window&, App&)>;
template <class E>
using KeyListenerFn = std::function<void(const E&, DispatchPhase, Window&, App&)>;
using ClickListener = std::function<void(const ClickEvent&, Window&, App&)>;

// An element's click listeners in the order they were added. Most elements
// have one: it is kept in place, so that adding it allocates nothing, and
// the others lie behind one pointer, so that the set stays small.
class ClickListeners {
 public:
  void push_back(ClickListener&& listener) {
    if (!m_first) {
      m_first.emplace(std::move(listener));
      return;
    }
    if (!m_rest)
      m_rest = std::make_unique<std::vector<ClickListener>>();
    m_rest->push_back(std::move(listener));
  }
  bool empty() const { return !m_first.has_value(); }
  void clear() {
    m_first.reset();
    m_rest.reset();
  }
  // Calls each listener with `click`, first added first.
  void operator()(const ClickEvent& click, Window& window, App& app) const {
    if (!m_first)
      return;
    (*m_first)(click, window, app);
    if (m_rest) {
      for (const ClickListener& listener : *m_rest)
        listener(click, window, app);
    }
  }

 private:
  std::optional<ClickListener> m_first;
  std::unique_ptr<std::vector<ClickListener>> m_rest;
};

struct DragListener {
  AnyDragValue value;
  std::function<AnyView(const AnyDragValue&, Point<Pixels>, Window&, App&)> preview;
  std::function<std::optional<ExternalPaths>(const AnyDragValue&, Window&, App&)> external;
};

struct DropListener {
  TypeId type;
  std::function<void(const AnyDragValue&, Window&, App&)> listener;
};

struct DragOverStyle {
  TypeId type;
  std::function<StyleRefinement(const AnyDragValue&, Window&, App&)> style;
};

// The ARIA-like properties a view sets on an element's accessibility node;
// a member left unset writes nothing. Plain value.
struct AriaProperties {
  std::optional<SharedString> author_id;
  std::optional<SharedString> label;
  std::optional<SharedString> description;
  std::optional<SharedString> keyboard_shortcut;
  std::optional<bool> selected;
  std::optional<bool> disabled;
  std::optional<bool> expanded;
  std::optional<A11yToggled> toggled;
  std::optional<double> numeric_value;
  std::optional<double> min_numeric_value;
  std::optional<double> max_numeric_value;
  std::optional<double> numeric_value_step;
  std::optional<SharedString> value;
  std::optional<SharedString> placeholder;
  std::optional<A11yOrientation> orientation;
  std::optional<std::size_t> level;
  std::optional<std::size_t> position_in_set;
  std::optional<std::size_t> size_of_set;
  std::optional<std::size_t> row_index;
  std::optional<std::size_t> column_index;
  std::optional<std::size_t> row_count;
  std::optional<std::size_t> column_count;
  // A text input's selection and caret, in characters of `value`.
  std::optional<A11yTextSelection> text_selection;
  // The node's text is what is drawn inside it (see `A11yNode`).
  bool text_from_content = false;
};

// Adds child nodes under an element's own node once its children were
// prepainted: (the window's node builder, the element's node id).
using A11yChildrenHook = std::function<void(A11yNodeBuilder&, A11yNodeId)>;

// The other listeners, drag and drop settings and accessibility properties
// of one container (clicks, the hover callback and the tooltip are
// `PointerExtras`). Few containers of a frame have any, and every
// container is built, moved into the frame and dropped once per frame, so
// they live apart, made on first use. Threading: as `Interactivity`.
struct InteractivityExtras {
  std::vector<DragOverStyle> drag_over_styles;
  std::vector<std::pair<TypeId, GroupStyle>> group_drag_over_styles;

  std::vector<HitboxListener<MouseDownEvent>> mouse_down_listeners;
  std::vector<HitboxListener<MouseUpEvent>> mouse_up_listeners;
  std::vector<HitboxListener<MousePressureEvent>> mouse_pressure_listeners;
  std::vector<HitboxListener<MouseMoveEvent>> mouse_move_listeners;
  std::vector<HitboxListener<MouseExitEvent>> mouse_exit_listeners;
  std::vector<HitboxListener<FileDropEvent>> file_drop_listeners;
  std::vector<HitboxListener<ScrollWheelEvent>> scroll_wheel_listeners;
  std::vector<HitboxListener<PinchEvent>> pinch_listeners;
  std::vector<KeyListenerFn<KeyDownEvent>> key_down_listeners;
  std::vector<KeyListenerFn<KeyUpEvent>> key_up_listeners;
  std::vector<DispatchActionListener> action_listeners;
  std::vector<std::function<void(const ModifiersChangedEvent&, Window&, App&)>> modifiers_changed_listeners;
  std::vector<DropListener> drop_listeners;
  std::function<bool(const AnyDragValue&, Window&, App&)> can_drop;
  ClickListeners aux_click_listeners;
  std::optional<DragListener> drag_listener;
  // Whose origin the element's prepaint records.
  std::optional<ScrollAnchor> scroll_anchor;
  // The part of the window's own decorations the element is (a title bar
  // to drag the window by, its buttons): the window's hit test for the
  // desktop asks the frame's record of these.
  std::optional<WindowControlArea> window_control_area;

  // Accessibility: the node's properties (made on first use, since even
  // among these few elements most set none), the handlers of assistive
  // technology's requests, and a hook that adds child nodes.
  AriaProperties& aria() {
    if (!m_aria)
      m_aria = ArenaPtr<AriaProperties>::make();
    return *m_aria;
  }
  const AriaProperties* aria_if() const { return m_aria.get(); }
  A11yActionHandlers a11y_action_handlers;
  A11yChildrenHook a11y_children;
  // A handle inside the element (an input's text) whose focus the node
  // reports as its own, and which a focus request on the node focuses.
  std::optional<FocusHandle> a11y_focus;
  // Focus held for an element inside that tracks it, or else by this one.
  std::optional<FocusHandle> held_focus;
  // A scrolling box: how far inside its edges the keyboard's focus comes
  // to rest when it moves to an element inside (the fades drawn over the
  // edges would hide it nearer).
  float reveal_margin = 0;

  // Whether some listener or setting here needs a hitbox.
  bool wants_hitbox() const;
  bool has_drag_over_styles() const { return !drag_over_styles.empty() || !group_drag_over_styles.empty(); }

 private:
  ArenaPtr<AriaProperties> m_aria;
};

// What the usual interactive element (a button, a row) sets beyond its
// styles: click listeners, a hover callback and a tooltip. Kept apart from
// the other extras, so that such an element makes and drops only these.
// Written by the render and read by paint, frames apart: two whole cache
// lines. Threading: as `Interactivity`.
struct alignas(64) PointerExtras {
  // Written out, as for `Interactivity`: a defaulted constructor zero-fills
  // both lines before the members' own initializers run.
  PointerExtras() noexcept {}  // NOLINT(modernize-use-equals-default)

  ClickListeners click_listeners;
  std::shared_ptr<std::function<void(bool, Window&, App&)>> hover_listener;
  // The tooltip's builder, when `has_tooltip`.
  std::function<AnyView(Window&, App&)> tooltip_build;
  std::optional<std::uint64_t> tooltip_id;
  Duration tooltip_delay = k_tooltip_show_delay;
  bool has_tooltip = false;
  // The pointer may move onto the tooltip without it hiding.
  bool tooltip_hoverable = false;
  // The tooltip goes beside the element rather than by the pointer.
  bool tooltip_beside = false;

  // Replaces an earlier tooltip.
  void set_tooltip(std::function<AnyView(Window&, App&)> build, bool hoverable, bool beside = false) {
    tooltip_build = std::move(build);
    tooltip_hoverable = hoverable;
    tooltip_beside = beside;
    has_tooltip = true;
  }
  // Whether some listener or setting here needs a hitbox.
  bool wants_hitbox() const { return !click_listeners.empty() || hover_listener || has_tooltip; }
};

// Threading: main-thread-only; built by a render, consumed by one frame.
class Interactivity {
  // Members in the order of how often a frame reads them: every phase of
  // every element reads the first few cache lines (which state styles and
  // extras exist, the kept style), most elements never read the rest.
 private:
  ArenaPtr<InteractivityExtras> m_extras;
  ArenaPtr<PointerExtras> m_pointer;
  // The style that request layout kept for the later phases when a state
  // style took part in it (the base style is needed again then); otherwise
  // it is kept in the base style's slot. Whether it sets any text field:
  // the text refinement's presence flags lie across several cache lines,
  // and every phase asks.
  ArenaPtr<Style> m_frame_style;
  bool m_frame_text_set = false;
  // Whether the kept style is the base style alone, no state style applied.
  bool m_frame_style_plain = false;
  bool m_tracked_focused_at_paint = false;
  // Which of the rarely set members below are set, noted once request
  // layout has settled them: the later phases ask this of every element,
  // and the members themselves lie several cache lines apart.
  enum : std::uint8_t {
    k_rare_noted = 1,
    k_rare_focus = 2,
    k_rare_key_context = 4,
    k_rare_group = 8,
    k_rare_scroll_handle = 16,
  };
  std::uint8_t m_rare = 0;

 public:
  bool focusable = false;
  bool tab_stop = false;
  // Opens a tab group at `tab_index` around the element and its children.
  bool tab_group = false;
  HitboxMode hitbox_mode = HitboxMode::PassThrough;
  // Accessibility: the node's role (none: no node) and whether the element
  // is its container's current item; the properties and handlers are extras.
  std::optional<A11yRole> role;
  bool a11y_active_descendant = false;
  // State styles: in the element arena, since most elements have none.
  ArenaPtr<PackedStyleRefinement> focus_style, in_focus_style, focus_visible_style, hover_style, active_style;
  ArenaPtr<GroupStyle> group_hover_style, group_active_style;
  // Looked at in every prepaint, though few elements have them.
  std::shared_ptr<Point<Pixels>> scroll_offset;
  std::optional<ScrollHandle> scroll_handle;
  std::optional<FocusHandle> tracked_focus_handle;
  std::optional<std::string> group;
  Size<Pixels> content_size{};
  // How far the absolutely placed children reach from the element's own
  // corner: they count toward the scrolled extent as they stand, with no
  // padding added (an overlay that fills the box makes nothing scroll).
  Size<Pixels> placed_extent{};
  std::optional<ElementId> element_id;
  std::optional<KeyContext> key_context;
  std::optional<std::int64_t> tab_index;
  std::shared_ptr<OngoingScroll> ongoing_scroll;
  std::shared_ptr<ScrollGlide> smooth_scroll;

  // Writes the properties and the supported actions into the element's node.
  void write_a11y_info(A11yNode& node) const;
  // The focus and active-descendant step of prepaint, and the registration
  // of the action handlers during paint; nothing unless the window builds a
  // tree in this frame.
  void prepaint_a11y(const std::optional<GlobalElementId>& id, Window& window);
  // After the children's prepaint: an element holding the window's focus
  // for which no element inside claimed the reader's focus claims it for
  // its own node, being where the keys go.
  void claim_held_focus_a11y(const std::optional<GlobalElementId>& id, Window& window);
  void register_a11y_actions(const std::optional<GlobalElementId>& id, Window& window);

  // The extras, made on first use; `extras_if` never makes them.
  InteractivityExtras& extras() {
    if (!m_extras)
      m_extras = ArenaPtr<InteractivityExtras>::make();
    return *m_extras;
  }
  InteractivityExtras* extras_if() { return m_extras.get(); }
  const InteractivityExtras* extras_if() const { return m_extras.get(); }
  // Likewise for the click, hover and tooltip settings.
  PointerExtras& pointer_extras() {
    if (!m_pointer)
      m_pointer = ArenaPtr<PointerExtras>::make();
    return *m_pointer;
  }
  PointerExtras* pointer_extras_if() { return m_pointer.get(); }
  const PointerExtras* pointer_extras_if() const { return m_pointer.get(); }

  // Whether `tracked_focus_handle`, `key_context`, `group` and
  // `scroll_handle` are set.
  bool has_tracked_focus() const { return has_rare(k_rare_focus, &Interactivity::tracked_focus_handle); }
  bool has_key_context() const { return has_rare(k_rare_key_context, &Interactivity::key_context); }
  bool has_group() const { return has_rare(k_rare_group, &Interactivity::group); }
  bool has_scroll_handle() const { return has_rare(k_rare_scroll_handle, &Interactivity::scroll_handle); }

  // The text refinement that a phase's style hands down to the children,
  // null when it sets no text field.
  const TextStyleRefinement* text_of(const Style& style) const {
    if (&style == kept_style())
      return m_frame_text_set ? &style.text : nullptr;
    return style.text_refinement();
  }

  // The base refinement that a view's render builds; fatal once request
  // layout has replaced it with the computed style.
  StyleRefinement& base_style() { return m_base.refinement(); }

  // Written out, not defaulted: `Interactivity()` with a defaulted
  // constructor zero-fills the whole object before the members' own
  // initializers run, and every div makes one per frame. Each member has an
  // initializer of its own.
  Interactivity() noexcept {}  // NOLINT(modernize-use-equals-default)
  Interactivity(Interactivity&&) noexcept = default;
  Interactivity& operator=(Interactivity&&) noexcept = default;
  // A state still held (the element was dropped before its paint) goes
  // back to the window's frame only through paint; it is simply lost.
  ~Interactivity() = default;

  // The phases; `step` is the element's own work.
  // request layout: step(const Style&, Window&, App&) → LayoutId.
  template <class F>
  LayoutId request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app, F&& step);
  // prepaint: step(const Style&, Point<Pixels> scroll offset, const
  // std::optional<Hitbox>&, Window&, App&); the hitbox is the result.
  template <class F>
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                 Size<Pixels> content_size, Window& window, App& app, F&& step);
  // paint: step(const Style&, Window&, App&).
  template <class F>
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, const std::optional<Hitbox>& hitbox,
             Window& window, App& app, F&& step);

  bool should_insert_hitbox(const std::optional<CursorStyle>& cursor) const;
  // The style outside the phases, for elements that need it (the lists):
  // computed with the element state of `id` (a default one when the id has
  // none yet, kept afterwards), or with none without an id.
  Style compute_style(const std::optional<GlobalElementId>& id, const std::optional<Hitbox>& hitbox, Window& window,
                      App& app);
  // `state_styled`, when given, tells whether a state style changed the
  // style beyond the base one.
  Style compute_style_internal(const std::optional<Hitbox>& hitbox, InteractiveElementState* state, Window& window,
                               App& app, bool* state_styled = nullptr);
  // Applies the state styles that hold now to `style`, the base refined;
  // whether any changed it.
  bool apply_state_styles(Style& style, const std::optional<Hitbox>& hitbox, InteractiveElementState* state,
                          Window& window, App& app);

  // The parts of the phases that need no template.
  void begin_request_layout(InteractiveElementState* state, Window& window, App& app);
  const Style& begin_prepaint(Bounds<Pixels> bounds, Size<Pixels> content_size, InteractiveElementState* state,
                              Window& window, App& app, LateValue<Style>& scratch);
  // The style of one phase. Request layout computes it and keeps it in the
  // element arena when prepaint would compute the same (nothing that prepaint
  // sees differently: no group hover style, whose group may push its hitbox
  // in between), and paint takes it too when no state style can change it;
  // otherwise it is computed into `scratch`.
  enum class StylePhase : std::uint8_t { RequestLayout, Prepaint, Paint };
  const Style& phase_style(StylePhase phase, const std::optional<Hitbox>& hitbox, InteractiveElementState* state,
                           Window& window, App& app, LateValue<Style>& scratch);
  // Paint of an element whose fades have not all reached their targets:
  // settles those that paint can no longer move and asks for the frame that
  // moves the others on.
  void ask_fade_frame(const GlobalElementId& id, const std::optional<Hitbox>& hitbox, InteractiveElementState& state,
                      Window& window);
  // Whether paint's style is the base style that request layout kept.
  bool paints_plain(const std::optional<Hitbox>& hitbox, InteractiveElementState* state, Window& window, App& app);
  std::optional<Hitbox> insert_hitbox(const Style& style, Bounds<Pixels> bounds, Window& window);
  // The offset kept within the content's extent; `max` (when given) gets
  // how far the content scrolls.
  Point<Pixels> clamp_scroll_position(Bounds<Pixels> bounds, const Style& style, Window& window,
                                      Size<Pixels>* max = nullptr);
  void paint_mouse_listeners(const Hitbox& hitbox, InteractiveElementState* state, Window& window, App& app);
  void paint_scroll_listener(const Hitbox& hitbox, const Style& style, Window& window, App& app);
  // The content step's listeners (cursor, group, mouse, scroll, keys), and
  // its end.
  void paint_content_listeners(const std::optional<Hitbox>& hitbox, const Style& style,
                               InteractiveElementState* state, Window& window, App& app);
  void end_content(const std::optional<Hitbox>& hitbox, App& app);
  void paint_keyboard_listeners(Window& window, App& app);
  void paint_hover_group_handler(Window& window, App& app);
  // Asks for the lines of the state's pointer cells, which paint refills
  // once the element's style is painted: the last frame left them long ago.
  static void prefetch_pointer_cells(const InteractiveElementState* state);

 private:
  // Runs f(InteractiveElementState*) with the element's state (null without
  // an id). The state is taken from the window once per frame, kept here
  // between the phases and stored back at the end of paint (`last`).
  template <class F>
  auto with_state(const std::optional<GlobalElementId>& id, Window& window, bool last, F&& f);
  InteractiveElementState* borrow_state(const GlobalElementId& id, Window& window);
  void return_state(Window& window);
  // Until then the member itself is read; after, its line is left alone.
  template <class T>
  bool has_rare(std::uint8_t bit, std::optional<T> Interactivity::*member) const {
    if (m_rare & k_rare_noted)
      return (m_rare & bit) != 0;
    return (this->*member).has_value();
  }
  void note_rare() {
    m_rare = static_cast<std::uint8_t>(k_rare_noted | (tracked_focus_handle ? k_rare_focus : 0) |
                                       (key_context ? k_rare_key_context : 0) | (group ? k_rare_group : 0) |
                                       (scroll_handle ? k_rare_scroll_handle : 0));
  }
  bool has_fading_styles() const {
    return group_hover_style || hover_style || group_active_style || active_style;
  }
  // Whether a style beyond the base one can apply: then the style depends on
  // focus, hover, presses or drags and is computed in every phase.
  bool has_state_styles() const {
    return has_fading_styles() || focus_style || in_focus_style || focus_visible_style ||
           (m_extras && m_extras->has_drag_over_styles());
  }
  // The style that request layout kept, or null.
  const Style* kept_style() const {
    if (m_frame_style.valid())
      return m_frame_style.get();
    return m_base.computed() ? &m_base.style() : nullptr;
  }
  // The base style's cursor, read from the computed style once it replaced
  // the base: a default style has no cursor, so the answer is the same.
  std::optional<CursorStyle> base_cursor() const {
    return m_base.computed() ? m_base.style().mouse_cursor : m_base.refinement().mouse_cursor;
  }
  // The state's box, out of the window from request layout to paint.
  std::optional<ElementStateBox> m_state_box;
  std::optional<ElementStateKey> m_state_key;
  // The key's hash, taken while its path is in cache.
  std::uint64_t m_state_hash = 0;
  // Last, since it is most of the object's size: the members above, which
  // each phase reads for every element, then share a few cache lines.
  BaseStyleSlot m_base;
};

// The offset of a glide's next step on the next frame, then the view is
// notified; its paint asks for the step after.
void glide_scroll_offset(std::shared_ptr<Point<Pixels>> offset, std::shared_ptr<ScrollGlide> smooth,
                         std::optional<EntityId> view, Window& window);

// The clip that a box's overflow sets for its children (elements/div.cpp).
std::optional<Bounds<Pixels>> overflow_clip(const Style& style, Bounds<Pixels> bounds, Pixels rem_size);

// ---------------------------------------------------------------------------
// Template members

template <class F>
auto Interactivity::with_state(const std::optional<GlobalElementId>& id, Window& window, bool last, F&& f) {
  if (!id)
    return f(static_cast<InteractiveElementState*>(nullptr));
  InteractiveElementState* state = borrow_state(*id, window);
  detail::ScopeExit give_back{[&] {
    if (last)
      return_state(window);
  }};
  return f(state);
}

template <class F>
LayoutId Interactivity::request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app,
                                       F&& step) {
  return with_state(id, window, false, [&](InteractiveElementState* state) {
    begin_request_layout(state, window, app);
    LateValue<Style> scratch;
    const Style& style = phase_style(StylePhase::RequestLayout, std::nullopt, state, window, app, scratch);
    return step(style, window, app);
  });
}

template <class F>
std::optional<Hitbox> Interactivity::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                              Size<Pixels> content_size, Window& window, App& app, F&& step) {
  return with_state(id, window, false, [&](InteractiveElementState* state) {
    LateValue<Style> scratch;
    const Style& style = begin_prepaint(bounds, content_size, state, window, app, scratch);
    prepaint_a11y(id, window);
    // Here rather than at paint: a hidden element's node is still
    // published (a control shown only under the pointer, inside a hidden
    // box that is never painted), so what it lists is done when asked.
    register_a11y_actions(id, window);
    const TextStyleRefinement* text = text_of(style);
    return window.with_text_style(text, [&] {
      std::optional<Bounds<Pixels>> clip;
      if (style.overflow.x != Overflow::Visible || style.overflow.y != Overflow::Visible)
        clip = overflow_clip(style, bounds, window.rem_size());
      return window.with_content_mask(clip, [&] {
        std::optional<Hitbox> hitbox = insert_hitbox(style, bounds, window);
        Size<Pixels> max{};
        const Point<Pixels> offset = clamp_scroll_position(bounds, style, window, &max);
        // The keyboard's focus moving to an element inside moves this box.
        const bool scrolls = clip && scroll_offset &&
                             (style.overflow.x == Overflow::Scroll || style.overflow.y == Overflow::Scroll);
        const bool revealing = scrolls && window.focus_reveal().requested();
        if (tracked_focus_handle && window.focus_reveal().requested() &&
            window.focused() == std::optional<FocusId>(tracked_focus_handle->id()))
          window.focus_reveal().place(bounds);
        if (revealing)
          window.focus_reveal().enter(*clip, scroll_offset, max, Pixels(m_extras ? m_extras->reveal_margin : 0.0f));
        step(style, offset, hitbox, window, app);
        if (revealing)
          window.focus_reveal().leave();
        claim_held_focus_a11y(id, window);
        return hitbox;
      });
    });
  });
}

template <class F>
void Interactivity::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                          const std::optional<Hitbox>& hitbox, Window& window, App& app, F&& step) {
  static_cast<void>(with_state(id, window, true, [&](InteractiveElementState* state) {
    if (hitbox)
      prefetch_pointer_cells(state);
    LateValue<Style> scratch;
    const Style& style = phase_style(StylePhase::Paint, hitbox, state, window, app, scratch);
    if (state && state->fades.animating())
      ask_fade_frame(*id, hitbox, *state, window);
    paint_hover_group_handler(window, app);
    if (style.visibility == Visibility::Hidden)
      return 0;
    window.with_element_opacity(style.opacity, [&] {
      paint_style(style, bounds, window, app, [&](Window& window, App& app) {
        std::optional<Bounds<Pixels>> clip;
        if (style.overflow.x != Overflow::Visible || style.overflow.y != Overflow::Visible)
          clip = overflow_clip(style, bounds, window.rem_size());
        const TextStyleRefinement* text = text_of(style);
        window.with_text_style(text, [&] {
          const auto content = [&] {
            const bool grouped = tab_group && tab_index.has_value();
            if (grouped)
              window.begin_tab_group(*tab_index);
            paint_content_listeners(hitbox, style, state, window, app);
            step(style, window, app);
            end_content(hitbox, app);
            if (grouped)
              window.end_tab_group();
          };
          // A scrolling box's clip cuts what is scrolled out of view.
          if (clip && (style.overflow.x == Overflow::Scroll || style.overflow.y == Overflow::Scroll))
            window.with_scroll_viewport(*clip, content);
          else
            window.with_content_mask(clip, content);
        });
      });
    });
    return 0;
  }));
}

}  // namespace fendrel
