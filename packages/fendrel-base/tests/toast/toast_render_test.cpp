// Pixel tests of the toast stack: a window with four cards pinned to its
// top right corner and four to its bottom left corner, both stacks folded,
// and each spread out under the pointer, drawn by a window over the headless
// GPU platform and matched against references. The stacks' springs have no
// period, so every picture shows them at rest.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel_base/toast/toast.h"
#include "fendrel_base/toast/toast_stack.h"
#include "gallery/picture_test.h"
#include "gallery_headless.h"

namespace fendrel_base::toast {
namespace {

using namespace fendrel;
using gallery::GalleryView;
using gallery::HeadlessRunOptions;
using gallery::HeadlessRunResult;
using gallery::ScriptStep;

constexpr float k_card_width = 140;
constexpr float k_card_height = 36;
constexpr float k_margin = 12;

// A 320 × 300 window with the two stacks; the states live in the view, so
// the measurements carry from frame to frame.
struct TwoStacks {
  ToastStackState top;
  ToastStackState bottom;

  static Toast card(float hue) {
    // A darker stripe stands in for the text, so that a card peeking out
    // from behind another shows where it starts.
    Div stripe = div()
                     .size({Length(px(90)), Length(px(8))})
                     .corner_radii(AbsoluteLength(px(2)))
                     .background(Fill(Hsla{hue, 0.5f, 0.35f, 1}));
    Toast t = toast()
                  .size({Length(relative(1)), Length(px(k_card_height))})
                  .padding(DefiniteLength(px(14)))
                  .corner_radii(AbsoluteLength(px(6)))
                  .border_widths(AbsoluteLength(px(1)))
                  .border_color(Hsla{hue, 0.4f, 0.3f, 1})
                  .background(Fill(Hsla{hue, 0.6f, 0.75f, 1}));
    return std::move(t).child(std::move(stripe));
  }

  static ToastStack stack(const char* id, ToastStackState state, AnchorCorner anchor, float first_hue) {
    ToastStack s = toast_stack(id, std::move(state)).anchor(anchor).motion_duration(Duration::zero());
    for (int i = 0; i < 4; ++i)
      s = auto(std::move(s)).item(SharedString(std::string(id) + "-" + std::to_string(i)),
                            card(first_hue + 0.08f * static_cast<float>(i)));
    StyleRefinement& style = s.style();
    style.position = Position::Absolute;
    style.size.width = Length(px(k_card_width));
    return s;
  }

  Div render(Window&, Context<TwoStacks>&) {
    ToastStack top_right = stack("top", top, AnchorCorner::TopRight, 0.55f);
    top_right.style().inset.top = Length(px(k_margin));
    top_right.style().inset.right = Length(px(k_margin));
    ToastStack bottom_left = stack("bottom", bottom, AnchorCorner::BottomLeft, 0.02f);
    bottom_left.style().inset.bottom = Length(px(k_margin));
    bottom_left.style().inset.left = Length(px(k_margin));
    return div()
        .size({Length(relative(1)), Length(relative(1))})
        .background(Fill(Hsla{0, 0, 0.97f, 1}))
        .child(std::move(top_right))
        .child(std::move(bottom_left));
  }
};

AnyView make_stacks(App& app) {
  return AnyView(app.new_entity<TwoStacks>([](Context<TwoStacks>&) { return TwoStacks{}; }));
}

const GalleryView k_stacks{"toast-stacks", "two toast stacks", {px(320), px(300)}, &make_stacks};

ScriptStep settle() { return ScriptStep{"", {}, std::chrono::milliseconds(50)}; }
ScriptStep move_to(float x, float y) {
  return ScriptStep{"", {MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}}}, {}};
}

struct StackPicture {
  const char* reference;
  std::vector<ScriptStep> (*script)();
};

const StackPicture k_pictures[] = {
    {"toast-collapsed", [] { return std::vector<ScriptStep>{settle()}; }},
    // The pointer on the top stack's newest card.
    {"toast-expanded-top", [] { return std::vector<ScriptStep>{settle(), move_to(240, 30), settle()}; }},
    // The pointer on the bottom stack's newest card.
    {"toast-expanded-bottom", [] { return std::vector<ScriptStep>{settle(), move_to(80, 270), settle()}; }},
};

class ToastRender : public ::testing::TestWithParam<StackPicture> {};

TEST_P(ToastRender, MatchesReference) {
  gallery::testing::expect_picture(k_stacks, GetParam().script(), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(Stacks, ToastRender, ::testing::ValuesIn(k_pictures),
                         [](const ::testing::TestParamInfo<StackPicture>& info) {
                           return gallery::testing::test_name_of(info.param.reference);
                         });

}  // namespace
}  // namespace fendrel_base::toast
