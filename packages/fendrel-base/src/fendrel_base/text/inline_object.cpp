/*
 * Sizes, places and paints one inline object of a paragraph and ties it into the text view's
 * selection. Measuring always produces a usable box from the label's shaped text and replaces it
 * with the rendered element's box only when that one is sound. Prepaint places the element and
 * creates the hitbox that paint then uses for cursors and mouse handlers. Paint works out whether
 * the object is selected, from the state of the innermost view on the global stack, and leaves the
 * answer in a shared flag that a later paint may read back.
 */
#include "fendrel_base/text/inline_object.h"

#include <cmath>
#include <string>

#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::px;

namespace {

// The text view being drawn, if any.
std::optional<fendrel::Entity<state::TextViewState>> object_current_view(fendrel::App& app) {
  const std::vector<fendrel::AnyEntity>& views = GlobalState::init(app).text_view_stack;
  if (views.empty())
    return std::nullopt;
  return views.back().downcast<state::TextViewState>();
}

// The list's scroll offset of a list-mode view, else none: what turns the
// view's content points into window points and back.
fendrel::Point<Pixels> object_list_offset(const state::TextViewState& view) {
  // Outside list mode this is a zero point, so callers add or subtract it without a check.
  return view.list_mode() ? view.list_state().scroll_px_offset_for_scrollbar() : fendrel::Point<Pixels>{};
}

// Half open: the left and top edges belong to the box, the right and bottom ones do not. A box
// from x 10 with width 20 holds 10 but not 30, so a point on the edge shared by two neighbours
// falls in one of them only.
bool object_contains(Bounds<Pixels> b, fendrel::Point<Pixels> p) {
  return p.x >= b.origin.x && p.x < b.origin.x + b.size.width && p.y >= b.origin.y &&
         p.y < b.origin.y + b.size.height;
}

// Whether the view's selection takes in the object at `bounds` over its
// column `line`: a double or triple click that covers it, or the two points
// of the window's drag selection around it.
bool object_in_view_selection(const state::TextViewState& shown, Bounds<Pixels> bounds, Bounds<Pixels> line,
                              fendrel::App& app) {
  // Adding this turns a point kept relative to the view's content into a window point, which is
  // what `bounds` and `line` are in.
  const fendrel::Point<Pixels> shift = shown.bounds().origin + object_list_offset(shown);
  // A multi-click decides alone, before any drag is looked at. With line bounds (a triple click)
  // the object's centre must lie in that line; without them (a double click) the clicked point
  // must lie in the object itself.
  if (const std::optional<state::MultiClickSelection>& click = shown.multi_click()) {
    if (click->line_bounds)
      return object_contains({click->line_bounds->origin + shift, click->line_bounds->size}, bounds.center());
    return object_contains(bounds, click->point + shift);
  }
  const text_selection::SelectableTextState& participant = shown.selection_adapter().handle().entity().read(app);
  if (!participant.snapshot)
    return false;
  // An end in this view is placed again through the view's current scroll,
  // as the text beside the object places it.
  auto [a, b] = participant.snapshot->resolved;
  // Only the ends that belong to this view are recomputed; an end in another participant keeps its
  // resolved point.
  const fendrel::EntityId own = shown.selection_adapter().handle().entity_id();
  if (participant.snapshot->anchor_participant == own)
    a = participant.snapshot->anchor_position + shift;
  if (participant.snapshot->head_participant == own)
    b = participant.snapshot->head_position + shift;
  // The test uses the column's origin, width and height, not the object's own box.
  return point_in_text_selection(line.origin.x, line.origin.y, line.size.width, a, b, line.size.height);
}

// A baseline is measured down from the top and may sit on either edge of the box, but not outside
// it: height 20 accepts 0 and 20 and refuses 24.
bool object_usable(float width, float height, float baseline) {
  return std::isfinite(width) && std::isfinite(height) && std::isfinite(baseline) && width > 0 && height > 0 &&
         baseline >= 0 && baseline <= height;
}

}  // namespace

MeasuredInlineObject MeasuredInlineObject::measure(std::string_view label, std::optional<InlineElement> element,
                                                   const fendrel::TextStyle& style, fendrel::Window& window,
                                                   fendrel::App& app) {
  const Pixels rem = window.rem_size();
  const float font_size = style.font_size_in_pixels(rem).value();
  std::string flat(label);
  // Each break becomes one space, so the label stays a single line with its byte length unchanged;
  // "\r\n" gives two spaces.
  for (char& c : flat)
    if (c == '\r' || c == '\n')
      c = ' ';
  const fendrel::SharedString text(flat);

  // The label is shaped whatever the element does, so an element that
  // lays out badly still leaves a usable size.
  const std::vector<fendrel::TextRun> runs = {fendrel::text_run_for(style, text.size())};
  const fendrel::ShapedLine shaped = window.expect_text_system().shape_line(text, px(font_size), runs, std::nullopt);
  const float w = shaped.width().value();
  const float ascent = shaped.layout->ascent.value();
  const float descent = shaped.layout->descent.value();
  const float line_height = std::round(style.line_height_in_pixels(rem).value());
  // Glyphs taller than the line height enlarge the box instead of sticking out of it.
  const float height = std::max(line_height, ascent + descent);

  MeasuredInlineObject out;
  out.text_style = style;
  out.text = text;
  // An empty label still takes one pixel, so the width is never zero.
  out.width = px(std::max(w, 1.0f));
  out.height = px(height);
  // Spare height is split evenly above and below the glyphs. With ascent 12, descent 4 and height
  // 24, the spare 8 puts the baseline at 12 + 4 = 16, leaving 8 below it.
  out.baseline = px(ascent + (height - ascent - descent) * 0.5f);
  out.font_size = px(font_size);
  if (!element)
    return out;

  // The element inherits the run's font and colour.
  fendrel::Div container = fendrel::div().child(std::move(element->element));
  container.style().text = style.subtract(fendrel::TextStyleRefinement{});
  fendrel::AnyElement laid = fendrel::into_any_element(std::move(container));
  // Max content on both axes gives the element its natural size, independent of the paragraph's
  // wrap width.
  const fendrel::Size<Pixels> size = laid.layout_as_root(
      {fendrel::AvailableSpace::max_content(), fendrel::AvailableSpace::max_content()}, window, app);
  const float ew = size.width.value();
  const float eh = size.height.value();
  const float below = height - out.baseline.value();
  // Without a baseline of its own, the element gets the same depth below the baseline as the
  // label's box. With 8 below, an element 30 high has its baseline at 22; one 6 high would get -2
  // and is held at 0.
  const float baseline = element->baseline ? element->baseline->value() : std::max(0.0f, eh - below);
  // On refusal `out` still describes the label and carries no element.
  if (!object_usable(ew, eh, baseline))
    return out;
  out.width = px(ew);
  out.height = px(eh);
  out.baseline = px(baseline);
  out.element = std::make_shared<std::optional<fendrel::AnyElement>>(std::move(laid));
  return out;
}

std::pair<fendrel::LayoutId, fendrel::NoState> InlineObject::request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                             fendrel::Window& window, fendrel::App& app) {
  fendrel::Style style;
  // The size is fixed by the earlier measurement and no children are passed, so the element inside
  // cannot change the space the object takes.
  style.size = {fendrel::Length(measured.width), fendrel::Length(measured.height)};
  return {window.request_layout(style, {}, app), fendrel::NoState{}};
}

fendrel::Hitbox InlineObject::prepaint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels> bounds,
                                       fendrel::NoState&, fendrel::Window& window, fendrel::App& app) {
  fendrel::Hitbox hitbox = window.insert_hitbox(bounds, fendrel::HitboxMode::PassThrough);
  // A prelaid element already has its layout and only needs the offset; any other is laid out
  // here, within exactly the object's bounds.
  if (element) {
    if (prelaid)
      window.with_absolute_element_offset(bounds.origin, [&] { element->prepaint(window, app); });
    else
      element->prepaint_as_root(
          bounds.origin,
          {fendrel::AvailableSpace::definite(bounds.size.width), fendrel::AvailableSpace::definite(bounds.size.height)},
          window, app);
  }
  // A line-limited view cuts its bottom at a whole line with these.
  if (const std::optional<fendrel::Entity<state::TextViewState>> view = object_current_view(app)) {
    const state::TextViewState& shown = view->read(app);
    if (shown.max_lines())
      shown.line_spans()->lock()->push_back(LineSpan{bounds.origin.y, bounds.bottom(), bounds.size.height});
  }
  return hitbox;
}

void InlineObject::paint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels> bounds, fendrel::NoState&,
                         fendrel::Hitbox& hitbox, fendrel::Window& window, fendrel::App& app) {
  const std::optional<fendrel::Entity<state::TextViewState>> view = object_current_view(app);
  const bool selectable = view && view->read(app).selectable();

  bool is_selected = false;
  if (selectable) {
    const state::TextViewState& shown = view->read(app);
    // The order matters: select-all wins, and while the style has changed the flag from before is
    // kept instead of testing points against the new layout.
    if (shown.all_selected())
      is_selected = true;
    else if (shown.style_changed())
      is_selected = selected ? selected->get() : false;
    else
      is_selected = object_in_view_selection(shown, bounds, line_bounds, app);
  }
  // Written on every paint, so an object that drops out of the selection, or whose view is not
  // selectable, has its flag cleared.
  if (selected)
    selected->set(is_selected);
  // Painted before the element, so the highlight lies beneath it. A selected object implies a
  // view, which makes the dereference below valid.
  if (is_selected) {
    fendrel::PaintQuad quad;
    quad.bounds = bounds;
    quad.background = fendrel::solid_background(view->read(app).style()->selection_color);
    window.paint_quad(quad);
  }

  // Registered ahead of the early return for views that are not selectable, so links work there
  // too.
  if (link) {
    window.set_cursor_style(fendrel::CursorStyle::PointingHand, hitbox.id);
    window.on_mouse_event<fendrel::MouseUpEvent>(
        [hitbox, url = link->url, handler = on_link_click, view](
            const fendrel::MouseUpEvent& event, fendrel::DispatchPhase phase, fendrel::Window& window, fendrel::App& app) {
          if (phase != fendrel::DispatchPhase::Bubble || !window.is_hovered(hitbox))
            return;
          // Not while the view holds a selection (select-all, a double or
          // triple click, or a drag): the release belongs to the selection.
          if (view) {
            const state::TextViewState& s = view->read(app);
            if (s.all_selected() || s.multi_click() || s.selected_text_override() ||
                (s.selectable() && s.selection_adapter().handle().entity().read(app).snapshot))
              return;
          }
          // The window's selection is ended and the event stopped before the link handler runs.
          text_selection::TextSelection::end(window, app);
          app.set_propagate_event(false);
          // A click event needs a press as well as a release, so the press is built from the
          // release and shares its position and click count.
          fendrel::MouseDownEvent down{event.position, event.button, event.click_count, event.modifiers, false};
          handle_link_click(handler, url, fendrel::ClickEvent{fendrel::ClickEvent::Mouse{down, event}}, window, app);
        });
  }
  if (!selectable) {
    if (element)
      element->paint(window, app);
    return;
  }
  if (!link)
    window.set_cursor_style(fendrel::CursorStyle::IBeam, hitbox.id);
  // The visible part is where a press starts the window's selection in this
  // view, as over its text.
  const Bounds<Pixels> visible = bounds.intersect(window.content_mask());
  if (visible.size.width > px(0) && visible.size.height > px(0))
    view->update(app, [&](state::TextViewState& s, fendrel::Context<state::TextViewState>&) {
      s.selection_adapter().rows.push_back(visible);
    });

  // Only counts of exactly 2 and 3 are taken; a single press passes through untouched. The handler
  // holds copies of the text and line, since it runs after this paint has returned.
  window.on_mouse_event<fendrel::MouseDownEvent>(
      [hitbox, flag = selected, view, word = std::string(text.view()), line = full_line_bounds](
          const fendrel::MouseDownEvent& event, fendrel::DispatchPhase phase, fendrel::Window& window,
          fendrel::App& app) {
        if (phase != fendrel::DispatchPhase::Bubble || event.button != fendrel::MouseButton::Left ||
            (event.click_count != 2 && event.click_count != 3) || !window.is_hovered(hitbox))
          return;
        GlobalState::suppress_text_selection(app);
        if (flag)
          flag->set(true);
        if (!view)
          return;
        // A double click selects the object's text, a triple click the
        // whole visual line it sits on.
        view->update(app, [&](state::TextViewState& s, fendrel::Context<state::TextViewState>& cx) {
          using Mode = state::MultiClickSelection::Mode;
          if (event.click_count == 2) {
            s.set_multi_click_selection(Mode::Word, word, event.position, cx);
            return;
          }
          // The line's centre stands in for the pointer and the word is left empty, as the line
          // bounds set below decide what is covered.
          s.set_multi_click_selection(Mode::VisualLine, std::string(), line.center(), cx);
          s.clear_selected_text_override();
          // The bounds attach to the selection set just above, so that call must come first. They
          // are stored relative to the content, the reverse of the shift added when testing:
          // window y 300 with the view at 100 and a scroll offset of -40 is kept as 240, and at
          // offset -60 it reads back as 280, following the scroll.
          if (s.multi_click())
            s.set_multi_click_line_bounds({line.origin - s.bounds().origin - object_list_offset(s), line.size});
        });
        // The highlight is drawn in paint, so the view has to be drawn again for the new selection
        // to show.
        app.notify(view->entity_id());
      });
  if (element)
    element->paint(window, app);
}

void InlineObject::write_a11y_info(fendrel::A11yNode& node) const {
  node.label = std::string(label.view());
  // The object stands for a piece of the document: it is read, never edited.
  node.read_only = true;
}

}  // namespace fendrel_base::text
