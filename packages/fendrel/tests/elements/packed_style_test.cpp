// State styles as an element keeps them for a frame: packed refinements and
// the scratch refinement they are built in.
#include "fendrel/elements/packed_style_refinement.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"

namespace fendrel::packed_style_tests {
namespace {

constexpr Hsla k_red = hsla(0, 1, 0.5f, 1);
constexpr Hsla k_blue = hsla(0.66f, 1, 0.5f, 1);

using StyleFn = std::function<StyleBuilder(StyleBuilder&&)>;

TextStyleRefinement text_color(Hsla color) {
  TextStyleRefinement text;
  text.color = color;
  return text;
}

// The hover style that a div keeps after building it with `f`.
const PackedStyleRefinement& hover_of(Div& element) { return *element.interactivity().hover_style; }

// A style that sets something in every part of the refinement, so that a
// block left out or misplaced shows.
StyleBuilder everything(StyleBuilder&& s) {
  return std::move(s)
      .display(Display::Flex)
      .opacity(0.5f)
      .background(Fill(k_red))
      .border_color(k_blue)
      .size(Size<Length>{Length(Pixels(10)), Length(Pixels(20))})
      .margin(Edges<Length>::all(Length(Pixels(3))))
      .flex_grow(2.0f)
      .text(text_color(k_blue));
}

TEST(PackedStyle, UnpackingGivesTheRefinementBackPackedOrWhole) {
  struct Case {
    std::string name;
    StyleFn style;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"nothing", [](StyleBuilder&& s) { return std::move(s); }, false},
      {"background", [](StyleBuilder&& s) { return std::move(s).background(Fill(k_red)); }, false},
      {"border colour, opacity and cursor",
       [](StyleBuilder&& s) {
         return std::move(s).border_color(k_blue).opacity(0.25f).mouse_cursor(CursorStyle::PointingHand);
       },
       false},
      {"text colour", [](StyleBuilder&& s) { return std::move(s).text(text_color(k_red)); }, false},
      {"the last field", [](StyleBuilder&& s) { return std::move(s).grid_location(GridLocation{}); }, false},
      {"fields written in place",
       [](StyleBuilder&& s) {
         s.style().opacity = 0.75f;
         s.style().flex_shrink = 0.0f;
         return std::move(s).border_color(k_red);
       },
       false},
      {"shadows", [](StyleBuilder&& s) { return std::move(s).shadow_md(); }, true},
      {"an ellipsis", [](StyleBuilder&& s) { return std::move(s).text_ellipsis(); }, true},
      {"many fields", everything, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleRefinement expected = c.style(StyleBuilder()).style();
    Div element = div().hover(c.style);
    const PackedStyleRefinement& packed = hover_of(element);
    EXPECT_EQ(packed.whole(), c.whole);
    if (!c.whole) {
      EXPECT_LE(packed.block_count(), PackedStyleRefinement::k_max_blocks);
    }
    EXPECT_EQ(packed.unpack(), expected);

    Style refined;
    refined.display = Display::Grid;
    Style direct = refined;
    packed.refine(refined);
    direct.refine(expected);
    EXPECT_EQ(refined, direct);
  }
}

// Each state style starts from an empty refinement, whatever the one built
// before it set, threw or packed whole.
TEST(PackedStyle, EveryBuildStartsEmpty) {
  const std::vector<StyleFn> before = {
      [](StyleBuilder&& s) { return std::move(s).background(Fill(k_red)).text(text_color(k_red)); },
      everything,
      [](StyleBuilder&& s) { return std::move(s).shadow_md().text_ellipsis(); },
      // Returns a builder of its own: the scratch one is left as it was set.
      [](StyleBuilder&& s) {
        static_cast<void>(std::move(s).opacity(0.5f));
        return StyleBuilder().border_color(k_blue);
      },
      [](StyleBuilder&& s) -> StyleBuilder {
        static_cast<void>(std::move(s).flex_grow(3.0f).text(text_color(k_blue)));
        throw std::runtime_error("style failed");
      },
  };
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      static_cast<void>(div().hover(before[i]));
    } catch (const std::runtime_error&) {
    }
    Div element = div().active([](StyleBuilder&& s) { return std::move(s); });
    const PackedStyleRefinement& empty = *element.interactivity().active_style;
    EXPECT_EQ(empty.block_count(), 0u);
    EXPECT_FALSE(empty.whole());
    EXPECT_EQ(empty.unpack(), StyleRefinement{});
  }
}

// A state style built while another is being built gets a refinement of its
// own: neither sees the other's fields.
TEST(PackedStyle, ABuildInsideABuildKeepsBothApart) {
  std::optional<Div> inner;
  Div outer = div().hover([&](StyleBuilder&& s) {
    StyleBuilder half = std::move(s).background(Fill(k_red));
    inner.emplace(div().hover([](StyleBuilder&& t) { return std::move(t).border_color(k_blue); }));
    return std::move(half).opacity(0.5f);
  });
  StyleRefinement outer_expected;
  outer_expected.background = Fill(k_red);
  outer_expected.opacity = 0.5f;
  StyleRefinement inner_expected;
  inner_expected.border_color = k_blue;
  EXPECT_EQ(hover_of(outer).unpack(), outer_expected);
  EXPECT_EQ(hover_of(*inner).unpack(), inner_expected);
  Div after = div().hover([](StyleBuilder&& s) { return std::move(s); });
  EXPECT_EQ(hover_of(after).unpack(), StyleRefinement{});
}

}  // namespace
}  // namespace fendrel::packed_style_tests
