// The selectable text element: its handle in element state, its registration
// in prepaint, and its run and highlight in paint.
#include "fendrel_base/selectable_text.h"

#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::selectable_text {

using fendrel::App;
using fendrel::Bounds;
using fendrel::GlobalElementId;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::Window;
using text_selection::SelectableTextState;
using text_selection::TextSelectionHandle;
using text_selection::TextSelectionRegistration;
using text_selection::TextSelectionRun;

namespace {

// The participant's share of the window's selected text: the only part of it
// that handing over this element's run can change.
std::optional<std::string> selectable_text_selected_text(const TextSelectionHandle& handle, const App& app) {
  // Returned as a copy, because `paint` compares the text from before `update_runs` with the text
  // after it.
  return handle.entity().read(app).selected_text_cache;
}

}  // namespace

// Covers a selection from `p0` to `p1`, both at the top of their lines. With a line height of 20,
// left 0 and width 100, the points (30, 0) and (50, 60) give (30, 0) to (100, 20), then (0, 20) to
// (100, 60), then (0, 60) to (50, 80).
std::vector<Bounds<Pixels>> highlight_rectangles(Point<Pixels> p0, Point<Pixels> p1, Pixels line_height, Pixels left,
                                                 Pixels width) {
  using Rect = Bounds<Pixels>;
  if (p0.y == p1.y)
    return {Rect::from_corners(p0, {p1.x, p1.y + line_height})};
  std::vector<Rect> out;
  out.push_back(Rect::from_corners(p0, {left + width, p0.y + line_height}));
  // On neighbouring lines the middle block would have no height, so it is left out.
  if (p1.y > p0.y + line_height)
    out.push_back(Rect::from_corners({left, p0.y + line_height}, {left + width, p1.y}));
  out.push_back(Rect::from_corners({left, p1.y}, {p1.x, p1.y + line_height}));
  return out;
}

std::pair<fendrel::LayoutId, SelectableText::RequestLayoutState> SelectableText::request_layout(
    const std::optional<GlobalElementId>& id, Window& window, App& app) {
  // A handle given to the element wins, and element state is then not touched.
  std::optional<TextSelectionHandle> handle = m_handle;
  if (!handle && id) {
    // An existing handle is kept as it is: a later text under the same id
    // reaches the state through the runs, not its own copy.
    handle = window.with_element_state<TextSelectionHandle>(
        *id, [&](std::optional<TextSelectionHandle> previous, Window&) {
          TextSelectionHandle kept =
              previous ? std::move(*previous) : TextSelectionHandle::make(std::string(m_text.view()), app);
          // One copy goes into element state for the next frame, the other back to the caller.
          return std::pair(kept, kept);
        });
  }
  // Without an id there is nowhere to keep a handle, so each layout makes a new one.
  if (!handle)
    handle = TextSelectionHandle::make(std::string(m_text.view()), app);
  auto lay_out = [&] { return m_styled_text.request_layout(std::nullopt, window, app).first; };
  // The style is in force only while the callable runs, so the layout request has to happen inside
  // it.
  const fendrel::LayoutId layout = m_text_style ? window.with_text_style(m_text_style, lay_out) : lay_out();
  return {layout, std::move(handle)};
}

SelectableText::PrepaintState SelectableText::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds,
                                                       RequestLayoutState& handle, Window& window, App& app) {
  fendrel::NoState none;
  m_styled_text.prepaint(std::nullopt, bounds, none, window, app);
  // Inserted even without a handle, since the hitbox is itself the prepaint result.
  fendrel::Hitbox hitbox = window.insert_hitbox(bounds, fendrel::HitboxMode::PassThrough);
  if (!handle)
    return hitbox;
  TextSelectionRegistration registration;
  registration.hit_bounds = {bounds};
  registration.hitbox = hitbox;
  registration.bounds = bounds;
  // Texts prepainted earlier get lower numbers. The number is kept in the element because `paint`
  // must hand over its run under the same order as this registration.
  m_order = GlobalState::init(app).text_paint_counter++;
  registration.order = m_order;
  registration = TextSelectionRegistration::with_rendered_element(std::move(registration), *handle, window, app);
  handle->register_in(std::move(registration), window, app);
  return hitbox;
}

void SelectableText::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds,
                           RequestLayoutState& handle, PrepaintState&, Window& window, App& app) {
  if (handle) {
    // Must be taken before `update_runs`, which can change the cached text.
    const std::optional<std::string> before = selectable_text_selected_text(*handle, app);
    std::vector<TextSelectionRun> runs;
    // Relies on `prepaint` having run in this frame, for both the laid-out text and `m_order`.
    runs.push_back(TextSelectionRun{m_text, m_styled_text.text_layout(), m_order, bounds});
    const text_selection::TextSelectionProjection projection = handle->update_runs(std::move(runs), app);
    // A refresh is ignored while the window draws, so the frames that show
    // a changed selected text to everybody else are asked for this way.
    if (selectable_text_selected_text(*handle, app) != before)
      window.on_next_frame([](Window& next, App&) { next.refresh(); });

    // The element's own colour goes before the theme's selection colour.
    const fendrel::Hsla color = m_selection_color ? *m_selection_color : theme::Theme::global(app).tokens.colors.selection;
    const fendrel::TextLayout& layout = m_styled_text.text_layout();
    for (const std::optional<fendrel::ByteRange>& range : projection.ranges) {
      if (!range)
        continue;
      // A range end that the layout cannot place drops the whole range, as a rectangle needs both
      // points.
      const std::optional<Point<Pixels>> p0 = layout.position_for_index(range->start);
      const std::optional<Point<Pixels>> p1 = layout.position_for_index(range->end);
      if (!p0 || !p1)
        continue;
      // Full lines span the laid-out text's own bounds, which are not taken to equal the element's
      // `bounds`.
      const Bounds<Pixels> laid = layout.bounds();
      for (const Bounds<Pixels>& rect :
           highlight_rectangles(*p0, *p1, layout.line_height(), laid.origin.x, laid.size.width)) {
        fendrel::PaintQuad quad;
        quad.bounds = rect;
        quad.background = fendrel::solid_background(color);
        window.paint_quad(quad);
      }
    }
  }
  // The text is painted after the highlight quads so that the glyphs lie on top of them.
  fendrel::NoState none;
  m_styled_text.paint(std::nullopt, bounds, none, none, window, app);
}

}  // namespace fendrel_base::selectable_text
