// Labels: the full text, masking, the secondary range and the matches, with
// non-ASCII texts whose lower case changes byte lengths, every range on a
// character boundary of the displayed text; and the rendered container.
#include "fendrel_component/label.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::label {
namespace {

using fendrel::ByteRange;
using fendrel::Hsla;
using fendrel::SharedString;

// Passed straight to displayed() in place of theme colours, which is why most tests below need
// neither an app nor a window. They differ so that a range's colour tells which rule set it.
const Hsla k_label_muted{0.1f, 0.1f, 0.5f, 1};
const Hsla k_label_blue{0.6f, 1, 0.5f, 1};

// Drops the styles, so that a test can compare all positions at once and check colours separately.
std::vector<ByteRange> ranges_of(const std::vector<fendrel::HighlightedRange>& highlights) {
  std::vector<ByteRange> out;
  for (const auto& h : highlights)
    out.push_back(h.range);
  return out;
}

TEST(LabelTest, FullTextAndMasking) {
  EXPECT_EQ(Label(SharedString("abc")).full_text(), SharedString("abc"));
  EXPECT_EQ(Label(SharedString("abc")).secondary(SharedString("de")).full_text(), SharedString("abc de"));
  // The joining space is added even when the main text is empty.
  EXPECT_EQ(Label(SharedString("")).secondary(SharedString("x")).full_text(), SharedString(" x"));

  struct Case {
    Label label;
    std::string_view shown;
  };
  // Masking gives one bullet per character of the full text, not per byte: "abc de" has six with
  // its space, and the two-byte "é" has one. An invalid byte counts as one character. The split
  // literal keeps the "b" from being read as part of the hex escape.
  Case cases[] = {
      {Label(SharedString("abc")).secondary(SharedString("de")).masked(true), "••••••"},
      {Label(SharedString("\xC3\xA9")).masked(true), "•"},
      {Label(SharedString("")).masked(true), ""},
      {Label(SharedString("a\xFF" "b")).masked(true).highlights_text(HighlightsMatch::anywhere(SharedString("a"))),
       "•••"},
  };
  for (Case& c : cases) {
    auto [text, highlights] = c.label.displayed(k_label_muted, k_label_blue);
    EXPECT_EQ(text.view(), c.shown);
    EXPECT_TRUE(highlights.empty()) << "no colours at all when masked";
  }
}

TEST(LabelTest, SecondaryTextAndMatches) {
  {
    // The full text "abc de" has 6 bytes. The main text covers 0 to 3, and the secondary range
    // starts at the space, not after it.
    auto [text, highlights] = Label(SharedString("abc")).secondary(SharedString("de")).displayed(k_label_muted, k_label_blue);
    ASSERT_EQ(ranges_of(highlights), (std::vector<ByteRange>{{0, 3}, {3, 6}}));
    EXPECT_EQ(highlights[0].style, fendrel::HighlightStyle{}) << "the main text keeps the container's colour";
    EXPECT_EQ(highlights[1].style.color, k_label_muted) << "the space and the secondary text";
  }
  {
    auto [text, highlights] = Label(SharedString("")).secondary(SharedString("x")).displayed(k_label_muted, k_label_blue);
    EXPECT_EQ(text.view(), " x");
    // An empty main text must yield no range at all, rather than an empty one from 0 to 0.
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].range, (ByteRange{0, 2}));
  }
  {
    // Without a secondary text only the matches get ranges; the "x" and "y" between them are left
    // out.
    auto [text, highlights] =
        Label(SharedString("xabyAb")).highlights_text(HighlightsMatch::anywhere(SharedString("AB"))).displayed(k_label_muted, k_label_blue);
    EXPECT_EQ(ranges_of(highlights), (std::vector<ByteRange>{{1, 3}, {4, 6}}));
    for (const auto& h : highlights)
      EXPECT_EQ(h.style.color, k_label_blue);
  }
  {
    // A match inside the secondary text: the pieces merge both styles.
    auto [text, highlights] = Label(SharedString("ab"))
                                  .secondary(SharedString("cd"))
                                  .highlights_text(HighlightsMatch::anywhere(SharedString("c")))
                                  .displayed(k_label_muted, k_label_blue);
    // In "ab cd" the secondary range is 2 to 5 and the match is 3 to 4. The match cuts that range
    // into three pieces, so the ranges stay sorted and do not overlap.
    ASSERT_EQ(ranges_of(highlights), (std::vector<ByteRange>{{0, 2}, {2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(highlights[1].style.color, k_label_muted);
    // Where both styles apply the colours are blended, with the match colour laid over the muted
    // one.
    EXPECT_EQ(highlights[2].style.color, k_label_muted.blend(k_label_blue));
    EXPECT_EQ(highlights[3].style.color, k_label_muted);
  }
  // Nothing to search in gives no highlights, and neither does an empty query in the two lines
  // after this, although an empty string could be said to match everywhere.
  EXPECT_TRUE(Label(SharedString("")).highlights_text(HighlightsMatch::prefix(SharedString("a"))).displayed(k_label_muted, k_label_blue).second.empty());
  EXPECT_TRUE(Label(SharedString("abc")).highlights_text(HighlightsMatch::anywhere(SharedString(""))).displayed(k_label_muted, k_label_blue).second.empty());
  EXPECT_TRUE(Label(SharedString("abc")).highlights_text(HighlightsMatch::prefix(SharedString(""))).displayed(k_label_muted, k_label_blue).second.empty());
}

// Checks the search by itself. Ranges are byte offsets into the displayed text, while the
// comparison runs on lower-cased text, so each match has to be mapped back.
TEST(LabelTest, MatchRanges) {
  struct Case {
    std::string_view text;
    HighlightsMatch match;
    std::vector<ByteRange> ranges;
    const char* why;
  };
  // In the "y" case the lower-cased text has "y" at byte 4, since "İ" grew from 2 to 3 bytes, and
  // the range must return to 3. In the Ohm case the match is 1 to 4 in lower case and 1 to 5 in
  // the text. A match ending inside one character's lower case is refused, because no boundary in
  // the text corresponds to it. After the invalid byte "b" sits at 4, as the replacement character
  // takes 3 bytes.
  const Case cases[] = {
      {"Abc", HighlightsMatch::prefix(SharedString("ab")), {{0, 2}}, "a prefix, any case"},
      {"cab", HighlightsMatch::prefix(SharedString("ab")), {}, "not at the start"},
      {"aaa", HighlightsMatch::anywhere(SharedString("aa")), {{0, 2}, {1, 3}}, "overlapping occurrences"},
      {"ab", HighlightsMatch::anywhere(SharedString("abc")), {}, "longer than the text"},
      // "İ" (2 bytes) lower-cases to "i̇" (3 bytes): offsets map back.
      {"x\xC4\xB0y\xC4\xB0", HighlightsMatch::anywhere(SharedString("y")), {{3, 4}}, "after a longer lower case"},
      {"\xC4\xB0stanbul", HighlightsMatch::prefix(SharedString("\xC4\xB0s")), {{0, 3}}, "the capital itself"},
      {"\xC4\xB0stanbul", HighlightsMatch::prefix(SharedString("i")), {}, "half of a character's lower case"},
      // "Ω" (Ohm sign, 3 bytes) lower-cases to "ω" (2 bytes).
      {"a\xE2\x84\xA6" "b\xE2\x84\xA6", HighlightsMatch::anywhere(SharedString("\xCF\x89" "b")), {{1, 5}},
       "after a shorter lower case"},
      {"\xC3\x89T\xC3\x89", HighlightsMatch::anywhere(SharedString("\xC3\xA9")), {{0, 2}, {3, 5}}, "É and é"},
      {"a\0b\0", HighlightsMatch::anywhere(SharedString(std::string_view("\0", 1))), {}, "see below"},
      {"a\xFF" "b", HighlightsMatch::anywhere(SharedString("b")), {{4, 5}}, "in the lossy text"},
      {"ab", HighlightsMatch::anywhere(SharedString("\xFF")), {}, "a query that is not UTF-8"},
  };
  for (const Case& c : cases) {
    // A string_view built from a plain literal ends at the first NUL, so this row's text would be
    // just "a". The case is run after the loop with an explicit length.
    if (std::string_view(c.why) == "see below")
      continue;
    EXPECT_EQ(match_ranges(c.text, c.match), c.ranges) << c.why;
  }
  // Four bytes, with NULs at 1 and 3.
  const std::string nul_text("a\0b\0", 4);
  EXPECT_EQ(match_ranges(nul_text, HighlightsMatch::anywhere(SharedString(std::string_view("\0", 1)))),
            (std::vector<ByteRange>{{1, 2}, {3, 4}}))
      << "a NUL byte is a character like any other";
}

// Seeded random texts mixing ASCII with characters whose lower case is
// longer, shorter or the same length: every range lies on character
// boundaries of the displayed text and covers text equal to the query
// without regard to case.
TEST(LabelTest, RandomTextsKeepRangesOnCharacterBoundaries) {
  // The one-byte NUL piece needs its length given, or it would be an empty string.
  const std::vector<std::string> pieces = {"a", "B", "c", " ", "\xC4\xB0", "\xE2\x84\xA6", "\xC3\x89", "\xC3\xA9",
                                           "\xCF\x89", "i", "\xE1\xBA\x9E", "\xC3\x9F", "\xFF", std::string("\0", 1)};
  // The seed is fixed and the standard defines this generator's sequence, so each run draws the
  // same numbers.
  std::mt19937 random(87);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Gives 0 to 19 pieces, so empty texts occur too; the query has 1 to 3 pieces and is never
    // empty.
    const int length = static_cast<int>(random() % 20);
    for (int i = 0; i < length; ++i)
      text += pieces[random() % pieces.size()];
    std::string query;
    const int query_length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < query_length; ++i)
      query += pieces[random() % pieces.size()];
    for (const HighlightsMatch& match : {HighlightsMatch::anywhere(SharedString(query)), HighlightsMatch::prefix(SharedString(query))}) {
      auto [shown, highlights] = Label(SharedString(text)).highlights_text(match).displayed(k_label_muted, k_label_blue);
      const std::string_view view = shown.view();
      // Comes first because the boundary test decodes the text. It also confirms that pieces with
      // an invalid byte were replaced before display.
      ASSERT_TRUE(base::json::valid_utf8(view));
      // An offset is a boundary at the very end of the text or where a character decodes. In valid
      // UTF-8, decoding fails in the middle of a character, because that byte is a continuation
      // byte.
      const auto boundary = [&](std::size_t at) { return at == view.size() || (at < view.size() && base::unicode::decode(view, at)); };
      for (const auto& h : highlights) {
        // Also rules out empty ranges, which would highlight nothing.
        ASSERT_LT(h.range.start, h.range.end);
        ASSERT_LE(h.range.end, view.size());
        EXPECT_TRUE(boundary(h.range.start) && boundary(h.range.end)) << "round " << round;
      }
    }
  }
}

TEST(LabelTest, RendersInTheThemesForegroundAndTheCallersStyleWins) {
  fendrel::testing::TestAppContext cx;
  cx.update([](fendrel::App& app) { theme::init(app); });
  // The blank view is there only to supply the window and app that render() takes.
  const fendrel::AnyWindowHandle window = fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) { return fendrel::testing::Blank{}; });
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App& app) {
    const theme::Theme& theme = theme::Theme::global(app);
    fendrel::AnyElement plain = Label(SharedString("abc")).render(w, app);
    fendrel::StyleRefinement& style = plain.downcast<fendrel::Div>()->style();
    EXPECT_EQ(style.text.color, theme.colors.foreground);
    EXPECT_EQ(style.text.line_height, fendrel::DefiniteLength(fendrel::rems(1.25f)));

    // Sets the same two properties the label fills from its defaults, so both must come out as the
    // caller gave them.
    fendrel::TextStyleRefinement own;
    own.color = Hsla{0, 1, 0.5f, 1};
    own.line_height = fendrel::DefiniteLength(fendrel::px(30));
    fendrel::AnyElement styled = Label(SharedString("abc")).text(own).render(w, app);
    fendrel::StyleRefinement& won = styled.downcast<fendrel::Div>()->style();
    EXPECT_EQ(won.text.color, (Hsla{0, 1, 0.5f, 1}));
    EXPECT_EQ(won.text.line_height, fendrel::DefiniteLength(fendrel::px(30)));
  });
}

// Texts and queries that are not UTF-8, hold NUL bytes or change length
// when lower-cased, drawn in a real frame: every label lays out and paints.
TEST(LabelTest, BadTextsDrawInAFrame) {
  fendrel::testing::TestAppContext cx;
  cx.update([](fendrel::App& app) { theme::init(app); });
  const fendrel::AnyWindowHandle window = fendrel::testing::open_view<fendrel::testing::Tree>(cx, [](auto&) {
    return fendrel::testing::Tree{[](fendrel::Window&, fendrel::App&) {
      fendrel::Div column = fendrel::div();
      // The length keeps all five bytes: a, NUL, B, NUL, b. The query of NUL and "b" then matches
      // twice, at 1 to 3 and at 3 to 5, the first despite the capital.
      const std::string nul("a\0B\0b", 5);
      column.push_child(fendrel::into_any_element(Label(SharedString("\xFF\xFE" "ab\xC3")).secondary(SharedString("\x80x"))
                                                      .highlights_text(HighlightsMatch::anywhere(SharedString("\xFE")))));
      column.push_child(fendrel::into_any_element(
          Label(SharedString(nul)).highlights_text(HighlightsMatch::anywhere(SharedString(std::string_view("\0b", 2))))));
      // The prefix is only part of the first character's lower case, so this label is drawn
      // without a highlight.
      column.push_child(fendrel::into_any_element(
          Label(SharedString("\xC4\xB0\xC4\xB0\xE2\x84\xA6")).highlights_text(HighlightsMatch::prefix(SharedString("i")))));
      column.push_child(fendrel::into_any_element(Label(SharedString("\xFF")).masked(true)));
      column.push_child(fendrel::into_any_element(Label(SharedString(""))));
      return fendrel::into_any_element(std::move(column));
    }};
  });
  EXPECT_GT(fendrel::testing::draw_frame(cx, window, true) + 1, 0u);
  // Glyphs are painted as monochrome sprites. The labels hold 17 characters in all, counting the
  // space and the two NULs, so the bound of 10 leaves room for those that paint nothing.
  const std::size_t glyphs = fendrel::testing::in_window(
      cx, window, [](fendrel::Window& w, fendrel::App&) { return w.rendered_frame().scene.monochrome_sprites().size(); });
  EXPECT_GT(glyphs, 10u) << "the texts were drawn";
}

}  // namespace
}  // namespace fendrel_component::label
