// The text view element: style and settings handed to the view's state,
// the focusable container with its actions and list-mode scrollbar, and the
// line limit with its cut at a whole line.
#include "fendrel_base/text/text_view.h"

#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform.h"
#include "fendrel/view/view.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text::text_view {

using namespace fendrel;

namespace {

// Both comparisons go through one total order, so the line arithmetic below gets a definite answer
// for any two values.
bool text_view_less(Pixels a, Pixels b) { return total_cmp(a, b) == std::strong_ordering::less; }
bool text_view_at_most(Pixels a, Pixels b) { return total_cmp(a, b) != std::strong_ordering::greater; }

// One registry for every element that sets no extensions of its own, so
// the state sees the same instance every frame.
const std::shared_ptr<const MarkdownExtensions>& text_view_default_extensions() {
  // Built on the first call and kept until the program ends; a fresh instance per element would
  // look like changed extensions to a state that compares pointers.
  static const std::shared_ptr<const MarkdownExtensions> extensions = std::make_shared<const MarkdownExtensions>();
  return extensions;
}

// The copy action: the window's selected text, trimmed, as one plain
// clipboard entry; an empty selection lets the action go on.
void text_view_copy(Window& window, App& app) {
  // `trimmed` only points into `selected`, so the string has to live until the clipboard entry has
  // made its own copy. A selection of nothing but whitespace counts as empty and leaves the
  // clipboard as it was.
  const std::string selected = text_selection::TextSelection::selected_text(window, app);
  const std::string_view trimmed = base::unicode::trim(selected);
  if (trimmed.empty()) {
    app.set_propagate_event(true);
    return;
  }
  app.platform()->write_to_clipboard(ClipboardItem::new_string(std::string(trimmed)));
}

// The maximum height of `lines` lines of the window's text style refined by
// `refinement`: the line height rounded to whole pixels, times the count.
Pixels text_view_limit_height(const StyleRefinement& refinement, std::size_t lines, Window& window) {
  // Works on a copy, so the refinement does not reach the window's own text style.
  TextStyle style = window.text_style();
  style.refine(refinement.text);
  // Rounding comes before the multiplication, so that the limit is a multiple of a whole-pixel
  // line: a height of 19.6 with three lines gives 60, not 58.8.
  const float line = std::round(style.line_height_in_pixels(window.rem_size()).value());
  return px(line * static_cast<float>(lines));
}

// Hands the window selection this frame's view: what its inline elements
// reported while painting, where the view lies and scrolls, and its place
// in layout order, taken at prepaint.
void text_view_register_selection(const Entity<TextViewState>& entity, const Hitbox& hitbox, std::uint64_t order,
                                  Window& window, App& app) {
  // Must run after the content has painted, since the rows, runs and carets read here are filled
  // during that paint.
  const TextViewState& s = entity.read(app);
  const selection_adapter::TextViewSelectionAdapter& adapter = s.selection_adapter();
  text_selection::TextSelectionRegistration registration;
  registration.hit_bounds = adapter.rows;
  registration.hitbox = hitbox;
  registration.bounds = s.bounds();
  // Only a list scrolls its content inside the view, so outside list mode the offset stays zero.
  registration.content_offset = s.list_mode() ? s.list_state().scroll_px_offset_for_scrollbar() : Point<Pixels>{};
  registration.tracks_motion = s.list_mode();
  if (adapter.carets)
    registration.touch_geometry = adapter.carets;
  registration.order = order;
  // The handle and the runs are copied out of the state first; the calls below take `app` mutably
  // and work from these copies alone.
  const text_selection::TextSelectionHandle handle = adapter.handle();
  std::vector<text_selection::TextSelectionRun> runs = adapter.runs;
  registration = text_selection::TextSelectionRegistration::with_rendered_element(std::move(registration), handle,
                                                                                  window, app);
  handle.set_hit_test_runs(std::move(runs), app);
  handle.register_in(std::move(registration), window, app);
}

}  // namespace

// Works in two passes: the first finds the lowest cut that splits no line, the second closes a
// small gap left under the last whole line. With one span from 0 to 100, line height 20 and
// `bottom` 50, two lines fit, so the cut is 40; the second pass then finds the boundary 40 itself
// and changes nothing.
Pixels text_view_clip_bottom(std::span<const LineSpan> spans, Pixels bottom) {
  Pixels cut = bottom;
  for (const LineSpan& span : spans) {
    // Skips spans without a positive line height, those starting at or below the edge, and those
    // that end no more than 1 px past it.
    if (!text_view_less(px(0), span.line_height) || !text_view_less(span.top, bottom) ||
        !text_view_less(bottom + px(1), span.bottom))
      continue;
    // Counts the whole lines above the edge. A span starting 10 px above it with 20 px lines gives
    // zero, so the cut goes to the span's top and drops its first line altogether.
    const float lines = std::floor((bottom - span.top).value() / span.line_height.value());
    const Pixels y = px(lines * span.line_height.value()) + span.top;
    // A boundary within 1 px of the edge does not move the cut. Among several crossing spans, such
    // as columns side by side, the highest boundary wins.
    if (text_view_less(y, bottom - px(1)) && text_view_less(y, cut))
      cut = y;
  }

  // The lowest line boundary at or above the cut, with 1 px of slack, paired with the line height
  // of the span it came from.
  std::optional<std::pair<Pixels, Pixels>> best;
  for (const LineSpan& span : spans) {
    // Also keeps the loop below finite: with a zero line height `y` would never move past the
    // span's bottom.
    if (!text_view_less(px(0), span.line_height))
      continue;
    for (std::size_t k = 1;; ++k) {
      const Pixels y = span.top + px(span.line_height.value() * static_cast<float>(k));
      if (!text_view_at_most(y, span.bottom + px(1)))
        break;
      if (text_view_at_most(y, cut + px(1)) && (!best || text_view_less(best->first, y)))
        best = {y, span.line_height};
    }
    // The span's end counts as a boundary of its own, because its height need not be a multiple of
    // the line height: 0 to 50 with 20 px lines offers 20, 40 and 50.
    if (text_view_at_most(span.bottom, cut + px(1)) && (!best || text_view_less(best->first, span.bottom)))
      best = {span.bottom, span.line_height};
  }
  if (best) {
    // Moves the cut up only over a gap of more than 1 px and less than one line. With `bottom` 50
    // and 20 px lines, a last line ending at 42 moves the cut to 42, while one ending at 20 leaves
    // 30 px, which may hold something other than text, and the cut stays at 50.
    const Pixels above = cut - best->first;
    if (text_view_less(px(1), above) && text_view_less(above, best->second))
      cut = best->first;
  }
  return cut;
}

namespace {

// What the text of a pending reveal reported while it painted: done, or
// where it asked to be scrolled to (the caller's `on_reveal` hears of it),
// or nothing yet.
void text_view_reveal_progress(const Entity<TextViewState>& entity, const TextView::OnReveal& on_reveal,
                               Window& window, App& app) {
  // The usual frame has no reveal pending and leaves here without opening an update on the state.
  if (!entity.read(app).pending_reveal())
    return;
  // The progress is carried out of the update so that `on_reveal` runs after it has closed; a
  // handler that read this view's state inside the update would stop the program.
  std::optional<RevealProgress> progress;
  entity.update(app, [&](TextViewState& s, Context<TextViewState>&) {
    progress = s.pending_reveal()->progress();
    // Only a finished reveal is dropped. One that asks for a scroll stays pending, and a later
    // paint looks at it again.
    if (progress && progress->kind == RevealProgress::Kind::Revealed)
      s.pending_reveal().reset();
  });
  if (!progress || progress->kind != RevealProgress::Kind::ScrollTo)
    return;
  // The list that holds the text has scrolled to the glyph already: the
  // text asked the window for it while it was prepainted.
  if (on_reveal)
    on_reveal(progress->bounds, window, app);
}

}  // namespace

// Members are initialised in the order of their declaration, so the id is taken from `state`
// before `state` is moved into `m_state`.
TextView::TextView(Entity<TextViewState> state)
    : m_id(ElementId::name(SharedString(std::to_string(state.entity_id().as_u64())))),
      m_markdown_extensions(text_view_default_extensions()),
      m_state(std::move(state)) {}

// Leaves `m_state` empty, which is what makes `request_layout` look up a state under the id.
TextView TextView::markdown(ElementId id, SharedString text) {
  TextView view;
  view.m_id = std::move(id);
  view.m_text = std::move(text);
  view.m_markdown_extensions = text_view_default_extensions();
  view.m_html = false;
  return view;
}

// Brings the state up to date before the container is laid out, because the state renders from
// these settings during that layout. The handles it returns in the layout state are required by
// `prepaint` and `paint`, which dereference them unchecked.
std::pair<LayoutId, TextViewLayoutState> TextView::request_layout(const std::optional<GlobalElementId>& /*id*/,
                                                                  Window& window, App& app) {
  // 1. The state: the caller's, or one kept under this element's id.
  Entity<TextViewState> entity = m_state ? *m_state : window.use_keyed_state<TextViewState>(
      ElementId::name(SharedString(m_id.text() + "/state")), app,
      [&](Window&, Context<TextViewState>& cx) {
        // Runs only when no state is kept under the key yet, so a later change of `m_html` has no
        // effect, while changed text still arrives through `set_element_text` below.
        return TextViewState(m_html.value_or(false), m_text ? m_text->view() : std::string_view(), cx);
      });

  // 2. and 3. The style and the highlighter.
  const TextViewDefaults* defaults = app.has_global<TextViewDefaults>() ? &app.global<TextViewDefaults>() : nullptr;
  // The first style found wins: the element's own, then the application's default, then one
  // derived from the current theme.
  TextViewStyle chosen;
  if (m_text_view_style) {
    chosen = *m_text_view_style;
  } else if (defaults && defaults->style) {
    chosen = *defaults->style;
  } else {
    const theme::Theme theme = theme::Theme::global(app);
    chosen = TextViewStyle::from_colors(theme.tokens.colors, theme.mode != 0);
  }
  // A copy, so that filling in the default highlighter does not alter the settings of this
  // element.
  state::TextViewCallbacks callbacks = m_callbacks;
  if (!callbacks.code_highlighter && defaults)
    callbacks.code_highlighter = defaults->code_highlighter;

  // 4. Everything the state reads while it renders.
  entity.update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
    s.set_callbacks(std::move(callbacks));
    s.set_markdown_extensions(m_markdown_extensions, cx);
    if (m_motion)
      s.stream_fade().set_motion(*m_motion);
    s.set_selectable(m_selectable);
    s.set_copy_mode(m_copy_mode);
    s.set_list_mode(m_list_mode);
    // `prepaint` decides from this value whether to measure and clip, so it has to be empty in
    // list mode just as `limit` is below.
    s.set_max_lines(m_list_mode ? std::nullopt : m_max_lines);
    // An equal style keeps the shared instance already in the state instead of replacing it every
    // frame.
    if (!s.style() || !(*s.style() == chosen))
      s.set_style(std::make_shared<const TextViewStyle>(chosen));
    // An element without text of its own, such as one over a caller's state, leaves the state's
    // text alone.
    if (m_text)
      s.set_element_text(*m_text, cx);
  });

  // 5. and 6.
  const TextViewState& read = entity.read(app);
  // The handles are copied out here because `entity` is later moved into the layout state.
  FocusHandle focus = read.focus_handle();
  ListState list_state = read.list_state();
  const std::uint64_t number = entity.entity_id().as_u64();
  std::optional<Pixels> limit;
  if (m_max_lines && !m_list_mode)
    limit = text_view_limit_height(m_style, *m_max_lines, window);

  // 7. The container.
  Stateful<Div> container =
      div()
          .key_context(KeyContext::parse("TextView"))
          .track_focus(focus)
          .on_action<input::Copy>([](const input::Copy&, Window& window, App& app) { text_view_copy(window, app); })
          .on_action<input::SelectAll>([weak = entity.downgrade()](const input::SelectAll&, Window&, App& app) {
            // The handler holds the state weakly, so it does not keep it alive; once the state is
            // gone the action does nothing.
            if (std::optional<Entity<TextViewState>> state = weak.upgrade())
              state->update(app, [](TextViewState& s, Context<TextViewState>& cx) { s.on_action_select_all(cx); });
          })
          .id(ElementId::named_integer(SharedString::from_static("text-view-scroll"), number));
  if (m_list_mode)
    container.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  // The height limit alone would let the text run past the box, so overflow is hidden along with
  // it. `paint` narrows this further where the edge would split a line.
  if (limit) {
    container.style().max_size.height = Length(*limit);
    container.style().overflow = PointRefinement<Overflow>{Overflow::Hidden, Overflow::Hidden};
  }
  // Makes the container the reference for the absolutely placed scrollbar overlay.
  container.style().position = Position::Relative;
  container.style().text.color = chosen.text_color;
  // Pushed before the overlay, so that the scrollbar is painted over the text.
  container.push_child(into_any_element(entity));
  if (m_list_mode) {
    Div overlay = div();
    overlay.style().position = Position::Absolute;
    overlay.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
    overlay.push_child(into_any_element(
        scrollbar::Scrollbar(std::move(list_state))
            .id(ElementId::named_integer(SharedString::from_static("text-view-scrollbar"), number))
            .axis(scrollbar::ScrollbarAxis::Vertical)
            .use_layout_bounds(true)));
    container.push_child(into_any_element(std::move(overlay)));
  }
  // Refined last, so that what the caller set on the element overrides the values chosen above.
  container.style().refine(m_style);

  // 8.
  AnyElement element = into_any_element(std::move(container));
  const LayoutId layout_id = element.request_layout(window, app);
  TextViewLayoutState layout;
  layout.container.emplace(std::move(element));
  layout.state.emplace(std::move(entity));
  return {layout_id, std::move(layout)};
}

TextViewPrepaintState TextView::prepaint(const std::optional<GlobalElementId>& /*id*/, Bounds<Pixels> bounds,
                                         TextViewLayoutState& layout, Window& window, App& app) {
  const Entity<TextViewState>& entity = *layout.state;
  // Numbered before its content, in the same walk as the selectable texts
  // around it, so that a selection takes what lies between its ends.
  const std::uint64_t selection_order =
      entity.read(app).selectable() ? GlobalState::init(app).text_paint_counter++ : 0;
  // Taken from the state, where list mode has already cleared the limit.
  const bool limited = entity.read(app).max_lines().has_value();
  // Old spans are dropped before the container's prepaint, so that those read afterwards belong to
  // this frame alone. The view is on the stack only while its content is prepainted.
  if (limited) {
    (*entity.read(app).line_spans()->lock()).clear();
    GlobalState::init(app).text_view_stack.push_back(entity.any());
  }
  layout.container->prepaint(window, app);

  TextViewPrepaintState out;
  out.selection_order = selection_order;
  const Pixels bottom = bounds.bottom();
  out.clip_bottom = bottom;
  if (limited) {
    std::vector<AnyEntity>& stack = GlobalState::init(app).text_view_stack;
    if (!stack.empty())
      stack.pop_back();
    // Compares the content's bottom with the element's, allowing 1 px for rounding: with an edge
    // at 60, content ending at 60.8 fits and content ending at 75 overflows.
    const bool overflowing = text_view_less(bottom + px(1), entity.read(app).bounds().bottom());
    // The state is notified only when the answer changes; doing so every frame would keep asking
    // for another one.
    if (overflowing != entity.read(app).overflowing()) {
      entity.update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
        s.set_overflowing(overflowing);
        cx.notify();
      });
    }
    if (overflowing) {
      const std::vector<LineSpan> spans = entity.read(app).line_spans()->get();
      out.clip_bottom = text_view_clip_bottom(spans, bottom);
      // A cut within 1 px of the edge needs no mask of its own, and `paint` then draws the
      // container as it is.
      out.clamped = text_view_less(out.clip_bottom, bottom - px(1));
    }
  }
  out.hitbox = window.insert_hitbox(bounds, HitboxMode::PassThrough);
  if (entity.read(app).selectable())
    out.touch_handles = entity.read(app).selection_adapter().handle().prepaint_touch_handles(window, app);
  return out;
}

// The order matters: clear the adapter, paint the content that refills it, then register what was
// gathered with the window's selection.
void TextView::paint(const std::optional<GlobalElementId>& /*id*/, Bounds<Pixels> bounds, TextViewLayoutState& layout,
                     TextViewPrepaintState& prepainted, Window& window, App& app) {
  const Entity<TextViewState>& entity = *layout.state;
  const bool selectable = entity.read(app).selectable();
  // The inline elements report this frame's rows, runs and carets afresh.
  if (selectable)
    entity.update(app, [](TextViewState& s, Context<TextViewState>&) { s.selection_adapter().begin_paint(); });
  // Pushed for every view here, not just a limited one as in `prepaint`, and popped again below so
  // that a surrounding view is back on top.
  GlobalState::init(app).text_view_stack.push_back(entity.any());
  if (prepainted.clamped) {
    // Keeps the full width and ends at the cut: an origin at y 10 and a cut at 50 give a mask 40
    // px high.
    const Bounds<Pixels> mask{bounds.origin, {bounds.size.width, prepainted.clip_bottom - bounds.origin.y}};
    window.with_content_mask(mask, [&] { layout.container->paint(window, app); });
  } else {
    layout.container->paint(window, app);
  }
  std::vector<AnyEntity>& stack = GlobalState::init(app).text_view_stack;
  if (!stack.empty())
    stack.pop_back();
  // Follows the pop, so a reveal handler does not run with this view still on the stack.
  text_view_reveal_progress(entity, m_on_reveal, window, app);
  if (selectable) {
    text_view_register_selection(entity, prepainted.hitbox, prepainted.selection_order, window, app);
    const text_selection::TextSelectionHandle handle = entity.read(app).selection_adapter().handle();
    // The handles take the selection colour at full opacity. The style can be dereferenced because
    // `request_layout` has set one.
    handle.paint_touch_handles(prepainted.touch_handles, entity.read(app).style()->selection_color.with_alpha(1),
                               window, app);
  }
}

}  // namespace fendrel_base::text::text_view
