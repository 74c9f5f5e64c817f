// Text elements in frames over the monospace test font (every glyph 10 px
// wide, 16 px text on 26 px lines by default): strings as children in the
// inherited text style, run checks and highlights, measuring and its reuse,
// truncation, and hit tests through a kept `TextLayout`.
#include "fendrel/elements/text.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/testing/window_fixture.h"
#include "style/test_colors.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

using style_tests::k_red;
using style_tests::k_blue;

TextRun plain_run(std::size_t len) { return text_run_for(TextStyle(), len); }

// A view that shows what `make()` builds, padded by 10 px.
struct Shown {
  std::function<AnyElement()> make;
  Div render(Window&, Context<Shown>&) { return div().padding(DefiniteLength(px(10))).child(make()); }
};

class TextElements : public ::testing::Test {
 protected:
  // Opens a window on `make` and draws one frame; returns its scene.
  const Scene& draw(std::function<AnyElement()> make) {
    window = open_view<Shown>(cx, [&](auto&) { return Shown{std::move(make)}; }, {px(200), px(100)});
    test_window(cx, window).simulate_request_frame();
    const Scene* scene = test_window(cx, window).last_drawn_scene();
    if (scene == nullptr)
      throw std::runtime_error("no frame was drawn");
    return *scene;
  }

  TestAppContext cx;
  AnyWindowHandle window;
};

TEST_F(TextElements, StringsAreElementsInTheInheritedTextStyle) {
  struct Case {
    const char* name;
    std::function<AnyElement()> make;
    std::size_t glyphs;
  };
  TextStyleRefinement red;
  red.color = k_red;
  const std::vector<Case> cases = {
      {"literal", [] { return into_any_element("Hello"); }, 5},
      {"std::string", [] { return into_any_element(std::string("Hi there")); }, 7},
      {"shared string", [] { return into_any_element(SharedString::from_static("abc")); }, 3},
      {"inside a styled div", [red] { return into_any_element(div().text(red).child("Hello")); }, 5},
  };
  for (const Case& c : cases) {
    const Scene& scene = draw(c.make);
    ASSERT_EQ(scene.monochrome_sprites().size(), c.glyphs) << c.name;
    const MonochromeSprite& first = scene.monochrome_sprites()[0];
    EXPECT_EQ(first.bounds.origin.x.value(), 10) << c.name;
    const Hsla expected = std::string_view(c.name) == "inside a styled div" ? k_red : Hsla::black();
    EXPECT_EQ(first.color, expected) << c.name;
  }
}

TEST(StyledTextRuns, RunsMustCoverTheTextOnCharacterBoundaries) {
  // "a" then "é": three bytes.
  const char* text = "a\xC3\xA9";
  struct Case {
    std::vector<std::size_t> lengths;
    bool valid;
  };
  const Case cases[] = {
      {{2, 1}, false}, {{1, 0, 2}, true}, {{1}, false}, {{1, 3}, false}, {{3}, true}, {{0, 3, 0}, true},
  };
  for (const Case& c : cases) {
    std::vector<TextRun> runs;
    for (std::size_t len : c.lengths)
      runs.push_back(plain_run(len));
    if (c.valid)
      StyledText(text).with_runs(runs);
    else
      EXPECT_FATAL(StyledText(text).with_runs(runs), "invalid text run");
  }
  StyledText("").with_runs({});
}

TEST(StyledTextRuns, HighlightsSplitTheTextIntoDefaultAndHighlightedRuns) {
  HighlightStyle highlight;
  highlight.color = k_red;
  const std::vector<HighlightedRange> highlights = {{{2, 4}, highlight}, {{6, 8}, highlight}};
  const std::vector<TextRun> runs = StyledText::runs_from_highlights(TextStyle(), 10, highlights);
  ASSERT_EQ(runs.size(), 5u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].len, 2u) << i;
    EXPECT_EQ(runs[i].color == Hsla::black(), i % 2 == 0) << i;
  }
}

TEST_F(TextElements, ExplicitRunsWinOverHighlights) {
  TextRun blue = plain_run(3);
  blue.color = k_blue;
  HighlightStyle highlight;
  highlight.color = k_red;
  const Scene& scene = draw([&] {
    return into_any_element(StyledText("abc").with_highlights({{{0, 3}, highlight}}).with_runs({blue}));
  });
  ASSERT_EQ(scene.monochrome_sprites().size(), 3u);
  EXPECT_EQ(scene.monochrome_sprites()[0].color, k_blue);
}

// Lays `text` out through `handle` as a root at `width` (max-content when
// none) and returns the size the handle measured.
Size<Pixels> measure(Window& window, App& app, TextLayout& handle, const char* text, std::optional<float> width) {
  const LayoutId id = handle.layout(SharedString(text), std::nullopt, window, app);
  const AvailableSpace x = width ? AvailableSpace::definite(px(*width)) : AvailableSpace::max_content();
  window.compute_layout(id, {x, AvailableSpace::max_content()}, app);
  return handle.inner() && handle.inner()->size ? *handle.inner()->size : Size<Pixels>{px(-1), px(-1)};
}

TEST_F(TextElements, LineHeightsRoundToDevicePixelsWithHalvesTowardZero) {
  struct Case {
    std::optional<float> line_height_px;
    float scale;
    float expected;
  };
  // Without a pixel height: 16 px × 1.618034 = 25.89.
  const Case cases[] = {{std::nullopt, 1, 26}, {std::nullopt, 1.5f, 26}, {std::nullopt, 2, 26},
                        {12.5f, 1, 12},        {12.75f, 1, 13},          {12.25f, 2, 12}};
  draw([] { return into_any_element(div()); });
  for (const Case& c : cases) {
    test_window(cx, window).simulate_resize({px(200), px(100)}, c.scale);
    const float height = in_window(cx, window, [&](Window& w, App& app) {
      TextStyleRefinement style;
      if (c.line_height_px)
        style.line_height = DefiniteLength(px(*c.line_height_px));
      return w.with_text_style(style, [&] {
        TextLayout handle;
        measure(w, app, handle, "abc", 100.0f);
        return handle.line_height().value();
      });
    });
    EXPECT_EQ(height, c.expected) << c.scale;
  }
}

TEST_F(TextElements, MeasuringWrapsAtTheWidthAndReusesOnlyTheSameTextAndWidth) {
  draw([] { return into_any_element(div()); });
  in_window(cx, window, [&](Window& w, App& app) {
    TextLayout handle;
    EXPECT_EQ(measure(w, app, handle, "abc def", 45.0f), (Size<Pixels>{px(45), px(52)}));
    EXPECT_EQ(measure(w, app, handle, "abc def", 100.0f), (Size<Pixels>{px(70), px(26)}));
    // Without a wrap width, the size measured at any width is kept.
    EXPECT_EQ(measure(w, app, handle, "abc def", std::nullopt), (Size<Pixels>{px(70), px(26)}));
    EXPECT_EQ(measure(w, app, handle, "abc def", 45.0f), (Size<Pixels>{px(45), px(52)}));
    EXPECT_EQ(measure(w, app, handle, "abc def", std::nullopt), (Size<Pixels>{px(45), px(52)}));

    EXPECT_EQ(measure(w, app, handle, "abc", 100.0f), (Size<Pixels>{px(30), px(26)}));
    // Other text through the kept handle is measured again, not answered
    // with the old size.
    EXPECT_EQ(measure(w, app, handle, "abcdef", 100.0f), (Size<Pixels>{px(60), px(26)}));

    // A reused measurement keeps the placement; a new one clears it.
    handle.prepaint({{px(5), px(5)}, {px(60), px(26)}}, "abcdef");
    measure(w, app, handle, "abcdef", 100.0f);
    EXPECT_EQ(handle.bounds().origin.x, px(5));
    using Index = std::expected<std::size_t, std::size_t>;
    EXPECT_EQ(handle.index_for_position({px(16), px(10)}), Index(1));
    measure(w, app, handle, "abcdef", 200.0f);
    EXPECT_FATAL(handle.index_for_position({px(16), px(10)}), "prepaint has not been performed");
    EXPECT_FATAL(TextLayout().prepaint({}, "hello"), "measurement has not been performed on hello");
    EXPECT_FATAL(static_cast<void>(TextLayout().line_layouts()), "measurement has not been performed");
  });
}

// Measured at another width, a text wraps its lines anew from their
// shaping, even once the cache dropped it (two frames later): the rows are
// those of a text shaped at that width. New fonts shape it again.
TEST_F(TextElements, AnotherWidthWrapsTheLinesAgainWithoutShapingThem) {
  draw([] { return into_any_element(div()); });
  in_window(cx, window, [&](Window& w, App& app) {
    const testing::TestTextSystem& platform = *cx.platform()->test_text_system();
    const auto forget = [&] {
      for (int i = 0; i < 2; ++i)
        w.expect_text_system().line_layout_cache().finish_frame();
    };
    const char* text = "abc def ghi\njklmno pq";
    TextLayout handle;
    EXPECT_EQ(measure(w, app, handle, text, 200.0f), (Size<Pixels>{px(110), px(52)}));
    forget();
    const std::size_t shaped = platform.calls().layout_line;
    const Size<Pixels> narrow = measure(w, app, handle, text, 45.0f);
    EXPECT_GT(narrow.height, px(52));
    EXPECT_EQ(platform.calls().layout_line, shaped) << "no line is shaped again";

    forget();
    TextLayout fresh;
    EXPECT_EQ(measure(w, app, fresh, text, 45.0f), narrow);
    EXPECT_EQ(platform.calls().layout_line, shaped + 2) << "a new handle shapes its two lines";
    ASSERT_EQ(handle.inner()->lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(handle.inner()->lines[i].layout->wrap_boundaries, fresh.inner()->lines[i].layout->wrap_boundaries);

    ASSERT_TRUE(app.text_system()->add_fonts({std::vector<std::uint8_t>{0}}));
    measure(w, app, handle, text, 200.0f);
    EXPECT_EQ(platform.calls().layout_line, shaped + 4) << "shaped under other fonts: shaped again";
  });
}

TEST_F(TextElements, TruncationCutsTheTextAndIndicesReferToTheCutText) {
  auto kept = std::make_shared<TextLayout>();
  const Scene& scene = draw([kept] {
    StyledText text("abcdefghij");
    *kept = text.text_layout();
    return into_any_element(div().size(size_of(55, 30)).text_ellipsis().child(std::move(text)));
  });
  ASSERT_TRUE(kept->inner());
  ASSERT_EQ(kept->inner()->lines.size(), 1u);
  const std::string shown = kept->inner()->lines[0].text.str();
  EXPECT_EQ(shown, "abcd\u2026");
  EXPECT_EQ(kept->len(), shown.size());
  EXPECT_EQ(scene.monochrome_sprites().size(), 5u);
}

TEST_F(TextElements, HitTestsAcrossHardLines) {
  auto kept = std::make_shared<TextLayout>();
  draw([kept] {
    StyledText text("ab\ncd");
    *kept = text.text_layout();
    return into_any_element(std::move(text));
  });
  // The text sits at (10, 10) on 26 px lines.
  using Index = std::expected<std::size_t, std::size_t>;
  struct PointCase {
    float x, y;
    Index expected;
  };
  const PointCase points[] = {
      {15, 5, std::unexpected(0u)},   // above the text
      {15, 15, Index(0)},             // on "a"
      {25, 40, Index(4)},             // on "d"
      {15, 100, std::unexpected(5u)}, // below the last line
  };
  for (const PointCase& c : points)
    EXPECT_EQ(kept->index_for_position({px(c.x), px(c.y)}), c.expected) << c.x << ", " << c.y;

  struct IndexCase {
    std::size_t index;
    std::optional<Point<Pixels>> expected;
  };
  const IndexCase indices[] = {
      {2, Point<Pixels>{px(30), px(10)}},  // the line break: end of the first line
      {3, Point<Pixels>{px(10), px(36)}},  // start of the second
      {5, Point<Pixels>{px(30), px(36)}},
      {6, std::nullopt},
  };
  for (const IndexCase& c : indices)
    EXPECT_EQ(kept->position_for_index(c.index), c.expected) << c.index;
  EXPECT_EQ(kept->line_layouts().size(), 2u);
  EXPECT_EQ(kept->len(), 5u);
}

}  // namespace
}  // namespace fendrel
