// The second half of an inline text's paint: which of its bytes are
// selected (from a select-all, a double or triple click, or the two points
// of the window's drag selection), the selection's quads and endpoint
// carets, the cursor over the text and its links, what it reports to its
// view for the window selection, and its pointer listeners: link hover,
// link release and the double and triple click.
#include <algorithm>
#include <cmath>
#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/color/background.h"
#include "fendrel/text_system/line_layout.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/selection.h"
#include "fendrel_base/text_boundary.h"
#include "fendrel_base/text_selection/run_ranges.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::Point;
using state::MultiClickSelection;
using state::TextViewState;

namespace {

// A strong ordering puts any two values in a consistent order, which the comparator of `std::min`
// and `std::max` must do.
bool inline_sel_less(Pixels a, Pixels b) { return fendrel::total_cmp(a, b) == std::strong_ordering::less; }

// The first link whose range holds `ix`.
std::optional<fendrel::ByteRange> inline_sel_link_at(const std::vector<LinkEntry>& links, std::size_t ix) {
  for (const LinkEntry& link : links)
    if (link.first.start <= ix && ix < link.first.end)
      return link.first;
  return std::nullopt;
}

// The same half-open lookup, for callers that need the link's mark and not just its range. The
// pointer goes into `links` and lasts only as long as that vector is unchanged.
const LinkEntry* inline_sel_link_entry_at(const std::vector<LinkEntry>& links, std::size_t ix) {
  for (const LinkEntry& link : links)
    if (link.first.start <= ix && ix < link.first.end)
      return &link;
  return nullptr;
}

// The list's scroll offset of a list-mode view, else none.
Point<Pixels> inline_sel_list_offset(const TextViewState& view) {
  return view.list_mode() ? view.list_state().scroll_px_offset_for_scrollbar() : Point<Pixels>{};
}

// Near edges count as inside and far edges as outside, so a point on the border of two touching
// boxes belongs to one of them.
bool inline_sel_contains(Bounds<Pixels> b, Point<Pixels> p) {
  return !inline_sel_less(p.x, b.origin.x) && inline_sel_less(p.x, b.origin.x + b.size.width) &&
         !inline_sel_less(p.y, b.origin.y) && inline_sel_less(p.y, b.origin.y + b.size.height);
}

// The byte length of the character at `at`; a stray byte counts as one.
std::size_t inline_sel_char_len(std::string_view text, std::size_t at) {
  // `at` must be below the text's size. The lead byte gives the expected length, which is then cut
  // to the bytes left and to the run of continuation bytes: e2 82 ac gives 3, while e2 followed by
  // 41 gives 1. The result is at least 1, so a walk over damaged text still advances.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  n = std::min(n, text.size() - at);
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80)
      return k;
  return n;
}

void inline_selection_mouse_down(const fendrel::MouseDownEvent& event, fendrel::DispatchPhase phase,
                                 const fendrel::Hitbox& hitbox, const fendrel::SharedString& text,
                                 std::optional<fendrel::EntityId> painted_view, const fendrel::TextLayout& layout,
                                 const SharedInlineState& state,
                                 const std::optional<fendrel::Entity<TextViewState>>& view,
                                 std::optional<Bounds<Pixels>> line, fendrel::Window& window, fendrel::App& app);

}  // namespace

// The view pushed last is the one this text belongs to. With an empty stack the text cannot be
// selected, though its links still answer a release.
std::optional<fendrel::Entity<TextViewState>> Inline::current_view(fendrel::App& app) {
  const std::vector<fendrel::AnyEntity>& views = GlobalState::init(app).text_view_stack;
  if (views.empty())
    return std::nullopt;
  return views.back().downcast<TextViewState>();
}

// Decides the selection by the first source that applies: select-all, the recorded ranges after a
// style change, a multi-click, then the window's drag snapshot. `active` says that a selection is
// in force even when it covers none of this text, and it keeps `paint_selection` from installing
// the link release listener.
InlineSelection Inline::layout_selections(const std::optional<fendrel::Entity<TextViewState>>& view,
                                          Bounds<Pixels> at, fendrel::Window& window, fendrel::App& app) const {
  InlineSelection out;
  if (!view)
    return out;
  const TextViewState& s = view->read(app);
  if (!s.selectable())
    return out;
  out.selectable = true;
  const std::size_t length = m_text.size();

  if (s.all_selected()) {
    out.selection = fendrel::ByteRange{0, length};
    out.active = true;
    return out;
  }

  if (s.style_changed()) {
    if (paragraph_state) {
      const std::optional<fendrel::ByteRange> r = paragraph_state->lock()->selection;
      if (r) {
        // The paragraph's record is in paragraph offsets, so it is clipped to this fragment and
        // shifted to the fragment's start. For a fragment [10,20) and a record [5,14) the result
        // is [0,4); a record that misses the fragment selects nothing.
        const std::size_t start = std::max(r->start, fragment_range.start);
        const std::size_t end = std::min(r->end, fragment_range.end);
        if (start < end)
          out.selection = fendrel::ByteRange{start - fragment_range.start, end - fragment_range.start};
      }
    } else {
      out.selection = m_state->lock()->selection;
    }
    out.active = out.selection.has_value();
    return out;
  }

  const fendrel::TextLayout& layout = m_styled_text.text_layout();
  if (const std::optional<MultiClickSelection>& click = s.multi_click()) {
    out.active = true;
    // The click is stored relative to the view's origin and scroll, so adding the present values
    // lets it follow the content when the view moves or scrolls.
    const Point<Pixels> shift = s.bounds().origin + inline_sel_list_offset(s);
    const Point<Pixels> point = click->point + shift;
    if (click->mode == MultiClickSelection::Mode::VisualLine) {
      if (click->line_bounds) {
        const Bounds<Pixels> line{click->line_bounds->origin + shift, click->line_bounds->size};
        // Each fragment tests its own centre against the clicked line, so the fragments on that
        // line select themselves independently. The centre is used because a fragment's box need
        // not match the line's height.
        if (inline_sel_contains(line, at.center()))
          out.selection = fendrel::ByteRange{0, length};
      }
    } else {
      out.selection = selection_for_multi_click(m_text.view(), layout, at, point, static_cast<int>(click->mode));
    }
    return out;
  }

  const text_selection::SelectableTextState& participant = s.selection_adapter().handle().entity().read(app);
  if (!participant.snapshot)
    return out;
  out.active = true;
  // The window points were resolved when the snapshot was published, before
  // this frame's scroll of a list-mode view: an end in this view is placed
  // again through the view's current scroll, or a view that scrolled since
  // would select what moved under the old point.
  auto [a, b] = participant.snapshot->resolved;
  const fendrel::EntityId own = s.selection_adapter().handle().entity_id();
  const Point<Pixels> shift = s.bounds().origin + inline_sel_list_offset(s);
  // Only an end that belongs to this view is placed again; an end in another participant keeps its
  // resolved window point.
  if (participant.snapshot->anchor_participant == own)
    a = participant.snapshot->anchor_position + shift;
  if (participant.snapshot->head_participant == own)
    b = participant.snapshot->head_position + shift;
  // Leaves `active` set: the drag is in force, but there are no glyphs here to choose from.
  if (length == 0 || !layout.inner())
    return out;
  const Pixels line_height = window.line_height();
  std::pair<float, float> extent;
  // A flow fragment is judged by the height of its whole line, so neighbours of different font
  // sizes enter the selection together.
  if (line_bounds)
    extent = {line_bounds->origin.y.value(), (line_bounds->origin.y + line_bounds->size.height).value()};
  else
    extent = text_selection::text_rows_extent(layout, line_height.value());
  const Pixels top = fendrel::px(extent.first);
  const Pixels bottom = fendrel::px(extent.second);
  const Pixels low = std::min(a.y, b.y, [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
  const Pixels high = std::max(a.y, b.y, [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
  if (!inline_sel_less(low, bottom) || inline_sel_less(high, top))
    return out;
  // Text lying wholly between the two points is selected without measuring characters. With rows
  // from 100 to 160 and points at y 80 and 200 this applies; a point at y 120 needs the test per
  // character below. The layout must also cover the full text.
  if (inline_sel_less(low, top) && !inline_sel_less(high, bottom) && layout.len() >= length) {
    out.selection = fendrel::ByteRange{0, length};
    return out;
  }
  const std::string_view text = m_text.view();
  // A fragment of a flow sits on one line; a paragraph's characters can be
  // chosen only on the rows between the two points (a row more on either
  // side, for a point on a row's edge).
  fendrel::ByteRange within{0, text.size()};
  // With a line height of 20 and points at y 45 and 90, only bytes on rows between 25 and 110 are
  // tested. If the layout gives no range, the whole text is.
  if (!line_bounds)
    within = layout.bytes_on_rows(low - line_height, high + line_height).value_or(within);
  out.selection = text_selection::selected_characters(
      text, within, [&](std::size_t o) { return inline_sel_char_len(text, o); },
      [&](std::size_t o, std::size_t next) {
        // A character without a box counts as not selected. The row comes from the flow line when
        // there is one, for the same reason as the extent above.
        const std::optional<text_selection::CharacterBox> character =
            text_selection::character_box(layout, text, o, next, line_height * 0.5f);
        if (!character)
          return false;
        const Pixels row_top = line_bounds ? line_bounds->origin.y : character->origin.y;
        const Pixels row_height = line_bounds ? line_bounds->size.height : line_height;
        return point_in_text_selection(character->origin.x, row_top, character->width, a, b, row_height);
      });
  return out;
}

// Gives window rectangles for the visible rows, one per visual row, clipped to the content mask.
// `paint_selection` adds them to the view's adapter.
std::vector<Bounds<Pixels>> Inline::selectable_rows(fendrel::Window& window) const {
  std::vector<Bounds<Pixels>> rows;
  const fendrel::TextLayout& layout = m_styled_text.text_layout();
  if (!layout.inner())
    return rows;
  const Bounds<Pixels> laid = layout.bounds();
  const Pixels lh = layout.line_height();
  const Bounds<Pixels> mask = window.content_mask();
  const Pixels left = std::max(laid.origin.x, mask.origin.x, [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
  // Only rows inside the mask give a rectangle: the rows from just above
  // its top to just below its bottom are the ones worth measuring (a line
  // of two megabytes has thousands of rows, and each costs a search).
  const float height = std::max(lh.value(), 1.0f);
  // With the text at y 100, rows of 20 and a mask from 300 to 500, this gives rows 9 to 21: the
  // visible rows 10 to 19 and a margin around them.
  const float from = std::floor((mask.origin.y.value() - laid.origin.y.value()) / height) - 1.0f;
  const float to = std::ceil((mask.bottom().value() - laid.origin.y.value()) / height) + 1.0f;
  // Written as negations so that a NaN bound also ends here, as does a mask that ends well above
  // the text.
  if (!(to >= 0.0f) || !(from <= to))
    return rows;
  // Casting a negative or far too large float to an unsigned integer is undefined, so the lower
  // bound is raised to 0 and the upper one capped first.
  const auto first_row = static_cast<std::size_t>(std::max(from, 0.0f));
  const auto last_row = static_cast<std::size_t>(std::min(to, 1e15f));
  const std::vector<std::shared_ptr<const fendrel::WrappedLineLayout>> lines = layout.line_layouts();
  std::size_t row = 0;
  for (std::size_t line_ix = 0; line_ix < lines.size() && row <= last_row; ++line_ix) {
    const fendrel::WrappedLineLayout& line = *lines[line_ix];
    const fendrel::LineLayout& shaped = *line.unwrapped_layout;
    const std::size_t row_count = line.wrap_boundaries.size() + 1;
    // `row` counts visual rows over the whole text, so skipped lines must still add theirs. With
    // `first_row` 9 and lines of 4 rows each, two lines are passed over and the third starts at
    // its second row.
    if (row + row_count <= first_row) {
      row += row_count;
      continue;
    }
    const std::size_t skip = first_row > row ? first_row - row : 0;
    row += skip;
    for (std::size_t k = skip; k < row_count && row <= last_row; ++k, ++row) {
      // Row k runs from wrap boundary k-1 to boundary k, the first starting at byte 0 and the last
      // ending at the line's length. The line is shaped unwrapped, so a row's width is the
      // difference of two x positions.
      const std::size_t start = k == 0 ? 0 : fendrel::glyph_at(shaped, line.wrap_boundaries[k - 1]).index;
      const std::size_t end = k + 1 < row_count ? fendrel::glyph_at(shaped, line.wrap_boundaries[k]).index : shaped.len;
      Pixels w = fendrel::x_at_index(shaped, end) - fendrel::x_at_index(shaped, start);
      const bool last_row_of_text = line_ix + 1 == lines.size() && k + 1 == row_count;
      // Half a line height past the glyphs gives an empty line within the text a rectangle with
      // some width; the text's last row stops at its glyphs.
      if (!last_row_of_text)
        w = w + lh * 0.5f;
      const Pixels top = laid.origin.y + lh * static_cast<float>(row);
      const Pixels y0 = std::max(top, mask.origin.y, [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
      const Pixels x1 = std::min(laid.origin.x + w, mask.origin.x + mask.size.width,
                                 [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
      const Pixels y1 = std::min(top + lh, mask.origin.y + mask.size.height,
                                 [](Pixels l, Pixels r) { return inline_sel_less(l, r); });
      const Bounds<Pixels> rect{{left, y0}, {x1 - left, y1 - y0}};
      // A row that ends left of the mask, or lies above or below it, comes out with no positive
      // width or height and is dropped.
      if (inline_sel_less(fendrel::px(0), rect.size.width) && inline_sel_less(fendrel::px(0), rect.size.height))
        rows.push_back(rect);
    }
  }
  return rows;
}

// Runs in paint order: it decides and records the selection, sets cursors, paints the quads,
// reports rows and runs to the view, then registers the listeners. The locks are confined to small
// blocks, so none is held while the view is updated.
void Inline::paint_selection(Bounds<Pixels> at, const fendrel::Hitbox& hitbox, fendrel::Window& window,
                             fendrel::App& app) {
  const std::optional<fendrel::Entity<TextViewState>> view = current_view(app);
  const InlineSelection decided = layout_selections(view, at, window, app);
  const fendrel::TextLayout& layout = m_styled_text.text_layout();
  const std::optional<fendrel::EntityId> painted_view = window.current_view();

  // The element's own record of what it painted, and the paragraph's widened
  // one; both read back after a style change.
  std::optional<fendrel::ByteRange> selection;
  {
    auto guard = m_state->lock();
    // Stored even when there is none, so a selection that has ended does not come back at the next
    // style change.
    guard->selection = decided.selection;
    selection = decided.selection;
  }
  if (paragraph_state && selection) {
    auto guard = paragraph_state->lock();
    std::size_t start = selection->start + fragment_range.start;
    std::size_t end = selection->end + fragment_range.start;
    // Fragments of one paragraph paint one after another and each widens the shared range. A
    // fragment at 10 that selected [0,4) turns a recorded [3,10) into [3,14).
    if (guard->selection) {
      start = std::min(start, guard->selection->start);
      end = std::max(end, guard->selection->end);
    }
    guard->selection = fendrel::ByteRange{start, end};
  }

  if (decided.selectable)
    window.set_cursor_style(fendrel::CursorStyle::IBeam, hitbox.id);
  std::optional<fendrel::ByteRange> hovered;
  if (layout.inner()) {
    if (const auto ix = layout.index_for_position(window.mouse_position()); ix.has_value())
      hovered = inline_sel_link_at(*m_links, *ix);
  }
  // Requested after the I-beam for the same hitbox, since a link lies within text that may itself
  // be selectable.
  if (hovered)
    window.set_cursor_style(fendrel::CursorStyle::PointingHand, hitbox.id);

  if (selection && view && layout.inner()) {
    const Pixels lh = layout.line_height();
    // The endpoints are ordered here because `selection_quads` expects the earlier position first.
    const std::optional<Point<Pixels>> p =
        layout.position_for_index(std::min(selection->start, selection->end));
    const std::optional<Point<Pixels>> q = layout.position_for_index(std::max(selection->start, selection->end));
    if (p && q) {
      const fendrel::Hsla color = view->read(app).style()->selection_color;
      const auto fill = [&](Bounds<Pixels> bounds) {
        fendrel::PaintQuad quad;
        quad.bounds = bounds;
        quad.background = fendrel::solid_background(color);
        window.paint_quad(quad);
      };
      for (const Bounds<Pixels>& quad : selection_quads(*p, *q, lh, at))
        fill(quad);
      const Bounds<Pixels> last{*q, {fendrel::px(0), lh}};
      const Bounds<Pixels> start_caret{*p, {fendrel::px(0), lh}};
      view->update(app, [&](TextViewState& s, fendrel::Context<TextViewState>&) {
        auto& carets = s.selection_adapter().carets;
        // The first caret is kept once set and the second replaced by each later piece, so the
        // pair spans from the first selected piece painted to the last.
        carets = std::pair(carets ? carets->first : start_caret, last);
      });
    }
  }

  // Reported whether or not something is selected here: the window's selection needs to know the
  // text that a drag could reach.
  if (decided.selectable && view) {
    std::vector<Bounds<Pixels>> rows = selectable_rows(window);
    view->update(app, [&](TextViewState& s, fendrel::Context<TextViewState>&) {
      auto& adapter = s.selection_adapter();
      adapter.rows.insert(adapter.rows.end(), rows.begin(), rows.end());
      adapter.runs.push_back(text_selection::TextSelectionRun{m_text, layout, 0, hitbox.bounds});
    });
  }

  if (decided.selectable) {
    window.on_mouse_event<fendrel::MouseDownEvent>(
        [hitbox, text = m_text, painted_view, layout, state = m_state, view, line = line_bounds](
            const fendrel::MouseDownEvent& event, fendrel::DispatchPhase phase, fendrel::Window& window,
            fendrel::App& app) {
          inline_selection_mouse_down(event, phase, hitbox, text, painted_view, layout, state, view, line, window,
                                      app);
        });
  }
  if (!m_links->empty()) {
    // Remembers the hovered link between events, starting from the one found while painting. A
    // move within one link changes nothing; the view is notified only when the pointer enters a
    // link, leaves it for plain text or passes to another.
    auto held = std::make_shared<std::optional<fendrel::ByteRange>>(hovered);
    window.on_mouse_event<fendrel::MouseMoveEvent>(
        [held, hitbox, layout, links = m_links, painted_view](const fendrel::MouseMoveEvent& event,
                                                             fendrel::DispatchPhase phase, fendrel::Window& window,
                                                             fendrel::App& app) {
          if (phase != fendrel::DispatchPhase::Bubble || !window.is_hovered(hitbox) || !layout.inner())
            return;
          std::optional<fendrel::ByteRange> link;
          if (const auto ix = layout.index_for_position(event.position); ix.has_value())
            link = inline_sel_link_at(*links, *ix);
          if (link == *held)
            return;
          *held = link;
          if (painted_view)
            app.notify(*painted_view);
        });
  }
  if (!decided.active) {
    window.on_mouse_event<fendrel::MouseUpEvent>(
        [view, handler = m_on_link_click, layout, links = m_links, hitbox](
            const fendrel::MouseUpEvent& event, fendrel::DispatchPhase phase, fendrel::Window& window,
            fendrel::App& app) {
          if (phase != fendrel::DispatchPhase::Bubble || !window.is_hovered(hitbox) || !layout.inner())
            return;
          if (view) {
            const TextViewState& s = view->read(app);
            // Checked again at the release, because a selection can begin after the paint that
            // installed this listener. Finishing a drag or a multi-click over a link must not open
            // it.
            if (s.all_selected() || s.multi_click() || s.selected_text_override() ||
                (s.selectable() && s.selection_adapter().handle().entity().read(app).snapshot))
              return;
          }
          const auto ix = layout.index_for_position(event.position);
          if (!ix.has_value())
            return;
          const LinkEntry* link = inline_sel_link_entry_at(*links, *ix);
          if (!link)
            return;
          // Ends the window's selection and stops the event before the handler runs, so the
          // release counts as a link click and nothing further.
          text_selection::TextSelection::end(window, app);
          app.set_propagate_event(false);
          // A click event carries both a press and a release; the press is built from the release,
          // with the same position, button, count and modifiers.
          const fendrel::MouseDownEvent down{event.position, event.button, event.click_count, event.modifiers, false};
          handle_link_click(handler, link->second.url, fendrel::ClickEvent{fendrel::ClickEvent::Mouse{down, event}},
                            window, app);
        });
  }
}

// With p (30, 0), q (50, 40), rows of 20 and a box at x 10 that is 200 wide, the first quad is 180
// wide from x 30, the middle one fills the row at y 20, and the last is 40 wide from x 10. Points
// on adjacent rows get no middle quad.
std::vector<Bounds<Pixels>> selection_quads(Point<Pixels> p, Point<Pixels> q, Pixels lh, Bounds<Pixels> at) {
  if (p.y == q.y)
    return {Bounds<Pixels>{p, {q.x - p.x, lh}}};
  std::vector<Bounds<Pixels>> quads;
  quads.push_back(Bounds<Pixels>{p, {at.origin.x + at.size.width - p.x, lh}});
  if (inline_sel_less(p.y + lh, q.y))
    quads.push_back(Bounds<Pixels>{{at.origin.x, p.y + lh}, {at.size.width, q.y - (p.y + lh)}});
  quads.push_back(Bounds<Pixels>{{at.origin.x, q.y}, {q.x - at.origin.x, lh}});
  return quads;
}

namespace {

void inline_selection_mouse_down(const fendrel::MouseDownEvent& event, fendrel::DispatchPhase phase,
                                 const fendrel::Hitbox& hitbox, const fendrel::SharedString& text,
                                 std::optional<fendrel::EntityId> painted_view, const fendrel::TextLayout& layout,
                                 const SharedInlineState& state,
                                 const std::optional<fendrel::Entity<TextViewState>>& view,
                                 std::optional<Bounds<Pixels>> line, fendrel::Window& window, fendrel::App& app) {
  if (phase != fendrel::DispatchPhase::Bubble || !window.is_hovered(hitbox) ||
      event.button != fendrel::MouseButton::Left)
    return;
  const auto notify = [&] {
    if (painted_view)
      app.notify(*painted_view);
  };
  // In a flow, a triple click takes the visual line, which may hold several fragments. Only the
  // line's bounds are stored, not its text: each fragment finds itself by them in
  // `layout_selections`.
  if (event.click_count == 3 && line) {
    GlobalState::suppress_text_selection(app);
    if (view) {
      view->update(app, [&](TextViewState& s, fendrel::Context<TextViewState>& cx) {
        s.set_multi_click_selection(MultiClickSelection::Mode::VisualLine, std::string(), line->center(), cx);
        s.clear_selected_text_override();
        // Takes off the shift that `layout_selections` adds back. A line at y 260 in a view at 100
        // scrolled by -40 is stored as 200; once scrolled to -90 it is found at 210.
        const Point<Pixels> origin = line->origin - s.bounds().origin - inline_sel_list_offset(s);
        s.set_multi_click_line_bounds(Bounds<Pixels>{origin, line->size});
      });
    }
    notify();
    return;
  }
  MultiClickSelection::Mode mode;
  if (event.click_count == 2) {
    // A double press by touch selects no word here, but it still suppresses the text selection.
    if (GlobalState::is_touch_press(app)) {
      GlobalState::suppress_text_selection(app);
      return;
    }
    mode = MultiClickSelection::Mode::Word;
  } else if (event.click_count == 3) {
    mode = MultiClickSelection::Mode::Paragraph;
  } else {
    return;
  }
  // From here on, a press that hits no character returns before anything is suppressed or
  // recorded, leaving the window's own selection to proceed.
  if (!inline_sel_contains(hitbox.bounds, event.position) || !layout.inner())
    return;
  const auto ix = layout.index_for_position(event.position);
  if (!ix.has_value())
    return;
  std::optional<fendrel::ByteRange> range;
  // A paragraph click takes this element's whole text, and an empty text leaves no range.
  if (mode == MultiClickSelection::Mode::Word)
    range = fendrel_base::text::word_range_at(text.view(), *ix);
  else if (!text.empty())
    range = fendrel::ByteRange{0, text.size()};
  if (!range)
    return;
  std::string selected(text.view().substr(range->start, range->end - range->start));
  GlobalState::suppress_text_selection(app);
  // Recorded at once, so the state already holds the range before the repaint that `notify` asks
  // for.
  state->lock()->selection = range;
  if (view) {
    view->update(app, [&](TextViewState& s, fendrel::Context<TextViewState>& cx) {
      s.set_multi_click_selection(mode, std::move(selected), event.position, cx);
    });
  }
  notify();
}

}  // namespace

}  // namespace fendrel_base::text
