// Tests of fendrel/style/styled.h: the builder methods write into the
// element's base refinement.
#include "fendrel/style/styled.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// The smallest element with a style: just the refinement the builders fill.
class Probe : public Styled<Probe> {
 public:
  // Hands out mutable access for the builders inherited from Styled<Probe>, while refinement()
  // below is the read-only view that works on the const probes of the tests.
  StyleRefinement& style() { return m_style; }
  const StyleRefinement& refinement() const { return m_style; }

 private:
  StyleRefinement m_style;
};

// Builders are for temporaries only: a named element must be moved.
template <class T>
concept CanBuildOnLvalue = requires(T& element) { element.display(Display::Flex); };
// The requires-expression names the element through T&, so it is an lvalue there, and the concept
// is false as long as display() accepts rvalues only. Losing that restriction breaks the build
// instead of failing a test at run time.
static_assert(!CanBuildOnLvalue<Probe>);
// Returning Probe&& keeps a chain of builders on the same temporary, so each call can follow the
// last without a copy.
static_assert(std::is_same_v<decltype(Probe{}.display(Display::Flex)), Probe&&>);

TEST(StyledTest, FieldBuildersSetTheRefinement) {
  // The chain ends in an rvalue reference to the temporary, so probe has to be a value: it is
  // constructed before the temporary dies at the end of this statement. A reference bound here
  // would dangle.
  const Probe probe = Probe{}
                          .display(Display::Flex)
                          .aspect_ratio(2.0f)
                          .padding(Edges<DefiniteLength>{Pixels(1), Pixels(2), Pixels(3), Pixels(4)})
                          .margin(Pixels(5))
                          .gap(relative(0.5f))
                          .overflow(Overflow::Scroll)
                          .corner_radii(rems(1))
                          .background(Hsla::white())
                          .mouse_cursor(CursorStyle::IBeam);
  const StyleRefinement& style = probe.refinement();
  EXPECT_EQ(style.display, Display::Flex);
  EXPECT_EQ(style.aspect_ratio, 2.0f);
  // Four different values make a swapped or repeated side show up, which equal sides would hide.
  EXPECT_EQ(style.padding, (EdgesRefinement<DefiniteLength>{Pixels(1), Pixels(2), Pixels(3), Pixels(4)}))
      << "a composite given whole sets every component";
  EXPECT_EQ(style.margin, EdgesRefinement<Length>::all(Pixels(5))) << "one component value sets every side";
  // A single relative(0.5f) has to reach both width and height.
  EXPECT_EQ(style.gap, (SizeRefinement<DefiniteLength>{relative(0.5f), relative(0.5f)}));
  EXPECT_EQ(style.overflow, (PointRefinement<Overflow>{Overflow::Scroll, Overflow::Scroll}));
  EXPECT_EQ(style.corner_radii, CornersRefinement<AbsoluteLength>::all(rems(1)));
  EXPECT_EQ(style.background, Fill(solid_background(Hsla::white())));
  EXPECT_EQ(style.mouse_cursor, CursorStyle::IBeam);
  // The operands are tested for presence, not value, so a builder that stored a zero here would
  // still be caught.
  EXPECT_FALSE(style.inset.top || style.size.width || style.opacity) << "untouched fields stay unset";
}

TEST(StyledTest, TextBuilderMergesIntoEarlierTextSettings) {
  TextStyleRefinement size;
  size.font_size = Pixels(14);
  TextStyleRefinement color;
  color.color = Hsla::white();
  const Probe probe = Probe{}.text(size).text(color);
  EXPECT_EQ(probe.refinement().text.font_size, AbsoluteLength(Pixels(14)));
  EXPECT_EQ(probe.refinement().text.color, Hsla::white());
}

TEST(StyledTest, TruncationBuilders) {
  const SharedString ellipsis("\u2026");
  {
    const Probe probe = Probe{}.truncate();
    const StyleRefinement& style = probe.refinement();
    EXPECT_EQ(style.overflow, (PointRefinement<Overflow>{Overflow::Hidden, Overflow::Hidden}));
    EXPECT_EQ(style.text.white_space, WhiteSpace::Nowrap);
    EXPECT_EQ(style.text.text_overflow, TextOverflow::truncate(ellipsis));
  }
  {
    const Probe probe = Probe{}.text_ellipsis();
    EXPECT_EQ(probe.refinement().text.text_overflow, TextOverflow::truncate(ellipsis));
    EXPECT_FALSE(probe.refinement().text.white_space) << "only truncate keeps lines whole";
    EXPECT_TRUE(probe.refinement().overflow.is_empty());
  }
  {
    const Probe probe = Probe{}.text_ellipsis_start();
    EXPECT_EQ(probe.refinement().text.text_overflow, TextOverflow::truncate_start(ellipsis));
  }
}

TEST(StyledTest, ShadowMdReplacesTheShadowList) {
  // Three shadows go in first, so appending would leave five entries and replacing leaves the two
  // expected ones.
  const Probe probe = Probe{}.box_shadow(std::vector<BoxShadow>(3)).shadow_md();
  const Hsla shade = hsla(0, 0, 0, 0.1f);
  // Vectors compare element by element, so the order of the two shadows is checked as well as
  // their values.
  const std::vector<BoxShadow> expected{
      {shade, {Pixels(0), Pixels(4)}, Pixels(6), Pixels(-1), false},
      {shade, {Pixels(0), Pixels(2)}, Pixels(4), Pixels(-2), false},
  };
  EXPECT_EQ(probe.refinement().box_shadow, expected);
}

}  // namespace
}  // namespace fendrel
