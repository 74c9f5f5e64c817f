// The element contract and the phase machine that drives every element
// through one frame: request layout, prepaint, paint, with measurement as a
// layout root on the side. An element and its phase state live together in
// the frame's element arena as a `Drawable`; `AnyElement` is the erased
// handle that parents, views and the window hold.
//
// An element type E provides:
//   using RequestLayoutState = R;  using PrepaintState = P;
//   std::optional<ElementId> id() const;
//   std::pair<LayoutId, R> request_layout(const
//   std::optional<GlobalElementId>&, Window&, App&); P prepaint(const
//   std::optional<GlobalElementId>&, Bounds<Pixels>, R&, Window&, App&); void
//   paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, R&, P&,
//   Window&, App&);
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"

namespace fendrel {

template <class E>
concept Element = std::movable<E> &&
    requires(E& e, const E& ce, const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
             typename E::RequestLayoutState& r, typename E::PrepaintState& p, Window& window, App& app) {
  { ce.id() } -> std::convertible_to<std::optional<ElementId>>;
  { e.request_layout(id, window, app) } -> std::same_as<std::pair<LayoutId, typename E::RequestLayoutState>>;
  { e.prepaint(id, bounds, r, window, app) } -> std::same_as<typename E::PrepaintState>;
  e.paint(id, bounds, r, p, window, app);
};

// The optional accessibility side of an element: a role (no node without
// one), the properties it writes into its node, and a one-shot hook that
// adds child nodes after its prepaint.
template <class E>
concept HasA11yRole = requires(const E& ce) {
  { ce.a11y_role() } -> std::convertible_to<std::optional<A11yRole>>;
};
template <class E>
concept WritesA11yInfo = requires(const E& ce, A11yNode& node) { ce.write_a11y_info(node); };
template <class E>
concept HasA11yChildren = requires(E& e) { e.take_a11y_children(); };

// Empty request-layout or prepaint state.
struct NoState {};

// The phase messages; each is a programming error of the driving code.
namespace phase_errors {
inline constexpr const char* k_request_layout_once = "must call request_layout only once";
inline constexpr const char* k_measure_after_paint = "cannot measure after painting";
inline constexpr const char* k_prepaint_before_layout = "must call request_layout before prepaint";
inline constexpr const char* k_paint_before_prepaint = "must call prepaint before paint";
}  // namespace phase_errors

// An element with its phase state; placed in the arena as one block.
// Threading: main-thread-only.
template <Element E>
class Drawable {
 public:
  using R = typename E::RequestLayoutState;
  using P = typename E::PrepaintState;

  // Taken by reference: an element can be a few kilobytes, and each extra
  // move on its way into the arena is paid once per element per frame.
  explicit Drawable(E&& element) : m_element(std::move(element)) {}

  E& element() { return m_element; }

  // The phases take what they need out of the phase state in place and
  // leave it `Initial` while the element's own step runs, so that a nested
  // call of the same phase is caught; an element pays no copy of the state.
  LayoutId request_layout(Window& window, App& app) {
    if (!std::holds_alternative<Initial>(m_phase))
      fatal(phase_errors::k_request_layout_once);
    std::optional<GlobalElementId> global_id;
    // The id stays on the window's stack by address until it is popped, so
    // an id handed out by value is kept here until then.
    std::optional<ElementId> given_id;
    const ElementId* id = nullptr;
    if constexpr (requires(const E& element) { { element.id_if() } -> std::same_as<const ElementId*>; }) {
      // Read in place: a copy of the id costs as much as pushing it.
      id = std::as_const(m_element).id_if();
    } else {
      given_id = m_element.id();
      id = given_id ? &*given_id : nullptr;
    }
    if (id)
      global_id = window.push_frame_element_id(*id);
    detail::ScopeExit pop{[&] {
      if (global_id)
        window.pop_element_id();
    }};
    auto [layout_id, state] = m_element.request_layout(global_id, window, app);
    pop.armed = false;
    if (global_id)
      window.pop_element_id();
    m_phase = LayoutRequested{layout_id, std::move(global_id), std::move(state)};
    return layout_id;
  }

  Size<Pixels> layout_as_root(Size<AvailableSpace> available, Window& window, App& app) {
    if (std::holds_alternative<Initial>(m_phase))
      request_layout(window, app);
    Phase phase = std::exchange(m_phase, Initial{});
    LayoutId layout_id;
    std::optional<GlobalElementId> global_id;
    std::optional<R> state;
    if (auto* requested = std::get_if<LayoutRequested>(&phase)) {
      layout_id = requested->layout_id;
      global_id = std::move(requested->global_id);
      state.emplace(std::move(requested->state));
      window.compute_layout(layout_id, available, app);
    } else if (auto* measured = std::get_if<Measured>(&phase)) {
      layout_id = measured->layout_id;
      global_id = std::move(measured->global_id);
      state.emplace(std::move(measured->state));
      if (!(measured->available.width == available.width && measured->available.height == available.height))
        window.compute_layout(layout_id, available, app);
    } else {
      fatal(phase_errors::k_measure_after_paint);
    }
    m_phase = Measured{layout_id, std::move(global_id), available, std::move(*state)};
    return window.layout_engine().layout_bounds(layout_id, window.scale_factor()).size;
  }

  void prepaint(Window& window, App& app) {
    LayoutId layout_id;
    std::optional<GlobalElementId> global_id;
    std::optional<R> state;
    if (auto* requested = std::get_if<LayoutRequested>(&m_phase)) {
      layout_id = requested->layout_id;
      global_id = std::move(requested->global_id);
      state.emplace(std::move(requested->state));
    } else if (auto* measured = std::get_if<Measured>(&m_phase)) {
      layout_id = measured->layout_id;
      global_id = std::move(measured->global_id);
      state.emplace(std::move(measured->state));
    } else {
      fatal(phase_errors::k_prepaint_before_layout);
    }
    m_phase.template emplace<Initial>();
    // The path is already known: only its last id goes back on the stack.
    const ElementId* own_id = own_id_of(global_id);
    window.with_element_id(own_id, [&] {
      const Bounds<Pixels> bounds = window.layout_bounds(layout_id);
      std::optional<A11yNodeId> a11y_node;
      if constexpr (HasA11yRole<E>) {
        if (global_id && window.a11y_active())
          a11y_node = push_a11y_node(*global_id, bounds, window);
      }
      DispatchTree& tree = window.next_dispatch_tree();
      const DispatchNodeId node = tree.push_node();
      P prepainted = m_element.prepaint(global_id, bounds, *state, window, app);
      window.next_dispatch_tree().pop_node();
      if (a11y_node) {
        if constexpr (HasA11yChildren<E>) {
          if (auto hook = m_element.take_a11y_children())
            hook(window.a11y().builder(), *a11y_node);
        }
        window.a11y().builder().pop();
      }
      m_phase = Prepainted{node, std::move(global_id), bounds, std::move(*state), std::move(prepainted)};
    });
  }

  // Hands back R and P, which the caller releases.
  std::pair<R, P> paint(Window& window, App& app) {
    auto* prepainted = std::get_if<Prepainted>(&m_phase);
    if (!prepainted)
      fatal(phase_errors::k_paint_before_prepaint);
    Prepainted taken = std::move(*prepainted);
    m_phase.template emplace<Initial>();
    const ElementId* own_id = own_id_of(taken.global_id);
    return window.with_element_id(own_id, [&]() -> std::pair<R, P> {
      window.next_dispatch_tree().set_active_node(taken.node);
      m_element.paint(taken.global_id, taken.bounds, taken.state, taken.prepaint, window, app);
      m_phase.template emplace<Painted>();
      return {std::move(taken.state), std::move(taken.prepaint)};
    });
  }

 private:
  // The last id of the element's path, for the window's stack: the
  // element's own when it keeps one in place, so that the path's block is
  // not read again after request layout.
  const ElementId* own_id_of(const std::optional<GlobalElementId>& global_id) const {
    if (!global_id)
      return nullptr;
    if constexpr (requires(const E& element) { { element.id_if() } -> std::same_as<const ElementId*>; }) {
      if (const ElementId* id = m_element.id_if())
        return id;
    }
    return &global_id->back();
  }

  // Opens the element's accessibility node when it declares a role other
  // than the generic container; the id when the node was taken.
  std::optional<A11yNodeId> push_a11y_node(const GlobalElementId& global_id, Bounds<Pixels> bounds, Window& window) {
    const std::optional<A11yRole> role = m_element.a11y_role();
    if (!role || *role == A11yRole::GenericContainer)
      return std::nullopt;
    const A11yNodeId id = global_id.a11y_node_id();
    A11yNode node(*role);
    const float s = window.scale_factor();
    const auto device = [s](Bounds<Pixels> b) {
      const float x = b.origin.x.value();
      const float y = b.origin.y.value();
      return A11yRect{static_cast<double>(x * s), static_cast<double>(y * s),
                      static_cast<double>((x + b.size.width.value()) * s),
                      static_cast<double>((y + b.size.height.value()) * s)};
    };
    node.bounds = device(bounds);
    // What the boxes around it clip away is not on the screen: a node
    // scrolled out of its box is not showing.
    const Bounds<Pixels> visible = bounds.intersect(window.content_mask());
    if (visible != bounds)
      node.visible_bounds = visible.is_empty() ? A11yRect{node.bounds->x0, node.bounds->y0, node.bounds->x0,
                                                          node.bounds->y0}
                                               : device(visible);
    if constexpr (WritesA11yInfo<E>)
      m_element.write_a11y_info(node);
    window.a11y().set_bounds(id, bounds);
    if (!window.a11y().builder().push(id, std::move(node)))
      return std::nullopt;
    return id;
  }

  struct Initial {};
  struct LayoutRequested {
    LayoutId layout_id;
    std::optional<GlobalElementId> global_id;
    R state;
  };
  struct Measured {
    LayoutId layout_id;
    std::optional<GlobalElementId> global_id;
    Size<AvailableSpace> available;
    R state;
  };
  struct Prepainted {
    DispatchNodeId node;
    std::optional<GlobalElementId> global_id;
    Bounds<Pixels> bounds;
    R state;
    P prepaint;
  };
  struct Painted {};
  using Phase = std::variant<Initial, LayoutRequested, Measured, Prepainted, Painted>;

  E m_element;
  Phase m_phase;
};

// One constant table per element type.
template <Element E>
inline constexpr ElementVTable element_vtable{
    [](void* drawable) -> void* { return &static_cast<Drawable<E>*>(drawable)->element(); },
    TypeId::of<E>(),
    [](void* drawable, Window& window, App& app) {
      return static_cast<Drawable<E>*>(drawable)->request_layout(window, app);
    },
    [](void* drawable, Window& window, App& app) { static_cast<Drawable<E>*>(drawable)->prepaint(window, app); },
    [](void* drawable, Window& window, App& app) {
      // R and P end right here, with the element's paint.
      static_cast<void>(static_cast<Drawable<E>*>(drawable)->paint(window, app));
    },
    [](void* drawable, Size<AvailableSpace> available, Window& window, App& app) {
      return static_cast<Drawable<E>*>(drawable)->layout_as_root(available, window, app);
    },
};

// Places the element in the thread's current element arena (the draw's, or
// the thread's own outside a draw).
// An lvalue is copied; an rvalue moves once, straight into its place.
template <class T, class E = std::remove_cvref_t<T>>
requires Element<E>
AnyElement make_any_element(T&& element) {
  ArenaBox<Drawable<E>> box = with_element_arena([&](Arena& arena) {
    return arena.alloc([&] {
      if constexpr (std::is_lvalue_reference_v<T>)
        return Drawable<E>(E(element));
      else
        return Drawable<E>(std::move(element));
    });
  });
  return AnyElement(box.template erase<void>(), &element_vtable<E>);
}

// How a value becomes an element. Specialised for element types (the value
// itself), `AnyElement`, views (`Entity<T>` of a type that renders,
// `AnyView`) and components (fendrel/view/view.h). A class template, so that
// specialisations declared after a use are still found.
template <class T>
struct IntoElementImpl;

template <class T>
concept IntoElement = requires(T&& value) {
  { IntoElementImpl<std::remove_cvref_t<T>>::convert(std::forward<T>(value)) } -> std::same_as<AnyElement>;
};

template <class T>
AnyElement into_any_element(T&& value) {
  return IntoElementImpl<std::remove_cvref_t<T>>::convert(std::forward<T>(value));
}

template <>
struct IntoElementImpl<AnyElement> {
  static AnyElement convert(AnyElement element) { return element; }
};

template <Element E>
struct IntoElementImpl<E> {
  template <class U>
  requires std::same_as<std::remove_cvref_t<U>, E>
  static AnyElement convert(U&& element) { return make_any_element(std::forward<U>(element)); }
};

// The element that takes no space and draws nothing (display none).
// Plain value.
struct Empty {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app);
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window&, App&) { return {}; }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

// The child-gathering builders of elements that hold children: `Derived`
// provides `void extend(AnyElement)`; children keep their order of arrival.
// Builders are rvalue-qualified like the style builders.
template <class Derived>
class ParentElement {
 public:
  template <class T>
  Derived&& child(T&& value) && {
    self().push_child(into_any_element(std::forward<T>(value)));
    return std::move(self());
  }
  template <class Range>
  Derived&& children(Range&& values) && {
    for (auto&& value : values)
      self().push_child(into_any_element(std::move(value)));
    return std::move(self());
  }
  void extend(std::vector<AnyElement> elements) {
    for (AnyElement& element : elements)
      self().push_child(std::move(element));
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace fendrel
