/*
 * Derives each content size by adding the distance that can be scrolled to the viewport, so
 * content less viewport gives back the maximum offset.
 */
#include "fendrel_base/scrollbar/scrollbar_handle.h"

namespace fendrel_base::scrollbar {

using namespace fendrel;

ScrollbarHandle::~ScrollbarHandle() = default;

Size<Pixels> ScrollHandleScrollbar::content_size() const {
  const Bounds<Pixels> bounds = m_handle.bounds();
  const Size<Pixels> max = m_handle.max_offset();
  return {bounds.size.width + max.width, bounds.size.height + max.height};
}

Size<Pixels> ListStateScrollbar::content_size() const {
  // Only the height grows, so a list shows no sideways overflow.
  const Bounds<Pixels> viewport = m_list.viewport();
  return {viewport.size.width, viewport.size.height + m_list.max_scroll_offset()};
}

}  // namespace fendrel_base::scrollbar
