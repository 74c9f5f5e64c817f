// The builders that fill an element's `Interactivity` while a view renders:
// state styles, listeners, focus, drags and drops, tooltips and scrolling.
// Each consumes the element and returns it, like the style builders.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/style/styled.h"

namespace fendrel {

// A refinement built with the style builders: the argument and result of
// the functions given to `hover`, `active` and the other state styles. It
// owns its refinement, or builds into a state style's scratch refinement
// and notes which fields it set there: returning it from the function then
// copies a pointer, not the refinement. Move-only.
class StyleBuilder : public Styled<StyleBuilder> {
 public:
  StyleBuilder() : m_target(&m_own.emplace()) {}
  StyleBuilder(StyleBuilder&& other) noexcept : m_target(other.m_target), m_touches(other.m_touches) {
    if (other.m_own)
      m_target = &m_own.emplace(std::move(*other.m_own));
  }
  StyleBuilder& operator=(StyleBuilder&&) = delete;

  // The refinement, to change as one likes: then every field counts as set.
  StyleRefinement& style() {
    if (m_touches)
      m_touches->all = true;
    return *m_target;
  }
  // The refinement built, moved out.
  StyleRefinement value() && { return std::move(*m_target); }

  template <class T, class Owner>
  T& style_field(T Owner::*field) {
    T& written = m_target->*field;
    if (m_touches)
      m_touches->touch(*m_target, &written, sizeof(T));
    return written;
  }

 private:
  template <class Derived>
  friend class InteractiveElement;
  explicit StyleBuilder(StyleScratch& scratch) : m_target(&scratch.refinement()), m_touches(&scratch.touches()) {}

  std::optional<StyleRefinement> m_own;
  StyleRefinement* m_target;
  RefinementTouches* m_touches = nullptr;
};

// CRTP mixin: `Derived` provides `Interactivity& interactivity()`.
template <class Derived>
class InteractiveElement {
 public:
  using MouseDown = std::function<void(const MouseDownEvent&, Window&, App&)>;
  using MouseUp = std::function<void(const MouseUpEvent&, Window&, App&)>;
  using MouseMove = std::function<void(const MouseMoveEvent&, Window&, App&)>;
  using ScrollWheel = std::function<void(const ScrollWheelEvent&, Window&, App&)>;
  using Click = std::function<void(const ClickEvent&, Window&, App&)>;

  // --- Focus and keys

  Derived&& key_context(KeyContext context) && {
    interactivity().key_context = std::move(context);
    return self();
  }
  Derived&& track_focus(const FocusHandle& handle) && {
    interactivity().tracked_focus_handle = handle;
    interactivity().focusable = true;
    return self();
  }
  // Takes a focus handle from the element state (needs an id).
  Derived&& focusable() && {
    interactivity().focusable = true;
    return self();
  }
  Derived&& tab_index(std::int64_t index) && {
    interactivity().tab_index = index;
    return self();
  }
  Derived&& tab_stop(bool tab_stop) && {
    interactivity().tab_stop = tab_stop;
    return self();
  }
  // The element's focus handle and every one painted inside it keep their
  // order among themselves, placed together at the element's tab index.
  Derived&& tab_group() && {
    interactivity().tab_group = true;
    return self();
  }
  Derived&& on_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f) && {
    interactivity().extras().key_down_listeners.push_back(
        [f = std::move(f)](const KeyDownEvent& event, DispatchPhase phase, Window& window, App& app) {
          if (phase == DispatchPhase::Bubble)
            f(event, window, app);
        });
    return self();
  }
  Derived&& capture_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f) && {
    interactivity().extras().key_down_listeners.push_back(
        [f = std::move(f)](const KeyDownEvent& event, DispatchPhase phase, Window& window, App& app) {
          if (phase == DispatchPhase::Capture)
            f(event, window, app);
        });
    return self();
  }
  Derived&& on_key_up(std::function<void(const KeyUpEvent&, Window&, App&)> f) && {
    interactivity().extras().key_up_listeners.push_back(
        [f = std::move(f)](const KeyUpEvent& event, DispatchPhase phase, Window& window, App& app) {
          if (phase == DispatchPhase::Bubble)
            f(event, window, app);
        });
    return self();
  }
  // `f(const A&, Window&, App&)` when an A dispatched through the element
  // comes back up to it (the bubble phase only). Dispatch stops after `f`
  // unless `f` calls `App::set_propagate_event(true)`.
  template <class A, class F>
  Derived&& on_action(F&& f) && {
    interactivity().extras().action_listeners.push_back(DispatchActionListener{
        TypeId::of<A>(), std::make_shared<const std::function<void(const Action&, DispatchPhase, Window&, App&)>>(
                             [f = std::forward<F>(f)](const Action& action, DispatchPhase phase, Window& window,
                                                      App& app) {
                               if (phase == DispatchPhase::Bubble)
                                 f(static_cast<const A&>(action), window, app);
                             })});
    return self();
  }
  // `f(const A&, Window&, App&)` when an A dispatched through the element
  // passes it on the way down (the capture phase), before any element below
  // it; `App::set_propagate_event(false)` there keeps the action from every
  // element below and from the bubble phase. On the way back up the element
  // lets the action go on to the elements above it.
  template <class A, class F>
  Derived&& capture_action(F&& f) && {
    interactivity().extras().action_listeners.push_back(DispatchActionListener{
        TypeId::of<A>(), std::make_shared<const std::function<void(const Action&, DispatchPhase, Window&, App&)>>(
                             [f = std::forward<F>(f)](const Action& action, DispatchPhase phase, Window& window,
                                                      App& app) {
                               if (phase == DispatchPhase::Capture)
                                 f(static_cast<const A&>(action), window, app);
                               else
                                 app.set_propagate_event(true);
                             })});
    return self();
  }
  Derived&& on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f) && {
    interactivity().extras().modifiers_changed_listeners.push_back(std::move(f));
    return self();
  }

  // --- State styles

  template <class F>
  Derived&& hover(F&& f) && {
    interactivity().hover_style = build(std::forward<F>(f));
    return self();
  }
  template <class F>
  Derived&& active(F&& f) && {
    interactivity().active_style = build(std::forward<F>(f));
    return self();
  }
  template <class F>
  Derived&& focus(F&& f) && {
    interactivity().focus_style = build(std::forward<F>(f));
    return self();
  }
  template <class F>
  Derived&& in_focus(F&& f) && {
    interactivity().in_focus_style = build(std::forward<F>(f));
    return self();
  }
  template <class F>
  Derived&& focus_visible(F&& f) && {
    interactivity().focus_visible_style = build(std::forward<F>(f));
    return self();
  }
  Derived&& group(std::string name) && {
    interactivity().group = std::move(name);
    return self();
  }
  template <class F>
  Derived&& group_hover(std::string group, F&& f) && {
    interactivity().group_hover_style =
        ArenaPtr<GroupStyle>::make(GroupStyle{std::move(group), build_value(std::forward<F>(f))});
    return self();
  }
  template <class F>
  Derived&& group_active(std::string group, F&& f) && {
    interactivity().group_active_style =
        ArenaPtr<GroupStyle>::make(GroupStyle{std::move(group), build_value(std::forward<F>(f))});
    return self();
  }
  // `f(StyleBuilder&&, const T&, Window&, App&)` while a T is dragged over.
  template <class T, class F>
  Derived&& drag_over(F&& f) && {
    interactivity().extras().drag_over_styles.push_back(DragOverStyle{
        TypeId::of<T>(), [f = std::forward<F>(f)](const AnyDragValue& value, Window& window, App& app) {
          return take_value(f(StyleBuilder(), *value.template get<T>(), window, app));
        }});
    return self();
  }
  template <class T, class F>
  Derived&& group_drag_over(std::string group, F&& f) && {
    interactivity().extras().group_drag_over_styles.emplace_back(TypeId::of<T>(),
                                                        GroupStyle{std::move(group), build_value(std::forward<F>(f))});
    return self();
  }
  // The element is this part of the window's own decorations, for the
  // desktop's hit test (it gets a hitbox for that).
  Derived&& window_control_area(WindowControlArea area) && {
    interactivity().extras().window_control_area = area;
    return self();
  }
  // Blocks hover (and, with `all`, everything) behind the element.
  Derived&& occlude(bool all = true) && {
    interactivity().hitbox_mode = all ? HitboxMode::BlockAll : HitboxMode::BlockHover;
    return self();
  }

  // --- Mouse

  Derived&& on_mouse_down(MouseButton button, MouseDown f) && {
    interactivity().extras().mouse_down_listeners.push_back(
        [button, f = std::move(f)](const MouseDownEvent& event, DispatchPhase phase, const Hitbox& hitbox,
                                   Window& window, App& app) {
          if (phase == DispatchPhase::Bubble && event.button == button && window.is_hovered(hitbox))
            f(event, window, app);
        });
    return self();
  }
  Derived&& on_any_mouse_down(MouseDown f) && {
    interactivity().extras().mouse_down_listeners.push_back([f = std::move(f)](const MouseDownEvent& event,
                                                                      DispatchPhase phase, const Hitbox& hitbox,
                                                                      Window& window, App& app) {
      if (phase == DispatchPhase::Bubble && window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  Derived&& capture_any_mouse_down(MouseDown f) && {
    interactivity().extras().mouse_down_listeners.push_back([f = std::move(f)](const MouseDownEvent& event,
                                                                      DispatchPhase phase, const Hitbox& hitbox,
                                                                      Window& window, App& app) {
      if (phase == DispatchPhase::Capture && window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  Derived&& on_mouse_down_out(MouseDown f) && {
    interactivity().extras().mouse_down_listeners.push_back([f = std::move(f)](const MouseDownEvent& event,
                                                                      DispatchPhase phase, const Hitbox& hitbox,
                                                                      Window& window, App& app) {
      // A press on an in-window prompt is the prompt's: what lies under it
      // (an open menu) stays.
      if (phase == DispatchPhase::Capture && !hitbox.bounds.contains(window.mouse_position()) &&
          !window.has_prompt())
        f(event, window, app);
    });
    return self();
  }
  Derived&& on_mouse_up(MouseButton button, MouseUp f) && {
    interactivity().extras().mouse_up_listeners.push_back([button, f = std::move(f)](const MouseUpEvent& event,
                                                                            DispatchPhase phase, const Hitbox& hitbox,
                                                                            Window& window, App& app) {
      if (phase == DispatchPhase::Bubble && event.button == button && window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  Derived&& capture_any_mouse_up(MouseUp f) && {
    interactivity().extras().mouse_up_listeners.push_back([f = std::move(f)](const MouseUpEvent& event, DispatchPhase phase,
                                                                    const Hitbox& hitbox, Window& window, App& app) {
      if (phase == DispatchPhase::Capture && window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  Derived&& on_mouse_up_out(MouseButton button, MouseUp f) && {
    interactivity().extras().mouse_up_listeners.push_back([button, f = std::move(f)](const MouseUpEvent& event,
                                                                            DispatchPhase phase, const Hitbox& hitbox,
                                                                            Window& window, App& app) {
      if (phase == DispatchPhase::Capture && event.button == button && !window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  Derived&& on_mouse_move(MouseMove f) && {
    interactivity().extras().mouse_move_listeners.push_back([f = std::move(f)](const MouseMoveEvent& event,
                                                                      DispatchPhase phase, const Hitbox& hitbox,
                                                                      Window& window, App& app) {
      if (phase == DispatchPhase::Bubble && window.is_hovered(hitbox))
        f(event, window, app);
    });
    return self();
  }
  // `f(const DragMoveEvent<T>&, Window&, App&)` while a T is dragged.
  template <class T, class F>
  Derived&& on_drag_move(F&& f) && {
    interactivity().extras().mouse_move_listeners.push_back([f = std::forward<F>(f)](const MouseMoveEvent& event,
                                                                            DispatchPhase phase, const Hitbox& hitbox,
                                                                            Window& window, App& app) mutable {
      if (phase != DispatchPhase::Capture)
        return;
      const AnyDrag* drag = app.active_drag();
      const T* value = drag ? drag->value.template get<T>() : nullptr;
      if (value)
        f(DragMoveEvent<T>{event, hitbox.bounds, *value}, window, app);
    });
    return self();
  }
  Derived&& on_scroll_wheel(ScrollWheel f) && {
    interactivity().extras().scroll_wheel_listeners.push_back([f = std::move(f)](const ScrollWheelEvent& event,
                                                                        DispatchPhase phase, const Hitbox& hitbox,
                                                                        Window& window, App& app) {
      if (phase == DispatchPhase::Bubble && window.is_in_hit_test(hitbox))
        f(event, window, app);
    });
    return self();
  }
  // `f(bool hovered, Window&, App&)`; replaces an earlier one.
  Derived&& on_hover(std::function<void(bool, Window&, App&)> f) && {
    interactivity().pointer_extras().hover_listener = std::make_shared<std::function<void(bool, Window&, App&)>>(std::move(f));
    return self();
  }
  // Clicks by mouse (left button) and by keyboard; needs an id.
  Derived&& on_click(Click f) && {
    interactivity().pointer_extras().click_listeners.push_back(std::move(f));
    return self();
  }
  // Clicks of the other buttons; needs an id.
  Derived&& on_aux_click(Click f) && {
    interactivity().extras().aux_click_listeners.push_back(std::move(f));
    return self();
  }

  // --- Drags and drops

  // Drags `value` away; `preview(const T&, Point<Pixels> cursor offset,
  // Window&, App&)` returns the view that follows the pointer.
  template <class T, class F>
  Derived&& on_drag(T value, F&& preview) && {
    interactivity().extras().drag_listener = DragListener{
        AnyDragValue::of(std::make_shared<T>(std::move(value))),
        [preview = std::forward<F>(preview)](const AnyDragValue& value, Point<Pixels> offset, Window& window,
                                             App& app) { return preview(*value.template get<T>(), offset, window, app); },
        nullptr};
    return self();
  }
  // `f(const T&, Window&, App&)` when a T is dropped here.
  template <class T, class F>
  Derived&& on_drop(F&& f) && {
    interactivity().extras().drop_listeners.push_back(
        DropListener{TypeId::of<T>(), [f = std::forward<F>(f)](const AnyDragValue& value, Window& window, App& app) {
                       f(*value.template get<T>(), window, app);
                     }});
    return self();
  }
  Derived&& can_drop(std::function<bool(const AnyDragValue&, Window&, App&)> predicate) && {
    interactivity().extras().can_drop = std::move(predicate);
    return self();
  }

  // --- Accessibility: a node exists only with an id and a role (other
  // than the generic container) while an assistive technology listens.

  Derived&& role(A11yRole role) && {
    interactivity().role = role;
    return self();
  }
  Derived&& aria(AriaProperties properties) && {
    interactivity().extras().aria() = std::move(properties);
    return self();
  }
  Derived&& aria_label(SharedString label) && {
    interactivity().extras().aria().label = std::move(label);
    return self();
  }
  Derived&& aria_description(SharedString description) && {
    interactivity().extras().aria().description = std::move(description);
    return self();
  }
  Derived&& aria_value(SharedString value) && {
    interactivity().extras().aria().value = std::move(value);
    return self();
  }
  // The node reads as the text its children draw, each character where it
  // is drawn: for read-only text laid out by many elements (rich text).
  Derived&& aria_text_from_content() && {
    interactivity().extras().aria().text_from_content = true;
    return self();
  }
  Derived&& aria_selected(bool selected) && {
    interactivity().extras().aria().selected = selected;
    return self();
  }
  Derived&& aria_expanded(bool expanded) && {
    interactivity().extras().aria().expanded = expanded;
    return self();
  }
  Derived&& aria_toggled(A11yToggled toggled) && {
    interactivity().extras().aria().toggled = toggled;
    return self();
  }
  Derived&& aria_position(std::size_t position_in_set, std::size_t size_of_set) && {
    interactivity().extras().aria().position_in_set = position_in_set;
    interactivity().extras().aria().size_of_set = size_of_set;
    return self();
  }
  // `f(optional action data, Window&, App&)` when assistive technology
  // requests `action` on this element's node (needs an id).
  Derived&& on_a11y_action(A11yAction action, A11yActionHandler f) && {
    interactivity().extras().a11y_action_handlers.emplace_back(action, std::move(f));
    return self();
  }
  // The node stands for `handle` (an element inside it with no node of its
  // own): it is focused while the handle is (needs an id).
  Derived&& a11y_focus(FocusHandle handle) && {
    interactivity().extras().a11y_focus = std::move(handle);
    return self();
  }
  // The element holds `handle` for an element inside it that tracks it,
  // and holds it itself when none does: the keys then reach this element,
  // and its node (it needs an id) is the reader's focus unless a node
  // inside claims it, rather than the whole window.
  Derived&& hold_focus(FocusHandle handle) && {
    interactivity().extras().held_focus = std::move(handle);
    return self();
  }
  // This element is the current item of the focused container around it.
  Derived&& a11y_active_descendant(bool active = true) && {
    interactivity().a11y_active_descendant = active;
    return self();
  }
  Derived&& on_a11y_children(A11yChildrenHook hook) && {
    interactivity().extras().a11y_children = std::move(hook);
    return self();
  }

  // --- Tooltips

  // `build(Window&, App&)` returns the tooltip's view; needs an id.
  Derived&& tooltip(std::function<AnyView(Window&, App&)> build) && {
    interactivity().pointer_extras().set_tooltip(std::move(build), false);
    return self();
  }
  // A tooltip placed beside the element, over nothing of the element's
  // neighbours along its side (the rows of a list above and below).
  Derived&& tooltip_beside(std::function<AnyView(Window&, App&)> build) && {
    interactivity().pointer_extras().set_tooltip(std::move(build), false, true);
    return self();
  }
  // A tooltip the pointer may move onto without it hiding.
  Derived&& hoverable_tooltip(std::function<AnyView(Window&, App&)> build) && {
    interactivity().pointer_extras().set_tooltip(std::move(build), true);
    return self();
  }
  Derived&& tooltip_delay(Duration delay) && {
    interactivity().pointer_extras().tooltip_delay = delay;
    return self();
  }

  // --- Scrolling

  // The container scrolls through `handle`'s cells and records its extent
  // and children there.
  Derived&& track_scroll(const ScrollHandle& handle) && {
    interactivity().scroll_handle = handle;
    return self();
  }
  Derived&& soft_scroll(const ScrollHandle& handle) && { return std::move(self()).track_scroll(handle); }
  // The element records where it stands in its scrolled content in
  // `anchor`, which can then scroll it into view.
  Derived&& anchor_scroll(const ScrollAnchor& anchor) && {
    interactivity().extras().scroll_anchor = anchor;
    return self();
  }
  Derived&& overflow_scroll() && {
    interactivity().base_style().overflow.x = Overflow::Scroll;
    interactivity().base_style().overflow.y = Overflow::Scroll;
    return self();
  }
  Derived&& overflow_x_scroll() && {
    interactivity().base_style().overflow.x = Overflow::Scroll;
    return self();
  }
  Derived&& overflow_y_scroll() && {
    interactivity().base_style().overflow.y = Overflow::Scroll;
    return self();
  }

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }
  Derived&& self() { return std::move(derived()); }
  Interactivity& interactivity() { return derived().interactivity(); }
  // Built in the thread's scratch refinement and packed into the element
  // arena: every state style is built once per frame, and most are never
  // applied.
  template <class F>
  static ArenaPtr<PackedStyleRefinement> build(F&& f) {
    StyleScratch scratch;
    StyleBuilder built = std::forward<F>(f)(StyleBuilder(scratch));
    return PackedStyleRefinement::place(std::move(*built.m_target), &scratch);
  }
  template <class F>
  static StyleRefinement build_value(F&& f) {
    return take_value(std::forward<F>(f)(StyleBuilder()));
  }
  static StyleRefinement take_value(StyleBuilder&& built) { return std::move(built).value(); }
};

}  // namespace fendrel
