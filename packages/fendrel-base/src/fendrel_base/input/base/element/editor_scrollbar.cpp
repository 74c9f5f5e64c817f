// The editor scrollbar: the offset mirrored into the handle only when it
// moved, and one base scrollbar per wrapping case.
#include "fendrel_base/input/base/element/editor_scrollbar.h"

#include "fendrel/geometry/length.h"
#include "fendrel/style/style.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"

namespace fendrel_base::input {

using fendrel::Pixels;

// Wraps a base scrollbar, built anew each frame, around the scroll position of a multi-line input.
// request_layout only claims an overlay box; the work waits for prepaint, which needs the layout
// record that the text element leaves in the shared input state. Prepaint first brings the scroll
// handle in line with that record, then builds and places the bar from it. What it returns is all
// that paint draws.
template <class M>
  requires(!std::is_same_v<M, InputMode>)
std::optional<fendrel::ElementId> EditorScrollbar<M>::id() const {
  return fendrel::ElementId::name(fendrel::SharedString::from_static("editor-scrollbar"));
}

template <class M>
  requires(!std::is_same_v<M, InputMode>)
std::pair<fendrel::LayoutId, fendrel::NoState> EditorScrollbar<M>::request_layout(
    const std::optional<fendrel::GlobalElementId>&, fendrel::Window& window, fendrel::App& app) {
  fendrel::Style style;
  style.position = fendrel::Position::Absolute;
  style.size = {fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::relative(1))};
  // No children are passed: the bar does not exist yet at this stage and is laid out as a root of
  // its own in prepaint.
  return {window.request_layout(style, {}, app), fendrel::NoState{}};
}

template <class M>
  requires(!std::is_same_v<M, InputMode>)
typename EditorScrollbar<M>::PrepaintState EditorScrollbar<M>::prepaint(const std::optional<fendrel::GlobalElementId>&,
                                                                        fendrel::Bounds<Pixels>, fendrel::NoState&,
                                                                        fendrel::Window& window, fendrel::App& app) {
  const State& state = app.read_entity(m_state);
  const std::optional<ScrollbarLayout>& record = state.scrollbar_layout_cell();
  // Without a record there is no viewport to place a bar in; paint accepts the empty result and
  // draws nothing.
  if (!record)
    return std::nullopt;
  fendrel::ScrollHandle handle = state.scroll_handle();
  // If the handle holds y = -120 but the text was laid out at -100, the handle is set to -100
  // before the bar is built on it. Equal offsets cause no write.
  const fendrel::Point<Pixels> offset = handle.offset();
  // `!=` would miss a NaN on one side; an unordered pair counts as moved.
  if (!(offset.x == record->scroll_offset.x) || !(offset.y == record->scroll_offset.y))
    handle.set_offset(record->scroll_offset);
  // One id per case, so hover and fading start afresh when wrapping is
  // switched.
  scrollbar::Scrollbar bar = record->soft_wrap
                                 ? scrollbar::Scrollbar(handle)
                                       .id(fendrel::ElementId::name(fendrel::SharedString::from_static("wrapped")))
                                       .axis(scrollbar::ScrollbarAxis::Vertical)
                                 : scrollbar::Scrollbar(handle).id(
                                       fendrel::ElementId::name(fendrel::SharedString::from_static("unwrapped")));
  // Content size and viewport come from the same record as the offset, so the bar's proportions
  // and its position describe one and the same layout of the text.
  fendrel::AnyElement element = fendrel::into_any_element(
      std::move(bar).content_size_override(record->content_size).bounds_override(record->viewport));
  const fendrel::Bounds<Pixels> viewport = record->viewport;
  // The bar is placed at the recorded viewport and sized to it, not to this element's own bounds,
  // which go unused.
  element.prepaint_as_root(viewport.origin,
                           {fendrel::AvailableSpace::definite(viewport.size.width),
                            fendrel::AvailableSpace::definite(viewport.size.height)},
                           window, app);
  return element;
}

template <class M>
  requires(!std::is_same_v<M, InputMode>)
void EditorScrollbar<M>::paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<Pixels>,
                               fendrel::NoState&, PrepaintState& prepaint, fendrel::Window& window, fendrel::App& app) {
  if (prepaint)
    prepaint->paint(window, app);
}

// The header declares these two instantiations extern and the member bodies live here, so a
// further mode needs a line in both places. InputMode is ruled out by the requires clause.
template class EditorScrollbar<TextareaMode>;
template class EditorScrollbar<EditorMode>;

}  // namespace fendrel_base::input
