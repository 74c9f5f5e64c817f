// Tests of fendrel/style/style.h: the default style, refining a style and
// merging refinements.
#include "fendrel/style/style.h"

#include <vector>

#include <gtest/gtest.h>

#include "style/test_colors.h"

namespace fendrel {
namespace {

using style_tests::k_red;
using style_tests::k_blue;

// Checks how a StyleRefinement, in which each field may be unset, changes a Style through
// refined(), and how two refinements merge into one through the same call. busy_style() is the
// base on which an unwanted change would show, and refinement_of() turns a style back into a
// refinement by walking the field list. Most tests build the expected style by plain assignment
// and compare whole objects, so a field touched by mistake fails them too.
BoxShadow shadow(float blur) { return {Hsla::black(), {Pixels(1), Pixels(2)}, Pixels(blur), Pixels(0), false}; }

// A style whose every field differs from the default, so that a refinement
// that touches too much, or too little, shows.
Style busy_style() {
  // A field left at its default here would slip through the round trip below:
  // Style{}.refined(full) would match even if refining skipped that field. A new style field
  // therefore needs a value in this function as well.
  Style style;
  style.display = Display::Flex;
  style.visibility = Visibility::Hidden;
  style.overflow = {Overflow::Clip, Overflow::Scroll};
  style.scrollbar_width = Pixels(7);
  style.concurrent_scroll = true;
  style.restrict_scroll_to_axis = true;
  style.position = Position::Absolute;
  // The four sides differ from one another, so a value that lands on the wrong side is noticed.
  style.inset = {Pixels(1), Pixels(2), Pixels(3), Pixels(4)};
  style.size = {Pixels(100), relative(0.5f)};
  style.min_size = {Pixels(10), Pixels(20)};
  style.max_size = {rems(30), Pixels(40)};
  style.aspect_ratio = 1.5f;
  // One side is automatic among fixed ones, so the sides must also keep their kind of length, not
  // just a number.
  style.margin = {Pixels(5), Length::automatic(), Pixels(7), Pixels(8)};
  style.padding = {Pixels(9), Pixels(10), Pixels(11), Pixels(12)};
  style.border_widths = {Pixels(1), Pixels(1), rems(0.5f), Pixels(0)};
  style.align_items = AlignItems::Center;
  style.align_self = AlignItems::Baseline;
  style.align_content = AlignContent::SpaceBetween;
  style.justify_content = AlignContent::SpaceAround;
  style.gap = {Pixels(4), Pixels(6)};
  style.flex_direction = FlexDirection::Column;
  style.flex_wrap = FlexWrap::Wrap;
  style.flex_basis = Pixels(50);
  style.flex_grow = 2;
  style.flex_shrink = 0;
  style.background = Fill(linear_gradient(90, {k_red, 0}, {k_blue, 1}));
  style.border_color = k_blue;
  style.border_style = BorderStyle::Dashed;
  style.corner_radii = {Pixels(1), Pixels(2), Pixels(3), Pixels(4)};
  // Two shadows, so that replacing the list can be told from adding to it.
  style.box_shadow = {shadow(1), shadow(2)};
  style.backdrop = BackdropStyle{Pixels(8), Pixels(2), 0.5f, 1};
  // The text part of a style starts out empty and records only what is set, so here it holds a
  // font size and nothing else.
  style.text.font_size = Pixels(14);
  style.mouse_cursor = CursorStyle::PointingHand;
  style.opacity = 0.5f;
  style.grid_cols = GridTemplate{3, GridTrackKind::Share};
  style.grid_rows = GridTemplate{2, GridTrackKind::UpToMaxContent};
  // Only the first pair of placements is given; the second keeps its default.
  style.grid_location = GridLocation{{GridPlacement::line(2), GridPlacement::span(3)}, {}};
  return style;
}

TEST(StyleTest, DefaultIsAVisibleBlockBoxWithNothingPainted) {
  const Style style;
  EXPECT_EQ(style.display, Display::Block);
  EXPECT_EQ(style.visibility, Visibility::Visible);
  // The extra parentheses keep the commas inside the braces from being read as separators of the
  // macro's arguments.
  EXPECT_EQ(style.overflow, (Point<Overflow>{Overflow::Visible, Overflow::Visible}));
  EXPECT_EQ(style.position, Position::Relative);
  EXPECT_EQ(style.inset, Edges<Length>::all(Length::automatic()));
  EXPECT_EQ(style.size, Size<Length>::square(Length::automatic()));
  EXPECT_EQ(style.min_size, Size<Length>::square(Length::automatic()));
  EXPECT_EQ(style.max_size, Size<Length>::square(Length::automatic()));
  // Margins start at zero, unlike the insets and sizes above, which start as automatic; the two
  // are different values of Length.
  EXPECT_EQ(style.margin, Edges<Length>::all(Pixels(0)));
  EXPECT_EQ(style.padding, Edges<DefiniteLength>::all(Pixels(0)));
  EXPECT_EQ(style.border_widths, Edges<AbsoluteLength>::all(Pixels(0)));
  EXPECT_EQ(style.gap, Size<DefiniteLength>::square(Pixels(0)));
  EXPECT_EQ(style.corner_radii, Corners<AbsoluteLength>::all(Pixels(0)));
  EXPECT_EQ(style.flex_direction, FlexDirection::Row);
  EXPECT_EQ(style.flex_wrap, FlexWrap::NoWrap);
  EXPECT_TRUE(style.flex_basis.is_auto());
  EXPECT_EQ(style.flex_grow, 0.0f);
  EXPECT_EQ(style.flex_shrink, 1.0f);
  EXPECT_EQ(style.border_style, BorderStyle::Solid);
  EXPECT_EQ(style.scrollbar_width, AbsoluteLength(Pixels(0)));
  EXPECT_FALSE(style.concurrent_scroll);
  EXPECT_FALSE(style.restrict_scroll_to_axis);
  // These fields are optional, and a single one that is set makes the whole expression true and
  // fails the check.
  EXPECT_FALSE(style.aspect_ratio || style.align_items || style.align_self || style.align_content ||
               style.justify_content);
  EXPECT_FALSE(style.background || style.border_color || style.backdrop || style.opacity || style.mouse_cursor);
  EXPECT_FALSE(style.grid_cols || style.grid_rows || style.grid_location);
  EXPECT_TRUE(style.box_shadow.empty());
  EXPECT_TRUE(style.text.is_empty());
  // Two empty refinements must compare equal, because later tests use StyleRefinement{} as the
  // measure of "nothing is set".
  EXPECT_EQ(StyleRefinement{}, StyleRefinement{});
}

// The refinement that sets every field of `style` (every component of the
// composites) to the style's value; absent optional fields stay unset.
template <class Merge, class T>
void set_from(typename FieldMerge<Merge, T>::Refinement& field, const T& value) {
  // The branch is chosen at compile time, since *value need not compile for a T that is not an
  // optional. An optional is unwrapped first, so set() receives the plain value in both branches.
  if constexpr (IsOptional<T>::value) {
    if (value)
      FieldMerge<Merge, T>::set(field, *value);
  } else {
    FieldMerge<Merge, T>::set(field, value);
  }
}

// Style and StyleRefinement name their fields alike, which lets one macro copy each field from the
// style to the refinement.
StyleRefinement refinement_of(const Style& style) {
  StyleRefinement refinement;
// The included list is expanded with this macro, one set_from call per entry, so a field added to
// the list is copied here without an edit. The macro must be defined before the include, and the
// include must stay inside the function, because the expansion uses the locals refinement and
// style.
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  set_from<style_merge::Merge, Type>(refinement.name, style.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_FIELD
  // What this returns is not always full: an optional field that is absent in the style is unset
  // here too, so the refinement of Style{} has gaps.
  return refinement;
}

TEST(StyleTest, RefinementOfEveryFieldReproducesTheStyle) {
  const StyleRefinement full = refinement_of(busy_style());
  // Starting from the defaults, the busy values can only have come out of the refinement.
  EXPECT_EQ(Style{}.refined(full), busy_style()) << "refine walks every field";
  // The same walk for merging: laid on an empty refinement, the full one must come back unchanged.
  EXPECT_EQ(StyleRefinement{}.refined(full), full) << "merging walks every field";

  // Setting the defaults back reverts plain and composite fields and empties
  // the shadow list, but absent optionals are unset and clear nothing.
  const Style reverted = busy_style().refined(refinement_of(Style{}));
  EXPECT_EQ(reverted.display, Display::Block);
  EXPECT_EQ(reverted.margin, Edges<Length>::all(Pixels(0)));
  // The shadow list is not an optional, so set_from passes on even an empty list, and that counts
  // as set and clears the two shadows.
  EXPECT_TRUE(reverted.box_shadow.empty());
  // Style{} has no opacity, so the refinement made from it has none either and the 0.5 of the busy
  // style stays. The background stays for the same reason.
  EXPECT_EQ(reverted.opacity, 0.5f);
  EXPECT_EQ(reverted.background, busy_style().background);
  // The default text part is empty, so merging it field by field changes nothing in the busy one.
  EXPECT_EQ(reverted.text, busy_style().text);
}

TEST(StyleTest, EmptyRefinementChangesNothing) {
  // Both bases are needed: on the default style alone, an empty refinement that reset fields to
  // their defaults would go unnoticed.
  for (const Style& style : {Style{}, busy_style()}) {
    EXPECT_EQ(style.refined(StyleRefinement{}), style);
  }
  StyleRefinement refinement;
  refinement.opacity = 0.25f;
  // Only one side is set, so the merge must keep a half-filled composite as it is, with the other
  // three sides unset.
  refinement.margin.top = Pixels(3);
  EXPECT_EQ(refinement.refined(StyleRefinement{}), refinement);
}

// Fields whose value type gives up one state to mean "unset" (the one-byte
// enumerations, fills, grid templates and locations) hold every real value
// as set: each case sets one such field on an empty refinement, which must
// then refine the default style to exactly what setting the style field does.
TEST(StyleTest, CompactlyStoredFieldsKeepEveryValue) {
  // set and expect must write the same value to the same field, one on the refinement and one on
  // the style. Lambdas without captures convert to these function pointers.
  struct Case {
    const char* name;
    void (*set)(StyleRefinement&);
    void (*expect)(Style&);
  };
  // Some rows set a value that is already the default, such as Display::Block, BorderStyle::Solid,
  // a scrollbar width of 0 or an automatic flex basis. For those the refined style looks the same
  // whether or not the value was kept. The zeroed fill and grid rows set an optional field to a
  // default-constructed value, which must still end up present in the style.
  const std::vector<Case> cases = {
      {"display none", [](StyleRefinement& r) { r.display = Display::None; },
       [](Style& s) { s.display = Display::None; }},
      {"display block", [](StyleRefinement& r) { r.display = Display::Block; },
       [](Style& s) { s.display = Display::Block; }},
      {"visibility", [](StyleRefinement& r) { r.visibility = Visibility::Hidden; },
       [](Style& s) { s.visibility = Visibility::Hidden; }},
      {"overflow", [](StyleRefinement& r) { r.overflow.y = Overflow::Scroll; },
       [](Style& s) { s.overflow.y = Overflow::Scroll; }},
      {"position", [](StyleRefinement& r) { r.position = Position::Absolute; },
       [](Style& s) { s.position = Position::Absolute; }},
      {"align items", [](StyleRefinement& r) { r.align_items = AlignItems::Stretch; },
       [](Style& s) { s.align_items = AlignItems::Stretch; }},
      {"align self first", [](StyleRefinement& r) { r.align_self = AlignItems::Start; },
       [](Style& s) { s.align_self = AlignItems::Start; }},
      {"justify content", [](StyleRefinement& r) { r.justify_content = AlignContent::SpaceAround; },
       [](Style& s) { s.justify_content = AlignContent::SpaceAround; }},
      {"flex direction", [](StyleRefinement& r) { r.flex_direction = FlexDirection::ColumnReverse; },
       [](Style& s) { s.flex_direction = FlexDirection::ColumnReverse; }},
      {"flex wrap", [](StyleRefinement& r) { r.flex_wrap = FlexWrap::WrapReverse; },
       [](Style& s) { s.flex_wrap = FlexWrap::WrapReverse; }},
      {"border style", [](StyleRefinement& r) { r.border_style = BorderStyle::Solid; },
       [](Style& s) { s.border_style = BorderStyle::Solid; }},
      {"scrollbar width", [](StyleRefinement& r) { r.scrollbar_width = Pixels(0); },
       [](Style& s) { s.scrollbar_width = Pixels(0); }},
      {"flex basis", [](StyleRefinement& r) { r.flex_basis = Length::automatic(); },
       [](Style& s) { s.flex_basis = Length::automatic(); }},
      {"zeroed fill", [](StyleRefinement& r) { r.background = Fill(); },
       [](Style& s) { s.background = Fill(); }},
      {"checkerboard fill", [](StyleRefinement& r) { r.background = Fill(checkerboard(k_red, 4)); },
       [](Style& s) { s.background = Fill(checkerboard(k_red, 4)); }},
      {"zeroed grid template", [](StyleRefinement& r) { r.grid_cols = GridTemplate{}; },
       [](Style& s) { s.grid_cols = GridTemplate{}; }},
      {"grid template", [](StyleRefinement& r) { r.grid_rows = GridTemplate{5, GridTrackKind::UpToMaxContent}; },
       [](Style& s) { s.grid_rows = GridTemplate{5, GridTrackKind::UpToMaxContent}; }},
      {"automatic grid location", [](StyleRefinement& r) { r.grid_location = GridLocation{}; },
       [](Style& s) { s.grid_location = GridLocation{}; }},
      {"text style", [](StyleRefinement& r) { r.text.white_space = WhiteSpace::Normal; },
       [](Style& s) { s.text.white_space = WhiteSpace::Normal; }},
      {"text align", [](StyleRefinement& r) { r.text.text_align = TextAlign::Right; },
       [](Style& s) { s.text.text_align = TextAlign::Right; }},
      {"font style", [](StyleRefinement& r) { r.text.font_style = FontStyle::Oblique; },
       [](Style& s) { s.text.font_style = FontStyle::Oblique; }},
      {"font size", [](StyleRefinement& r) { r.text.font_size = rems(1); },
       [](Style& s) { s.text.font_size = rems(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleRefinement refinement;
    c.set(refinement);
    // For a row whose value equals the default, this is the check that notices a value mistaken
    // for "unset"; the comparisons after it would still hold.
    EXPECT_NE(refinement, StyleRefinement{}) << "a set value reads as set";
    Style expected;
    c.expect(expected);
    EXPECT_EQ(Style{}.refined(refinement), expected);
    // Merging with an empty refinement must keep the value from either side: here it comes in as
    // the argument, on the next line it is already in place.
    EXPECT_EQ(StyleRefinement{}.refined(refinement), refinement);
    EXPECT_EQ(refinement.refined(StyleRefinement{}), refinement);
  }
}

// Each case refines the busy style by one refinement; the expectation is the
// busy style with exactly the listed change.
TEST(StyleTest, RefinementSetsExactlyWhatItSets) {
  // The refinement is made by a function, so each case builds its own when the loop asks for it,
  // with nothing set but what the body assigns.
  struct Case {
    const char* why;
    StyleRefinement (*refinement)();
    void (*change)(Style&);
  };
  const Case cases[] = {
      {"a plain field is replaced",
       [] {
         StyleRefinement r;
         r.display = Display::Grid;
         return r;
       },
       [](Style& s) { s.display = Display::Grid; }},
      {"setting the top margin leaves the other three sides",
       [] {
         StyleRefinement r;
         // A composite is refined by component: only the top is set, so the other three margins of
         // the busy style, one of them automatic, must come through.
         r.margin.top = Pixels(20);
         return r;
       },
       [](Style& s) { s.margin.top = Pixels(20); }},
      {"setting the left padding leaves the other three sides",
       [] {
         StyleRefinement r;
         r.padding.left = relative(0.1f);
         return r;
       },
       [](Style& s) { s.padding.left = relative(0.1f); }},
      {"an inset side can be set back to auto",
       [] {
         StyleRefinement r;
         // Automatic is a value like any other and not a way to say "unset": the fixed inset of
         // the busy style has to give way to it.
         r.inset.right = Length::automatic();
         return r;
       },
       [](Style& s) { s.inset.right = Length::automatic(); }},
      {"one corner radius leaves the others",
       [] {
         StyleRefinement r;
         r.corner_radii.bottom_left = rems(1);
         return r;
       },
       [](Style& s) { s.corner_radii.bottom_left = rems(1); }},
      {"one overflow axis leaves the other",
       [] {
         StyleRefinement r;
         r.overflow.y = Overflow::Hidden;
         return r;
       },
       [](Style& s) { s.overflow.y = Overflow::Hidden; }},
      {"one axis of a size leaves the other",
       [] {
         StyleRefinement r;
         // Two composites in one refinement, each with one axis set; neither may disturb the other
         // axis or the other field.
         r.min_size.height = Length::automatic();
         r.gap.width = Pixels(1);
         return r;
       },
       [](Style& s) {
         s.min_size.height = Length::automatic();
         s.gap.width = Pixels(1);
       }},
      {"an optional field takes the set value",
       [] {
         StyleRefinement r;
         // The value replaces the 0.5 of the busy style. Multiplying the two would leave 0.5 and
         // fail the case.
         r.opacity = 1.0f;
         r.align_items = AlignItems::Stretch;
         return r;
       },
       [](Style& s) {
         s.opacity = 1.0f;
         s.align_items = AlignItems::Stretch;
       }},
      {"a solid background replaces a gradient whole",
       [] {
         StyleRefinement r;
         // A bare colour must make the same fill as solid_background() of that colour, which is
         // how the expectation spells it. Nothing of the busy style's gradient may remain.
         r.background = Fill(k_red);
         return r;
       },
       [](Style& s) { s.background = Fill(solid_background(k_red)); }},
      {"a grid location is replaced whole, not per placement",
       [] {
         StyleRefinement r;
         r.grid_location = GridLocation{{}, {GridPlacement::line(1), GridPlacement::line(4)}};
         return r;
       },
       [](Style& s) { s.grid_location = GridLocation{{}, {GridPlacement::line(1), GridPlacement::line(4)}}; }},
      {"a one-shadow list replaces two shadows",
       [] {
         StyleRefinement r;
         // The result is one shadow, not three: lists are replaced and not appended to.
         r.box_shadow = std::vector<BoxShadow>{shadow(9)};
         return r;
       },
       [](Style& s) { s.box_shadow = {shadow(9)}; }},
      {"a set empty shadow list clears the shadows",
       [] {
         StyleRefinement r;
         // Assigning an empty vector sets the field. Leaving the field alone would keep the two
         // shadows, so "empty" and "unset" must stay distinct.
         r.box_shadow = std::vector<BoxShadow>{};
         return r;
       },
       [](Style& s) { s.box_shadow.clear(); }},
      {"the text refinement is merged per field",
       [] {
         StyleRefinement r;
         // The busy style's text has a font size of 14 pixels, which must still be there beside
         // the new colour.
         r.text.color = k_red;
         return r;
       },
       [](Style& s) { s.text.color = k_red; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    // The expectation starts as a fresh busy style for each case, so a change beyond the listed
    // one makes the whole-object comparison fail.
    Style expected = busy_style();
    test.change(expected);
    EXPECT_EQ(busy_style().refined(test.refinement()), expected);
  }
}

// Refining by a merged refinement equals refining by the two in turn, for
// every pair drawn from refinements that overlap in plain, optional,
// composite, list and text fields.
TEST(StyleTest, MergedRefinementEqualsRefiningInTurn) {
  // Five refinements give 25 ordered pairs, each one paired with itself as well, and the two base
  // styles make that 50 comparisons.
  std::vector<StyleRefinement> refinements(5);
  refinements[0].display = Display::Flex;
  refinements[0].margin.top = Pixels(1);
  // Together with the set but empty list in refinements[2] this tests both orders: first 0 then 2
  // must end with no shadows, first 2 then 0 with two.
  refinements[0].box_shadow = std::vector<BoxShadow>{shadow(1), shadow(2)};
  refinements[0].text.font_size = Pixels(14);
  refinements[0].opacity = 0.5f;
  refinements[1].display = Display::None;
  refinements[1].margin.left = Pixels(2);
  refinements[1].text.color = k_red;
  refinements[1].corner_radii.top_left = Pixels(3);
  refinements[2].margin.top = Pixels(5);
  refinements[2].box_shadow = std::vector<BoxShadow>{};
  // The same field as in refinements[0] but in another unit, so the merge must take the later
  // length whole.
  refinements[2].text.font_size = rems(2);
  refinements[2].overflow.x = Overflow::Scroll;
  refinements[3].background = Fill(k_blue);
  refinements[3].size.height = Pixels(30);
  // Conflicts with the red of refinements[1], so which colour is left depends on the order.
  refinements[3].text.color = k_blue;
  // refinements[4] sets nothing.
  for (const Style& base : {Style{}, busy_style()}) {
    for (std::size_t first = 0; first < refinements.size(); ++first) {
      for (std::size_t second = 0; second < refinements.size(); ++second) {
        SCOPED_TRACE(testing::Message() << "refinement " << first << " then " << second);
        // The reference: two separate steps, in which the second refinement overrides the first.
        const Style in_turn = base.refined(refinements[first]).refined(refinements[second]);
        // The first refinement is the receiver and the second the argument, since the argument
        // goes on top. For first 0 then 2, margin.top is 1 and then 5 in turn, and the merged
        // refinement must also carry 5.
        EXPECT_EQ(base.refined(refinements[first].refined(refinements[second])), in_turn);
      }
    }
  }
}

TEST(StyleTest, LaterRefinementWinsAndNoneClears) {
  // earlier and later share only the text colour. The other fields are set on one side at most, so
  // they show what the merge carries over.
  StyleRefinement earlier;
  earlier.text.font_size = Pixels(14);
  earlier.text.color = k_blue;
  earlier.aspect_ratio = 2.0f;
  earlier.box_shadow = std::vector<BoxShadow>{shadow(1), shadow(2)};
  earlier.padding.top = Pixels(4);
  StyleRefinement later;
  later.text.color = k_red;
  later.padding.bottom = Pixels(6);

  // The argument wins where both have a value, so later has to be passed in and not be the
  // receiver.
  const StyleRefinement merged = earlier.refined(later);
  EXPECT_EQ(merged.text.font_size, AbsoluteLength(Pixels(14))) << "an earlier text field survives";
  EXPECT_EQ(merged.text.color, k_red) << "the later colour wins";
  EXPECT_EQ(merged.aspect_ratio, 2.0f) << "an unset optional never clears a set one";
  EXPECT_EQ(merged.box_shadow, (std::vector<BoxShadow>{shadow(1), shadow(2)})) << "an unset list keeps the list";
  EXPECT_EQ(merged.padding.top, DefiniteLength(Pixels(4)));
  EXPECT_EQ(merged.padding.bottom, DefiniteLength(Pixels(6)));
  // Sides that neither refinement sets must stay unset in the merge. If they were filled with
  // zeros, refining a style would overwrite its own padding there.
  EXPECT_FALSE(merged.padding.left || merged.padding.right);

  // Applying the merged refinement carries the surviving values of both into a plain style, where
  // the shadow list and the aspect ratio can be read directly.
  const Style style = Style{}.refined(merged);
  EXPECT_EQ(style.text.font_size, AbsoluteLength(Pixels(14)));
  EXPECT_EQ(style.text.color, k_red);
  EXPECT_EQ(style.box_shadow.size(), 2u);
  EXPECT_EQ(style.aspect_ratio, 2.0f);
}

}  // namespace
}  // namespace fendrel
