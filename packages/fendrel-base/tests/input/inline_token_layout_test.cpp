// Chips on the monospace test text system (every glyph 10 px): the default
// chip shows the label, widths are held between 1 px and the widest allowed,
// the cache drops its widths when any measuring condition changes and keeps
// only tokens the text still holds, and lines with chips lay out as rows of
// text pieces and chip boxes, wrapped rows with their hanging indent.
#include "fendrel_base/input/base/inline_token_layout.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"

namespace fendrel_base::input {
namespace {

using fendrel::Pixels;
using fendrel::px;

// Weight and style are fixed, so two fonts made here differ in family alone. The cache test relies
// on that to change nothing but the font of a key.
fendrel::Font token_font(const char* family = "Test Sans") {
  return fendrel::Font{fendrel::SharedString(family), {}, {}, fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// `len` counts bytes of text, and the runs of a line source follow each other without gaps;
// `lay_out` covers its whole text with one such run.
fendrel::TextRun token_run(std::size_t len) {
  return fendrel::TextRun{len, token_font(), fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
}

// The id serves as both arguments of the token, so spans made with the same id hold equal tokens
// wherever they stand, and a test can look one up as `InlineToken("a", "a")`.
InlineTokenSpan chip_span(std::string_view id, std::size_t start, std::size_t end) {
  return {InlineToken(id, id), {start, end}};
}

TEST(InlineTokenChip, TheDefaultChipShowsTheLabelAndWidthsStayInBounds) {
  fendrel::testing::TestAppContext cx;
  // The blank view is there because rendering and laying out an element need a live window and
  // app.
  const auto window = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App& app) {
    // The text has nine characters and the label four, so at 10 px a glyph the measured width
    // tells which one was drawn: 90 or 40.
    const InlineTokenContext context{InlineToken("file:/src/main.cpp", "@main.cpp").with_label("main"),
                                     {0, 9},
                                     px(20),
                                     px(300)};
    // A presentation whose `render` is unset falls back to the default chip. Laying it out at
    // max-content width gives its natural size rather than a stretched one.
    fendrel::AnyElement chip = render(InlineTokenPresentation{}, context, w, app);
    const fendrel::Size<Pixels> size = chip.layout_as_root(
        {fendrel::AvailableSpace::max_content(), fendrel::AvailableSpace::definite(px(20))}, w, app);
    EXPECT_FLOAT_EQ(size.width.value(), 40) << "the four letters of the label, not the nine of the text";

    // A set `render` replaces the default chip entirely: 77 px matches neither the label nor the
    // text, so the width can come from the callback alone.
    InlineTokenPresentation custom;
    custom.render = std::make_shared<const InlineTokenPresentation::Render>(
        [](const InlineTokenContext&, fendrel::Window&, fendrel::App&) {
          return fendrel::into_any_element(fendrel::testing::sized(fendrel::div(), 77, 20));
        });
    fendrel::AnyElement drawn = render(custom, context, w, app);
    EXPECT_FLOAT_EQ(drawn.layout_as_root({fendrel::AvailableSpace::max_content(), fendrel::AvailableSpace::definite(px(20))}, w, app)
                        .width.value(),
                    77);
  });

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN is placed by its sign, as if it lay beyond the numbers on that side: positive ends at
  // the maximum, negative at 1. No NaN may come out, since it would spoil the position of whatever
  // follows the chip.
  const struct {
    float laid_out, max_width, expected;
  } cases[] = {
      {0, 100, 1}, {0.25f, 100, 1}, {40, 100, 40}, {400, 100, 100}, {nan, 100, 100}, {-nan, 100, 1}, {-5, 100, 1},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(chip_width(px(c.laid_out), px(c.max_width)).value(), c.expected) << c.laid_out;
}

// Cache and store persist across the steps of one test, so each step starts from what the previous
// `measure` or `update` left behind.
class TokenLayoutCacheTest : public ::testing::Test {
 protected:
  // Each call returns an equal fresh key, which tests copy to alter a single field.
  TokenLayoutKey key() const { return {token_font(), px(16), px(300), px(20), false}; }

  // One pass measuring every token of the store at `width`.
  bool measure(const TokenLayoutKey& k, std::uint64_t revision, float width = 30) {
    // The list has one entry per span, not per distinct token, so "a" is handed over twice with
    // the same width and the cache has to fold the two.
    std::vector<std::pair<InlineToken, Pixels>> measured;
    for (const InlineTokenSpan& span : store.spans())
      measured.emplace_back(span.token, px(width));
    // The result tells whether the cache changed. The callback counts its calls, which shows when
    // the widest line is measured, and its 123 is a value no token width could be mistaken for.
    return cache.update(k, revision, measured, store, [&](const TokenWidths&) {
      ++widest_calls;
      return px(123);
    });
  }

  // Three spans but two distinct tokens: widths are held per token, metrics per span. The gaps
  // between the ranges leave room for edits that touch no token.
  InlineTokenStore store{{chip_span("a", 0, 2), chip_span("b", 5, 7), chip_span("a", 9, 11)}};
  TokenLayoutCache cache;
  int widest_calls = 0;
};

TEST_F(TokenLayoutCacheTest, AnyChangeOfTheMeasuringKeyClearsTheWidths) {
  ASSERT_TRUE(measure(key(), 1));
  EXPECT_EQ(cache.widths().size(), 2u) << "equal tokens share one width";
  EXPECT_EQ(cache.metrics()->size(), 3u);
  EXPECT_TRUE(cache.is_current(key(), 1, store));
  EXPECT_FALSE(measure(key(), 1)) << "the same pass again changes nothing";

  struct Case {
    const char* what;
    TokenLayoutKey key;
  };
  // Five copies of the base key, each changed in one field below, so a failing case points at the
  // field that the comparison missed.
  TokenLayoutKey font = key(), size = key(), width = key(), height = key(), wrap = key();
  font.font = token_font("Other Sans");
  size.font_size = px(18);
  width.max_width = px(280);
  height.line_height = px(24);
  wrap.soft_wrap_off = true;
  const Case cases[] = {{"font", font}, {"font size", size}, {"max width", width}, {"line height", height},
                        {"soft wrap", wrap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the base widths back, as the previous round left the cache under another key with "b"
    // alone. The result is not checked because it differs: nothing changes in the first round,
    // later rounds do change the cache.
    measure(key(), 1);
    ASSERT_TRUE(cache.is_current(key(), 1, store));
    EXPECT_FALSE(cache.is_current(c.key, 1, store));
    // Only token "b" is measured under the new key: "a" must not keep the
    // width it had under the old one.
    const std::pair<InlineToken, Pixels> only_b[] = {{InlineToken("b", "b"), px(50)}};
    // The callback is null even in the soft wrap case, where the widest line would be measured, so
    // `update` has to manage without one.
    EXPECT_TRUE(cache.update(c.key, 1, only_b, store, nullptr));
    EXPECT_FALSE(cache.widths().contains(InlineToken("a", "a")));
    ASSERT_EQ(cache.metrics()->size(), 1u) << "spans without a width have no entry";
    EXPECT_EQ((*cache.metrics())[0], (InlineMetric{{5, 7}, px(50)}));
    EXPECT_FALSE(cache.is_current(c.key, 1, store)) << "a token of the store still lacks its width";
  }
}

// The steady frame's answer is one comparison of generations; it must
// still see tokens placed or replaced without a new revision.
TEST_F(TokenLayoutCacheTest, CompletenessFollowsTheStoresTokensNotItsRevision) {
  // Kept to tell edits that merely shift spans from those that change which tokens the store
  // holds.
  const std::uint64_t first = store.generation();
  ASSERT_TRUE(measure(key(), 1));
  ASSERT_TRUE(cache.is_current(key(), 1, store));

  // One byte becomes two in the gap between "a" at [0,2) and "b" at [5,7), so "b" moves to [6,8).
  // No token was removed or placed, hence the null result.
  EXPECT_EQ(store.replace({3, 4}, 2, {}), nullptr) << "an edit between tokens only moves them";
  EXPECT_EQ(store.generation(), first);
  EXPECT_TRUE(cache.is_current(key(), 1, store));

  // The range is counted from the insertion point: {0, 1} is the one inserted byte at offset 3.
  // Counted from the start of the text it would overlap the first "a".
  const InlineTokenSpan placed[] = {chip_span("c", 0, 1)};
  ASSERT_NE(store.replace({3, 3}, 1, placed), nullptr);
  EXPECT_NE(store.generation(), first);
  EXPECT_FALSE(cache.is_current(key(), 1, store)) << "the placed token has no width";
  ASSERT_TRUE(measure(key(), 1));
  EXPECT_TRUE(cache.is_current(key(), 1, store));

  // Another store of tokens the cache already holds is checked one by one,
  // and one lacking its width is not taken for complete.
  const InlineTokenStore same{{chip_span("b", 0, 2), chip_span("a", 4, 6)}};
  // Stores built separately differ in generation even when the cache knows all their tokens, so a
  // mismatch alone must not be answered with "not current".
  EXPECT_NE(same.generation(), store.generation());
  EXPECT_TRUE(cache.is_current(key(), 1, same));
  const InlineTokenStore other{{chip_span("a", 0, 2), chip_span("d", 4, 6)}};
  EXPECT_FALSE(cache.is_current(key(), 1, other));
  // Key and revision are the same and nothing was measured, so no change is reported. The cache
  // must still not note this store as complete, or "d" would be drawn without a width.
  EXPECT_FALSE(cache.update(key(), 1, {}, other, nullptr));
  EXPECT_FALSE(cache.is_current(key(), 1, other)) << "an update without its width leaves it incomplete";
}

TEST_F(TokenLayoutCacheTest, RemovedTokensLoseTheirWidthUnlessTheyOccurElsewhere) {
  ASSERT_TRUE(measure(key(), 1));
  // This holds on to the shared list itself, not a copy, so the check below would notice an update
  // that edited it in place.
  const InlineMetrics before = cache.metrics();
  // The first "a" and the "b" go; the second "a" moves back by 7.
  ASSERT_NE(store.replace({0, 7}, 0, {}), nullptr);
  EXPECT_FALSE(cache.is_current(key(), 2, store)) << "a new revision";
  // Nothing is measured, yet the update counts as a change: the new revision drops "b" and
  // rebuilds the metrics from the spans that are left, with the last "a" going from [9,11) to
  // [2,4).
  EXPECT_TRUE(cache.update(key(), 2, {}, store, nullptr));
  EXPECT_EQ(cache.widths().size(), 1u);
  EXPECT_TRUE(cache.widths().contains(InlineToken("a", "a")));
  EXPECT_EQ(*cache.metrics(), (std::vector<InlineMetric>{{{2, 4}, px(30)}}));
  EXPECT_EQ(before->size(), 3u) << "a list handed out earlier is never changed";
  EXPECT_EQ(cache.revision(), 2u);
}

TEST_F(TokenLayoutCacheTest, WidestIsMeasuredOnlyWithSoftWrappingOff) {
  ASSERT_TRUE(measure(key(), 1));
  EXPECT_EQ(widest_calls, 0);
  TokenLayoutKey off = key();
  off.soft_wrap_off = true;
  // Switching soft wrapping off changes the key, so this pass clears the cache and calls the
  // callback once; the repeat below finds nothing changed and keeps the stored 123.
  ASSERT_TRUE(measure(off, 1));
  EXPECT_EQ(widest_calls, 1);
  EXPECT_FLOAT_EQ(cache.widest().value(), 123);
  EXPECT_FALSE(measure(off, 1));
  EXPECT_EQ(widest_calls, 1) << "an unchanged cache is not measured again";
}

class TokenLinesTest : public ::testing::Test {
 protected:
  // Lays out `count` lines starting at line `first`. Without a wrap width the source gets a null
  // wrapper and each line stays on one row. The inputs go into the members first, because both the
  // wrapper's metrics and the source are built from them.
  std::vector<LineLayout> lay_out(const std::string& text, std::vector<InlineTokenSpan> spans, TokenWidths widths,
                                  std::optional<float> wrap_width, std::size_t first, std::size_t count) {
    rope = Rope(text);
    store = InlineTokenStore(std::move(spans));
    token_widths = std::move(widths);
    runs = {token_run(text.size())};
    std::optional<WrapMap> map;
    if (wrap_width) {
      // Font, width and chip metrics are set before `rewrap_all`, as the row breaks depend on all
      // three; without the metrics a chip would be measured as its plain text. Tokens lacking a
      // width get no metric.
      map.emplace();
      map->wrapper.set_font(token_font());
      map->wrapper.set_wrap_width(px(*wrap_width));
      auto metrics = std::make_shared<std::vector<InlineMetric>>();
      for (const InlineTokenSpan& span : store.spans())
        if (auto it = token_widths.find(span.token); it != token_widths.end())
          metrics->push_back({span.range, it->second});
      map->wrapper.set_inline_metrics(std::move(metrics));
      cx.with_app([&](fendrel::App& app) { map->wrapper.rewrap_all(rope, app); });
    }
    const TokenLineSource source{rope,  store.spans(), token_widths, px(16), runs, window,
                                 map ? &map->wrapper : nullptr};
    return layout_token_lines(source, first, count);
  }

  // Each fragment as "text@x+w" or "[a,b)@x+w" for a chip box.
  static std::string describe(const InputLine& row) {
    // `std::get` throws if the row does not hold fragments, so describing a row also checks its
    // kind. Fragment offsets count from the start of the row, and the casts cut off fractions of a
    // pixel.
    std::string out;
    for (const InlineFragment& f : std::get<InputLine::Fragments>(row.content)) {
      if (!out.empty())
        out += ' ';
      // A fragment without a shaped line is a chip box, so it is shown by its range instead of its
      // text.
      out += f.line ? std::string(row.text.view().substr(f.start, f.end - f.start))
                    : "[" + std::to_string(f.start) + "," + std::to_string(f.end) + ")";
      out += "@" + std::to_string(static_cast<int>(f.x.value())) + "+" +
             std::to_string(static_cast<int>(f.width.value()));
    }
    return out;
  }

  fendrel::testing::TestAppContext cx;
  // Declaration order matters here: the text system is created from the platform and the window
  // text system from the text system, and members are initialized in the order they are declared.
  std::shared_ptr<fendrel::testing::TestTextSystem> platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> text_system = fendrel::TextSystem::create(platform);
  fendrel::WindowTextSystem window{text_system};
  Rope rope;
  InlineTokenStore store;
  TokenWidths token_widths;
  std::vector<fendrel::TextRun> runs;
};

TEST_F(TokenLinesTest, RowsHoldTextPiecesAndChipBoxes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<InlineTokenSpan> spans;
    std::size_t line;
    std::string expected;
    std::size_t len;
    float width;
  };
  // Each piece starts where the one before ends: in "a@@##b" the text takes 10, the chips 40 and
  // 25, so "b" stands at 75 and the row is 85 wide. Token "v" has no width below and becomes an
  // empty box that leaves "b" at 10.
  const Case cases[] = {
      {"a token inside the line", "ab@@cd", {chip_span("t", 2, 4)}, 0, "ab@0+20 [2,4)@20+40 cd@60+20", 6, 80},
      {"a leading token", "@@cd", {chip_span("t", 0, 2)}, 0, "[0,2)@0+40 cd@40+20", 4, 60},
      {"two adjacent tokens", "a@@##b", {chip_span("t", 1, 3), chip_span("u", 3, 5)}, 0,
       "a@0+10 [1,3)@10+40 [3,5)@50+25 b@75+10", 6, 85},
      {"a token not yet measured", "a%%b", {chip_span("v", 1, 3)}, 0, "a@0+10 [1,3)@10+0 b@10+10", 4, 20},
      {"a later line, offsets from its start", "xy\nab@@", {chip_span("t", 5, 7)}, 1, "ab@0+20 [2,4)@20+40", 4, 60},
      {"a line without tokens", "xy\nab@@", {chip_span("t", 5, 7)}, 0, "xy@0+20", 2, 20},
      {"an empty line", "\nab", {}, 0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LineLayout> lines =
        lay_out(c.text, c.spans, {{InlineToken("t", "t"), px(40)}, {InlineToken("u", "u"), px(25)}}, std::nullopt,
                c.line, 1);
    // Even an empty line yields one row, with no fragments and zero width.
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].lines.size(), 1u);
    const InputLine& row = lines[0].lines[0];
    EXPECT_EQ(describe(row), c.expected);
    // The length counts the bytes of the line's text, including those a chip covers, and does not
    // depend on the chip's width.
    EXPECT_EQ(row.len, c.len);
    EXPECT_FLOAT_EQ(row.width.value(), c.width);
    EXPECT_TRUE(lines[0].whitespace_marks.empty());
    EXPECT_FALSE(lines[0].whitespace_indicators.has_value()) << "no whitespace markers beside chips";
  }
}

TEST_F(TokenLinesTest, WrappedLinesKeepChipsWholeAndHangTheirIndent) {
  // At 85 px the chip (40 px) does not fit after "    abc " and moves
  // whole to the second row, which hangs at the x of the fifth character.
  const std::string text = "    abc @@ def";
  // Eight glyphs take 80 px and the chip would end at 120, beyond 85, so the break falls before
  // it.
  const std::vector<LineLayout> lines =
      lay_out(text, {chip_span("t", 8, 10)}, {{InlineToken("t", "t"), px(40)}}, 85, 0, 1);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].lines.size(), 2u);
  EXPECT_EQ(describe(lines[0].lines[0]), "    abc @0+80");
  // The ten characters compared are exactly the chip's entry; what follows it on the row is left
  // open. Its range [8,10) restarts at 0 on the new row, and its x is 0 because the hanging indent
  // is kept apart in `wrap_indent`.
  EXPECT_EQ(describe(lines[0].lines[1]).substr(0, 10), "[0,2)@0+40");
  EXPECT_FLOAT_EQ(lines[0].wrap_indent.value(), 40) << "the x of the fifth character in the first row";

  // The whole line needs 80 + 40 + 40 = 160 px, so it fits into 400.
  const std::vector<LineLayout> one_row =
      lay_out(text, {chip_span("t", 8, 10)}, {{InlineToken("t", "t"), px(40)}}, 400, 0, 1);
  ASSERT_EQ(one_row[0].lines.size(), 1u);
  EXPECT_FLOAT_EQ(one_row[0].wrap_indent.value(), 0) << "a line on one row hangs nothing";
}

TEST_F(TokenLinesTest, RunsAreCutToEachPieceAndLinesFollowEachOther) {
  const fendrel::TextRun a = token_run(3), b = token_run(4);
  const fendrel::TextRun both[] = {a, b};
  // The runs cover bytes [0,3) and [3,7). Range {0, 3} from line start 2 is [2,5), which takes one
  // byte of the first run and two of the second.
  const std::vector<fendrel::TextRun> cut = runs_for_range(both, 2, {0, 3});
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].len, 1u);
  EXPECT_EQ(cut[1].len, 2u);
  EXPECT_TRUE(runs_for_range(both, 9, {0, 3}).empty()) << "past the runs";

  // Token range [3,5) becomes [0,2) on its own line, and x starts again at 0 on each line.
  const std::vector<LineLayout> lines = lay_out("ab\n@@\ncd", {chip_span("t", 3, 5)},
                                                {{InlineToken("t", "t"), px(40)}}, std::nullopt, 0, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(describe(lines[1].lines[0]), "[0,2)@0+40");
  EXPECT_EQ(describe(lines[2].lines[0]), "cd@0+20");
}

TEST_F(TokenLinesTest, ALineTheWrapperHasNotPreparedStopsTheProgram) {
  EXPECT_FATAL(lay_out("ab", {}, {}, 100, 3, 1), "prepared line");
}

}  // namespace
}  // namespace fendrel_base::input
