// The widths of the page's two resizable columns, from a divider drag.
#include "desktop/git/git.h"

#include <algorithm>

namespace desktop::git {

namespace {

// Both columns grow to this width at most.
constexpr float k_divider_widest = 480.0f;

}  // namespace

void Git::drag_divider(const fendrel::DragMoveEvent<Divider>& event, Cx& cx) {
  const bool sidebar = event.drag.which == Divider::Sidebar;
  const float minimum = sidebar ? 220.0f : 160.0f;
  const float room = sidebar ? 400.0f : 240.0f;
  const float page_left = event.bounds.origin.x.value();
  float left = page_left;
  if (!sidebar)
    left += (sidebar_open ? sidebar_width : 0.0f) + 2.0f;
  // The room to the column's right wins over the widest width, and the
  // minimum over both.
  float upper = page_left + event.bounds.size.width.value() - left - room;
  upper = std::max(std::min(upper, k_divider_widest), minimum);
  const float wanted = std::max(event.event.position.x.value() - left, minimum);
  const float width = std::min(upper, wanted);
  if (sidebar)
    sidebar_width = width;
  else
    files_width = width;
  cx.notify();
}

}  // namespace desktop::git
