// The modal dialog: its layout rules as a table, its button props, the
// trigger's template, and the closing table on the test platform (Enter,
// Escape, the close button and overlay presses, with callbacks that accept
// and refuse, the keyboard and overlay flags, the title-bar band, stacked
// dialogs and where focus goes back).
#include "fendrel_component/dialog/dialog.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/dialog/content.h"
#include "fendrel_component/dialog/title.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"
#include "../root/window_state_fixture.h"

namespace fendrel_component::root::testing {
namespace {

using dialog::Dialog;
using dialog::DialogButtonProps;
using dialog::DialogLayout;
using dialog::DialogLayoutInput;

// An empty element that notes the text style it is laid out under.
struct TextStyleProbe {
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::NoState;

  // Shared with the test, because the probe itself is moved into the element tree. The optional
  // stays empty until a layout has run, which the test checks before it reads the style.
  std::shared_ptr<std::optional<fendrel::TextStyle>> seen;

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  // The style is read here because the window's current text style is the surrounding element's
  // while its children are being laid out. A later layout overwrites the value, so the last one
  // counts.
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                Window& window, App& app) {
    *seen = window.text_style();
    return {window.request_layout(fendrel::Style(), {}, app), fendrel::NoState{}};
  }
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>,
                            fendrel::NoState&, Window&, App&) {
    return {};
  }
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>, fendrel::NoState&,
             fendrel::NoState&, Window&, App&) {}
};

// Fills in the viewport and the stacking layer and leaves the other fields at their defaults. The
// tables below rest on those defaults: a width of 448, paddings of 16 and no client decorations.
DialogLayoutInput dialog_test_input(float w, float h, std::size_t layer = 0) {
  DialogLayoutInput in;
  in.viewport = {px(w), px(h)};
  in.layer_ix = layer;
  return in;
}

// The resting top is a tenth of the height plus 16 per layer: 600 gives 60, and 76 for layer 1.
// The height limit is the height less 32 and less the same 16 per layer, so 568 and then 552.
TEST(DialogLayoutTest, ServerDecoratedWindowsCentreThePanelAndStackItSixteenPixelsLower) {
  struct Case {
    const char* name;
    DialogLayoutInput input;
    float width, left, top, max_height;
  };
  DialogLayoutInput narrow = dialog_test_input(300, 600);
  // Less than the 32 px that are kept free beside the panel, so 20 - 32 has to stop at 0 instead
  // of going negative. The empty panel then sits at the middle, x 10.
  DialogLayoutInput tiny = dialog_test_input(20, 600);
  DialogLayoutInput margin = dialog_test_input(800, 600);
  margin.margin_top = px(10);
  // Left is half of what the width leaves over: (800 - 448) / 2 = 176. At 300 px the width shrinks
  // to 300 - 32 = 268, which leaves 16 on both sides. A set margin replaces the tenth of the
  // height but leaves the height limit at 568.
  for (const Case& c : {
           Case{"first", dialog_test_input(800, 600, 0), 448, 176, 60, 568},
           Case{"second", dialog_test_input(800, 600, 1), 448, 176, 76, 552},
           Case{"narrower than the width and 32", narrow, 268, 16, 60, 568},
           Case{"below 32", tiny, 0, 10, 60, 568},
           Case{"set margin", margin, 448, 176, 10, 568},
       }) {
    SCOPED_TRACE(c.name);
    const DialogLayout l = dialog::dialog_layout(c.input);
    EXPECT_EQ(l.insets, (Edges<Pixels>{}));
    EXPECT_FLOAT_EQ(l.width.value(), c.width);
    EXPECT_FLOAT_EQ(l.left.value(), c.left);
    EXPECT_FLOAT_EQ(l.top.value(), c.top);
    EXPECT_FLOAT_EQ(l.max_height.value(), c.max_height);
  }
}

// Insets come off the viewport before anything else is computed. With 20 px on all sides, 800 ×
// 600 becomes 760 × 560, and the tenth for the top (56) and the 32 for the height limit are taken
// from 560. The left inset and the top inset are then added back, so positions stay in window
// coordinates.
TEST(DialogLayoutTest, ClientDecorationsInsetTheUntiledEdges) {
  DialogLayoutInput untiled = dialog_test_input(800, 600);
  untiled.decorations = Decorations::client();
  const DialogLayout a = dialog::dialog_layout(untiled);
  EXPECT_EQ(a.insets, (Edges<Pixels>{px(20), px(20), px(20), px(20)}));
  EXPECT_EQ(a.available, (Size<Pixels>{px(760), px(560)}));
  EXPECT_FLOAT_EQ(a.left.value(), 20 + (760 - 448) / 2.0f);
  EXPECT_FLOAT_EQ(a.top.value(), 20 + 56);
  EXPECT_FLOAT_EQ(a.max_height.value(), 560 - 32);

  // Tiled edges (top and left here) get no inset, and the given 10 px replaces the default 20 on
  // the other two. That leaves 790 × 590, and the top is 0 + 590 / 10 = 59.
  DialogLayoutInput tiled = untiled;
  tiled.decorations = Decorations::client(Tiling{true, true, false, false});
  tiled.client_inset = px(10);
  const DialogLayout b = dialog::dialog_layout(tiled);
  EXPECT_FLOAT_EQ(b.insets.top.value(), 0);
  EXPECT_FLOAT_EQ(b.insets.left.value(), 0);
  EXPECT_FLOAT_EQ(b.insets.right.value(), 10);
  EXPECT_FLOAT_EQ(b.insets.bottom.value(), 10);
  EXPECT_EQ(b.available, (Size<Pixels>{px(790), px(590)}));
  EXPECT_FLOAT_EQ(b.top.value(), 59);
}

// The rows fit two rules with a floor of 8. The gap is the padding but at least 8, so 4 gives 8.
// The close button's offsets are the padding less 10 but at least 8, so 24 gives 14, while 16
// gives 6 and is raised to 8.
TEST(DialogLayoutTest, PaddingsSetTheGapAndTheCloseButtonsOffsets) {
  struct Case {
    std::optional<float> padding;
    float gap, close;
  };
  for (const Case& c : {Case{std::nullopt, 16, 8}, Case{24, 24, 14}, Case{4, 8, 8}}) {
    // -1 stands for the row without a padding in the trace.
    SCOPED_TRACE(c.padding.value_or(-1));
    DialogLayoutInput in = dialog_test_input(800, 600);
    // With no padding in the row the input's fields stay unset, which exercises the layout's own
    // default of 16.
    if (c.padding) {
      in.paddings.top = in.paddings.right = in.paddings.bottom = in.paddings.left = px(*c.padding);
    }
    const DialogLayout l = dialog::dialog_layout(in);
    EXPECT_FLOAT_EQ(l.paddings.left.value(), c.padding.value_or(16));
    EXPECT_FLOAT_EQ(l.gap.value(), c.gap);
    EXPECT_FLOAT_EQ(l.close_top.value(), c.close);
    EXPECT_FLOAT_EQ(l.close_right.value(), c.close);
  }
  // Rems times the rem size, fractions times the text size.
  EXPECT_EQ(dialog::resolve_dialog_padding(DefiniteLength(rems(1.5f)), px(16), px(14)), std::optional(px(24)));
  EXPECT_EQ(dialog::resolve_dialog_padding(relative(0.5f), px(16), px(14)), std::optional(px(7)));
  // An unset padding stays unset instead of turning into 0, so that the layout can still apply its
  // default.
  EXPECT_EQ(dialog::resolve_dialog_padding(std::nullopt, px(16), px(14)), std::nullopt);
}

// NaN and negative lengths become 0, and lengths that are too large stop at a limit taken from the
// 800 × 600 viewport.
TEST(DialogLayoutTest, BrokenLengthsAreClampedSoNoNegativeOrNanReachesLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float width, margin, padding, viewport_width;
    float want_width, want_margin, want_padding;
  };
  // In the huge row the width stops at 800 - 32 = 768, the margin at the height of 600 and the
  // padding at 800. In the last row the viewport width itself is NaN: the panel's width becomes 0,
  // while the sound margin and padding pass through unchanged.
  for (const Case& c : {
           Case{"NaN", nan, nan, nan, 800, 0, 0, 0},
           Case{"negative", -50, -10, -3, 800, 0, 0, 0},
           Case{"huge", inf, 1e9f, 1e9f, 800, 768, 600, 800},
           Case{"a broken window", 448, 20, 16, nan, 0, 20, 16},
       }) {
    SCOPED_TRACE(c.name);
    DialogLayoutInput in = dialog_test_input(c.viewport_width, 600);
    in.width = px(c.width);
    in.margin_top = px(c.margin);
    in.paddings.top = in.paddings.right = in.paddings.bottom = in.paddings.left = px(c.padding);
    const DialogLayout l = dialog::dialog_layout(in);
    EXPECT_FLOAT_EQ(l.width.value(), c.want_width);
    EXPECT_FLOAT_EQ(l.margin_top.value(), c.want_margin);
    EXPECT_FLOAT_EQ(l.paddings.top.value(), c.want_padding);
    // The values derived from the clamped ones are checked as well, since a NaN that slipped
    // through would spread into the sums. The finite check also catches infinity, which the
    // comparison with 0 would let pass.
    for (float v : {l.left.value(), l.top.value(), l.max_height.value(), l.gap.value(), l.close_top.value(),
                    l.close_right.value(), l.available.width.value()}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0);
    }
    // The floor holds even where the padding was clamped to 0.
    EXPECT_GE(l.gap.value(), 8);
  }
}

// The polynomial is 3t(1-t)²·0.72 + 3t²(1-t)·1 + t³ multiplied out, a Bézier curve with the inner
// control values 0.72 and 1. The argument is the curve's own parameter, so no equation has to be
// solved for it. At 0.5 it gives 1.08 - 0.33 + 0.02 = 0.77.
TEST(DialogLayoutTest, TheEntranceCurveIsTheCubicThroughItsControlPoints) {
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(dialog::dialog_ease(t), 2.16f * t - 1.32f * t * t + 0.16f * t * t * t, 1e-6f);
  }
  EXPECT_FLOAT_EQ(dialog::dialog_ease(0), 0);
  EXPECT_NEAR(dialog::dialog_ease(1), 1, 1e-6f);
  EXPECT_NEAR(dialog::dialog_ease(0.5f), 0.77f, 1e-6f);
}

// A dialog's heading and content block as drawn in a 300 px wide column:
// the heading's 1.25 line height at 1 rem, the block's full width and large
// radius, the caller's style over both, and the children in order.
// Without a skin the dialog's shadows fade with its opacity; the alpha is
// clamped after the product, so it passes 0.1 above opacity 1.
TEST(DialogLayoutTest, TheDefaultShadowsAlphaIsATenthOfTheOpacityClampedAfter) {
  // The rows above 1 tell the two orders of clamping apart: clamping the opacity first would hold
  // 5 at 0.1 instead of 0.5. At 20 the product is 2 and is cut to 1, and at -1 it is raised to 0.
  const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.5f, 0.05f}, {1.0f, 0.1f}, {5.0f, 0.5f},
                                           {10.0f, 1.0f}, {20.0f, 1.0f}, {-1.0f, 0.0f}};
  for (const auto& [opacity, alpha] : cases) {
    SCOPED_TRACE(opacity);
    const std::vector<fendrel::BoxShadow> shadows = dialog::dialog_fallback_shadow(opacity);
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(shadows.size(), 2u);
    for (const fendrel::BoxShadow& shadow : shadows)
      EXPECT_NEAR(shadow.color.a, alpha, 1e-6f);
    // The order is part of what is checked: the wider shadow comes first, the tighter one second.
    EXPECT_EQ(shadows[0].offset, (fendrel::Point<fendrel::Pixels>{px(0), px(20)}));
    EXPECT_EQ(shadows[0].blur_radius, px(25));
    EXPECT_EQ(shadows[0].spread_radius, px(-5));
    EXPECT_EQ(shadows[1].offset, (fendrel::Point<fendrel::Pixels>{px(0), px(8)}));
    EXPECT_EQ(shadows[1].blur_radius, px(10));
    EXPECT_EQ(shadows[1].spread_radius, px(-6));
  }
}

TEST(DialogTitleAndContentTest, TheirOwnLookAndTheCallersStyleOverIt) {
  // The four colours serve as names. The scene holds plain quads, so a distinct background is what
  // tells the heading, the block and the two children apart.
  constexpr Hsla k_title{0.6f, 0.5f, 0.5f, 1.0f};
  constexpr Hsla k_block{0.3f, 0.5f, 0.5f, 1.0f};
  constexpr Hsla k_first{0.1f, 0.9f, 0.5f, 1.0f};
  constexpr Hsla k_second{0.8f, 0.9f, 0.5f, 1.0f};
  struct Case {
    const char* name;
    bool caller_sizes;
    float title_height;
    float block_width;
    std::optional<float> block_radius;  // none: the theme's large radius
  };
  // The heading's height follows its own text size times 1.25: 16 gives 20, and the caller's 20
  // gives 25. A line height fixed in pixels would fail the second row.
  const Case cases[] = {
      {"their own look", false, 20, 300, std::nullopt},
      {"the caller's text size and weight, width and radius win", true, 25, 120, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float large_radius = 0;
    auto title_style = std::make_shared<std::optional<fendrel::TextStyle>>();
    fendrel::testing::PointerWindow w(
        [&c, &large_radius, title_style](Window&, App& app) {
          // The guard lets this builder run more than once on the same app without initialising
          // the components again.
          if (!app.has_global<theme::Theme>())
            fendrel_component::init(app);
          // Copied out during the build because the theme lives in the app. It is the expected
          // radius for the row that sets none.
          large_radius = theme::Theme::global(app).radius_lg.value();
          dialog::title::DialogTitle title;
          // The move is just a cast that selects the setter. The setter changes the object in
          // place and its result is dropped, so the title is still used and styled below. The
          // block's setters are called in the same way.
          std::move(title).background(Fill(k_title));
          title.push_child(into_any_element(SharedString::from_static("Rename")));
          title.push_child(into_any_element(TextStyleProbe{title_style}));
          dialog::content::DialogContent block;
          std::move(block).background(Fill(k_block));
          // Set on top of what the two constructors chose, to show that the caller's values
          // replace the defaults.
          if (c.caller_sizes) {
            title.style().text.font_size = px(20);
            title.style().text.font_weight = fendrel::FontWeight{700};
            block.style().size.width = Length(px(120));
            std::move(block).corner_radii(AbsoluteLength(px(2)));
          }
          block.push_child(into_any_element(fendrel::testing::sized(div().background(Fill(k_first)), 50, 20)));
          block.push_child(into_any_element(fendrel::testing::sized(div().background(Fill(k_second)), 50, 20)));
          Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
          // The fixed size makes the expected numbers: the heading is stretched to 300, and the
          // block gets 200 less the heading's height, so 180 in the first row and 175 in the
          // second.
          column.style().size = {Length(px(300)), Length(px(200))};
          column.push_child(into_any_element(std::move(title)));
          column.push_child(into_any_element(std::move(block)));
          return into_any_element(std::move(column));
        },
        {px(400), px(300)});
    // Quads are filed under the name of their colour, and emplace keeps the first one found for a
    // name.
    std::map<std::string, Quad> drawn;
    for (const Quad& quad : w.scene().quads()) {
      for (auto [name, color] : {std::pair{"title", k_title}, std::pair{"block", k_block}, std::pair{"first", k_first},
                                 std::pair{"second", k_second}})
        if (quad.background.solid == color)
          drawn.emplace(name, quad);
    }
    // All four must be there before the lookups below, as at() throws on a missing name.
    ASSERT_EQ(drawn.size(), 4u);
    ASSERT_TRUE(title_style->has_value());
    EXPECT_EQ((*title_style)->font_weight, fendrel::FontWeight{c.caller_sizes ? 700.0f : 600.0f})
        << "the heading's weight, the caller's over it";
    EXPECT_FLOAT_EQ(drawn.at("title").bounds.size.height.value(), c.title_height);
    EXPECT_FLOAT_EQ(drawn.at("title").bounds.size.width.value(), 300);
    EXPECT_FLOAT_EQ(drawn.at("block").bounds.size.width.value(), c.block_width);
    EXPECT_FLOAT_EQ(drawn.at("block").bounds.origin.y.value(), c.title_height) << "below the heading";
    EXPECT_FLOAT_EQ(drawn.at("block").bounds.size.height.value(), 200 - c.title_height) << "it takes the spare height";
    EXPECT_FLOAT_EQ(drawn.at("block").corner_radii.top_left.value(), c.block_radius.value_or(large_radius));
    EXPECT_FLOAT_EQ(drawn.at("block").corner_radii.bottom_right.value(), c.block_radius.value_or(large_radius));
    EXPECT_FLOAT_EQ(drawn.at("second").bounds.origin.y.value(), drawn.at("first").bounds.origin.y.value() + 20)
        << "children in the order given";
  }
}

// The fields are optional, so a merge can tell "not set" from a set value. The first merge carries
// just a callback and must leave the texts, the variant and the flag alone.
TEST(DialogButtonPropsTest, MergeReplacesOnlyWhatTheArgumentSets) {
  // The callbacks are held by shared pointer and compared by it, so the checks below ask whether
  // the very same callback object ended up in the props.
  auto accept = std::make_shared<const dialog::DialogRefusable>([](const ClickEvent&, Window&, App&) { return true; });
  auto refuse = std::make_shared<const dialog::DialogRefusable>([](const ClickEvent&, Window&, App&) { return false; });
  DialogButtonProps props;
  props.ok_text = SharedString("Save");
  props.cancel_text = SharedString("Keep");
  props.on_cancel = refuse;
  props.ok_variant = button::ButtonVariant::Primary;
  props.show_cancel = true;
  DialogButtonProps only_ok;
  only_ok.on_ok = accept;
  props.merge(only_ok);
  EXPECT_EQ(props.ok_text, std::optional(SharedString("Save")));
  EXPECT_EQ(props.cancel_text, std::optional(SharedString("Keep")));
  EXPECT_EQ(props.on_ok, accept);
  EXPECT_EQ(props.on_cancel, refuse);
  EXPECT_EQ(props.show_cancel, std::optional(true));
  EXPECT_TRUE(props.ok_variant.has_value());
  DialogButtonProps texts;
  texts.ok_text = SharedString("Apply");
  // A set false must win over the earlier true. A merge that tested the value instead of its
  // presence would keep the cancel button.
  texts.show_cancel = false;
  props.merge(texts);
  EXPECT_EQ(props.ok_text, std::optional(SharedString("Apply")));
  EXPECT_EQ(props.show_cancel, std::optional(false));
  // The callback from the first merge survives a second one that does not mention it.
  EXPECT_EQ(props.on_ok, accept);
}

// What a dialog's callbacks saw.
struct DialogCalls {
  int oks = 0;
  int cancels = 0;
  int closes = 0;
  // What the accept and cancel callbacks return: true lets the dialog close, false keeps it open.
  // It is read when a callback runs, so a test can set it at any time before the input.
  bool answer = true;
  // The number of dialogs open when `on_close` ran.
  std::vector<std::size_t> open_at_close;
};

// Opens counting dialogs over a small page and drives them with keys and raw pointer events.
// Positions are window pixels worked out from the layout rules, so a change to the margins, the
// paddings or the 16 px stacking step also moves the points that are pressed here.
class DialogWindowTest : public ComponentWindowTest {
 protected:
  // A 400 × 300 window: the panel is 368 wide from x 16, resting at y 30.
  void SetUp() override {
    // The two stops of the page give the focus a place to come back to. The panel's numbers follow
    // from the window: 400 - 32 = 368 wide, and 300 / 10 = 30 for the top.
    open(2);
    focus(0);
    frame();
  }

  // The builder can run many times, so it holds the counters by shared pointer and all the dialogs
  // it builds add to the same ones. The tweak is optional and changes one dialog's flags or
  // callbacks.
  DialogBuilder counted(std::shared_ptr<DialogCalls> calls, std::function<Dialog(Dialog)> tweak = nullptr) {
    return dialog_builder([this, calls, tweak](Dialog d, Window&, App&) {
      Dialog out = std::move(d)
                       .title("Counted")
                       .child(sized(div(), 100, 60))
                       .on_ok([calls](const ClickEvent&, Window&, App&) {
                         ++calls->oks;
                         return calls->answer;
                       })
                       .on_cancel([calls](const ClickEvent&, Window&, App&) {
                         ++calls->cancels;
                         return calls->answer;
                       })
                       .on_close([this, calls](const ClickEvent&, Window& w, App& app) {
                         ++calls->closes;
                         // The size is taken inside the callback, because a count read afterwards
                         // could not show whether the dialog had already left the list.
                         calls->open_at_close.push_back(WindowState::read(w, app).active_dialogs().size());
                       });
      // The tweak comes last, so it works on a dialog that already has its title, child and
      // callbacks.
      return tweak ? tweak(std::move(out)) : std::move(out);
    });
  }

  // Opens and draws until the entrance has ended.
  void open_settled(DialogBuilder builder) {
    open_dialog(std::move(builder));
    settle();
  }
  // One frame is drawn before the clock moves and more after it. The 300 ms exceed the 250 ms
  // entrance, so presses that follow meet the panel at its resting place and not on its way there.
  void settle() {
    frame();
    cx.advance_clock(std::chrono::milliseconds(300));
    frame();
    frame();
  }

  // Counts the window state's list and not what is drawn, so the answer is right even before the
  // next frame.
  std::size_t open_count() {
    return read([](const WindowState& s) { return s.active_dialogs().size(); });
  }

  // A press and release with no frame drawn after it.
  void press_only(float x, float y, MouseButton button = MouseButton::Left) {
    fendrel::testing::TestWindow& tw = test_window(cx, window);
    tw.simulate_input(MouseDownEvent{{px(x), px(y)}, button, 1, {}, false});
    tw.simulate_input(MouseUpEvent{{px(x), px(y)}, button, 1, {}});
  }
  // Lets work that the event put off run, then redraws, so that a following press is tested
  // against the new picture.
  void press_at(float x, float y, MouseButton button = MouseButton::Left) {
    press_only(x, y, button);
    cx.run_until_parked();
    frame();
  }
  // The close button: 8 px in from the top right corner of a panel of
  // `width` centred in the window.
  void press_close_button(std::size_t layer = 0, float width = 368) {
    // The first 8 is the button's offset from the panel's edge, and the second steps inside the
    // button. For 368 at layer 0 that is x 200 + 184 - 16 = 368 and y 30 + 16 = 46. For 300 at
    // layer 1 it is x 334 and y 62.
    press_at(200 + width / 2 - 8 - 8, 30 + 16 * static_cast<float>(layer) + 8 + 8);
  }
};

// Enter goes to the accept callback and the other three inputs to the cancel callback. Both counts
// are compared in all rows, so an input that reached both callbacks would show. A refusal still
// counts as a call but leaves the dialog open and the close callback unrun.
TEST_F(DialogWindowTest, EachInputAsksItsCallbackAndClosesOnlyWhenItAgrees) {
  enum class Input { Enter, Escape, CloseButton, Overlay };
  struct Case {
    const char* name;
    Input input;
    bool answer;
    int oks, cancels;
  };
  for (const Case& c : {
           Case{"enter, accepted", Input::Enter, true, 1, 0},
           Case{"enter, refused", Input::Enter, false, 1, 0},
           Case{"escape, accepted", Input::Escape, true, 0, 1},
           Case{"escape, refused", Input::Escape, false, 0, 1},
           Case{"close button, accepted", Input::CloseButton, true, 0, 1},
           Case{"close button, refused", Input::CloseButton, false, 0, 1},
           Case{"overlay, accepted", Input::Overlay, true, 0, 1},
           Case{"overlay, refused", Input::Overlay, false, 0, 1},
       }) {
    SCOPED_TRACE(c.name);
    auto calls = std::make_shared<DialogCalls>();
    calls->answer = c.answer;
    // Focus has to be on the stop before the dialog opens, as that is the place the dialog gives
    // it back to. It is set again for each row because a refused row ends differently from an
    // accepted one.
    focus(0);
    open_settled(counted(calls));
    ASSERT_EQ(open_count(), 1u);
    switch (c.input) {
      case Input::Enter:
        press("enter");
        break;
      case Input::Escape:
        press("escape");
        break;
      case Input::CloseButton:
        press_close_button();
        break;
      case Input::Overlay:
        // x 5 lies left of the panel, which starts at 16, and y 200 is well below the title-bar
        // band, so just the overlay is hit.
        press_at(5, 200);
        break;
    }
    frame();
    EXPECT_EQ(calls->oks, c.oks);
    EXPECT_EQ(calls->cancels, c.cancels);
    EXPECT_EQ(open_count(), c.answer ? 0u : 1u);
    EXPECT_EQ(calls->closes, c.answer ? 1 : 0);
    if (c.answer) {
      // `on_close` ran once the dialog was gone, and focus is back.
      EXPECT_EQ(calls->open_at_close, std::vector<std::size_t>{0});
      EXPECT_EQ(focused(), std::optional(stop_id(0)));
    }
    // A refused row leaves its dialog open, which would spoil the next row's count. This way of
    // closing does not ask the cancel callback: with one that refuses, the loop would not end.
    while (open_count() > 0)
      close_dialog();
    frame();
  }
}

TEST_F(DialogWindowTest, AScreenReaderFindsTheDialogNamedByItsTitle) {
  fendrel::testing::TestWindow& tw = test_window(cx, window);
  // Accessibility is switched on before the dialog opens, so that the updates recorded afterwards
  // include it.
  tw.simulate_a11y_activation();
  cx.run_until_parked();
  open_settled(counted(std::make_shared<DialogCalls>()));
  ASSERT_FALSE(tw.a11y_updates().empty());
  std::vector<std::optional<std::string>> dialogs;
  // Looks at the latest update. A dialog node without a label is still listed, as an empty entry,
  // so a lost name fails the comparison below instead of dropping out of it. Comparing the whole
  // list also rules out a second dialog node.
  for (const auto& [id, node] : tw.a11y_updates().back()->nodes)
    if (node.role == A11yRole::Dialog)
      dialogs.push_back(node.label ? std::optional<std::string>(std::string(*node.label)) : std::nullopt);
  EXPECT_EQ(dialogs, std::vector<std::optional<std::string>>{std::string("Counted")});
}

TEST_F(DialogWindowTest, WithTheKeyboardOffOnlyTheCloseButtonCloses) {
  auto calls = std::make_shared<DialogCalls>();
  open_settled(counted(calls, [](Dialog d) { return std::move(d).keyboard(false); }));
  press("enter");
  press("escape");
  // The sum shows that neither key reached a callback, which a count of open dialogs alone would
  // not: a refused key also leaves the dialog open.
  EXPECT_EQ(calls->oks + calls->cancels, 0);
  EXPECT_EQ(open_count(), 1u);
  press_close_button();
  EXPECT_EQ(calls->cancels, 1);
  EXPECT_EQ(open_count(), 0u);
}

TEST_F(DialogWindowTest, OverlayPressesNeedTheOverlayItsClosingAndAPlaceBelowTheTitleBar) {
  struct Case {
    const char* name;
    bool overlay, closable;
    std::optional<float> title_bar_bottom;
    float y;
    MouseButton button;
    bool closes;
  };
  // Without a recorded title bar the band is 34 px high and its lower edge belongs to the overlay,
  // so 33 is ignored and 34 closes. A recorded bottom replaces the 34 in both directions: with 50,
  // 49 is ignored, and with 20, a press at 25 already closes.
  for (const Case& c : {
           Case{"overlay off", false, true, std::nullopt, 200, MouseButton::Left, false},
           Case{"not closable", true, false, std::nullopt, 200, MouseButton::Left, false},
           Case{"right button", true, true, std::nullopt, 200, MouseButton::Right, false},
           Case{"just above the band", true, true, std::nullopt, 33, MouseButton::Left, false},
           Case{"at the band", true, true, std::nullopt, 34, MouseButton::Left, true},
           Case{"above a recorded bar's bottom", true, true, 50.0f, 49, MouseButton::Left, false},
           Case{"at a recorded bar's bottom", true, true, 50.0f, 50, MouseButton::Left, true},
           Case{"below a short recorded bar", true, true, 20.0f, 25, MouseButton::Left, true},
       }) {
    SCOPED_TRACE(c.name);
    // Written for every row, also when it has no bar, so that the value of the row before does not
    // carry over.
    with_state([&](WindowState& s, Window&, WindowState::Cx&) {
      s.set_title_bar_bottom(c.title_bar_bottom ? std::optional(px(*c.title_bar_bottom)) : std::nullopt);
    });
    auto calls = std::make_shared<DialogCalls>();
    open_settled(counted(calls, [&c](Dialog d) { return std::move(d).overlay(c.overlay).overlay_closable(c.closable); }));
    press_at(5, c.y, c.button);
    EXPECT_EQ(open_count(), c.closes ? 0u : 1u);
    // Presses that do not count must not even ask the callback, so the cancel count is checked
    // beside the number of open dialogs.
    EXPECT_EQ(calls->cancels, c.closes ? 1 : 0);
    while (open_count() > 0)
      close_dialog();
    frame();
  }
}

TEST_F(DialogWindowTest, OfTwoDialogsOnlyTheTopOneClosesAndOnlyItsOverlayIsTinted) {
  auto lower = std::make_shared<DialogCalls>();
  auto upper = std::make_shared<DialogCalls>();
  open_settled(counted(lower));
  open_settled(counted(upper));
  const Entity<WindowState> entity = state();
  // Builds the stack directly to read the flags. The order is that of opening, with the lower
  // dialog first, and the tint belongs to the last so that two overlays do not darken the page
  // twice.
  const std::vector<Dialog> built =
      in_window(cx, window, [&](Window& w, App& app) { return WindowState::build_dialogs(entity, w, app); });
  ASSERT_EQ(built.size(), 2u);
  EXPECT_FALSE(built[0].overlay_visible());
  EXPECT_TRUE(built[1].overlay_visible());
  press_at(5, 200);
  EXPECT_EQ(upper->cancels, 1);
  EXPECT_EQ(lower->cancels, 0);
  EXPECT_EQ(open_count(), 1u);
  // With the upper dialog gone the lower one is the top, so the same kind of input now reaches it.
  press("escape");
  EXPECT_EQ(lower->cancels, 1);
  EXPECT_EQ(open_count(), 0u);
}

TEST_F(DialogWindowTest, FocusComesBackAtOnceForEscapeAndAfterTheEventForEnter) {
  auto calls = std::make_shared<DialogCalls>();
  open_settled(counted(calls));
  // The open dialog must have taken the focus, or the check after the key would prove nothing.
  EXPECT_NE(focused(), std::optional(stop_id(0)));
  press("escape");
  EXPECT_EQ(focused(), std::optional(stop_id(0)));

  // A different stop from the first round, so that a focus left over from there cannot pass for a
  // restored one.
  focus(1);
  open_settled(counted(calls));
  // Dispatched inside one update, so that what the event left for later
  // has not run yet when it returns: closed at once, the focus waiting.
  in_window(cx, window, [&](Window& w, App& app) {
    w.dispatch_event(KeyDownEvent{*Keystroke::parse("enter")}, app);
    EXPECT_TRUE(WindowState::read(w, app).active_dialogs().empty());
    // The place to go back to is held in the window state until the deferred work runs, and until
    // then the stop does not have the focus.
    EXPECT_TRUE(WindowState::read(w, app).pending_focus().has_value());
    EXPECT_NE(w.focused(), std::optional(stop_id(1)));
  });
  // Runs what the event put off, which moves the focus to the stored place.
  cx.run_until_parked();
  EXPECT_EQ(focused(), std::optional(stop_id(1)));
}

TEST_F(DialogWindowTest, ACallbackThatOpensAnotherDialogRunsAfterTheRemovalAndKeysForAClosedDialogDoNothing) {
  auto calls = std::make_shared<DialogCalls>();
  auto second = std::make_shared<DialogCalls>();
  open_settled(counted(calls, [this, second](Dialog d) {
    // Opening from within the close callback works on the list after the removal. Were the order
    // the other way round, the new dialog could be the one taken off.
    return std::move(d).on_close([this, second](const ClickEvent&, Window& w, App& app) {
      WindowExt::open_dialog(w, app, counted(second));
    });
  }));
  press("escape");
  EXPECT_EQ(calls->cancels, 1);
  ASSERT_EQ(open_count(), 1u);
  // The key press that closed the first dialog must not go on to the one opened in its place.
  EXPECT_EQ(second->cancels, 0);
  settle();
  // Two overlay presses before the next frame: the second reaches the
  // overlay of the dialog the first one closed, and closes nothing else.
  auto third = std::make_shared<DialogCalls>();
  open_settled(counted(third));
  ASSERT_EQ(open_count(), 2u);
  // No frame is drawn between the two presses, so the second is still tested against the picture
  // that shows the third dialog's overlay.
  press_only(5, 200);
  press_only(5, 200);
  cx.run_until_parked();
  frame();
  EXPECT_EQ(third->cancels, 1);
  EXPECT_EQ(second->cancels, 0);
  EXPECT_EQ(open_count(), 1u);
}

// The first drawn quad of `color`, or none.
const Quad* dialog_test_quad(fendrel::testing::TestWindow& window, Hsla color) {
  // The result points into the last drawn scene, so callers read what they need before they draw
  // again.
  for (const Quad& quad : window.last_drawn_scene()->quads()) {
    // Alpha is left out of the match because the entrance fades it. The caller reads it from the
    // quad found.
    if (quad.background.solid.h == color.h && quad.background.solid.s == color.s &&
        quad.background.solid.l == color.l)
      return &quad;
  }
  return nullptr;
}

TEST_F(DialogWindowTest, ThePanelSlidesAndFadesInOnItsCurveAndAtOnceUnderReducedMotion) {
  const Hsla mark{0.6f, 1, 0.5f, 1};
  const DialogBuilder marked = dialog_builder([mark](Dialog d, Window&, App&) {
    return std::move(d).close_button(false).child(sized(div(), 30, 30).background(Fill(mark)));
  });
  // Where the mark sits below the panel's top, and the panel's top over
  // time: from the window margin (16) down to its rest at 30 on the curve.
  auto mark_at = [&](fendrel::Duration after) -> std::optional<std::pair<float, float>> {
    // Opens a new dialog on every call, so the time given is counted from that dialog's own start,
    // and closes it again before returning.
    open_dialog(marked);
    frame();
    if (after > fendrel::Duration{}) {
      cx.advance_clock(after);
      frame();
    }
    fendrel::testing::TestWindow& tw = test_window(cx, window);
    const Quad* quad = dialog_test_quad(tw, mark);
    std::optional<std::pair<float, float>> found;
    // The scene is in device pixels, hence the division by the scale factor. The position and
    // alpha are copied out here, before the close and the next frame replace the scene.
    if (quad != nullptr)
      found = std::pair(quad->bounds.origin.y.value() / tw.scale_factor(), quad->background.solid.a);
    close_dialog();
    frame();
    return found;
  };
  // Measured first, well after the end of the entrance, since the other checks need the distance
  // from the panel's top to the mark. The panel rests at 30, so the rest of the measured height is
  // that distance, whatever the paddings and borders are.
  const auto rest = mark_at(std::chrono::milliseconds(400));
  ASSERT_TRUE(rest);
  const float offset = rest->first - 30;
  EXPECT_FLOAT_EQ(rest->second, 1);
  const auto start = mark_at(fendrel::Duration{});
  ASSERT_TRUE(start);
  // At the start the eased progress is 0, which would put the top at 0. The window margin holds it
  // at 16.
  EXPECT_NEAR(start->first, 16 + offset, 0.5f);
  const auto middle = mark_at(std::chrono::milliseconds(125));
  ASSERT_TRUE(middle);
  // 125 ms is half of the 250 ms entrance, so the top is 30 × 0.77 = 23.1, already past the margin
  // of 16.
  EXPECT_NEAR(middle->first, 30 * dialog::dialog_ease(0.5f) + offset, 0.5f);
  // The fade: the dialog's opacity is the eased progress.
  EXPECT_NEAR(start->second, 0, 0.01f);
  EXPECT_NEAR(middle->second, dialog::dialog_ease(0.5f), 0.01f);
  const auto end = mark_at(std::chrono::milliseconds(250));
  ASSERT_TRUE(end);
  EXPECT_NEAR(end->first, rest->first, 0.5f);
  // Switched on last because it is a setting of the app and would take the entrance from the
  // measurements above. After it the first frame already shows the panel at rest and opaque.
  cx.update([](App& app) { app.set_reduced_motion(true); });
  const auto reduced = mark_at(fendrel::Duration{});
  ASSERT_TRUE(reduced);
  EXPECT_NEAR(reduced->first, rest->first, 0.5f);
  EXPECT_FLOAT_EQ(reduced->second, 1);
}

// The body's scrolling area is named by the code location of the dialog's
// own building call, so every dialog body keeps its one scroll position in
// the window under that place: a wheel scrolls it, and a body built anew
// (other rows) stays where the wheel left it.
TEST_F(DialogWindowTest, TheBodyScrollsUnderTheCodeLocationOfItsBuildingCall) {
  const Hsla mark{0.3f, 1, 0.5f, 1};
  // Shared with the builder, which reads it on each build, so the test can change the body's
  // height without opening another dialog.
  auto rows = std::make_shared<float>(2000);
  open_settled(dialog_builder([mark, rows](Dialog d, Window&, App&) {
    return std::move(d).title("Long").child(div().background(Fill(mark)).size(
        Size<Length>{Length(px(300)), Length(px(*rows))}));
  }));
  const std::optional<float> top = quad_top(mark);
  ASSERT_TRUE(top);
  // The content is far taller than the 300 px window, so the body can take the whole 80 px. At
  // 1500 it still can, which keeps the shorter content from pulling the position back.
  wheel_at({px(200), px(150)}, -80);
  EXPECT_EQ(quad_top(mark), std::optional<float>(*top - 80));
  *rows = 1500;
  frame();
  EXPECT_EQ(quad_top(mark), std::optional<float>(*top - 80)) << "the body built anew keeps its position";
  // The identifier contains the source file of the building call, so moving that call to another
  // file changes the identifier and this check.
  EXPECT_TRUE(drew_code_location_id("fendrel_component/dialog/dialog.cpp", "dialog-body"));
}

TEST_F(DialogWindowTest, AWideRowInTheBodyNeverWidensThePanelPastItsWidth) {
  const Hsla mark{0.3f, 1, 0.5f, 1};
  // A row far wider than the window, and a full-width row that shows the
  // width the body got.
  open_settled(dialog_builder([mark](Dialog d, Window&, App&) {
    Div full = div().background(Fill(mark));
    // A relative width of 1 takes up whatever the body offers, which turns the body's inner width
    // into something that can be measured.
    full.style().size.width = Length(relative(1));
    full.style().size.height = Length(px(10));
    // The 900 px row must overflow inside the body. If it took part in the panel's sizing, the
    // full-width row would grow with it.
    return std::move(d).close_button(false).child(sized(div(), 900, 10)).child(std::move(full));
  }));
  fendrel::testing::TestWindow& tw = test_window(cx, window);
  const Quad* quad = dialog_test_quad(tw, mark);
  ASSERT_NE(quad, nullptr);
  // The 368-pixel panel, less its two borders and the body's paddings.
  const float width = quad->bounds.size.width.value() / tw.scale_factor();
  // Two loose bounds instead of one exact width: 368 less paddings of 16 on both sides is 336, and
  // the borders take a little more. The check on x below rules out a panel pushed past its left
  // edge.
  EXPECT_GT(width, 300);
  EXPECT_LT(width, 368);
  EXPECT_GE(quad->bounds.origin.x.value() / tw.scale_factor(), 16);
}

TEST_F(DialogWindowTest, ATriggerRendersAloneAndOpensTheTemplateWithoutTitleOrChildren) {
  auto calls = std::make_shared<DialogCalls>();
  std::shared_ptr<std::optional<Dialog>> opened = std::make_shared<std::optional<Dialog>>();
  // Draw a trigger dialog as page content by opening a dialog whose body
  // holds it; a press on it opens the copy on top.
  const DialogBuilder host = dialog_builder([calls](Dialog d, Window&, App& app) {
    // Sets things that must carry over to the opened dialog (width, flags, the callback and the
    // content builder) next to things that must not (title, child, footer and the trigger).
    Dialog trigger_dialog = Dialog(app)
                                .title("Hidden")
                                .child(div())
                                .footer(div())
                                .width(px(300))
                                .keyboard(false)
                                .overlay_closable(false)
                                .on_cancel([calls](const ClickEvent&, Window&, App&) {
                                  ++calls->cancels;
                                  return true;
                                })
                                .content([](dialog::content::DialogContent c, Window&, App&) {
                                  return std::move(c).child(sized(div(), 10, 10));
                                })
                                .trigger(sized(div(), 60, 30));
    // The trigger dialog is an ordinary child of the host. The host gets no title, so its body
    // comes first below the padding and the trigger's position can be worked out.
    return std::move(d).margin_top(px(0)).child(std::move(trigger_dialog));
  });
  open_settled(host);
  // The host panel: 368 wide from x 16, kept 16 px below the top edge; its
  // body starts below the 16 px padding.
  press_at(16 + 16 + 10, 16 + 16 + 10);
  ASSERT_EQ(open_count(), 2u);
  const ActiveDialog entry = read([](const WindowState& s) { return s.active_dialogs().back(); });
  // Runs the stored builder on a fresh dialog, so that what is read below is what the builder
  // itself sets.
  const Dialog copy = in_window(cx, window, [&](Window& w, App& app) { return (*entry.builder)(Dialog(app), w, app); });
  EXPECT_EQ(copy.width(), px(300));
  EXPECT_FALSE(copy.keyboard());
  EXPECT_FALSE(copy.overlay_closable());
  EXPECT_FALSE(copy.has_title());
  EXPECT_FALSE(copy.has_footer());
  // The copy must not have a trigger, since a dialog that has one is drawn as that trigger and not
  // as a panel.
  EXPECT_FALSE(copy.has_trigger());
  EXPECT_EQ(copy.child_count(), 0u);
  EXPECT_TRUE(copy.content_builder());
  ASSERT_TRUE(copy.button_props().on_cancel);
  settle();
  // The keyboard and the overlay are off in the copy, which leaves the close button. The copy is
  // second in the stack and 300 wide, so the press goes to (334, 62).
  press_close_button(1, 300);
  EXPECT_EQ(calls->cancels, 1);
  // The host stays open, and its own callbacks are not the ones counted here.
  EXPECT_EQ(open_count(), 1u);
}

// A window whose page is a column of selectable lines from top to bottom.
class DialogSelectionTest : public ComponentWindowTest {
 protected:
  // Builds its own window because the selection needs selectable text on the page. The size is the
  // same 400 × 300, so the panel is again at x 16 to 384 and y 30.
  void SetUp() override {
    window = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([](Context<Tree>&) {
          return Tree{[](Window&, App&) {
            Div page = div().display(Display::Flex).flex_direction(FlexDirection::Column);
            // Several lines with distinct ids, so that a drag downwards crosses more than one
            // element.
            for (int i = 0; i < 12; ++i)
              page.push_child(into_any_element(fendrel_base::selectable_text::SelectableText(
                  ElementId::named_integer(SharedString::from_static("behind"), static_cast<std::uint64_t>(i)),
                  SharedString::from_static("behind the dialog"))));
            return into_any_element(std::move(page));
          }};
        });
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(content), w, rcx); }));
      });
      // An error from opening the window is raised as an exception, which makes the test fail with
      // the platform's message before the handle is used.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // A drag is matched against what was drawn, so the page has to be drawn once first.
    frame();
  }

  // Returns the window's selected text after a press, four moves and a release. The moves matter,
  // as a selection grows with the pointer: from (30, 70) to (60, 250) they pass (37.5, 115), (45,
  // 160) and (52.5, 205) and end at the release point.
  std::string drag(float x0, float y0, float x1, float y1) {
    fendrel::testing::TestWindow& tw = test_window(cx, window);
    tw.simulate_input(MouseDownEvent{{px(x0), px(y0)}, MouseButton::Left, 1, {}, false});
    for (int step = 1; step <= 4; ++step) {
      const float t = static_cast<float>(step) / 4;
      tw.simulate_input(MouseMoveEvent{{px(x0 + (x1 - x0) * t), px(y0 + (y1 - y0) * t)}, MouseButton::Left, {}});
    }
    tw.simulate_input(MouseUpEvent{{px(x1), px(y1)}, MouseButton::Left, 1, {}});
    cx.run_until_parked();
    frame();
    return in_window(cx, window, [](Window& w, App& app) {
      return fendrel_base::text_selection::TextSelection::selected_text(w, app);
    });
  }
};

TEST_F(DialogSelectionTest, ADragStartingInsideAnOpenDialogSelectsNothingBehindIt) {
  // Without a dialog the same drag selects the page's lines.
  EXPECT_NE(drag(30, 70, 60, 250).find("behind"), std::string::npos);
  // The first drag's selection has to go, or its text would still be found after the second drag.
  in_window(cx, window, [](Window& w, App& app) { fendrel_base::text_selection::TextSelection::clear(w, app); });
  open_dialog(dialog_builder([](Dialog d, Window&, App&) {
    return std::move(d).child(sized(div(), 200, 100));
  }));
  frame();
  // Past the end of the entrance, so that y 70 lies inside the panel at its resting place when the
  // drag starts.
  cx.advance_clock(std::chrono::milliseconds(300));
  frame();
  // From inside the panel (x 16 to 384 from y 30) down across the page.
  EXPECT_EQ(drag(30, 70, 60, 250).find("behind"), std::string::npos);
}

}  // namespace
}  // namespace fendrel_component::root::testing
