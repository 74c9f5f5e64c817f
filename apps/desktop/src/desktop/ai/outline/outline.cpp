// The prompts outline: its titles, the rail, the area with its hover and
// outside press, the panel of rows, the active prompt and the jump to a
// prompt.
#include "desktop/ai/outline/outline.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;

// Matches ASCII whitespace only. Bytes of multi-byte UTF-8 characters are 0x80 or above and never
// match, so trimming can't cut into a character, and a non-breaking space counts as text.
bool outline_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the caller's bytes, not a copy, so the result is valid only as long as they
// are. Text that is all whitespace comes back empty.
std::string_view outline_trim(std::string_view text) {
  while (!text.empty() && outline_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && outline_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// Characters are counted as UTF-8 lead bytes, so a cut never splits one.
std::size_t outline_chars(std::string_view text) {
  // Continuation bytes have 10 as their top two bits and are skipped: "é" is C3 A9 and counts
  // once. A combining mark is its own code point and counts separately.
  std::size_t count = 0;
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Byte offset at which the character number chars, counted from zero, begins. For "é!" and chars =
// 1, the lead byte C3 raises seen to 1, A9 is skipped, and the "!" at offset 2 is returned. Text
// with no more than chars characters gives its full size, so substr(0, result) then keeps all of
// it.
std::size_t outline_byte_of(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == chars)
        return i;
      ++seen;
    }
  }
  return text.size();
}

// Returns a reference, so the fallback has to be static to outlive the call. It serves an app in
// which no Palette global has been set.
const tavrolith_ui::theme::Palette& outline_palette(const fendrel::App& app) {
  static const tavrolith_ui::theme::Palette fallback =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  return app.has_global<tavrolith_ui::theme::Palette>() ? app.global<tavrolith_ui::theme::Palette>() : fallback;
}

// Draws one bar, used both in the rail and at the start of each panel row, so the active prompt
// looks the same in the two places.
fendrel::Div outline_mark(bool strong, const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div mark = fendrel::div();
  fendrel::StyleRefinement& s = mark.style();
  s.size = fendrel::SizeRefinement<Length>{Length(px(strong ? 14.0f : 8.0f)), Length(px(2))};
  // Keeps the bar at its set width when it shares a row with long text.
  s.flex_shrink = 0.0f;
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
  // A copy, so halving the alpha below leaves the shared palette as it was.
  fendrel::Hsla color = strong ? palette.text : palette.muted;
  if (!strong)
    color.a *= 0.5f;
  s.background = fendrel::Fill(color);
  return mark;
}

}  // namespace

namespace outline {

// Builds two strings from one message: the title is its first non-blank line, trimmed, and the
// detail, when set, is the whole text flattened and possibly cut. outline_row shows the title and
// puts the detail in a tooltip.
PromptTitle prompt_title(const Message& message) {
  const std::string_view text = message.body.view();
  // The whole text on one line.
  std::string flat;
  flat.reserve(text.size());
  bool gap = false;
  for (const char c : text) {
    if (outline_space(c)) {
      // A space is only remembered here and written once another visible character follows. Runs
      // therefore collapse to one space, and leading and trailing whitespace vanish: "  a \n b "
      // becomes "a b".
      gap = !flat.empty();
      continue;
    }
    if (gap)
      flat += ' ';
    gap = false;
    flat += c;
  }
  std::string_view first;
  // The bound includes text.size(), where substr still gives an empty view; one past it would
  // throw. The last line, with no newline after it, sets at to size + 1 and ends the loop.
  // Trimming also removes the \r of a CRLF line end.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = outline_trim(text.substr(at, end - at));
    if (!line.empty()) {
      first = line;
      break;
    }
    at = end + 1;
  }
  // Reached for empty or all-whitespace text, which has no line to use as a title; the attachment
  // count stands in, or "Message" when there are none.
  if (first.empty()) {
    const std::size_t n = message.attachments.size();
    std::string title = n == 0 ? "Message" : n == 1 ? "1 attachment" : std::to_string(n) + " attachments";
    return {fendrel::SharedString(std::move(title)), std::nullopt};
  }
  PromptTitle made{fendrel::SharedString(std::string(first)), std::nullopt};
  // Measured on the flattened text, not on the title, so a short first line followed by a long
  // body still gets a detail.
  const std::size_t chars = outline_chars(flat);
  if (chars <= k_plain_chars)
    return made;
  if (chars <= k_detail_chars) {
    made.detail = fendrel::SharedString(std::move(flat));
    return made;
  }
  // The limit is in characters while substr takes bytes, hence the conversion. If the cut falls
  // just after a space, that space is dropped so the ellipsis touches the last word.
  std::string cut = flat.substr(0, outline_byte_of(flat, k_detail_chars));
  while (!cut.empty() && outline_space(cut.back()))
    cut.pop_back();
  cut += "…";
  made.detail = fendrel::SharedString(std::move(cut));
  return made;
}

// Scales a prompt's position to a mark on the rail. Up to k_rail_marks prompts, marks equals count
// and the result is active itself. Beyond that neighbouring prompts share a mark: with 10 marks
// for 40 prompts, prompt 25 gives 25 * 10 / 40 = 6. Clamping active to count - 1 keeps the result
// below marks.
std::size_t highlighted_mark(std::size_t count, std::size_t active) {
  if (count == 0)
    return 0;
  const std::size_t marks = std::min(count, k_rail_marks);
  return std::min(active, count - 1) * marks / count;
}

fendrel::AnyElement outline_rail(std::size_t count, std::size_t active, fendrel::Context<Ai>& cx) {
  const tavrolith_ui::theme::Palette& palette = outline_palette(cx.app());
  // A count of zero is treated as one here and in the next line, so the rail has at least one mark
  // and one of them is lit.
  const std::size_t marks = std::min(std::max<std::size_t>(count, 1), k_rail_marks);
  const std::size_t lit = highlighted_mark(std::max<std::size_t>(count, 1), active);
  fendrel::Div column = fendrel::div();
  {
    fendrel::StyleRefinement& s = column.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.align_items = fendrel::AlignItems::FlexEnd;
    s.size.width = Length(fendrel::relative(1));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(4)), DefiniteLength(px(4))};
  }
  for (std::size_t i = 0; i < marks; ++i)
    column = auto(std::move(column)).child(outline_mark(i == lit, palette));
  // A click only opens. When hovering has already opened the panel, show_outline sees no change
  // and returns.
  fendrel_component::button::Button rail =
      fendrel_component::button::Button(fendrel::ElementId::name(fendrel::SharedString("ai-outline-toggle")))
          .ghost()
          .tooltip("Conversation outline")
          .accessibility_label(fendrel::SharedString::from_static("Conversation outline"))
          .child(std::move(column))
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, fendrel::Context<Ai>& icx) {
                ai.show_outline(true, icx);
              }));
  rail.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  rail.style().size.width = Length(px(28));
  return fendrel::into_any_element(std::move(rail));
}

}  // namespace outline

// Returns a position within prompts, not a timeline row. Prompts must be in ascending row order
// for the binary search below. Zero is also the answer when there are no prompts or no selected
// thread, so callers must not index with it unchecked.
std::size_t Ai::outline_active(const std::vector<std::size_t>& prompts) const {
  if (prompts.empty() || selected >= threads.size())
    return 0;
  const fendrel::ListState& list = threads[selected].timeline.list();
  // While the list follows its end, the newest prompt is active wherever its row lies on screen.
  if (list.is_following_end())
    return prompts.size() - 1;
  std::size_t top = 0;
  std::optional<fendrel::Bounds<fendrel::Pixels>> bounds;
  {
    // The borrow lasts only for this block and is released before the list is asked for item
    // bounds further down.
    auto inner = list.inner()->borrow();
    top = inner->position().item_ix;
    bounds = inner->last_bounds;
  }
  // The last prompt at or before the top item.
  const auto after = std::upper_bound(prompts.begin(), prompts.end(), top);
  // With prompts {0, 4, 9} and top item 6, upper_bound stops at 9, position 2, so the active one
  // is position 1, row 4. If the top item comes before the first prompt, the first is used.
  std::size_t active = after == prompts.begin() ? 0 : static_cast<std::size_t>(after - prompts.begin()) - 1;
  // Without bounds for the list there is no threshold to compare against, so the answer from the
  // scroll position stands.
  if (!bounds)
    return active;
  // A prompt whose row has come into the upper third counts.
  const float threshold = bounds->origin.y.value() + bounds->size.height.value() / 3.0f;
  // Steps on while the following prompt starts at or above the threshold, so several short
  // exchanges can be passed at once. For a list at y 100 and 600 high the threshold is 300: a
  // prompt at 280 becomes active, one at 320 ends the loop. A prompt with no known bounds ends it
  // too.
  while (active + 1 < prompts.size()) {
    const std::optional<fendrel::Bounds<fendrel::Pixels>> next = list.bounds_for_item(prompts[active + 1]);
    if (!next || next->origin.y.value() > threshold)
      break;
    ++active;
  }
  return active;
}

// Called with the hover state and by the rail's click. The early return makes repeated calls
// harmless: no second scroll request and no needless redraw.
void Ai::show_outline(bool show, Cx& cx) {
  if (outline_open == show)
    return;
  outline_open = show;
  if (show && selected < threads.size()) {
    const std::shared_ptr<const std::vector<std::size_t>> prompts = threads[selected].timeline.prompts();
    // Asked for only on opening, so the panel starts with the active prompt at its top and later
    // scrolling by the user isn't overridden. The request goes through outline_rows, the handle
    // that outline_panel attaches to its list.
    outline_rows.request(fendrel::DeferredItemScroll{outline_active(*prompts), fendrel::ItemScrollAlignment::Top, 0,
                                                     false});
  }
  cx.notify();
}

// Takes a timeline row, not a position among the prompts, then closes the panel.
void Ai::outline_jump(std::size_t row, Cx& cx) {
  if (selected < threads.size()) {
    // The prompt's row at the top of the view; a row before the end stops
    // the list following it.
    fendrel::ListState list = threads[selected].timeline.list();
    list.jump_to_item(row);
  }
  if (outline_open) {
    outline_open = false;
    cx.notify();
  }
}

// Here index is the position in the panel and names the button, while row is the timeline row that
// is read and jumped to. The list builds rows later from a saved copy of the prompts, so both are
// checked against the present thread; a row that no longer fits becomes an empty element, which
// keeps one element per requested position.
fendrel::AnyElement Ai::outline_row(std::size_t index, std::size_t row, bool active, Cx& cx) {
  if (selected >= threads.size())
    return fendrel::into_any_element(fendrel::Empty{});
  const Thread& thread = threads[selected];
  const std::vector<timeline::Row>& rows = thread.timeline.rows();
  if (row >= rows.size())
    return fendrel::into_any_element(fendrel::Empty{});
  const timeline::Row::Message* shown = std::get_if<timeline::Row::Message>(&rows[row].kind);
  // The message index counts from the start of the whole history, while messages begins at
  // history_start. With history_start 100, index 103 reads messages[3]. The lower bound is tested
  // first so that the subtraction can't go below zero.
  if (!shown || shown->index < thread.history_start || shown->index - thread.history_start >= thread.messages->size())
    return fendrel::into_any_element(fendrel::Empty{});
  const Message& message = (*thread.messages)[static_cast<std::size_t>(shown->index - thread.history_start)];
  const outline::PromptTitle title = outline::prompt_title(message);
  const tavrolith_ui::theme::Palette& palette = outline_palette(cx.app());

  fendrel::Div words = fendrel::div();
  {
    fendrel::StyleRefinement& s = words.style();
    s.flex_grow = 1.0f;
    // A flex item won't by default shrink below its content, so without this a long title would
    // push past the row instead of ending in an ellipsis.
    s.min_size.width = Length(px(0));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.text.white_space = fendrel::WhiteSpace::Nowrap;
    s.text.text_overflow = fendrel::TextOverflow::truncate(fendrel::SharedString("…"));
    s.text.font_size = AbsoluteLength(px(12));
    s.text.color = active ? palette.text : palette.muted;
  }
  words = auto(std::move(words)).child(title.title);
  fendrel::Div line = fendrel::div();
  {
    fendrel::StyleRefinement& s = line.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
    s.size.width = Length(fendrel::relative(1));
  }
  line = auto(std::move(line)).child(outline_mark(active, palette)).child(std::move(words));
  fendrel_component::button::Button button =
      fendrel_component::button::Button(
          fendrel::ElementId::name(fendrel::SharedString("ai-outline-" + std::to_string(index))))
          .ghost()
          .accessibility_label(title.title)
          .child(std::move(line))
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [row](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) { ai.outline_jump(row, icx); }));
  if (title.detail)
    button = auto(std::move(button)).tooltip(*title.detail);
  // This height must match the one outline_panel multiplies by to size the list.
  button.style().size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(outline::k_row_height))};
  button.style().padding.left = button.style().padding.right = DefiniteLength(px(8));
  return fendrel::into_any_element(std::move(button));
}

fendrel::AnyElement Ai::outline_panel(const std::vector<std::size_t>& prompts, std::size_t active, Cx& cx) {
  const std::size_t count = prompts.size();
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // The callback below runs after this call has returned, so it owns a copy of the prompts instead
  // of holding the caller's reference.
  std::vector<std::size_t> rows = prompts;
  // Rows are built only for the range the list asks for. The weak handle keeps the callback from
  // holding the Ai alive; once that is gone it returns no rows. The update call supplies the
  // context that each row needs for its click listener.
  fendrel::UniformList list = fendrel::uniform_list(
      fendrel::ElementId::name(fendrel::SharedString("ai-outline-prompts")), count,
      [weak, rows = std::move(rows), active](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
        std::vector<fendrel::AnyElement> shown;
        const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
        if (!panel)
          return shown;
        panel->update(app, [&](Ai& ai, Cx& icx) {
          for (std::size_t i = from; i < to && i < rows.size(); ++i)
            shown.push_back(ai.outline_row(i, rows[i], i == active, icx));
        });
        return shown;
      });
  list.style().size = fendrel::SizeRefinement<Length>{
      Length(fendrel::relative(1)),
      Length(px(static_cast<float>(std::min(count, outline::k_panel_rows)) * outline::k_row_height))};
  // Links the list to the handle that show_outline sends its scroll request to; soft_edges below
  // takes the same handle.
  list = auto(std::move(list)).track_scroll(outline_rows);
  fendrel::Div panel = fendrel::div();
  {
    fendrel::StyleRefinement& s = panel.style();
    s.size.width = Length(px(outline::k_panel_width));
    s.flex_shrink = 0.0f;
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
  }
  panel = tavrolith_ui::soft::floating(std::move(panel), 12.0f, cx.app());
  // Not occluding: the area around it must stay hovered while the pointer
  // is over the panel.
  panel = auto(std::move(panel)).child(tavrolith_ui::soft::soft_edges(
      std::move(list), outline_rows, tavrolith_ui::soft::floating_fade_color(cx.app())));
  return fendrel::into_any_element(std::move(panel).id("ai-outline-panel"));
}

// Yields nothing without a selected thread or with fewer than k_least_prompts prompts. Otherwise
// the rail is always present and the panel is added while outline_open is set. Both get the same
// active value, so the lit mark and the highlighted row agree.
std::optional<fendrel::AnyElement> Ai::outline(Cx& cx) {
  if (selected >= threads.size())
    return std::nullopt;
  const std::shared_ptr<const std::vector<std::size_t>> prompts = threads[selected].timeline.prompts();
  if (prompts->size() < outline::k_least_prompts)
    return std::nullopt;
  const std::size_t active = outline_active(*prompts);
  fendrel::Div area = fendrel::div();
  {
    fendrel::StyleRefinement& s = area.style();
    s.position = fendrel::Position::Absolute;
    s.inset.top = Length(px(12));
    s.inset.left = Length(px(4));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::FlexStart;
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(4)), DefiniteLength(px(4))};
  }
  fendrel::Div shown =
      auto(std::move(area))
          .on_hover(cx.template listener<bool>([](Ai& ai, const bool& hovered, fendrel::Window&, Cx& icx) {
            ai.show_outline(hovered, icx);
          }))
          .on_mouse_down_out(cx.template listener<fendrel::MouseDownEvent>(
              [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window&, Cx& icx) {
                // Presses outside arrive whether or not the panel is open; this avoids a redraw
                // for those that change nothing.
                if (!ai.outline_open)
                  return;
                ai.outline_open = false;
                icx.notify();
              }));
  // The panel opens to the rail's right, inside the area, so moving onto it
  // keeps the area hovered.
  shown = auto(std::move(shown)).child(outline::outline_rail(prompts->size(), active, cx));
  if (outline_open)
    shown = auto(std::move(shown)).child(outline_panel(*prompts, active, cx));
  return fendrel::into_any_element(std::move(shown).id("ai-outline"));
}

}  // namespace desktop::ai
