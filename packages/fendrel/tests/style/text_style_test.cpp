// Tests of fendrel/style/text_style.h: the base text style, refining and
// subtracting.
#include "fendrel/style/text_style.h"

#include <gtest/gtest.h>

#include "style/test_colors.h"

namespace fendrel {
namespace {

using style_tests::k_red;

TEST(TextStyleTest, BaseStyle) {
  // Every expectation below reads a style that nothing has refined, so changing a default in the
  // style means changing it here too.
  const TextStyle style;
  EXPECT_EQ(style.color, hsla(0, 0, 0, 1));
  EXPECT_EQ(style.font_family, ".SystemUIFont");
  EXPECT_TRUE(style.font_features.empty());
  EXPECT_FALSE(style.font_fallbacks);
  EXPECT_EQ(style.font_size, rems(1));
  EXPECT_EQ(style.line_height, relative(1.618034f));
  EXPECT_EQ(style.font_weight, FontWeight{400});
  EXPECT_EQ(style.font_style, FontStyle::Normal);
  // These fields are optional, and the base style has to leave them absent rather than hold a
  // neutral value.
  EXPECT_FALSE(style.background_color || style.underline || style.strikethrough || style.text_overflow ||
               style.line_clamp);
  EXPECT_EQ(style.white_space, WhiteSpace::Normal);
  EXPECT_EQ(style.text_align, TextAlign::Left);
  EXPECT_TRUE(TextStyleRefinement{}.is_empty());
}

TEST(TextStyleTest, LineHeightInPixels) {
  struct Case {
    AbsoluteLength font_size;
    DefiniteLength line_height;
    float expected;
    const char* why;
  };
  // The rem size passed below is 16 px. The first row gives 1 rem = 16 px, times 1.5 = 24; the
  // last gives 2 rem = 32 whatever the font size.
  const Case cases[] = {
      {rems(1), relative(1.5f), 24, "a fraction of a rem-sized font"},
      {Pixels(10), relative(2), 20, "a fraction of a pixel-sized font"},
      {Pixels(10), Pixels(13), 13, "pixels ignore the font size"},
      {Pixels(10), rems(2), 32, "rems resolve with the rem size"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    TextStyle style;
    style.font_size = test.font_size;
    style.line_height = test.line_height;
    // The argument is the rem size. It matters when either the font size or the line height is in
    // rems, and the two middle rows must come out the same without it.
    EXPECT_EQ(style.line_height_in_pixels(Pixels(16)), Pixels(test.expected));
  }
}

TEST(TextStyleTest, RefineReplacesSetFieldsWhole) {
  TextStyle style;
  // The data() comparison at the end only means something for text stored outside the string
  // object. Short text held inline would have a different address in each copy, so the name is 44
  // bytes long.
  style.font_family = SharedString("A family name longer than twenty-three bytes");
  style.underline = UnderlineStyle{Pixels(2), k_red, true};
  TextStyleRefinement refinement;
  refinement.font_size = Pixels(14);
  // Differs from the style's underline in thickness, colour and waviness. The missing colour is
  // the telling part: a field-by-field merge would let the red through.
  refinement.underline = UnderlineStyle{Pixels(1), std::nullopt, false};

  TextStyle expected = style;
  expected.font_size = Pixels(14);
  expected.underline = UnderlineStyle{Pixels(1), std::nullopt, false};
  // refined() returns a new style and leaves the original alone, which is why style can still be
  // compared with the result afterwards.
  const TextStyle refined = style.refined(refinement);
  EXPECT_EQ(refined, expected) << "every other field is kept; the underline is replaced, not merged";
  EXPECT_EQ(refined.font_family.data(), style.font_family.data()) << "the family string is shared, not copied";
}

TEST(TextStyleTest, RefinementsMergeWithLaterWinning) {
  TextStyleRefinement earlier;
  earlier.font_size = Pixels(14);
  // Set on both sides, unlike the font size and the line clamp, so this is the one field where the
  // two refinements compete.
  earlier.color = hsla(0.5f, 1, 0.5f, 1);
  earlier.line_clamp = 3;
  TextStyleRefinement later;
  later.color = k_red;

  earlier.refine(later);
  EXPECT_EQ(earlier.font_size, AbsoluteLength(Pixels(14)));
  EXPECT_EQ(earlier.color, k_red);
  EXPECT_EQ(earlier.line_clamp, 3u);
  // Refining with an empty refinement in between must change nothing, so both chains end in the
  // same style.
  EXPECT_EQ(TextStyle{}.refined(earlier), TextStyle{}.refined(TextStyleRefinement{}).refined(earlier));
}

// A style whose optional fields are all present, so that subtract shows them.
TextStyle full_style() {
  // Each value also differs from the one in a default TextStyle, so a field that is dropped while
  // refining makes the comparison fail. A new field needs a value here that differs from its
  // default, or the tests built on this style pass without covering it.
  TextStyle style;
  style.color = k_red;
  style.font_family = "Inter"_ss;
  style.font_features = FontFeatures{{"calt", 0}};
  style.font_fallbacks = FontFallbacks{"Noto Sans"_ss};
  style.font_size = Pixels(14);
  style.line_height = relative(1.5f);
  style.font_weight = FontWeight::bold();
  style.font_style = FontStyle::Italic;
  style.background_color = Hsla::white();
  style.underline = UnderlineStyle{Pixels(1), std::nullopt, true};
  style.strikethrough = StrikethroughStyle{Pixels(1), k_red};
  style.white_space = WhiteSpace::Nowrap;
  style.text_overflow = TextOverflow::truncate("…"_ss);
  style.text_align = TextAlign::Center;
  style.line_clamp = 2;
  return style;
}

// The refinement that sets every field of `style` that `style` has.
TextStyleRefinement text_refinement_of(const TextStyle& style) { return style.subtract(TextStyleRefinement{}); }

// Refining skips empty refinements after one look at the presence flags; a
// refinement that sets any single field, whichever it is, must still count as
// set and be applied in full.
TEST(TextStyleTest, ASingleSetFieldIsNeverSkipped) {
  const TextStyle full = full_style();
  // Holds every field of the full style, so the macro below can copy out one field at a time by
  // name.
  const TextStyleRefinement every = text_refinement_of(full);
// The .def file included below expands this once for each field it lists, so a field added there
// is tested without a change here. Only the name is used; the type and the default value are
// accepted because the list passes them. The braces give each expansion its own scope, so the
// local names can repeat and the trace ends with its field.
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value)                                     \
  {                                                                                             \
    SCOPED_TRACE(#name);                                                                        \
    TextStyleRefinement only;                                                                   \
    only.name = every.name;                                                                     \
    EXPECT_FALSE(only.is_empty());                                                              \
    TextStyle expected;                                                                         \
    expected.name = full.name;                                                                  \
    EXPECT_EQ(TextStyle{}.refined(only), expected) << "the style takes the field";              \
    TextStyleRefinement merged;                                                                 \
    merged.refine(only);                                                                        \
    EXPECT_EQ(merged, only) << "an empty refinement takes the field";                           \
    TextStyleRefinement kept = every;                                                           \
    kept.refine(TextStyleRefinement{});                                                         \
    EXPECT_EQ(kept, every) << "merging nothing keeps every field";                              \
  }
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD
}

TEST(TextStyleTest, SubtractLeavesWhatTheRefinementDoesNotAlreadySet) {
  const TextStyle style = full_style();
  // Every field of the refinement equals the style's, so nothing is left to set.
  EXPECT_TRUE(style.subtract(text_refinement_of(style)).is_empty()) << "a refinement built from the style";

  const TextStyleRefinement everything = style.subtract(TextStyleRefinement{});
  // Starts from the default style, so any field that subtract left out would show its default and
  // break the equality.
  EXPECT_EQ(TextStyle{}.refined(everything), style) << "an empty refinement leaves every field set";

  // The style here holds only defaults, yet its plain fields must still appear: subtract compares
  // with the refinement it is given, not with a default style.
  const TextStyleRefinement base = TextStyle{}.subtract(TextStyleRefinement{});
  EXPECT_TRUE(base.color && base.font_family && base.font_size && base.line_height && base.font_weight &&
              base.font_style && base.white_space && base.text_align)
      << "every plain field is set";
  EXPECT_FALSE(base.font_fallbacks || base.background_color || base.underline || base.strikethrough ||
               base.text_overflow || base.line_clamp)
      << "absent optional fields stay unset";
}

TEST(TextStyleTest, SubtractComparesFieldByField) {
  struct Case {
    // Plain function pointers are enough because none of the lambdas below captures anything.
    void (*style)(TextStyle&);
    void (*refinement)(TextStyleRefinement&);
    // Whether subtract must leave something over, meaning that the two values count as different.
    bool kept;
    const char* why;
  };
  // The style side of each row is applied to full_style() and the refinement side to a refinement
  // taken from the result, so a row only names the field it is about.
  const Case cases[] = {
      {[](TextStyle& s) { s.font_size = Pixels(14); }, [](TextStyleRefinement& r) { r.font_size = rems(14); }, true,
       "14 px and 14 rem differ"},
      {[](TextStyle& s) { s.line_height = relative(1.5f); },
       [](TextStyleRefinement& r) { r.line_height = Pixels(1.5f); }, true, "a fraction 1.5 and 1.5 px differ"},
      {[](TextStyle& s) { s.font_weight = FontWeight{0.0f}; },
       [](TextStyleRefinement& r) { r.font_weight = FontWeight{-0.0f}; }, false, "numbers: 0 equals -0"},
      {[](TextStyle& s) { s.color = hsla(0, 0, 0, 1); }, [](TextStyleRefinement& r) { r.color = hsla(-0.0f, 0, 0, 1); },
       true, "colours compare bitwise"},
      {[](TextStyle& s) { s.font_features = FontFeatures{{"calt", 0}, {"ss01", 1}}; },
       [](TextStyleRefinement& r) { r.font_features = FontFeatures{{"calt", 0}, {"ss01", 1}}; }, false,
       "separate feature lists with equal settings are equal"},
      {[](TextStyle& s) { s.font_features = FontFeatures{{"calt", 0}, {"ss01", 1}}; },
       [](TextStyleRefinement& r) { r.font_features = FontFeatures{{"ss01", 1}, {"calt", 0}}; }, true,
       "feature order matters"},
      {[](TextStyle& s) { s.text_overflow = TextOverflow::truncate("…"_ss); },
       [](TextStyleRefinement& r) { r.text_overflow = TextOverflow::truncate_start("…"_ss); }, true,
       "the overflow variants must match"},
      {[](TextStyle& s) { s.underline = UnderlineStyle{Pixels(1), k_red, false}; },
       [](TextStyleRefinement& r) { r.underline = UnderlineStyle{Pixels(1), std::nullopt, false}; }, true,
       "an underline colour present on one side only"},
      {[](TextStyle& s) { s.underline = UnderlineStyle{Pixels(1), k_red, false}; },
       [](TextStyleRefinement& r) { r.underline = UnderlineStyle{Pixels(1), k_red, true}; }, true,
       "underlines differ in waviness"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    TextStyle style = full_style();
    test.style(style);
    // Taken after the style's change, so that the refinement agrees with the style everywhere. The
    // next step then changes one field, and that field alone decides whether the difference is
    // empty.
    TextStyleRefinement refinement = text_refinement_of(style);
    test.refinement(refinement);
    const TextStyleRefinement difference = style.subtract(refinement);
    EXPECT_EQ(!difference.is_empty(), test.kept);
    // In the first row the refinement gives 14 rem and the difference puts 14 px back. In a row
    // with kept false the difference is empty, and the refinement alone must already give an equal
    // style, as with a weight of -0 against 0.
    EXPECT_EQ(TextStyle{}.refined(refinement).refined(difference), style) << "the difference restores the style";
  }
}

}  // namespace
}  // namespace fendrel
