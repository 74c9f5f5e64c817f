/*
 * Builds a page that shows a fixed markdown text, lets the reader switch how copying works, and
 * steps through the matches of a search text. The factory creates the text state, searches its
 * flat text once and stores the byte ranges; rendering then draws the bar and the scrolling text
 * from those fields. Going to a match highlights the matches on the text state and asks for a
 * reveal; the text view answers with the bounds of a line, which a callback turns into a scroll
 * offset. The scrolling element, that callback and the snapshot share one scroll handle.
 */
#include "markdown_select_view.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/text/range_highlight.h"
#include "fendrel_base/text/reveal.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

// The paragraphs after the table run past the window's bottom edge; the
// word "lantern" is found only there, twice, far enough apart that going
// from one to the other scrolls.
const std::string_view k_markdown_select_source =
    "Agents reply in **rich text**: read the [guide](https://example.com/guide) or the "
    "[local notes](file:///tmp/notes.txt) first.\n"
    "\n"
    "```\n"
    "fn main() {\n"
    "    println!(\"hi\");\n"
    "}\n"
    "```\n"
    "\n"
    "- first step\n"
    "- second step\n"
    "\n"
    "| Name | Value |\n"
    "| --- | --- |\n"
    "| alpha | 1 |\n"
    "| beta | 2 |\n"
    "\n"
    "## Later in the reply\n"
    "\n"
    "The agent read the build log next. Two tests had failed, both in the parser, and the log named the same "
    "missing bracket twice.\n"
    "\n"
    "It wrote a plan of three steps before it touched a file: mend the bracket, run the parser's tests, then run "
    "everything once more.\n"
    "\n"
    "The first step took one line. The parser's tests passed at once, though one of them took twice as long as it "
    "used to.\n"
    "\n"
    "The slow one was the lantern test, which reads a file of lamp names and checks that each one parses back to "
    "itself.\n"
    "\n"
    "The agent timed it alone, then with the cache warm, and wrote both numbers down so the next reader would not "
    "have to.\n"
    "\n"
    "The whole suite ran next. Nothing else had broken, and the report said so in one sentence before it moved on "
    "to the timing.\n"
    "\n"
    "It looked at the timing again: most of it went to opening the same file once for every name, so it read the "
    "file a single time and kept the names in a list.\n"
    "\n"
    "That change touched two functions and one test helper. The diff it showed came to eleven lines, all of them in "
    "one file, with a comment on why the list is kept.\n"
    "\n"
    "The reviewer asked why the list was not cleared between tests. The agent answered that each test makes a list "
    "of its own, and pointed to the line that does it.\n"
    "\n"
    "A second run of the suite took half the time of the first. The agent wrote the two times side by side in its "
    "summary, with the machine they ran on.\n"
    "\n"
    "It kept the old helper for one more release, marked as going away, because another package still calls it "
    "from its own tests and would break without it.\n"
    "\n"
    "Then it listed what was left to do: a note in the changelog, a look at the other readers of the same file, "
    "and nothing else that it could find.\n"
    "\n"
    "Its last line named the file once more: the lantern names are now read a single time, where they used to be "
    "read once for every name.\n";

namespace {

using namespace fendrel;
using text::state::TextViewState;

// Scrolls `area` just far enough to show `line` (window coordinates) whole;
// a line taller than the area shows its top.
void ms_scroll_to(ScrollHandle area, Bounds<Pixels> line) {
  // A positive delta moves the text up, a negative one moves it down, and a line already in full
  // view leaves it at zero.
  const Bounds<Pixels> shown = area.bounds();
  float delta = 0;
  // With an area from 100 to 300 and a line from 320 to 340, delta is 40 and the line ends up at
  // 280 to 300.
  if (shown.bottom().value() < line.bottom().value())
    delta = line.bottom().value() - shown.bottom().value();
  // This check comes second so that the top wins. A line from 150 to 400 in that area first gets a
  // delta of 100, which would put its top at 50, so delta becomes 50 and the top lands on 100.
  if (line.origin.y.value() - delta < shown.origin.y.value())
    delta = line.origin.y.value() - shown.origin.y.value();
  const Point<Pixels> offset = area.offset();
  // Offsets run from zero at the top down to minus the scrollable height. The inner max keeps the
  // lower bound from rising above zero, as std::clamp needs its bounds in order.
  const float lowest = -std::max(area.max_offset().height.value(), 0.0f);
  // An offset of -10 with a delta of 40 gives -50. The clamp stops at either end of the text.
  area.set_offset({offset.x, px(std::clamp(offset.y.value() - delta, lowest, 0.0f))});
}

// The view's state and drawing. The text, its highlights and its pending reveal live in the text
// state's entity; kept here are the search result, the copy mode and the scroll handle.
class MarkdownSelectView {
 public:
  explicit MarkdownSelectView(Entity<TextViewState> text) : state(std::move(text)) {}

  Entity<TextViewState> state;
  ScrollHandle area;
  bool copy_mode = false;
  // `--find`'s text, none without the option.
  std::optional<std::string> query;
  // Byte ranges in the text state's flat text, as found when the view was made. They are not
  // searched again, so a change of the text would leave them pointing at the wrong bytes.
  std::vector<ByteRange> matches;
  std::size_t current = 0;
  // The first match is brought into view once the window has drawn.
  bool reveal_due = false;

  // Highlights every match, `at` in the stronger colour, and asks the text
  // view to bring `at` into view.
  void show_match(std::size_t at, App& app) {
    // Also covers an empty list, since 0 is then already out of range.
    if (at >= matches.size())
      return;
    current = at;
    std::vector<text::RangeHighlight> highlights;
    highlights.reserve(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i)
      highlights.push_back({matches[i], i == current ? k_markdown_select_current : k_markdown_select_match});
    state.update(app, [&](TextViewState& s, Context<TextViewState>& scx) {
      if (!s.set_range_highlights(highlights, scx))
        return;
      // A match is a range in the whole flat text, while a reveal needs a leaf and a position
      // inside it. Resolving splits the range into pieces by leaf, and the start of the first
      // piece is the target.
      const std::optional<std::vector<text::LeafPiece>> pieces =
          s.rendered_text().rendered_index().resolve(matches[current]);
      if (pieces && !pieces->empty())
        s.reveal(text::RevealLeafTarget{pieces->front().key, pieces->front().range.start}, scx);
    });
  }

  AnyElement render(Window& window, Context<MarkdownSelectView>& cx) {
    const WeakEntity<MarkdownSelectView> owner = cx.weak_entity();
    // The flag is cleared before the call is deferred, so a further render does not queue a second
    // jump. The deferred call holds the view weakly and does nothing if the view is gone by then.
    if (reveal_due) {
      reveal_due = false;
      window.defer(cx.app(), [owner](Window&, App& app) {
        if (std::optional<Entity<MarkdownSelectView>> view = owner.upgrade())
          view->update(app, [](MarkdownSelectView& v, Context<MarkdownSelectView>& cx) { v.show_match(0, cx.app()); });
      });
    }
    button::Button toggle = button::button("copy-mode")
                                .accessibility_label(SharedString::from_static("Copy mode"))
                                .display(Display::Flex)
                                .align_items(AlignItems::Center)
                                .justify_content(AlignContent::Center)
                                .size(sized(120, 28))
                                .background(Fill(copy_mode ? k_accent_soft : k_rail))
                                .text(text_of(k_ink, 13))
                                .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                                .on_click([owner](const ClickEvent&, Window&, App& app) {
                                  if (std::optional<Entity<MarkdownSelectView>> view = owner.upgrade())
                                    view->update(app, [](MarkdownSelectView& v, Context<MarkdownSelectView>& cx) {
                                      // Copy mode is handed to the text view during render, so the
                                      // notify below is what makes the switch take effect.
                                      v.copy_mode = !v.copy_mode;
                                      cx.notify();
                                    });
                                });
    Div bar = div()
                  .display(Display::Flex)
                  .align_items(AlignItems::Center)
                  .gap(DefiniteLength(px(12)))
                  .child(with_focus_ring(std::move(toggle), 6).child(copy_mode ? "Copy mode: markdown"
                                                                               : "Copy mode: plain"));
    // Drawn for a search text without matches too; the button then does nothing and the status
    // reads "No match".
    if (query) {
      button::Button next = button::button("next-match")
                                .accessibility_label(SharedString::from_static("Next"))
                                .display(Display::Flex)
                                .align_items(AlignItems::Center)
                                .justify_content(AlignContent::Center)
                                .size(sized(64, 28))
                                .background(Fill(k_rail))
                                .text(text_of(k_ink, 13))
                                .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                                .on_click([owner](const ClickEvent&, Window&, App& app) {
                                  if (std::optional<Entity<MarkdownSelectView>> view = owner.upgrade())
                                    view->update(app, [](MarkdownSelectView& v, Context<MarkdownSelectView>& cx) {
                                      // Guards the remainder below, which would divide by zero for
                                      // an empty list.
                                      if (v.matches.empty())
                                        return;
                                      // Wraps round: with two matches, 0 goes to 1 and 1 goes back
                                      // to 0.
                                      v.show_match((v.current + 1) % v.matches.size(), cx.app());
                                      cx.notify();
                                    });
                                });
      // The index counts from 0 and the reader from 1, so index 1 of two matches reads "Match 2 of
      // 2".
      std::string told = matches.empty() ? std::string("No match")
                                         : fmt::format("Match {} of {}", current + 1, matches.size());
      Div status = caption(told)
                       .id("find-status")
                       .role(A11yRole::Label)
                       .aria_label(SharedString::from_static("Find"))
                       .aria_value(SharedString(told));
      bar = auto(std::move(bar)).child(with_focus_ring(std::move(next), 6).child("Next")).child(std::move(status));
    }
    text::text_view::TextView shown =
        text::text_view::TextView(state)
            .copy_mode(copy_mode)
            .on_reveal([area = area](Bounds<Pixels> line, Window&, App&) { ms_scroll_to(area, line); });
    // The text scrolls under the bar, which stays in place.
    Div scrolled = div()
                       .flex_grow(1.0f)
                       .min_size(Size<Length>{Length::automatic(), px_length(0)})
                       .overflow_y_scroll()
                       .track_scroll(area)
                       .child(div().child(std::move(shown)))
                       .id("select-area");
    // The bar keeps its own height and the scrolling part grows into the rest. Its minimum height
    // of zero lets it be shorter than its text, so that the text overflows and scrolls instead of
    // stretching the column.
    return into_any_element(div()
                                .size(Size<Length>{fraction(1), fraction(1)})
                                .background(Fill(k_surface))
                                .display(Display::Flex)
                                .flex_direction(FlexDirection::Column)
                                .gap(DefiniteLength(px(12)))
                                .padding(DefiniteLength(px(16)))
                                .child(std::move(bar))
                                .child(std::move(scrolled)));
  }
};

}  // namespace

std::vector<ByteRange> markdown_select_matches(const text::RenderedIndex& index, std::string_view query) {
  std::vector<ByteRange> found;
  const std::string_view flat = index.text.view();
  // An empty query has to stop here: find would match it where it starts and the step below would
  // be zero, so the loop would not end.
  if (query.empty() || query.size() > flat.size())
    return found;
  for (const text::LeafSpan& leaf : index.leaves) {
    // Both tests protect the substr call: a start past the end of the text would throw, and an end
    // before the start would give no sensible length.
    if (leaf.rendered.end > flat.size() || leaf.rendered.start > leaf.rendered.end)
      continue;
    const std::string_view text = flat.substr(leaf.rendered.start, leaf.rendered.end - leaf.rendered.start);
    // Going on from the end of a match keeps matches apart: "aa" in "aaaa" is found at 0 and 2,
    // not at 1.
    for (std::size_t at = text.find(query); at != std::string_view::npos; at = text.find(query, at + query.size())) {
      // Positions in the leaf become positions in the flat text: a leaf that starts at 40 with a
      // 7-byte match at 5 gives 45 to 52.
      const ByteRange range{leaf.rendered.start + at, leaf.rendered.start + at + query.size()};
      // A query that is not whole characters may match inside one, and one
      // over a custom node's text has nothing to highlight.
      const std::optional<std::vector<text::LeafPiece>> pieces = index.resolve(range);
      if (pieces && !pieces->empty())
        found.push_back(range);
    }
  }
  return found;
}

AnyView make_markdown_select_view(App& app) {
  const GalleryInput* input = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
  std::optional<std::string> query = input ? input->find : std::nullopt;
  return AnyView(app.new_entity<MarkdownSelectView>([&](Context<MarkdownSelectView>& cx) {
    // The source is short enough to be read at once, so its flat text is
    // there to search.
    MarkdownSelectView view(TextViewState::create(cx.app(), false, k_markdown_select_source));
    // The search runs before the query is moved into the view below, as it still reads it. A
    // reveal is due only when there is a match to go to.
    if (query) {
      view.matches = markdown_select_matches(view.state.read(cx.app()).rendered_text().rendered_index(), *query);
      view.reveal_due = !view.matches.empty();
    }
    view.query = std::move(query);
    return view;
  }));
}

std::optional<MarkdownSelectSnapshot> markdown_select_snapshot(Window& window, App& app, const AnyView& root) {
  std::optional<Entity<MarkdownSelectView>> view = root.entity().downcast<MarkdownSelectView>();
  if (!view)
    return std::nullopt;
  const MarkdownSelectView& shown = view->read(app);
  MarkdownSelectSnapshot snapshot;
  snapshot.copy_mode = shown.copy_mode;
  snapshot.selected = text_selection::TextSelection::selected_text(window, app);
  snapshot.matches = shown.matches;
  if (!shown.matches.empty())
    snapshot.current = shown.current;
  const TextViewState& text = shown.state.read(app);
  snapshot.revealing = text.pending_reveal().has_value();
  snapshot.highlighted = text.range_highlights() != nullptr;
  // Offsets are zero or negative, so the sign is turned: an offset of -120 reads as 120 scrolled.
  snapshot.scrolled = -shown.area.offset().y.value();
  snapshot.area_top = shown.area.bounds().origin.y.value();
  snapshot.area_bottom = shown.area.bounds().bottom().value();
  return snapshot;
}

}  // namespace fendrel_base::gallery
