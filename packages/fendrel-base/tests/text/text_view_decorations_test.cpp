// What a text view draws over its text on the test platform (monospace
// test font, 10 px per character, virtual clock): streamed words fading in
// one after the other (and at once under reduced motion), found ranges
// painted behind their text in paragraphs, code, flows and table cells, and
// reveals that scroll a leaf into view, give up on a leaf that vanished and
// ignore an offset at the end of a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"

namespace fendrel_base::text::text_view {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

// Highlights are found again in the painted scene by this colour alone, so it must differ from
// whatever else the view paints as a quad.
const Hsla k_found = {0.15f, 1, 0.5f, 1};

struct DrawnGlyph {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float alpha = 0;
};

// A window showing one text view, 400 px wide and `height` px high.
class DecoratedView {
 public:
  // Tests fill these by designated initialisers, which C++ accepts only in declaration order, so a
  // new field must not reorder the present ones. Empty braces mean no list mode, 300 px high, no
  // motion and no line limit.
  struct Options {
    bool list_mode = false;
    float height = 300;
    std::optional<TextViewMotion> motion;
    std::optional<std::size_t> max_lines = std::nullopt;
  };

  DecoratedView(std::string_view text, Options options) : view(decorated_state(cx, text)) {
    handle = open_view<Tree>(
        cx,
        [this, options](auto&) {
          return Tree{[this, options](Window&, App&) {
            Div box = div();
            box.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(options.height))};
            TextView element = TextView(view).list_mode(options.list_mode);
            // The setter runs on a fresh temporary moved out of element, and its result is
            // assigned back, so the assignment has two different objects on its sides. The
            // optional settings below follow the same pattern.
            if (options.motion)
              element = auto(std::move(element)).motion(*options.motion);
            // The callback just records what it is asked for and scrolls nothing, so a test can
            // tell the view's own scrolling from a request to its owner.
            element = auto(std::move(element)).on_reveal(
                [this](Bounds<Pixels> bounds, Window&, App&) { scroll_requests.push_back(bounds); });
            if (options.max_lines)
              element = auto(std::move(element)).max_lines(*options.max_lines);
            return into_any_element(std::move(box).child(std::move(element)));
          }};
        },
        {px(400), px(options.height)});
    // The first frame is drawn here, so a test starts with its text already on screen; the fade
    // tests rely on this to tell shown text from appended text.
    frame();
  }
  // Static because it runs while view is still being initialised. The retained layouts are shared
  // between windows, so they are emptied before the state is created, and the app is initialised
  // before anything is created in it.
  static Entity<TextViewState> decorated_state(TestAppContext& cx, std::string_view text) {
    RETAINED_LAYOUTS().clear();
    cx.update([](App& app) { state::init(app); });
    return cx.update([&](App& app) { return TextViewState::create(app, false, text); });
  }
  // The render and reveal closures hold this, so a second object made from this one would leave
  // them pointing at the first. Deleting the copies also keeps the compiler from declaring moves.
  DecoratedView(const DecoratedView&) = delete;
  DecoratedView& operator=(const DecoratedView&) = delete;
  // The destructor body runs before the members are destroyed, so the retained layouts go while cx
  // still exists.
  ~DecoratedView() { RETAINED_LAYOUTS().clear(); }

  void frame() { draw_frame(cx, handle, true); }

  // The result of f is dropped; a test carries values out through captured locals, as the reveal
  // tests do with their slot.
  template <class F>
  void act(F&& f) {
    cx.update([&](App& app) { view.update(app, [&](TextViewState& s, Context<TextViewState>& c) { f(s, c); }); });
  }
  // The inner lambda returns by value, so what f picks from the state is copied out and stays
  // usable after later frames change the state.
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](App& app) { return f(view.read(app)); });
  }

  // The glyphs of the last frame, top to bottom, left to right.
  std::vector<DrawnGlyph> glyphs() {
    return in_window(cx, handle, [](Window& w, App&) {
      std::vector<DrawnGlyph> out;
      for (const MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites())
        out.push_back({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value(),
                       sprite.bounds.size.width.value(), sprite.bounds.size.height.value(), sprite.color.a});
      // Tops are compared exactly, so the first element has the smallest top in the frame, which
      // decorations_line_alphas takes as the top of the first line.
      std::sort(out.begin(), out.end(), [](const DrawnGlyph& a, const DrawnGlyph& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
      });
      return out;
    });
  }

  // Matches the solid fill exactly. The scene's numbers are taken over unscaled, as in glyphs(),
  // so the two results can be compared with each other directly.
  std::vector<Bounds<Pixels>> quads_of(Hsla color) {
    return in_window(cx, handle, [color](Window& w, App&) {
      std::vector<Bounds<Pixels>> out;
      for (const Quad& quad : w.rendered_frame().scene.quads())
        if (quad.background.solid == color)
          out.push_back({{px(quad.bounds.origin.x.value()), px(quad.bounds.origin.y.value())},
                         {px(quad.bounds.size.width.value()), px(quad.bounds.size.height.value())}});
      return out;
    });
  }

  TestAppContext cx;
  Entity<TextViewState> view;
  AnyWindowHandle handle;
  // What the view's `on_reveal` heard.
  std::vector<Bounds<Pixels>> scroll_requests;
};

// The opacity of each glyph of the first line by its column (10 px each);
// a column without a glyph drew nothing there.
std::map<int, float> decorations_line_alphas(const std::vector<DrawnGlyph>& glyphs) {
  std::map<int, float> out;
  if (glyphs.empty())
    return out;
  const float top = glyphs.front().y;
  // Tops within 5 px of the highest glyph count as the first line, which allows for glyphs of
  // unequal height. The column is the left edge cut down to tens: x = 62 gives column 6. A second
  // glyph in the same column would replace the first.
  for (const DrawnGlyph& glyph : glyphs)
    if (glyph.y < top + 5)
      out[static_cast<int>(glyph.x / 10.0f)] = glyph.alpha;
  return out;
}

// A missing column reads as 0, so a word that has not begun to fade passes whether its glyphs are
// left out of the scene or drawn fully transparent.
float decorations_alpha_at(const std::map<int, float>& alphas, int column) {
  const auto found = alphas.find(column);
  return found == alphas.end() ? 0.0f : found->second;
}

TEST(TextViewFade, StreamedWordsRiseInOpacityOneAfterTheOtherAndAtOnceUnderReducedMotion) {
  // "hel" is shown; "lo world again" arrives in three words started 100 ms
  // apart, each opaque 300 ms after its start (linear).
  struct Case {
    const char* what;
    bool reduced;
    std::chrono::milliseconds at;
    // Opacity of "hel", "lo ", "world ", "again".
    std::vector<float> expected;
  };
  // The words start at 0, 100 and 200 ms. At 150 ms they have run for 150, 50 and 0 of their 300
  // ms, which gives 1/2, 1/6 and 0; at 300 ms it is 300, 200 and 100. The last one ends at 500 ms,
  // so at 600 ms the whole text is opaque.
  const std::vector<Case> cases = {
      {"at once", false, std::chrono::milliseconds(0), {1, 0, 0, 0}},
      {"150 ms", false, std::chrono::milliseconds(150), {1, 0.5f, 1.0f / 6, 0}},
      {"300 ms", false, std::chrono::milliseconds(300), {1, 1, 2.0f / 3, 1.0f / 3}},
      {"after the last word", false, std::chrono::milliseconds(600), {1, 1, 1, 1}},
      {"reduced motion", true, std::chrono::milliseconds(0), {1, 1, 1, 1}},
  };
  // First column of each word in "hello world again".
  const std::vector<std::pair<int, int>> words = {{0, 3}, {3, 6}, {6, 12}, {12, 17}};
  for (const Case& c : cases) {
    DecoratedView w("hel", {.list_mode = false, .height = 300, .motion = TextViewMotion{motion::Easing::linear(), std::chrono::milliseconds(300),
                                                     std::chrono::milliseconds(100)}});
    // Set before the append, so that the new words arrive with reduced motion already in force.
    if (c.reduced)
      w.cx.update([](App& app) { app.set_reduced_motion(true); });
    w.act([](TextViewState& s, Context<TextViewState>& cx) { s.append_text("lo world again", cx); });
    // Work queued by the append runs before the clock moves; otherwise the fades would not start
    // at the moment c.at is counted from.
    w.cx.run_until_parked();
    if (c.at.count() > 0)
      w.cx.advance_clock(c.at);
    w.frame();
    const std::map<int, float> alphas = decorations_line_alphas(w.glyphs());
    for (std::size_t word = 0; word < words.size(); ++word) {
      for (int column = words[word].first; column < words[word].second; ++column) {
        if (column == 5 || column == 11)
          continue;  // spaces draw nothing
        EXPECT_NEAR(decorations_alpha_at(alphas, column), c.expected[word], 0.02f)
            << c.what << ", column " << column;
      }
    }
  }
}

TEST(TextViewFade, AFadeSpanningInlineCodeFadesEveryPieceOfTheFlow) {
  // The appended stretch crosses a text run, a code span and another run.
  DecoratedView w("see `a` and",
                  {.list_mode = false, .height = 300, .motion = TextViewMotion{motion::Easing::linear(), std::chrono::milliseconds(300), {}}});
  const std::size_t shown = w.glyphs().size();
  // Spaces and backticks draw nothing: 3 glyphs for "see", 1 for "a" and 3 for "and".
  ASSERT_EQ(shown, 7u);
  w.act([](TextViewState& s, Context<TextViewState>& cx) { s.append_text(" more `xy` words", cx); });
  w.cx.run_until_parked();
  w.cx.advance_clock(std::chrono::milliseconds(150));
  w.frame();
  const std::vector<DrawnGlyph> glyphs = w.glyphs();
  // The appended text adds 4 + 2 + 5 glyphs. With no stagger its words start together, so halfway
  // through the 300 ms they should share the opacity 0.5.
  ASSERT_EQ(glyphs.size(), shown + 11);
  std::size_t old_glyphs = 0;
  std::size_t new_glyphs = 0;
  for (const DrawnGlyph& glyph : glyphs) {
    // A glyph at some other opacity joins neither count, and as the total is already fixed, one of
    // the two expectations then fails.
    if (glyph.alpha > 0.98f)
      ++old_glyphs;
    else if (std::abs(glyph.alpha - 0.5f) < 0.02f)
      ++new_glyphs;
  }
  EXPECT_EQ(old_glyphs, shown);
  EXPECT_EQ(new_glyphs, 11u);
}

TEST(TextViewHighlights, AFoundRangeIsPaintedBehindExactlyItsGlyphs) {
  struct Case {
    const char* what;
    const char* markdown;
    // Within the view's flat text.
    ByteRange range;
    std::size_t glyphs;
  };
  // Ranges count the text without its markup. In the code block "let a = 1" and its line feed take
  // bytes 0 to 10, so 14 to 16 is "bb"; in the flow the backticks do not count, so "code" is 4 to
  // 8 and "and" 9 to 12. The last case covers "two" and "three", 3 + 5 glyphs.
  const std::vector<Case> cases = {
      {"a paragraph", "hello brave world", {6, 11}, 5},
      {"a code block", "```\nlet a = 1\nlet bb = 2\n```", {14, 16}, 2},
      {"text in a flow", "see `code` and more", {9, 12}, 3},
      {"the code span of a flow", "see `code` and more", {4, 8}, 4},
      {"a table cell", "| a | b |\n|---|---|\n| cc | dd |", {7, 9}, 2},
      {"across two paragraphs", "one two\n\nthree four", {4, 13}, 8},
  };
  for (const Case& c : cases) {
    DecoratedView w(c.markdown, {});
    const std::vector<RangeHighlight> found = {{c.range, k_found}};
    // A failing ASSERT_TRUE leaves this lambda, not the test, which then goes on to the checks
    // below.
    w.act([&](TextViewState& s, Context<TextViewState>& cx) { ASSERT_TRUE(s.set_range_highlights(found, cx)); });
    w.frame();
    const std::vector<Bounds<Pixels>> quads = w.quads_of(k_found);
    ASSERT_FALSE(quads.empty()) << c.what;
    std::size_t covered = 0;
    for (const DrawnGlyph& glyph : w.glyphs()) {
      // Testing the centre keeps a neighbour that merely touches a quad's edge out of the count,
      // so a highlight that is too wide fails as surely as one that is too narrow.
      const Point<Pixels> centre{px(glyph.x + glyph.w / 2), px(glyph.y + glyph.h / 2)};
      for (const Bounds<Pixels>& quad : quads)
        if (quad.contains(centre)) {
          // Counted once, even where quads overlap.
          ++covered;
          break;
        }
    }
    EXPECT_EQ(covered, c.glyphs) << c.what;
  }
}

// Gives para0, para1 and so on as separate paragraphs, or an empty string for 0. Tests look up a
// block's start with find, so the name must not be the beginning of an earlier one: para3 also
// matches inside para35.
std::string decorations_paragraphs(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += "\n\n";
    out += "para" + std::to_string(i);
  }
  return out;
}

TEST(TextViewReveal, ALeafBelowTheFoldOfAListIsScrolledIntoViewUntilItsLineShowsWhole) {
  struct Case {
    const char* what;
    std::string markdown;
    // The leaf's block start and the offset in it.
    std::size_t block_start;
    std::size_t offset;
  };
  std::string code = "```\n";
  // Counting from 10 to 49 keeps each line at 7 bytes with its line feed, so the third line starts
  // at 14 and the offset 17 used below is the "e" of "line12".
  for (int i = 0; i < 40; ++i)
    code += "line" + std::to_string(10 + i) + "\n";
  code += "```";
  const std::string paragraphs = decorations_paragraphs(40);
  const std::string with_code = decorations_paragraphs(20) + "\n\n" + code;
  const std::vector<Case> cases = {
      {"a paragraph", paragraphs, paragraphs.find("para35"), 2},
      // Taller than the view: the list shows the block's end first, and the
      // glyph's own request scrolls it back up to the line.
      {"the third line of a long code block", with_code, with_code.find("```"), 7 * 2 + 3},
  };
  for (const Case& c : cases) {
    DecoratedView w(c.markdown, {.list_mode = true, .height = 200, .motion = std::nullopt});
    std::shared_ptr<const RevealSlot> slot;
    w.act([&](TextViewState& s, Context<TextViewState>& cx) {
      s.reveal(RevealLeafTarget{TextLeafKey{c.block_start, 0}, c.offset}, cx);
      // The pending reveal is gone once it is done, so the slot is shared out now; its report is
      // read after the loop.
      slot = s.pending_reveal()->slot;
    });
    // Scrolling may take several frames. The limit turns a reveal that does not finish into a
    // failure instead of an endless loop.
    for (int i = 0; i < 6 && w.read([](const TextViewState& s) { return s.pending_reveal().has_value(); }); ++i)
      w.frame();
    EXPECT_FALSE(w.read([](const TextViewState& s) { return s.pending_reveal().has_value(); })) << c.what;
    const RevealSlot::Report report = slot->get();
    EXPECT_EQ(report.state, RevealSlot::State::Visible) << c.what;
    const Bounds<Pixels> viewport = w.read([](const TextViewState& s) { return s.list_state().viewport(); });
    EXPECT_GE(report.bounds.origin.y.value(), viewport.origin.y.value()) << c.what;
    EXPECT_LE(report.bounds.bottom().value(), viewport.bottom().value()) << c.what;
    // The rectangle is the glyph's, at least a pixel wide, not its line's.
    EXPECT_GE(report.bounds.size.width.value(), 1.0f) << c.what;
    EXPECT_LT(report.bounds.size.width.value(), viewport.size.width.value() / 4) << c.what;
    EXPECT_GT(report.bounds.origin.x.value(), viewport.origin.x.value()) << c.what << ": the glyph is not the first";
    // The targets lie far below the first item, so an index of 0 would mean that the list had not
    // moved to them.
    EXPECT_GT(w.read([](const TextViewState& s) { return s.list_state().scroll_position().item_ix; }), 0u) << c.what;
    // The glyph asked the window to be scrolled to, and the list holding it
    // did so in the same frame: the caller is never asked to scroll.
    EXPECT_TRUE(w.scroll_requests.empty()) << c.what;
  }
}

TEST(TextViewReveal, ARevealWhoseLeafVanishedBeforeItWasDrawnScrollsNothing) {
  const std::string text = decorations_paragraphs(40);
  DecoratedView w(text, {.list_mode = true, .height = 200, .motion = std::nullopt});
  w.act([&](TextViewState& s, Context<TextViewState>& cx) {
    s.reveal(RevealLeafTarget{TextLeafKey{text.find("para35"), 0}, 2}, cx);
    // Every paragraph changes from its first byte on.
    std::string edited = text;
    // Both words have four letters, so item35 begins where para35 did: the new text still has a
    // block at the key's start, but with different content. The edit comes before any frame could
    // draw the requested leaf.
    for (std::size_t at = edited.find("para"); at != std::string::npos; at = edited.find("para", at + 4))
      edited.replace(at, 4, "item");
    s.set_text(edited, cx);
  });
  w.cx.run_until_parked();
  for (int i = 0; i < 3; ++i)
    w.frame();
  EXPECT_FALSE(w.read([](const TextViewState& s) { return s.pending_reveal().has_value(); }));
  EXPECT_EQ(w.read([](const TextViewState& s) { return s.list_state().scroll_position(); }), ListOffset{});
}

TEST(TextViewReveal, AnOffsetAtTheEndOfATextIsNotRevealed) {
  struct Case {
    const char* what;
    const char* markdown;
    std::size_t offset;
    bool revealed;
  };
  // An offset is revealed when a character starts there. "hello world" has 11 bytes, so 10 is its
  // "d" and 11 its end; the flow reads "hello code end", 14 bytes without backticks, with its last
  // character at 13.
  const std::vector<Case> cases = {
      {"the last character of a paragraph", "hello world", 10, true},
      {"the end of a paragraph", "hello world", 11, false},
      {"the last character of a flow", "hello `code` end", 13, true},
      {"the end of a flow's last run", "hello `code` end", 14, false},
      {"the last character of code", "```\nab\n```", 1, true},
      {"past the code", "```\nab\n```", 10, false},
  };
  for (const Case& c : cases) {
    DecoratedView w(c.markdown, {});
    std::shared_ptr<const RevealSlot> slot;
    w.act([&](TextViewState& s, Context<TextViewState>& cx) {
      s.reveal(RevealLeafTarget{TextLeafKey{0, 0}, c.offset}, cx);
      slot = s.pending_reveal()->slot;
    });
    // One frame is enough, since these short texts are in view without scrolling.
    w.frame();
    EXPECT_EQ(!w.read([](const TextViewState& s) { return s.pending_reveal().has_value(); }), c.revealed) << c.what;
    EXPECT_EQ(slot->get().state == RevealSlot::State::Waiting, !c.revealed) << c.what;
  }
}

TEST(TextViewReveal, TheViewScrollsToABlockOnceAndGivesUpOnALeafAfterASecondOrUnderALineLimit) {
  struct Case {
    const char* what;
    bool list_mode;
    std::optional<std::size_t> max_lines;
    RevealTarget target;
    // How long the frames wait after the request.
    std::chrono::milliseconds wait;
    bool kept;
  };
  const std::string text = decorations_paragraphs(40);
  // An offset at the end of its text never reports, so only the time limit
  // ends these.
  const RevealLeafTarget never_reports{TextLeafKey{0, 0}, 5};
  // The limit is inclusive: after exactly 1000 ms the request is still held, and one millisecond
  // more drops it. Under a line limit the request goes in the first frame, although offset 1 is a
  // character of para0.
  const std::vector<Case> cases = {
      {"a block, in one render", true, std::nullopt, RevealBlockTarget{35}, std::chrono::milliseconds(0), false},
      {"a leaf within its second", false, std::nullopt, never_reports, std::chrono::milliseconds(1000), true},
      {"a leaf past its second", false, std::nullopt, never_reports, std::chrono::milliseconds(1001), false},
      {"a leaf under a line limit", false, std::size_t{2}, RevealLeafTarget{TextLeafKey{0, 0}, 1},
       std::chrono::milliseconds(0), false},
  };
  for (const Case& c : cases) {
    DecoratedView w(text, {.list_mode = c.list_mode, .height = 200, .motion = std::nullopt, .max_lines = c.max_lines});
    w.act([&](TextViewState& s, Context<TextViewState>& cx) { s.reveal(c.target, cx); });
    if (c.wait.count() > 0)
      w.cx.advance_clock(c.wait);
    w.frame();
    EXPECT_EQ(w.read([](const TextViewState& s) { return s.pending_reveal().has_value(); }), c.kept) << c.what;
    if (std::holds_alternative<RevealBlockTarget>(c.target)) {
      // The request is finished after the first frame; another is drawn before the item's bounds
      // are compared with the viewport.
      w.frame();
      const auto [shown, viewport] = w.read([](const TextViewState& s) {
        return std::pair{s.list_state().bounds_for_item(35), s.list_state().viewport()};
      });
      ASSERT_TRUE(shown.has_value()) << c.what;
      EXPECT_GE(shown->origin.y.value(), viewport.origin.y.value()) << c.what;
      EXPECT_LE(shown->bottom().value(), viewport.bottom().value()) << c.what;
    }
  }
}

TEST(TextViewReveal, ExactlyOneFragmentOfAWrappedFlowReportsTheLineOfTheOffset) {
  // About 40 characters a line: the text wraps onto four lines.
  std::string markdown = "`x`";
  for (int i = 0; i < 30; ++i)
    markdown += " word";
  struct Case {
    std::size_t offset;
    int line;
  };
  // At 40 characters a line the rows start near offsets 0, 37, 77 and 117, so these offsets lie
  // well inside their rows and do not depend on the exact break.
  const std::vector<Case> cases = {{3, 0}, {62, 1}, {102, 2}, {145, 3}};
  std::vector<float> tops;
  for (const Case& c : cases) {
    DecoratedView w(markdown, {});
    std::shared_ptr<const RevealSlot> slot;
    w.act([&](TextViewState& s, Context<TextViewState>& cx) {
      s.reveal(RevealLeafTarget{TextLeafKey{0, 0}, c.offset}, cx);
      slot = s.pending_reveal()->slot;
    });
    w.frame();
    ASSERT_EQ(slot->get().state, RevealSlot::State::Visible) << c.offset;
    tops.push_back(slot->get().bounds.origin.y.value());
  }
  ASSERT_EQ(tops.size(), 4u);
  // Equal steps between the tops show that the reports come from consecutive rows. A report of the
  // whole paragraph, or of its first row, would give the same top each time and a step of 0.
  const float line = tops[1] - tops[0];
  EXPECT_GT(line, 10.0f);
  EXPECT_NEAR(tops[2] - tops[1], line, 0.5f);
  EXPECT_NEAR(tops[3] - tops[2], line, 0.5f);
}

}  // namespace
}  // namespace fendrel_base::text::text_view
