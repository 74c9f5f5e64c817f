// The side sheet: its margins and paddings as tables, and on the test
// platform where each placement docks and slides, how fraction sizes and
// client-side decorations place it, reduced motion, and how the backdrop,
// Escape and the close button close it (once, after it is gone).
#include "fendrel_component/sheet.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_window.h"
#include "../root/window_state_fixture.h"

namespace fendrel_component::root::testing {
namespace {

using sheet::Sheet;
using sheet::SheetPlacement;

// Margins are checked as a table of decorations and insets, paddings by four direct calls. Both
// helpers take all they need as arguments, so no window is opened here.
TEST(SheetLayoutTest, MarginsFollowTheDecorationsTheInsetAndTheTiledEdges) {
  struct Case {
    const char* name;
    Decorations decorations;
    std::optional<Pixels> inset;
    // With client decorations an untiled edge gets the inset plus one pixel: 10 gives 11, and no
    // inset counts as 20 and gives 21. A tiled edge gets 0, and server decorations give 0 all
    // round even with an inset of 10.
    Edges<Pixels> want;
  };
  for (const Case& c : {
           Case{"system", Decorations::server(), px(10), {}},
           Case{"client, no inset", Decorations::client(), std::nullopt, {px(21), px(21), px(21), px(21)}},
           Case{"client, inset 10", Decorations::client(), px(10), {px(11), px(11), px(11), px(11)}},
           Case{"client, tiled left and top", Decorations::client(Tiling{true, true, false, false}), std::nullopt,
                {px(0), px(21), px(21), px(0)}},
           Case{"fully tiled", Decorations::client(Tiling::tiled()), px(10), {}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sheet::sheet_margins(c.decorations, c.inset), c.want);
  }
  // With no padding set the result is the second argument. A rem length scales that same argument,
  // so 0.5 of 20 is 10, while a fraction is taken of the third, so 0.5 of 14 is 7; taken of 16 it
  // would be 8 and fail.
  EXPECT_EQ(sheet::sheet_padding(std::nullopt, px(16), px(14)), px(16));
  EXPECT_EQ(sheet::sheet_padding(DefiniteLength(px(5)), px(16), px(14)), px(5));
  EXPECT_EQ(sheet::sheet_padding(DefiniteLength(rems(0.5f)), px(20), px(14)), px(10));
  EXPECT_EQ(sheet::sheet_padding(relative(0.5f), px(16), px(14)), px(7));
}

// panel() finds the sheet by this exact colour, so other content in these tests needs a different
// solid background.
const Hsla k_sheet_test_mark{0.75f, 1, 0.5f, 1};

// Filled by the handler that marked() installs. open_at_close gets one entry per call: true if the
// window still had an active sheet at that moment.
struct SheetCalls {
  int closes = 0;
  std::vector<bool> open_at_close;
};

class SheetWindowTest : public ComponentWindowTest {
 protected:
  void SetUp() override { open(2, {px(800), px(600)}); }

  // The handler holds the record by shared pointer, so the counts can still be read once the sheet
  // is gone. The tweak runs last and can override what is set here; an empty one leaves the sheet
  // as built.
  SheetBuilder marked(std::shared_ptr<SheetCalls> calls, std::function<Sheet(Sheet)> tweak = nullptr) {
    return sheet_builder([calls, tweak](Sheet s, Window&, App&) {
      Sheet out = std::move(s).background(Fill(k_sheet_test_mark)).on_close([calls](const ClickEvent&, Window& w, App& app) {
        ++calls->closes;
        calls->open_at_close.push_back(WindowState::read(w, app).active_sheet().has_value());
      });
      return tweak ? tweak(std::move(out)) : std::move(out);
    });
  }
  // Draws one frame without moving the clock, so a sliding sheet is still at its starting place on
  // return. Call settle() before checking where it rests.
  void open_sheet(SheetBuilder builder, SheetPlacement placement = SheetPlacement::Right) {
    in_window(cx, window, [&](Window& w, App& app) { WindowExt::open_sheet(w, app, builder, placement); });
    frame();
  }
  // The slide has to end within these 200 milliseconds of test clock, or the resting bounds read
  // afterwards would be partway positions.
  void settle() {
    cx.advance_clock(std::chrono::milliseconds(200));
    frame();
    frame();
  }
  bool sheet_open() {
    return read([](const WindowState& s) { return s.active_sheet().has_value(); });
  }
  // The panel's bounds, in logical pixels.
  std::optional<Bounds<float>> panel() {
    fendrel::testing::TestWindow& tw = test_window(cx, window);
    for (const Quad& quad : tw.last_drawn_scene()->quads()) {
      if (quad.background.solid == k_sheet_test_mark) {
        // Scene quads are in scaled pixels. At a scale factor of 2, a quad at x 900 is returned as
        // 450, which can be compared with the layout and passed to press_at().
        const float f = tw.scale_factor();
        return Bounds<float>{{quad.bounds.origin.x.value() / f, quad.bounds.origin.y.value() / f},
                             {quad.bounds.size.width.value() / f, quad.bounds.size.height.value() / f}};
      }
    }
    return std::nullopt;
  }
  // Press and release land on the same point. Queued work then runs to its end before the frame is
  // drawn, so callers can check state and focus straight after.
  void press_at(float x, float y, MouseButton button = MouseButton::Left) {
    fendrel::testing::TestWindow& tw = test_window(cx, window);
    tw.simulate_input(MouseDownEvent{{px(x), px(y)}, button, 1, {}, false});
    tw.simulate_input(MouseUpEvent{{px(x), px(y)}, button, 1, {}});
    cx.run_until_parked();
    frame();
  }
};

// The body's scrolling area is named by the code location of the sheet's
// own building call, apart from a dialog's: a wheel scrolls it under that
// place.
TEST_F(SheetWindowTest, TheBodyScrollsUnderTheCodeLocationOfItsBuildingCall) {
  // A hue other than the sheet's keeps quad_top() on the content and panel() on the sheet.
  const Hsla mark{0.3f, 1, 0.5f, 1};
  open_sheet(sheet_builder([mark](Sheet s, Window&, App&) {
    // At 3000 pixels the child is far taller than the 600-pixel window, so the body has room to
    // scroll by the full 80.
    return std::move(s).background(Fill(k_sheet_test_mark)).child(
        div().background(Fill(mark)).size(Size<Length>{Length(px(200)), Length(px(3000))}));
  }));
  settle();
  const std::optional<float> top = quad_top(mark);
  const std::optional<Bounds<float>> shown = panel();
  ASSERT_TRUE(top && shown);
  wheel_at({px(shown->origin.x + shown->size.width / 2), px(shown->origin.y + shown->size.height / 2)}, -80);
  EXPECT_EQ(quad_top(mark), std::optional<float>(*top - 80));
  EXPECT_TRUE(drew_code_location_id("fendrel_component/sheet.cpp", "sheet-body"));
}

// Side sheets span 600 - 34 = 566 pixels in height. The default extent is 350, so the right sheet
// rests at x 800 - 350 = 450 and starts at 550. The top sheet starts at 34 - 100 = -66. A fraction
// is taken of the whole window: the half bottom sheet is 300 high, not half of 566.
TEST_F(SheetWindowTest, EachPlacementDocksToItsEdgeAndSlidesAHundredPixelsIn) {
  struct Case {
    const char* name;
    SheetPlacement placement;
    std::optional<DefiniteLength> size;
    Bounds<float> rest;
    Point<float> start;
  };
  for (const Case& c : {
           Case{"right", SheetPlacement::Right, std::nullopt, {{450, 34}, {350, 566}}, {550, 34}},
           Case{"left", SheetPlacement::Left, std::nullopt, {{0, 34}, {350, 566}}, {-100, 34}},
           Case{"top", SheetPlacement::Top, std::nullopt, {{0, 34}, {800, 350}}, {0, -66}},
           Case{"bottom", SheetPlacement::Bottom, std::nullopt, {{0, 250}, {800, 350}}, {0, 350}},
           Case{"right, half", SheetPlacement::Right, relative(0.5f), {{400, 34}, {400, 566}}, {500, 34}},
           Case{"bottom, half", SheetPlacement::Bottom, relative(0.5f), {{0, 300}, {800, 300}}, {0, 400}},
       }) {
    SCOPED_TRACE(c.name);
    auto calls = std::make_shared<SheetCalls>();
    const std::optional<DefiniteLength> size = c.size;
    open_sheet(marked(calls, [size](Sheet s) { return size ? std::move(s).size(*size) : std::move(s); }), c.placement);
    const std::optional<Bounds<float>> start = panel();
    ASSERT_TRUE(start);
    // The clock has not moved since the sheet opened, so this is the first position of the slide.
    EXPECT_NEAR(start->origin.x, c.start.x, 0.5f);
    EXPECT_NEAR(start->origin.y, c.start.y, 0.5f);
    settle();
    const std::optional<Bounds<float>> rest = panel();
    ASSERT_TRUE(rest);
    EXPECT_NEAR(rest->origin.x, c.rest.origin.x, 0.5f);
    EXPECT_NEAR(rest->origin.y, c.rest.origin.y, 0.5f);
    EXPECT_NEAR(rest->size.width, c.rest.size.width, 0.5f);
    EXPECT_NEAR(rest->size.height, c.rest.size.height, 0.5f);
    // The cases share one window, so each sheet is removed before the next one opens.
    in_window(cx, window, [](Window& w, App& app) { WindowExt::close_sheet(w, app); });
    frame();
  }
}

TEST_F(SheetWindowTest, ClientDecorationsMarginTheHostAndReducedMotionShowsTheRestAtOnce) {
  test_window(cx, window).set_decorations(Decorations::client());
  // Shown translucent, so the window border keeps its 20-pixel band.
  test_window(cx, window).set_background_appearance(WindowBackgroundAppearance::Transparent);
  // Set before the sheet opens. settle() is not called in this test: the very first frame must
  // already show the resting place.
  cx.update([](App& app) { app.set_reduced_motion(true); });
  open_sheet(marked(std::make_shared<SheetCalls>()));
  const std::optional<Bounds<float>> rest = panel();
  ASSERT_TRUE(rest);
  // The root sits inside the window border's band and line (21), which is
  // the host's inner area: the panel docks flush to the frame's right edge.
  EXPECT_NEAR(rest->origin.x, 21 + (758 - 350), 0.5f);
  EXPECT_NEAR(rest->origin.x + rest->size.width, 800 - 21, 0.5f);
  EXPECT_NEAR(rest->origin.y, 21 + 34, 0.5f);
  // The inner height is 600 - 2 * 21 = 558, less the 34 pixels above the panel: 524.
  EXPECT_NEAR(rest->size.height, 558 - 34, 0.5f);
}

TEST_F(SheetWindowTest, TheBackdropBlocksAlwaysAndClosesOnlyOnALeftPressWithTheOverlayClosable) {
  struct Case {
    const char* name;
    bool overlay, closable;
    MouseButton button;
    bool closes;
  };
  for (const Case& c : {
           Case{"default", true, true, MouseButton::Left, true},
           Case{"overlay off", false, true, MouseButton::Left, false},
           Case{"not closable", true, false, MouseButton::Left, false},
           Case{"right button", true, true, MouseButton::Right, false},
           Case{"middle button", true, true, MouseButton::Middle, false},
       }) {
    SCOPED_TRACE(c.name);
    // Focus starts on the second stop, so a press that got through to the first one would show as
    // a change of focus.
    focus(1);
    auto calls = std::make_shared<SheetCalls>();
    open_sheet(marked(calls, [&c](Sheet s) { return std::move(s).overlay(c.overlay).overlay_closable(c.closable); }));
    settle();
    // On the first stop, beneath the backdrop: it never takes the press.
    press_at(10, 10, c.button);
    // Checked for every case, including the one with the overlay off: hiding the backdrop does not
    // let the press through.
    EXPECT_NE(focused(), std::optional(stop_id(0)));
    EXPECT_EQ(sheet_open(), !c.closes);
    EXPECT_EQ(calls->closes, c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_EQ(calls->open_at_close, std::vector<bool>{false});
    }
    // Clears away the sheet in the cases where the press left it open. The close count is checked
    // before this, so this call cannot affect it.
    in_window(cx, window, [](Window& w, App& app) { WindowExt::close_sheet(w, app); });
    frame();
  }
}

TEST_F(SheetWindowTest, EscapeAndTheCloseButtonCloseOnceAfterTheSheetIsGone) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "close button");
    // The stop focused before opening is the one that must have the focus again after closing.
    focus(0);
    auto calls = std::make_shared<SheetCalls>();
    open_sheet(marked(calls));
    settle();
    if (escape) {
      press("escape");
    } else {
      // The close button at the title row's right end.
      const std::optional<Bounds<float>> rest = panel();
      ASSERT_TRUE(rest);
      // With the panel resting at x 450, y 34 and 350 wide, the press lands at x 776, y 54.
      press_at(rest->origin.x + rest->size.width - 12 - 12, rest->origin.y + 8 + 12);
    }
    frame();
    EXPECT_FALSE(sheet_open());
    EXPECT_EQ(calls->closes, 1);
    // One entry, and it is false: the handler ran once, when the window no longer had an active
    // sheet.
    EXPECT_EQ(calls->open_at_close, std::vector<bool>{false});
    EXPECT_EQ(focused(), std::optional(stop_id(0)));
  }
}

}  // namespace
}  // namespace fendrel_component::root::testing
