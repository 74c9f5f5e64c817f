// The title bar and its window controls on the test platform, through the
// window root (so inside the window border), with the platform calls the
// test window records: the drag that becomes one window move, the double
// click, the window menu, the bar's look and the line it leaves for the
// dialogs; the controls the window manager offers, what each click does,
// their colours with and without the application's ink, their labels, and
// the in-window menu where the window manager has none.
#include "fendrel_component/title_bar/title_bar.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/menu/popup_menu.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/title_bar/controls.h"
#include "title_bar/frame_fixture.h"

namespace fendrel_component::title_bar {
namespace {

using namespace fendrel;
using frame_testing::FrameOptions;
using frame_testing::FrameWindow;

// A marker child of the bar, found by its colour.
constexpr Hsla k_title_marker{0.3f, 1, 0.5f, 1};

// The configure function is copied into the returned builder, which makes a new marker and bar on
// each call because both are moved into the page. The page is a full-size column, so the bar takes
// its top edge and a point such as (100, 200) falls on empty page.
FrameWindow::Build title_page(std::function<TitleBar(TitleBar)> configure = nullptr) {
  return [configure](Window&, App&) {
    Div marker = fendrel::testing::sized(div(), 20, 20);
    marker.style().background = Fill(k_title_marker);
    TitleBar bar = TitleBar().child(std::move(marker));
    // With the default null, the std::function tests false and the plain bar is used. Otherwise
    // the bar is moved through the function and replaced by what it returns.
    if (configure)
      bar = configure(std::move(bar));
    Div page = div();
    page.style().display = Display::Flex;
    page.style().flex_direction = FlexDirection::Column;
    page.style().size.width = Length(relative(1));
    page.style().size.height = Length(relative(1));
    page.push_child(into_any_element(std::move(bar)));
    return into_any_element(std::move(page));
  };
}

// Where the controls sit in a 400-wide fully tiled window: 34 each, at the
// bar's right end.
constexpr float k_title_close_x = 383;
// Counting from the right edge, the centres are 400 - 17 = 383, 383 - 34 = 349 and 349 - 34 = 315.
// This second place holds maximise, or restore once the window is maximised.
constexpr float k_title_second_x = 349;
// The third place from the right is minimise. The sum holds only while all three controls are
// offered.
constexpr float k_title_third_x = 315;

// Each case gets its own window, so the recorded moves start from zero. The y of 17 is the middle
// of the 34-high bar.
TEST(TitleBarMove, OneWindowMovePerPressAndNoneFromAControlAClickOrAfterAPressOutside) {
  enum class Step { PressBar, ReleaseBar, MoveBar, PressOutside, PressControl, MoveControl };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The total recorded after the last step, not a count per step.
    std::size_t moves;
  };
  // Three moves after one press still give 1, because the first one uses up the press. In the
  // two-press case the release ends the first drag and the second press allows another, so the
  // total is 2.
  const Case cases[] = {
      {"press and release without a move", {Step::PressBar, Step::ReleaseBar, Step::MoveBar}, 0},
      {"press and moves", {Step::PressBar, Step::MoveBar, Step::MoveBar, Step::MoveBar}, 1},
      {"two presses", {Step::PressBar, Step::MoveBar, Step::ReleaseBar, Step::PressBar, Step::MoveBar}, 2},
      {"a press on a control and a drag", {Step::PressControl, Step::MoveControl, Step::MoveBar}, 0},
      {"a press outside cancels", {Step::PressBar, Step::PressOutside, Step::MoveBar}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWindow w(title_page());
    for (Step step : c.steps) {
      switch (step) {
        case Step::PressBar:
          w.press(100, 17);
          break;
        case Step::ReleaseBar:
          w.release(100, 17);
          break;
        case Step::MoveBar:
          // The event reports the left button as held even where a release came before it. The
          // zero in the first case therefore has to come from the release clearing the press, not
          // from the button state.
          w.move(110, 18, MouseButton::Left);
          break;
        case Step::PressOutside:
          // At y 200 this is well below the bar. No release comes in between, so the new press
          // alone has to cancel the one the bar remembers.
          w.press(100, 200);
          break;
        case Step::PressControl:
          // No release follows in this case, so the control sees a press and a drag but no
          // finished click.
          w.press(k_title_third_x, 17);
          break;
        case Step::MoveControl:
          // Three pixels to the right is 318, still inside the control, which spans 298 to 332.
          // The MoveBar step after it then leaves the control for the bar.
          w.move(k_title_third_x + 3, 18, MouseButton::Left);
          break;
      }
    }
    EXPECT_EQ(w.window().window_moves(), c.moves);
    EXPECT_TRUE(w.window().window_resizes().empty()) << "a fully tiled window never resizes";
  }
}

// The checks on the window form a chain, each starting from the state the last click left: normal,
// still normal, maximised, normal again.
TEST(TitleBarZoom, OnlyAMouseDoubleClickZoomsAndEachOneToggles) {
  FrameWindow w(title_page());
  w.click(100, 17);
  EXPECT_FALSE(w.window().is_maximized()) << "a single click";
  // The press and the release both carry a count of 2, and no single click is sent first. The zoom
  // must depend on the count in the event, not on clicks the bar has tallied itself.
  w.click(100, 17, 2);
  EXPECT_TRUE(w.window().is_maximized()) << "a double click zooms once";
  w.click(100, 17, 2);
  EXPECT_FALSE(w.window().is_maximized()) << "the next one restores";

  // These events go straight to the predicate, with no window involved, which reaches kinds of
  // click that the pointer helpers do not send.
  ClickEvent keyboard{ClickEvent::Keyboard{}};
  ClickEvent single{ClickEvent::Mouse{MouseDownEvent{}, MouseUpEvent{}}};
  ClickEvent twice{ClickEvent::Mouse{MouseDownEvent{{}, MouseButton::Left, 2, {}, false}, MouseUpEvent{{}, MouseButton::Left, 2, {}}}};
  // A triple click arrives as counts 1, 2 and 3. If the third also zoomed, it would undo at once
  // what the second did, so the test is for exactly 2 and not for 2 or more.
  ClickEvent thrice{ClickEvent::Mouse{MouseDownEvent{{}, MouseButton::Left, 3, {}, false}, MouseUpEvent{{}, MouseButton::Left, 3, {}}}};
  EXPECT_FALSE(title_bar_zooms(keyboard)) << "a click from the keyboard";
  EXPECT_FALSE(title_bar_zooms(single));
  EXPECT_TRUE(title_bar_zooms(twice));
  EXPECT_FALSE(title_bar_zooms(thrice));
}

TEST(TitleBarWindowMenu, OnlyClientSideAtThePointerTimesTheZoom) {
  {
    FrameWindow w(title_page());
    w.press(50, 10, MouseButton::Right);
    EXPECT_EQ(w.window().window_menus(), (std::vector<Point<Pixels>>{{px(50), px(10)}}));
    EXPECT_EQ(w.window().window_moves(), 0u) << "a right press is no drag";
  }
  {
    FrameWindow w(title_page());
    // The zoom is set after the first frame, so another frame is drawn before the press to lay the
    // bar out at the new scale.
    w.with_window([](Window& window, App& app) { window.set_zoom(2, app); });
    w.frame();
    // The platform's (100, 20) is the element tree's (50, 10).
    w.press(100, 20, MouseButton::Right);
    // The menu position goes back to the platform in its own units: 50 × 2 = 100 and 10 × 2 = 20.
    // Passing on the element position unscaled would record (50, 10) and open the menu away from
    // the pointer.
    EXPECT_EQ(w.window().window_menus(), (std::vector<Point<Pixels>>{{px(100), px(20)}}));
    w.with_window([](Window& window, App& app) { window.set_zoom(std::nanf(""), app); });
    EXPECT_EQ(w.with_window([](Window& window, App&) { return window.zoom(); }), 2.0f)
        << "a zoom that is not a number is left as the window has it";
  }
  {
    FrameWindow w(title_page(), FrameOptions{.decorations = Decorations::server()});
    w.press(50, 10, MouseButton::Right);
    EXPECT_TRUE(w.window().window_menus().empty()) << "the window manager's bar has its own menu";
  }
}

// The first half checks positions across window states in a new window each time. The second half
// keeps one window and changes its theme.
TEST(TitleBarLook, GradientBorderPaddingTheCallersStyleAndTheLineKeptForTheDialogs) {
  struct Case {
    const char* name;
    FrameOptions options;
    bool fullscreen;
    std::function<TitleBar(TitleBar)> configure;
    // Left edge of the marker, which is the bar's left padding plus whatever the window border
    // takes on that side.
    float marker_x;
    // Bottom edge of the bar in the window as stored in WindowState, so it includes the border's
    // offset at the top.
    float bottom;
  };
  const FrameOptions untiled{.decorations = Decorations::client()};
  // The plain bar pads 12 and is 34 high. Full screen adds 0.75 × 16 = 12, giving 24. The untiled
  // window shifts both numbers by 21. The caller's values replace the defaults instead of adding
  // to them, so the marker sits at 4 and not at 16.
  const Case cases[] = {
      {"tiled", {}, false, nullptr, 12, 34},
      {"full screen: 0.75 rem more", {}, true, nullptr, 24, 34},
      {"inside the band and the line", untiled, false, nullptr, 21 + 12, 21 + 34},
      {"server-side", {.decorations = Decorations::server()}, false, nullptr, 12, 34},
      {"the caller's height and padding", {}, false,
       [](TitleBar bar) {
         bar.style().size.height = Length(px(50));
         bar.style().padding.left = DefiniteLength(px(4));
         return bar;
       },
       4, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWindow w(title_page(c.configure), c.options);
    // The window was already drawn by the constructor, so the state change needs the frame below
    // before any position is read.
    w.window().set_fullscreen(c.fullscreen);
    w.frame();
    const std::optional<Bounds<float>> marker = w.quad_of(k_title_marker);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->origin.x, c.marker_x);
    const std::optional<Pixels> bottom =
        w.with_window([](Window& window, App& app) { return root::WindowState::read(window, app).title_bar_bottom(); });
    // Comparing with a filled optional also fails when no line was stored at all.
    EXPECT_EQ(bottom, std::optional<Pixels>(px(c.bottom)));
  }

  // The look follows the theme from the next frame on.
  FrameWindow w(title_page());
  // Matching on y 0 works because this window is fully tiled. With a border band the bar would
  // start lower and nothing would be found.
  auto bar_quad = [&]() -> std::optional<Quad> {
    for (const Quad& quad : w.scene().quads())
      if (quad.background.tag == BackgroundTag::LinearGradient && quad.bounds.origin.y.value() == 0)
        return quad;
    return std::nullopt;
  };
  // The line may be drawn as a quad of its own.
  auto line_quad = [&]() -> std::optional<Quad> {
    // The bar's own quad or a separate one both match, as long as it has the bar's height of 34
    // and a bottom border of 1.
    for (const Quad& quad : w.scene().quads())
      if (quad.border_widths.bottom.value() == 1 && quad.bounds.origin.y.value() == 0 &&
          quad.bounds.size.height.value() == 34)
        return quad;
    return std::nullopt;
  };
  // Two colours are tried in the same window, so a gradient worked out once and kept would fail on
  // the second pass.
  for (Hsla title : {Hsla{0.6f, 0.5f, 0.4f, 1}, Hsla{0.1f, 0.2f, 0.9f, 1}}) {
    w.cx.update([&](App& app) { theme::Theme::global_mut(app).colors.title_bar_background = title; });
    w.frame();
    const std::optional<Quad> quad = bar_quad();
    ASSERT_TRUE(quad.has_value());
    // The lambda returns the colours by value, so this is a snapshot taken after the theme was
    // changed.
    const theme::ThemeColor colors = w.cx.with_app([](App& app) { return theme::Theme::global(app).colors; });
    EXPECT_EQ(quad->bounds.size.height.value(), 34);
    // An angle of 180 runs from top to bottom, which makes colour 0 the top edge and colour 1 the
    // bottom.
    EXPECT_EQ(quad->background.gradient_angle_or_pattern_height, 180);
    EXPECT_EQ(quad->background.color_space, ColorSpace::Srgb);
    // The expected value comes from the bar's own mixing function, so this only shows that the bar
    // uses it. The mix itself is checked against fixed numbers in the next test.
    EXPECT_EQ(quad->background.colors[0].color, title_bar_top_color(title, colors.background));
    EXPECT_EQ(quad->background.colors[1].color, title);
    EXPECT_EQ(quad->background.colors[1].percentage, 1);
    const std::optional<Quad> line = line_quad();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->border_color, colors.title_bar_border);
  }
}

// The title colour weighs 0.55 and the background 0.45, as white over black shows with its
// lightness of 0.55.
TEST(TitleBarLook, TheTopColourIsMixedInRgbWithClampedChannels) {
  struct Case {
    Hsla title;
    Hsla background;
    Hsla expected;
  };
  // In the red and blue case the lightness is (0.55 + 0) / 2 = 0.275 and the hue is (6 - 0.45 /
  // 0.55) / 6. Red keeps its full 0.55 although the title's alpha is 0.5, so the channels are
  // mixed without being weighted by alpha.
  const Case cases[] = {
      {Hsla::white(), Hsla::black(), {0, 0, 0.55f, 1}},
      // Red over blue: r 0.55, b 0.45; alpha 0.55 × 0.5 + 0.45 × 1.
      {{0, 1, 0.5f, 0.5f}, {2.0f / 3, 1, 0.5f, 1}, {(6 - 0.45f / 0.55f) / 6, 1, 0.275f, 0.725f}},
      // A lightness beyond 1 clamps to white.
      {{0, 0, 3, 1}, Hsla::white(), {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Hsla got = title_bar_top_color(c.title, c.background);
    // The mix goes from HSL to RGB and back in floats, hence a tolerance instead of equality.
    EXPECT_NEAR(got.h, c.expected.h, 1e-4);
    EXPECT_NEAR(got.s, c.expected.s, 1e-4);
    EXPECT_NEAR(got.l, c.expected.l, 1e-4);
    EXPECT_NEAR(got.a, c.expected.a, 1e-4);
  }
}

// The expected labels are in alphabetical order because button_labels sorts them. They say nothing
// about the order on screen.
TEST(WindowControls, TheRowFollowsTheWindowManagerAndLabelsEachButton) {
  struct Case {
    const char* name;
    Decorations decorations;
    fendrel::WindowControls offered;
    bool maximized;
    std::vector<std::string> labels;
  };
  // A default value offers every control. Cases that offer less switch off single fields.
  const fendrel::WindowControls all{};
  const Case cases[] = {
      {"server-side: an empty row", Decorations::server(), all, false, {}},
      {"all offered", Decorations::client(Tiling::tiled()), all, false, {"Close", "Maximize", "Minimize"}},
      {"maximised", Decorations::client(Tiling::tiled()), all, true, {"Close", "Minimize", "Restore"}},
      {"close only", Decorations::client(Tiling::tiled()), {.fullscreen = true, .maximize = false, .minimize = false},
       false, {"Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper merges accessibility updates and never drops a node, so a window shared between
    // cases could still list buttons from an earlier one.
    FrameWindow w(title_page(), FrameOptions{.decorations = c.decorations});
    w.window().set_window_controls(c.offered);
    w.window().set_maximized(c.maximized);
    EXPECT_EQ(w.button_labels(), c.labels);
  }
}

// All clicks share one window, so the order matters: maximise and restore must cancel out before
// the double click is checked against a window of normal size.
TEST(WindowControls, EachClickActsOnceAndStopsAtTheControl) {
  FrameWindow w(title_page());
  w.click(k_title_second_x, 17);
  EXPECT_TRUE(w.window().is_maximized()) << "maximise";
  w.click(k_title_second_x, 17);
  EXPECT_FALSE(w.window().is_maximized()) << "restore, in the same place";
  w.click(k_title_third_x, 17);
  EXPECT_EQ(w.window().minimize_count(), 1u);
  // On the bar the same count of 2 would zoom. The window stays unmaximised only if the control
  // keeps the click to itself.
  w.click(k_title_third_x, 17, 2);
  EXPECT_FALSE(w.window().is_maximized()) << "a double click on a control never reaches the bar";
  EXPECT_EQ(w.window().window_moves(), 0u);

  // Closing comes last, since the checks above need a live window. The fixture's frame(), which
  // runs after each input, does nothing once the window is gone.
  w.click(k_title_close_x, 17);
  EXPECT_EQ(w.find_window(), nullptr) << "close without a callback removes the window";
}

TEST(WindowControls, CloseWithACallbackRunsOnlyTheCallbackWithADefaultClick) {
  // Shared between the test and the handler, because the page builder and the handler each hold
  // their own copy of the pointer.
  auto calls = std::make_shared<std::vector<bool>>();
  FrameWindow w(title_page([calls](TitleBar bar) {
    return std::move(bar).on_close_window(
        [calls](const ClickEvent& event, Window&, App&) { calls->push_back(event.is_keyboard()); });
  }));
  w.click(k_title_close_x, 17);
  // The braces make a vector with the single element true, so this checks the number of calls as
  // well as the kind of event. A handler cannot tell from the event that the mouse was used.
  EXPECT_EQ(*calls, std::vector<bool>{true}) << "once, given a keyboard-kind default click";
  EXPECT_NE(w.find_window(), nullptr) << "closing is left to the callback";
}

TEST(WindowControls, ColoursFromTheThemeOrTheInkAndBackOnTheNextFrame) {
  FrameWindow w(title_page());
  // Three different hues, so a mix-up between the fields shows and quad_of finds only the colour
  // it is asked for.
  const TitleBarInk ink{{0.5f, 1, 0.5f, 1}, {0.2f, 1, 0.5f, 1}, {0.7f, 1, 0.5f, 1}};
  const theme::ThemeColor colors = w.cx.with_app([](App& app) { return theme::Theme::global(app).colors; });
  // Asks the app again on each call, so the same helper sees the ink after it is set below.
  auto colors_of = [&](ControlKind kind) { return w.cx.with_app([&](App& app) { return control_colors(kind, app); }); };

  // The first value is the foreground at rest. For close it is the only one of the four that the
  // ink replaces.
  const ControlColors plain{colors.foreground, colors.secondary_foreground, colors.secondary_hover_background,
                            colors.secondary_active_background};
  const ControlColors danger{colors.foreground, colors.danger_foreground, colors.danger_background,
                             colors.danger_active_background};
  for (ControlKind kind : {ControlKind::Minimize, ControlKind::Restore, ControlKind::Maximize})
    EXPECT_EQ(colors_of(kind), plain);
  EXPECT_EQ(colors_of(ControlKind::Close), danger);

  // The ink is an optional global of the app. While it is absent, the controls take their colours
  // from the theme.
  w.cx.update([&](App& app) { app.set_global(ink); });
  for (ControlKind kind : {ControlKind::Minimize, ControlKind::Restore, ControlKind::Maximize})
    EXPECT_EQ(colors_of(kind), (ControlColors{ink.foreground, ink.foreground, ink.hover_background, ink.active_background}));
  EXPECT_EQ(colors_of(ControlKind::Close),
            (ControlColors{ink.foreground, colors.danger_foreground, colors.danger_background, colors.danger_active_background}))
      << "close keeps its danger colours but rests in the ink";

  // Drawn: the hovered minimise control takes the ink's hover background,
  // and the theme's again once the ink is gone.
  w.move(k_title_third_x, 17);
  w.frame();
  EXPECT_TRUE(w.quad_of(ink.hover_background).has_value());
  // The pointer stays over the control throughout, so only the loss of the ink can change the
  // drawn colour.
  w.cx.update([](App& app) { app.remove_global<TitleBarInk>(); });
  w.frame();
  EXPECT_FALSE(w.quad_of(ink.hover_background).has_value());
  EXPECT_TRUE(w.quad_of(colors.secondary_hover_background).has_value());
}

TEST(TitleBarWindowMenu, WithoutTheWindowManagersMenuTheWindowShowsItsOwnAtThePointer) {
  FrameWindow w(title_page());
  w.window().set_window_controls(fendrel::WindowControls{.window_menu = false});
  // Maximised first, so the menu has to offer Restore in its second entry.
  w.window().set_maximized(true);
  w.press(60, 12, MouseButton::Right);
  EXPECT_TRUE(w.window().window_menus().empty());

  // Yields nothing when the window has no overlay or its menu is closed, so the assertion below
  // covers both. The later reads dereference without a check and rely on that assertion.
  auto open_menu = [&]() -> std::optional<Entity<menu::popup_menu::PopupMenu>> {
    return w.with_window([](Window& window, App& app) -> std::optional<Entity<menu::popup_menu::PopupMenu>> {
      const auto overlay = root::WindowState::native_menu_overlay(window, app);
      if (!overlay || !overlay->read(app).open())
        return std::nullopt;
      return overlay->read(app).open()->menu;
    });
  };
  const std::optional<Entity<menu::popup_menu::PopupMenu>> shown = open_menu();
  ASSERT_TRUE(shown.has_value());
  const Point<Pixels> at = w.with_window([](Window& window, App& app) {
    return root::WindowState::native_menu_overlay(window, app)->read(app).open()->position;
  });
  EXPECT_EQ(at, (Point<Pixels>{px(60), px(12)}));
  std::vector<std::string> labels;
  w.cx.with_app([&](App& app) {
    // Entries for which as_item gives nothing are skipped. The labels stay in menu order, unlike
    // the sorted ones from button_labels.
    for (const auto& item : shown->read(app).menu_items())
      if (const auto* entry = item.as_item())
        labels.emplace_back(entry->label.view());
  });
  EXPECT_EQ(labels, (std::vector<std::string>{"Minimize", "Restore", "Close"}));

  // Its first entry minimises the window, as the control does.
  w.with_window([&](Window& window, App& app) {
    app.update_entity(*shown, [&](menu::popup_menu::PopupMenu& m, Context<menu::popup_menu::PopupMenu>& cx) {
      // Index 0 is Minimize in the list just checked. It has to be selected before confirm, which
      // acts on the selected entry.
      m.set_selected_index(0, cx);
      m.confirm(fendrel_base::actions::Confirm(), window, cx);
    });
  });
  // Lets work queued by the confirm finish before the count is read.
  w.cx.run_until_parked();
  EXPECT_EQ(w.window().minimize_count(), 1u);
}

}  // namespace
}  // namespace fendrel_component::title_bar
