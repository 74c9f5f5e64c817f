// The scrollbar over a text area or a code editor. It scrolls nothing
// itself: the text element's prepaint leaves a record of the viewport, the
// content and the offset it used, and this element, prepainted after it in
// the same frame, mirrors that offset into the input's scroll handle and
// lays out a base scrollbar bound to the handle. Dragging the thumb writes
// the handle, and the text follows at the next frame.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/element/element.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

// Threading: main-thread-only; one frame's element.
template <class M>
  requires(!std::is_same_v<M, InputMode>)
class EditorScrollbar {
 public:
  using State = InputBaseState<M>;
  using RequestLayoutState = fendrel::NoState;
  // The base scrollbar, prepainted; none before the text element's first
  // prepaint.
  using PrepaintState = std::optional<fendrel::AnyElement>;

  explicit EditorScrollbar(fendrel::Entity<State> state) : m_state(std::move(state)) {}

  std::optional<fendrel::ElementId> id() const;
  // Absolute, the container's whole box, taking no room in its flow.
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                         fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds, fendrel::NoState&,
             PrepaintState& prepaint, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::Entity<State> m_state;
};

extern template class EditorScrollbar<TextareaMode>;
extern template class EditorScrollbar<EditorMode>;

}  // namespace fendrel_base::input
