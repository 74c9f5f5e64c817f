// The element that places hover and diagnostic content beside a range of a
// code editor's text: above or below, the exact fit, the right edge, the
// window's sides, multi-line anchors; and the diagnostic popover drawn in a
// window on the test platform over a real code editor, in its severity's
// colours with and without the highlight theme's status styles, limited by
// narrow and low windows, and empty once its editor is gone; the hover's
// text from every shape of contents, and the hover popover kept while the
// pointer moves into it and dropped when it moves away.
#include "fendrel_component/input/diagnostic_popover.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel_component/highlighter/diagnostic_styles.h"
#include "fendrel_component/input/hover_popover.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/theme/theme.h"
#include "input/input_fixture.h"

namespace fendrel_component::input::diagnostic_popover {
namespace {

using namespace fendrel;
using fendrel::testing::test_window;
using fendrel_base::input::Diagnostic;
using fendrel_base::input::DiagnosticSeverity;
using hover_popover::AnchorGeometry;
using hover_popover::anchor_geometry;
using hover_popover::place_popover;
namespace styles = highlighter::diagnostic_styles;

Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }

// Content goes above when at least 8 px stay free over it. On a row at 200, a height of 192 fits
// at 200 - 192 = 8, while 193 would start at 7 and so goes below, at 200 + 20 = 220.
TEST(PopoverPlacement, AboveWhenItFitsBelowOtherwiseAndInsideTheWindow) {
  const Size<Pixels> viewport{px(800), px(600)};
  struct Case {
    const char* name;
    // Holds the top of the range's first row, the top of its last row with the x of its end, and
    // the line height.
    AnchorGeometry anchor;
    float w, h;
    Size<Pixels> viewport;
    float x, y;
  };
  // A one-line range: both points share y 200, so above and below are measured from the same row.
  const AnchorGeometry word{pt(100, 200), pt(140, 200), px(20)};
  const Case cases[] = {
      {"room above: bottom on the start row's top", word, 100, 50, viewport, 100, 150},
      {"exactly as tall as the room above less 8", word, 100, 192, viewport, 100, 8},
      {"one pixel taller: below the end's row", word, 100, 193, viewport, 100, 220},
      {"first visible row: below", {pt(100, 4), pt(140, 4), px(20)}, 100, 30, viewport, 100, 24},
      {"multi-line, above: from the start's row", {pt(100, 200), pt(30, 260), px(20)}, 100, 50, viewport, 100, 150},
      {"multi-line, below: from the end's row", {pt(100, 100), pt(30, 260), px(20)}, 100, 150, viewport, 100, 280},
      {"room right of the start exactly", {pt(700, 200), pt(740, 200), px(20)}, 92, 20, viewport, 700, 180},
      {"near the right edge: right edge at the end", {pt(700, 200), pt(740, 200), px(20)}, 150, 20, viewport, 590,
       180},
      // Without keeping it inside, these would start at -50 and at 8 - 12.
      {"wider than the room left of the end: kept 8 px inside", {pt(700, 200), pt(100, 240), px(20)}, 150, 20,
       viewport, 8, 180},
      {"too wide for the margins: at the left edge", {pt(50, 200), pt(90, 200), px(20)}, 200, 20,
       {px(210), px(600)}, 0, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Content starts at the range's start if it ends 8 px before the right edge: 700 + 92 = 792
    // just fits in 800. A width of 150 does not, so its right edge goes to the end of the range,
    // 740 - 150 = 590.
    const Point<Pixels> at = place_popover(c.anchor, {px(c.w), px(c.h)}, c.viewport);
    EXPECT_FLOAT_EQ(at.x.value(), c.x);
    EXPECT_FLOAT_EQ(at.y.value(), c.y);
    // Only content that can fit between both margins must keep them. In the last row 200 is more
    // than 210 - 16 = 194, so that row is left out.
    if (c.w <= c.viewport.width.value() - 16) {
      EXPECT_GE(at.x.value(), 8.0f);
      EXPECT_LE(at.x.value() + c.w, c.viewport.width.value() - 8.0f);
    }
  }
}

// "broken" starts at byte 23 and ends at 29, on the second of the lines; the whole text has 42
// bytes.
constexpr const char* k_text = "first line\nlet value = broken;\nthird line\n";

class DiagnosticPopoverTest : public input::testing::InputWindowTest {
 protected:
  // Called by each test and not by a constructor, since the window's size differs. A second call
  // replaces the window and the editor but leaves the popover as it is.
  void open_with(Size<Pixels> size) {
    open(true, size);
    editor = make_state<EditorMode>(k_text);
    show([this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      // Leaves 120 px above the editor, so that a short popover over the second line has room
      // above its range.
      root.style().padding.top = DefiniteLength(px(120));
      root = auto(std::move(root)).child(Input(TextInputState(*editor)));
      // Checked at each draw: no popover exists until a test makes one, and one that is reset
      // disappears with the next frame.
      if (popover)
        root = auto(std::move(root)).child(AnyView(*popover));
      return into_any_element(std::move(root));
    });
  }

  // A popover for `message` over "broken" with `severity`, drawn twice so
  // that the editor's layout is in place.
  void show_diagnostic(DiagnosticSeverity severity, std::string message) {
    Diagnostic diagnostic;
    diagnostic.severity = severity;
    diagnostic.message = SharedString(std::move(message));
    const std::size_t start = std::string_view(k_text).find("broken");
    // The range is in bytes and half-open; 6 is the length of "broken".
    const fendrel_base::input::DiagnosticEntry entry{diagnostic, {start, start + 6}};
    // Assigning a new popover releases the one before, so repeated calls in a loop never leave two
    // in the view.
    popover = cx.update([&](App& app) { return DiagnosticPopover::make(entry, *editor, app); });
    frame();
    frame();
  }

  // The quads filled with `color`.
  std::vector<Quad> quads_in(Hsla color) {
    std::vector<Quad> found;
    // Reads the last drawn frame, so a test that changes the theme or the popover must draw before
    // it calls this. The colours are compared exactly.
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
      if (quad.background.solid == color)
        found.push_back(quad);
    return found;
  }
  // The border drawn over `surface`: the quad at the same place without a
  // fill.
  std::optional<Quad> border_over(const Quad& surface) {
    // The fill and the border are separate quads with the same bounds. The alpha test passes over
    // the fill itself, as long as that has no visible border.
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
      if (quad.bounds == surface.bounds && quad.border_color.a > 0)
        return quad;
    return std::nullopt;
  }
  template <class F>
  auto with_app(F f) {
    return cx.update([&](App& app) { return f(app); });
  }

  // Both are empty at first: the editor needs an open window, and the popover needs the editor.
  std::optional<Entity<EditorState>> editor;
  std::optional<Entity<DiagnosticPopover>> popover;
};

TEST_F(DiagnosticPopoverTest, EachSeverityFramesItsMessageInItsColoursAboveTheRange) {
  open_with({px(600), px(400)});
  for (const auto severity : {DiagnosticSeverity::Error, DiagnosticSeverity::Warning,
                              DiagnosticSeverity::Information, DiagnosticSeverity::Hint}) {
    SCOPED_TRACE(int(severity));
    show_diagnostic(severity, "expected `;`");
    const Hsla background = with_app([&](App& app) { return styles::diagnostic_background(severity, app); });
    const Hsla border = with_app([&](App& app) { return styles::diagnostic_border(severity, app); });
    const std::vector<Quad> surfaces = quads_in(background);
    // Stops the test here if there is no surface or more than one, since front would be undefined
    // on an empty list.
    ASSERT_EQ(surfaces.size(), 1u);
    const Quad& surface = surfaces.front();
    const std::optional<Quad> frame_quad = border_over(surface);
    ASSERT_TRUE(frame_quad.has_value());
    EXPECT_EQ(frame_quad->border_color, border);
    // All four sides are checked, so a frame missing one side fails.
    for (const float width : {frame_quad->border_widths.top.value(), frame_quad->border_widths.right.value(),
                              frame_quad->border_widths.bottom.value(), frame_quad->border_widths.left.value()})
      EXPECT_FLOAT_EQ(width, 1.0f);

    // Where the placement rule puts content of its size over "broken".
    const std::size_t start = std::string_view(k_text).find("broken");
    // The expected place is computed from the editor's current layout with the same placement
    // rule, so the test does not depend on the font's measurements.
    const std::optional<AnchorGeometry> anchor =
        with_app([&](App& app) { return anchor_geometry(editor->read(app), start, start + 6); });
    ASSERT_TRUE(anchor.has_value());
    // The numbers of the drawn quad are taken over as Pixels without any scaling.
    const Size<Pixels> size{px(surface.bounds.size.width.value()), px(surface.bounds.size.height.value())};
    const Point<Pixels> expected = place_popover(*anchor, size, {px(600), px(400)});
    // Half a pixel of tolerance allows for rounding between layout and drawing.
    EXPECT_NEAR(surface.bounds.origin.x.value(), expected.x.value(), 0.5f);
    EXPECT_NEAR(surface.bounds.origin.y.value(), expected.y.value(), 0.5f);
    EXPECT_LE(surface.bounds.origin.y.value() + size.height.value(), anchor->start.y.value() + 0.5f)
        << "above the range: there is room";
    // The message's glyphs, those drawn over the surface, in the
    // severity's text colour, not the theme's foreground; the editor's own
    // text beneath is drawn before it.
    const Hsla foreground = with_app([&](App& app) { return styles::diagnostic_foreground(severity, app); });
    std::size_t glyphs = 0;
    std::size_t other_colour = 0;
    for (const MonochromeSprite& glyph : test_window(cx, window).last_drawn_scene()->monochrome_sprites()) {
      const float x = glyph.bounds.origin.x.value();
      const float y = glyph.bounds.origin.y.value();
      // Skips glyphs ordered at or below the surface and those whose origin lies outside it. The
      // left and top edges count as inside, the right and bottom edges as outside.
      if (glyph.order <= surface.order || x < surface.bounds.origin.x.value() || y < surface.bounds.origin.y.value() ||
          x >= surface.bounds.origin.x.value() + surface.bounds.size.width.value() ||
          y >= surface.bounds.origin.y.value() + surface.bounds.size.height.value())
        continue;
      ++glyphs;
      other_colour += glyph.color != foreground;
    }
    // Without this check the next one would pass when no glyph was found at all.
    EXPECT_GT(glyphs, 0u) << "the message is drawn inside the surface";
    EXPECT_EQ(other_colour, 0u) << "of " << glyphs << " glyphs";
  }
}

TEST_F(DiagnosticPopoverTest, TheHighlightThemesStatusStylesWinOverTheBaseColours) {
  open_with({px(600), px(400)});
  // Passed straight to the theme below, so finding a quad in exactly this colour shows that the
  // status style was used.
  const Hsla status_background{0.1f, 0.2f, 0.3f, 1};
  const Hsla status_border{0.7f, 0.6f, 0.5f, 1};
  with_app([&](App& app) {
    theme::Theme::edit(app, [&](theme::Theme& t) {
      // The highlight theme is held through a shared pointer, so a copy is changed and then put in
      // its place. Other holders of the old one see no change.
      auto highlight = std::make_shared<highlighter::HighlightTheme>(*t.highlight_theme);
      highlight->style.status.error_background = status_background;
      highlight->style.status.error_border = status_border;
      t.highlight_theme = highlight;
    });
    return 0;
  });
  show_diagnostic(DiagnosticSeverity::Error, "type mismatch");
  const std::vector<Quad> surfaces = quads_in(status_background);
  ASSERT_EQ(surfaces.size(), 1u);
  ASSERT_TRUE(border_over(surfaces.front()).has_value());
  EXPECT_EQ(border_over(surfaces.front())->border_color, status_border);

  // Without any status style: base red over the tinted background.
  with_app([&](App& app) {
    theme::Theme::edit(app,
                       [](theme::Theme& t) { t.highlight_theme = std::make_shared<const highlighter::HighlightTheme>(); });
    return 0;
  });
  // Only a new frame is drawn; the popover is the same one. Its colours are therefore looked up at
  // each draw and not kept from when it was made.
  frame();
  const theme::ThemeColor colors = with_app([](App& app) { return theme::Theme::global(app).colors; });
  // The expected background is asked for again, because its value depends on the theme just
  // replaced.
  const std::vector<Quad> plain =
      quads_in(with_app([](App& app) { return styles::diagnostic_background(DiagnosticSeverity::Error, app); }));
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_TRUE(border_over(plain.front()).has_value());
  EXPECT_EQ(border_over(plain.front())->border_color, colors.base_red);
}

TEST_F(DiagnosticPopoverTest, NarrowAndLowWindowsLimitTheSurface) {
  struct Case {
    const char* name;
    Size<Pixels> window;
    float max_width, max_height;
  };
  // The height limit is the smaller of 320 and the window's height less 16: a height of 400 gives
  // 320, and 200 gives 184. The width stops at 500 in a window of 600 and does not go below 200 in
  // one of 180.
  const Case cases[] = {
      {"a narrow window still allows 200 px", {px(180), px(400)}, 200, 320},
      {"a low window leaves 8 px above and below", {px(600), px(200)}, 500, 184},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own window and editor in the same fixture.
    open_with(c.window);
    std::string long_message;
    // The message has to be larger than both limits, or the surface would shrink to its content:
    // the forty words form one long paragraph for the width, and the list of thirty lines fills
    // the height.
    for (int i = 0; i < 40; ++i)
      long_message += "word" + std::to_string(i) + " ";
    long_message += "\n\n";
    for (int i = 0; i < 30; ++i)
      long_message += "- line " + std::to_string(i) + "\n";
    show_diagnostic(DiagnosticSeverity::Warning, long_message);
    const std::vector<Quad> surfaces =
        quads_in(with_app([](App& app) { return styles::diagnostic_background(DiagnosticSeverity::Warning, app); }));
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_NEAR(surfaces.front().bounds.size.width.value(), c.max_width, 0.5f);
    EXPECT_NEAR(surfaces.front().bounds.size.height.value(), c.max_height, 0.5f);
    // This popover belongs to the editor of the window just used. Dropping it keeps it out of the
    // view that the next open_with builds.
    popover.reset();
  }
}

TEST_F(DiagnosticPopoverTest, AScrolledAwayRangeOrADroppedEditorDrawsNothing) {
  open_with({px(600), px(400)});
  show_diagnostic(DiagnosticSeverity::Error, "gone soon");
  const Hsla background = with_app([](App& app) { return styles::diagnostic_background(DiagnosticSeverity::Error, app); });
  // Shows first that the popover is drawn, so that finding nothing afterwards means something.
  ASSERT_EQ(quads_in(background).size(), 1u);

  // A range past the text's end is in no laid-out line.
  Diagnostic diagnostic;
  diagnostic.message = SharedString("stale");
  // Bytes 900 to 905 lie far beyond the 42 bytes of the text. The new popover takes the place of
  // the visible one.
  popover = cx.update(
      [&](App& app) { return DiagnosticPopover::make({diagnostic, {900, 905}}, *editor, app); });
  frame();
  EXPECT_TRUE(quads_in(background).empty());

  // The popover holds its editor weakly: once the editor is released, it
  // draws nothing, and nothing fails.
  std::optional<Entity<EditorState>> lone = make_state<EditorMode>(k_text);
  // This popover is kept out of the view, on an editor of its own, so releasing that editor leaves
  // the one in the window alone.
  const Entity<DiagnosticPopover> orphan =
      cx.update([&](App& app) { return DiagnosticPopover::make({diagnostic, {0, 5}}, *lone, app); });
  const WeakEntity<EditorState> weak = lone->downgrade();
  lone.reset();
  cx.run_until_parked();
  // Confirms that neither the popover nor queued work keeps the editor alive, before the draw
  // without it is checked.
  ASSERT_FALSE(weak.upgrade().has_value());
  const TypeId drawn = in_win([&](Window& w, App& app) {
    return orphan.update(app, [&](DiagnosticPopover& p, Context<DiagnosticPopover>& pcx) {
      return p.render(w, pcx).element_type();
    });
  });
  EXPECT_EQ(drawn, TypeId::of<Empty>());
}

using fendrel_base::input::Hover;
using fendrel_base::input::MarkedString;
using fendrel_base::input::MarkupContent;
using hover_popover::HoverPopover;
using hover_popover::hover_text;

// The texts are passed on as they are: a language is dropped without adding a fence, and
// "plaintext" markup is not escaped, so its "#" stays. An empty list gives an empty string, not a
// failure.
TEST(HoverText, EveryShapeOfContentsGivesOneMarkdownText) {
  struct Case {
    const char* name;
    Hover hover;
    std::string text;
  };
  const Case cases[] = {
      {"a plain string", {MarkedString{std::nullopt, "*value*: int"}, std::nullopt}, "*value*: int"},
      {"a language string: its value, no fence", {MarkedString{"rust", "fn main()"}, std::nullopt}, "fn main()"},
      {"a list: a blank line apart",
       {std::vector<MarkedString>{{std::nullopt, "Docs"}, {"python", "def f(): ..."}}, std::nullopt},
       "Docs\n\ndef f(): ..."},
      {"an empty list", {std::vector<MarkedString>{}, std::nullopt}, ""},
      {"markup of any kind", {MarkupContent{"plaintext", "# not a heading?"}, std::nullopt}, "# not a heading?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hover_text(c.hover), c.text);
  }
}

// Reuses the window, the editor and the quad helpers of the diagnostic tests; the diagnostic
// popover itself stays empty here.
class HoverPopoverTest : public DiagnosticPopoverTest {
 protected:
  // The editor shows a hover over "broken" with `markdown`.
  std::optional<Bounds<Pixels>> show_hover(std::string markdown) {
    // Taken before the hover exists: other parts of the window may have the popover's fill too,
    // and the new surface is found as the one not in this list.
    const std::vector<Bounds<Pixels>> before = surfaces();
    const std::size_t start = std::string_view(k_text).find("broken");
    const Hover shown{MarkupContent{"markdown", std::move(markdown)}, std::nullopt};
    cx.update([&](App& app) {
      // The editor's own overlay host draws the state's hover too: the same
      // one over the same range, so that both popovers coincide.
      editor->update(app, [&](EditorState& s, Context<EditorState>&) {
        // This state is what the tests watch: a popover that lets go of its hover clears it in the
        // editor.
        s.extras().hover_popover = fendrel_base::input::HoverPopoverState{shown, {start, start + 6}, std::nullopt};
      });
      // The popover gets the same contents and range as the state above. If the two differed, the
      // surface found below might be the other one.
      hover = HoverPopover::make(*editor, shown, start, start + 6, app);
    });
    *build = [this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      root.style().padding.top = DefiniteLength(px(120));
      root = auto(std::move(root)).child(Input(TextInputState(*editor)));
      // The view closure is replaced as a whole, because the one set by open_with draws the
      // diagnostic popover and knows nothing of this one.
      if (hover)
        root = auto(std::move(root)).child(AnyView(*hover));
      return into_any_element(std::move(root));
    };
    frame();
    frame();
    // Returns the first surface with new bounds, or nothing if none appeared. Coinciding popovers
    // have equal bounds, so it does not matter which is found.
    for (const Bounds<Pixels>& b : surfaces())
      if (std::find(before.begin(), before.end(), b) == before.end())
        return b;
    return std::nullopt;
  }
  std::vector<Bounds<Pixels>> surfaces() {
    const Hsla fill = with_app([](App& app) { return theme::Theme::global(app).colors.popover_background; });
    std::vector<Bounds<Pixels>> out;
    for (const Quad& quad : quads_in(fill))
      out.push_back({{px(quad.bounds.origin.x.value()), px(quad.bounds.origin.y.value())},
                     {px(quad.bounds.size.width.value()), px(quad.bounds.size.height.value())}});
    return out;
  }
  bool hover_shown() {
    // Asks the editor's state and not the popover entity, which the fixture keeps alive in any
    // case.
    return with_app([&](App& app) { return editor->read(app).extras().hover_popover.has_value(); });
  }
  void move_to(Point<Pixels> at) {
    // A move with no button pressed, sent through the window so that the handlers of both the
    // editor and the popover can see it.
    test_window(cx, window).simulate_input(MouseMoveEvent{at, std::nullopt, {}});
    // Lets work queued by the handlers finish before the state is read.
    cx.run_until_parked();
    frame();
  }

  std::optional<Entity<HoverPopover>> hover;
};

TEST_F(HoverPopoverTest, MovingIntoThePopoverKeepsTheHoverAndMovingAwayDropsIt) {
  open_with({px(600), px(400)});
  const std::optional<Bounds<Pixels>> shown = show_hover("**value**: `i32`");
  ASSERT_TRUE(shown.has_value());
  // Near its bottom edge, where it lies over the editor's text: above the
  // text the editor's own move handler drops the hover, which is the
  // editor's rule, not the popover's.
  const Point<Pixels> inside{shown->origin.x + px(4), shown->origin.y + shown->size.height - px(2)};
  // The move inside comes first: it shows that the hover outlasts a pointer move, so the loss
  // after the second move is due to the pointer leaving.
  move_to(inside);
  EXPECT_TRUE(hover_shown());
  // Near the bottom right corner of the 600 by 400 window, outside the popover.
  move_to({px(590), px(390)});
  EXPECT_FALSE(hover_shown());
}

TEST_F(HoverPopoverTest, MarkdownThatNeverClosesItsFenceStillShows) {
  open_with({px(600), px(400)});
  // The text ends inside the code block. A result with a value means that a new surface was really
  // drawn, not only that parsing went through.
  EXPECT_TRUE(show_hover("# Title\n\n```rust\nfn main() {\n  let x = 1;").has_value());
  EXPECT_TRUE(hover_shown());
}

}  // namespace
}  // namespace fendrel_component::input::diagnostic_popover
