// Floating content next to a trigger: a wrapper around the trigger
// measures the trigger's box every frame and, once it has been measured,
// shows the content through a deferred positioner pinned at a point of that
// box. It keeps no open state: a caller shows content by giving some and
// hides it by giving none. Popovers and hover cards are built on it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/style/styled.h"
#include "fendrel_base/positioner/positioner.h"

namespace fendrel_base::popup {

using PopupPositionCallback =
    std::function<void(const positioner::ResolvedPosition&, fendrel::Bounds<fendrel::Pixels> trigger)>;

// What the window keeps for a popup between frames, under (id, "anchor"):
// the trigger wrapper's bounds at the last prepaint. Threading:
// main-thread-only, an entity.
struct PopupAnchorState {
  fendrel::Bounds<fendrel::Pixels> bounds{};
  // True from the first prepaint on.
  bool measured = false;
};

// The point on the trigger's box where the content's `anchor` point goes:
// below the trigger for the top anchors, above it for the bottom ones,
// right of it for `LeftCenter` and left of it for `RightCenter`, `gap` away.
fendrel::Point<fendrel::Pixels> anchor_point(fendrel::AnchorCorner anchor, fendrel::Bounds<fendrel::Pixels> trigger,
                                             fendrel::Pixels gap);

// A component: built every frame, consumed by its render. Listeners, the
// key context and actions set on it go to the wrapper. Near the window's
// edge the content is only moved back inside the window, 8 px from its
// edges, over its trigger if it must be; it never goes to the trigger's
// other side.
// Threading: main-thread-only.
class Popup : public fendrel::Styled<Popup>, public fendrel::InteractiveElement<Popup> {
 public:
  template <class T>
  Popup(fendrel::ElementId id, T&& trigger)
      : m_base(fendrel::div().id(id)), m_id(std::move(id)), m_trigger(fendrel::into_any_element(std::forward<T>(trigger))) {}
  Popup(Popup&&) noexcept = default;
  Popup& operator=(Popup&&) noexcept = default;

  // Replaces an earlier callback.
  Popup&& on_position(PopupPositionCallback callback) && {
    m_on_position = std::move(callback);
    return std::move(*this);
  }
  Popup&& anchor(fendrel::AnchorCorner anchor) && {
    m_anchor = anchor;
    return std::move(*this);
  }
  Popup&& gap(fendrel::Pixels gap) && {
    m_gap = gap;
    return std::move(*this);
  }
  // Replaces earlier content.
  template <class T>
  Popup&& content(T&& element) && {
    m_content.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }

  // The refinement laid over the wrapper's style (`Styled`).
  fendrel::StyleRefinement& style() { return m_style; }
  fendrel::Interactivity& interactivity() { return m_base.interactivity(); }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::StyleRefinement m_style;
  fendrel::ElementId m_id;
  fendrel::AnyElement m_trigger;
  PopupPositionCallback m_on_position;
  std::optional<fendrel::AnyElement> m_content;
  fendrel::Pixels m_gap{0};
  fendrel::AnchorCorner m_anchor = fendrel::AnchorCorner::TopLeft;
};

}  // namespace fendrel_base::popup
