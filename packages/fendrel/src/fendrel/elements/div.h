// The general container: a styled box around child elements. Every view is
// built of these. Its request layout asks for a node with its children, its
// prepaint places the children (clipped by the overflow) and its paint draws
// the box's decoration around its children.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/child_list.h"
#include "fendrel/element/element.h"
// Strings as children: div().child("Hello").
#include "fendrel/elements/text.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {

// What the div's request layout hands to its later phases: nothing the
// children do not keep themselves. Plain value.
struct DivFrameState {};

// Threading: main-thread-only; built by a view's render and consumed by the
// frame's three phases.
class Div : public Styled<Div>, public ParentElement<Div> {
 public:
  using RequestLayoutState = DivFrameState;
  using PrepaintState = std::optional<Hitbox>;

  Div() = default;
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;

  StyleRefinement& style() { return m_base_style; }
  void push_child(AnyElement child) { m_children.push(std::move(child)); }
  std::size_t child_count() const { return m_children.size(); }

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, DivFrameState> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app);
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, DivFrameState& state,
                                 Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, DivFrameState& state,
             std::optional<Hitbox>& hitbox, Window& window, App& app);

  // The style the phases use: the default style refined by the base style.
  const Style& computed_style() const { return m_style; }

 private:
  StyleRefinement m_base_style;
  ChildList m_children;
  Style m_style;
};

inline Div div() { return Div(); }

// The clip that a box's overflow sets for its children, or none when both
// axes are visible: the bounds inset by the border when the border colour
// shows, with a visible axis keeping the full extent of the bounds.
std::optional<Bounds<Pixels>> overflow_clip(const Style& style, Bounds<Pixels> bounds, Pixels rem_size);

}  // namespace fendrel
