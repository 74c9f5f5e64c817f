// Pixel tests of the overlay scrollbar: a bar over a scrolled column, idle,
// with the pointer on its thumb and while its thumb is dragged, drawn by a
// window over the headless GPU platform and matched against references.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "gallery/picture_test.h"
#include "gallery_headless.h"

namespace fendrel_base::scrollbar {
namespace {

using namespace fendrel;
using gallery::GalleryView;
using gallery::HeadlessRunOptions;
using gallery::HeadlessRunResult;
using gallery::ScriptStep;

// A 160 × 120 window: a column of twelve bands three times its height, and a
// scrollbar that always shows over it.
struct ScrolledColumn {
  ScrollHandle handle;

  Div render(Window&, Context<ScrolledColumn>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column).flex_shrink(0.0f);
    for (int i = 0; i < 12; ++i) {
      // Each band a shade darker than the one above: a scroll shows.
      const float lightness = 0.95f - 0.03f * static_cast<float>(i);
      column = auto(std::move(column)).child(
          div().size({Length(px(160)), Length(px(30))}).flex_shrink(0.0f).background(Fill(Hsla{0.58f, 0.4f, lightness, 1})));
    }
    Div scroller = div().id("column").size({Length(px(160)), Length(px(120))}).overflow_scroll().track_scroll(handle).child(
        std::move(column));
    return div()
        .size({Length(px(160)), Length(px(120))})
        .background(Fill(Hsla{0, 0, 1, 1}))
        .child(std::move(scroller))
        .child(Scrollbar(handle).axis(ScrollbarAxis::Vertical).show(ScrollbarShowMode::Always));
  }
};

AnyView make_column(App& app) {
  return AnyView(app.new_entity<ScrolledColumn>([](Context<ScrolledColumn>&) { return ScrolledColumn{}; }));
}

const GalleryView k_column{"scrollbar-column", "a scrolled column with a scrollbar", {px(160), px(120)}, &make_column};

ScriptStep step(PlatformInput input) { return ScriptStep{"", {std::move(input)}, {}}; }

struct BarPicture {
  const char* reference;
  std::vector<ScriptStep> (*script)();
};

const BarPicture k_pictures[] = {
    {"scrollbar-idle", [] { return std::vector<ScriptStep>{}; }},
    // The pointer rests on the thumb: wider and darker.
    {"scrollbar-hovered",
     [] { return std::vector<ScriptStep>{step(MouseMoveEvent{{px(154), px(20)}, std::nullopt, {}})}; }},
    // The thumb held and pulled down half of its travel, the button still
    // down.
    {"scrollbar-dragged",
     [] {
       return std::vector<ScriptStep>{
           step(MouseMoveEvent{{px(154), px(20)}, std::nullopt, {}}),
           step(MouseDownEvent{{px(154), px(20)}, MouseButton::Left, 1, {}, false}),
           step(MouseMoveEvent{{px(154), px(56)}, MouseButton::Left, {}}),
       };
     }},
};

class ScrollbarRender : public ::testing::TestWithParam<BarPicture> {};

TEST_P(ScrollbarRender, MatchesReference) {
  gallery::testing::expect_picture(k_column, GetParam().script(), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(Bars, ScrollbarRender, ::testing::ValuesIn(k_pictures),
                         [](const ::testing::TestParamInfo<BarPicture>& info) {
                           return gallery::testing::test_name_of(info.param.reference);
                         });

}  // namespace
}  // namespace fendrel_base::scrollbar
