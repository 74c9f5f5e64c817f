// The div's style-and-children phases.
#include "fendrel/elements/div.h"

#include <algorithm>
#include <limits>

#include "fendrel/element/style_paint.h"
#include "fendrel/tamsel/tamsel_layout_engine.h"
#include "fendrel/window/window.h"

namespace fendrel {

// Any overflow other than `Visible` counts as clipping on its axis. Widths are resolved against
// `rem_size` first, since a border may be given in rems.
std::optional<Bounds<Pixels>> overflow_clip(const Style& style, Bounds<Pixels> bounds, Pixels rem_size) {
  const bool clip_x = style.overflow.x != Overflow::Visible;
  const bool clip_y = style.overflow.y != Overflow::Visible;
  if (!clip_x && !clip_y)
    return std::nullopt;
  Bounds<Pixels> inset = bounds;
  // A missing or fully transparent border colour leaves the inset equal to the bounds, whatever
  // the border widths are, so children may then reach the outer edge.
  if (style.border_color && !(style.border_color->a == 0)) {
    const Edges<AbsoluteLength>& widths = style.border_widths;
    const Pixels top = widths.top.to_pixels(rem_size);
    const Pixels right = widths.right.to_pixels(rem_size);
    const Pixels bottom = widths.bottom.to_pixels(rem_size);
    const Pixels left = widths.left.to_pixels(rem_size);
    // With bounds at (10, 10) of 100 by 50 and a border of 2 on each side, the inset starts at
    // (12, 12) and measures 96 by 46.
    inset = {{bounds.origin.x + left, bounds.origin.y + top},
             {bounds.size.width - left - right, bounds.size.height - top - bottom}};
  }
  if (clip_x && clip_y)
    return inset;
  if (clip_x)
    return Bounds<Pixels>{{bounds.origin.x, inset.origin.y}, {bounds.size.width, inset.size.height}};
  return Bounds<Pixels>{{inset.origin.x, bounds.origin.y}, {inset.size.width, bounds.size.height}};
}

Div::Div()
    : m_interactivity(with_element_arena([](Arena& arena) { return arena.alloc([] { return Interactivity(); }); })) {}

// The interactivity computes the style and calls `step` with it; `step` requests the children
// first, because the div's own node needs their ids. The children's requests run inside this div's
// text style and image cache, so both reach nested elements.
std::pair<LayoutId, DivFrameState> Div::request_layout(const std::optional<GlobalElementId>& id, Window& window,
                                                       App& app) {
  DivFrameState frame;
  Interactivity& interactivity = *m_interactivity;
  const auto step = [&](const Style& style, Window& window, App& app) {
    // Only a div that scrolls or reports its children's bounds keeps their
    // layout ids; the others leave no trace beyond the frame's arena.
    const bool keep_ids = interactivity.scroll_offset || interactivity.has_scroll_handle() || m_children_prepainted;
    return window.with_text_style(interactivity.text_of(style), [&] {
      // The children's ids go on the window's shared stack of ids; each
      // child's own request is done (and its ids gone) before the next.
      std::vector<LayoutId>& ids = window.layout_id_scratch();
      // `start` marks where this div's ids begin, above those of ancestors still collecting
      // theirs. With three ids already there and two children, this div owns entries 3 and 4 and
      // cuts the stack back to three on leaving.
      const std::size_t start = ids.size();
      detail::ScopeExit truncate{[&] { window.layout_id_scratch().resize(start); }};
      m_children.for_each([&](AnyElement& child) {
        const LayoutId child_id = child.request_layout(window, app);
        window.layout_id_scratch().push_back(child_id);
      });
      std::vector<LayoutId>& all = window.layout_id_scratch();
      // Copied, because the entries on the shared stack are dropped when this lambda returns,
      // while prepaint needs them later.
      if (keep_ids)
        frame.child_layout_ids.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
      // The span points straight into the shared stack. That holds because the request finishes
      // before `truncate` runs at the end of the scope.
      return window.request_layout(style, std::span<const LayoutId>(all.data() + start, all.size() - start), app);
    });
  };
  const LayoutId layout = window.with_image_cache(provided_image_cache(window, app),
                                                  [&] { return interactivity.request_layout(id, window, app, step); });
  return {layout, std::move(frame)};
}

// Measures the children from their finished layout, records the results for scrolling, then lets
// the interactivity call back to prepaint the children with the scroll offset it settled on.
std::optional<Hitbox> Div::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                    DivFrameState& frame, Window& window, App& app) {
  std::optional<AnyImageCache> image_cache = provided_image_cache(window, app);
  Interactivity& interactivity = *m_interactivity;
  // Where the anchored element stands within its scrolled content.
  if (const InteractivityExtras* extras = interactivity.extras_if(); extras && extras->scroll_anchor)
    extras->scroll_anchor->set_last_origin(bounds.origin - window.element_offset());
  // Content size: the extent of the children in the flow, to which the
  // scroll clamp adds the padding. Absolutely placed children (an overlay,
  // a scrollbar layer, a probe that fills the box) reach as far as they
  // stand from the element's corner, padding or not.
  Size<Pixels> content_size{};
  Size<Pixels> placed_extent{};
  std::vector<Bounds<Pixels>> child_bounds;
  // A div that kept no ids in request layout skips the measuring: its content size stays zero and
  // `child_bounds` stays empty.
  if (!frame.child_layout_ids.empty()) {
    float min_x = std::numeric_limits<float>::max();
    float min_y = std::numeric_limits<float>::max();
    float max_x = 0;
    float max_y = 0;
    bool in_flow = false;
    const TamselLayoutEngine& engine = window.layout_engine();
    child_bounds.reserve(frame.child_layout_ids.size());
    for (LayoutId child : frame.child_layout_ids) {
      // Read before this div's scroll offset is applied further down, so the bounds don't include
      // it.
      const Bounds<Pixels> b = window.layout_bounds(child);
      child_bounds.push_back(b);
      if (engine.is_absolute(child)) {
        // Measured from the div's corner, not from the leftmost child: in a box at x 100, an
        // absolute child whose right edge is at 340 gives a width of 240. A child wholly to the
        // left of or above the corner adds nothing, as the extent starts at zero.
        placed_extent.width = std::max(placed_extent.width, b.right() - bounds.origin.x);
        placed_extent.height = std::max(placed_extent.height, b.bottom() - bounds.origin.y);
        continue;
      }
      in_flow = true;
      min_x = std::min(min_x, b.origin.x.value());
      min_y = std::min(min_y, b.origin.y.value());
      max_x = std::max(max_x, b.right().value());
      max_y = std::max(max_y, b.bottom().value());
    }
    // Without a child in the flow the minimums still hold the largest float, and subtracting them
    // would give a huge negative size. With children spanning x 10 to 60 and 70 to 120, the width
    // is 110, gaps included.
    if (in_flow)
      content_size = {Pixels(max_x - min_x), Pixels(max_y - min_y)};
  }
  // Set ahead of the interactivity's prepaint below, so that this frame's extent is in place when
  // that runs.
  interactivity.placed_extent = placed_extent;
  if (interactivity.has_scroll_handle()) {
    // The handle is filled before any child is prepainted, so a child that reads it sees this
    // frame's bounds. `child_bounds` is copied and not moved, because the listener at the end
    // still needs it.
    ScrollHandleState& handle = *interactivity.scroll_handle->state();
    if (!child_bounds.empty())
      handle.child_bounds = child_bounds;
    handle.bounds = bounds;
  }
  return interactivity.prepaint(
      id, bounds, content_size, window, app,
      [&](const Style& style, Point<Pixels> scroll_offset, const std::optional<Hitbox>&, Window& window, App& app) {
        // A hidden div prepaints no children and doesn't call the children's listener either.
        if (style.display == Display::None)
          return;
        window.with_image_cache(std::move(image_cache), [&] {
          window.with_element_offset(scroll_offset, [&] {
            if (m_options && m_options->child_prepaint_order) {
              // The order names children by index, so their addresses are gathered first. An order
              // of 2, 0, 1 prepaints the third child, then the first, then the second.
              std::vector<AnyElement*> children;
              children.reserve(m_children.size());
              m_children.for_each([&](AnyElement& child) { children.push_back(&child); });
              for (std::size_t index : m_options->child_prepaint_order(window, app)) {
                if (index < children.size())
                  children[index]->prepaint(window, app);
              }
            } else {
              m_children.for_each([&](AnyElement& child) { child.prepaint(window, app); });
            }
          });
        });
        // The listener gets the children's bounds whether or not a scroll
        // handle records them too.
        if (m_children_prepainted)
          m_children_prepainted(child_bounds, window, app);
      });
}

// The children are painted from within the interactivity's paint, in child order, so where they
// overlap a later child is drawn after an earlier one, whatever order they were prepainted in.
void Div::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, DivFrameState&,
                std::optional<Hitbox>& hitbox, Window& window, App& app) {
  const auto step = [&](const Style& style, Window& window, App& app) {
    if (style.display == Display::None)
      return;
    m_children.for_each([&](AnyElement& child) { child.paint(window, app); });
  };
  // The provider is asked again here, because the cache set during the earlier phases lasted only
  // for the duration of their calls.
  window.with_image_cache(provided_image_cache(window, app), [&] {
    window.with_text_allowance(m_text_allowance,
                               [&] { m_interactivity->paint(id, bounds, hitbox, window, app, step); });
  });
}

}  // namespace fendrel
