// The general container: a styled box around child elements. Every view is
// built of these. Its request layout asks for a node with its children, its
// prepaint places the children (clipped by the overflow, moved by the scroll
// offset) and its paint draws the box's decoration around its children; its
// `Interactivity` adds state styles, listeners, scrolling and tooltips.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/child_list.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/text_record.h"
// Strings as children: div().child("Hello").
#include "fendrel/elements/text.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {

// What the div's request layout hands to its later phases: its children's
// layout ids, in child order. Plain value.
struct DivFrameState {
  std::vector<LayoutId> child_layout_ids;
};

template <class E>
class Stateful;

// Threading: main-thread-only; built by a view's render and consumed by the
// frame's three phases.
class Div : public Styled<Div>, public ParentElement<Div>, public InteractiveElement<Div> {
 public:
  using RequestLayoutState = DivFrameState;
  using PrepaintState = std::optional<Hitbox>;
  using ChildrenPrepainted = std::function<void(const std::vector<Bounds<Pixels>>&, Window&, App&)>;
  // The image cache that the children load their images through, asked at
  // the start of each phase.
  using ImageCacheProvider = std::function<AnyImageCache(Window&, App&)>;
  // The order in which the children are prepainted: child indices, each
  // child once (one left out would be painted without its prepaint).
  using ChildPrepaintOrder = std::function<std::vector<std::size_t>(Window&, App&)>;

  // The interactivity is placed in the current element arena at once, so
  // that the div stays small while views build it, move it into a child list
  // or give it an id; the arena's clear destroys it.
  Div();
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;
  Div(const Div&) = delete;
  Div& operator=(const Div&) = delete;

  StyleRefinement& style() { return m_interactivity->base_style(); }
  Interactivity& interactivity() { return *m_interactivity; }
  void push_child(AnyElement child) { m_children.push(std::move(child)); }
  std::size_t child_count() const { return m_children.size(); }

  // Gives the div an id (replacing an earlier one): with it the div keeps
  // state from frame to frame.
  Stateful<Div> id(ElementId id) &&;
  // `f(child bounds, Window&, App&)` after the children were prepainted.
  Div&& on_children_prepainted(ChildrenPrepainted f) && {
    m_children_prepainted = std::move(f);
    return std::move(*this);
  }

  // Every image inside (that names no cache of its own) loads through the
  // cache `provider` answers, instead of the application's asset cache.
  Div&& image_cache_provider(ImageCacheProvider provider) && {
    options().image_cache_provider = std::move(provider);
    return std::move(*this);
  }
  // Prepaints the children in the order `order` answers (indices past the
  // last child are skipped); they are still painted in child order. For a
  // child whose prepaint needs what a later sibling's prepaint records.
  Div&& child_prepaint_order(ChildPrepaintOrder order) && {
    options().child_prepaint_order = std::move(order);
    return std::move(*this);
  }

  // What the text painted inside may do that the text check otherwise
  // reports (a marquee cut by its clip, a cross-fade's two texts).
  Div&& allow_text(TextAllowance allowance) && {
    m_text_allowance = m_text_allowance | allowance;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return m_interactivity->element_id; }
  const ElementId* id_if() const {
    const std::optional<ElementId>& id = m_interactivity->element_id;
    return id ? &*id : nullptr;
  }
  // Accessibility: the node's role, its properties, and the hook that adds
  // child nodes (taken out once, after the children were prepainted).
  std::optional<A11yRole> a11y_role() const { return m_interactivity->role; }
  void write_a11y_info(A11yNode& node) const { m_interactivity->write_a11y_info(node); }
  A11yChildrenHook take_a11y_children() {
    InteractivityExtras* extras = m_interactivity->extras_if();
    return extras ? std::exchange(extras->a11y_children, {}) : A11yChildrenHook{};
  }
  std::pair<LayoutId, DivFrameState> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app);
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, DivFrameState& state,
                                 Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, DivFrameState& state,
             std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  // The rarely set members, apart so that every other div stays small.
  struct Options {
    ImageCacheProvider image_cache_provider;
    ChildPrepaintOrder child_prepaint_order;
  };
  Options& options() {
    if (!m_options)
      m_options = ArenaPtr<Options>::make();
    return *m_options;
  }
  // The provider's cache, or none without a provider.
  std::optional<AnyImageCache> provided_image_cache(Window& window, App& app) const {
    if (!m_options || !m_options->image_cache_provider)
      return std::nullopt;
    return m_options->image_cache_provider(window, app);
  }

  ArenaBox<Interactivity> m_interactivity;
  ArenaPtr<Options> m_options;
  ChildList m_children;
  ChildrenPrepainted m_children_prepainted;
  TextAllowance m_text_allowance = TextAllowance::None;
};

// A div with an id. Threading: as `Div`.
template <>
class Stateful<Div> : public Div {
 public:
  explicit Stateful(Div&& div) : Div(std::move(div)) {}
  Stateful(Stateful&&) noexcept = default;
  Stateful& operator=(Stateful&&) noexcept = default;
};

inline Stateful<Div> Div::id(ElementId id) && {
  m_interactivity->element_id = std::move(id);
  return Stateful<Div>(std::move(*this));
}

inline Div div() { return Div(); }

// The clip that a box's overflow sets for its children, or none when both
// axes are visible: the bounds inset by the border when the border colour
// shows, with a visible axis keeping the full extent of the bounds.
std::optional<Bounds<Pixels>> overflow_clip(const Style& style, Bounds<Pixels> bounds, Pixels rem_size);

}  // namespace fendrel
