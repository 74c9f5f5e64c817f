// Carrying a clean cached view's output of the last frame over into the frame
// being drawn: positions in a frame's lists are plain counts, so the slice a
// view produced last time is copied (plain records) or moved (callbacks,
// input handlers, tooltip requests) instead of being rendered again.
#include <fmt/format.h>

#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Stops the program unless [start, end) lies inside a list of `size`.
void expect_range(std::size_t start, std::size_t end, std::size_t size, std::string_view what) {
  if (start > end || end > size)
    fatal(fmt::format("range {}..{} of the last frame's {} is outside its {} entries", start, end, what, size));
}

template <class T>
void append_copies(std::vector<T>& to, const std::vector<T>& from, std::size_t start, std::size_t end,
                   std::string_view what) {
  expect_range(start, end, from.size(), what);
  to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(start),
            from.begin() + static_cast<std::ptrdiff_t>(end));
}

template <class T>
void append_moved(std::vector<T>& to, std::vector<T>& from, std::size_t start, std::size_t end,
                  std::string_view what) {
  expect_range(start, end, from.size(), what);
  for (std::size_t i = start; i < end; ++i)
    to.push_back(std::move(from[i]));
}

}  // namespace

void Window::reuse_prepaint(const IndexRange<PrepaintIndex>& range) {
  const PrepaintIndex& s = range.start;
  const PrepaintIndex& e = range.end;
  Frame& previous = m_rendered_frame;
  Frame& next = m_next_frame;
  // 1–3.
  append_copies(next.hitboxes, previous.hitboxes, s.hitboxes, e.hitboxes, "hitboxes");
  expect_range(s.tooltip_requests, e.tooltip_requests, m_rendered_tooltip_requests.size(), "tooltip requests");
  for (std::size_t i = s.tooltip_requests; i < e.tooltip_requests; ++i) {
    TooltipRequest& request = m_rendered_tooltip_requests[i];
    m_tooltip_requests.push_back(request);
    // The slot is empty now: a request is shown by one frame only.
    request.tooltip.check_visible_and_update.reset();
  }
  append_copies(next.accessed_element_states, previous.accessed_element_states, s.accessed_element_states,
                e.accessed_element_states, "element-state reads");
  // 4.
  if (m_text_system)
    m_text_system->line_layout_cache().reuse_layouts(s.line_layouts, e.line_layouts);
  // 5.
  expect_range(s.dispatch_nodes, e.dispatch_nodes, previous.dispatch_tree.len(), "dispatch nodes");
  const SubtreeReuse reused =
      next.dispatch_tree.reuse_subtree(s.dispatch_nodes, e.dispatch_nodes, previous.dispatch_tree, m_focus);
  if (reused.contains_focus)
    next.focus = m_focus;
  // 6. The draws' elements went with the last frame; each replays its own
  // ranges when the deferred draws are drawn.
  expect_range(s.deferred_draws, e.deferred_draws, previous.deferred_draws.size(), "deferred draws");
  for (std::size_t i = s.deferred_draws; i < e.deferred_draws; ++i) {
    const DeferredDraw& draw = previous.deferred_draws[i];
    next.deferred_draws.push_back(DeferredDraw{
        .current_view = draw.current_view,
        .priority = draw.priority,
        .parent_node = draw.parent_node - reused.previous_start + reused.new_start,
        .element_id_stack = draw.element_id_stack,
        .text_style_stack = draw.text_style_stack,
        .rem_size = draw.rem_size,
        .content_mask = draw.content_mask,
        .element = std::nullopt,
        .absolute_offset = draw.absolute_offset,
        .prepaint_range = draw.prepaint_range,
        .paint_range = draw.paint_range,
    });
  }
}

void Window::reuse_paint(const IndexRange<PaintIndex>& range) {
  const PaintIndex& s = range.start;
  const PaintIndex& e = range.end;
  Frame& previous = m_rendered_frame;
  Frame& next = m_next_frame;
  // 1–4.
  append_copies(next.cursor_styles, previous.cursor_styles, s.cursor_styles, e.cursor_styles, "cursor requests");
  append_moved(next.input_handlers, previous.input_handlers, s.input_handlers, e.input_handlers, "input handlers");
  append_moved(next.mouse_listeners, previous.mouse_listeners, s.mouse_listeners, e.mouse_listeners,
               "mouse listeners");
  for (std::size_t i = s.mouse_listeners; i < e.mouse_listeners; ++i)
    previous.mouse_listeners[i].reset();
  append_copies(next.accessed_element_states, previous.accessed_element_states, s.accessed_element_states,
                e.accessed_element_states, "element-state reads");
  // 5.
  const std::span<const TabStopOperation> steps = previous.tab_stops.operations();
  expect_range(s.tab_stops, e.tab_stops, steps.size(), "tab stops");
  next.tab_stops.replay(steps.subspan(s.tab_stops, e.tab_stops - s.tab_stops));
  // 6.
  if (m_text_system)
    m_text_system->line_layout_cache().reuse_layouts(s.line_layouts, e.line_layouts);
  // 7.
  next.scene.replay(s.scene, e.scene, previous.scene);
}

}  // namespace fendrel
