// The "buttons" view drawn headless on the GPU: light and dark against their
// references (under reduced motion, so the loading spinners stand at rest);
// the hover and press looks reached through the shell's script steps and
// read back from the pixels against the theme's colours; and both toggles
// clicked through a script, against a reference of their own.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "buttons_view.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel_component/button/colors.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_script.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ScriptStep;
using fendrel_base::gallery::ShellRunOptions;

GalleryShell buttons_shell(std::string_view word) {
  GalleryShell shell = component_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return word; });
  EXPECT_TRUE(taken && *taken) << word;
  return shell;
}

base::Result<HeadlessRunResult> buttons_draw(std::string_view mode, std::vector<ScriptStep> script = {}) {
  const GalleryShell shell = buttons_shell(mode);
  const GalleryView* view = shell.find_view("buttons");
  if (view == nullptr)
    return base::failure("no buttons view");
  ShellRunOptions options;
  options.reduce_motion = true;
  options.script = std::move(script);
  return run_shell_headless(shell, *view, options);
}

std::vector<ScriptStep> buttons_script(std::string_view text) {
  base::Result<std::vector<ScriptStep>> steps = fendrel_base::gallery::parse_script(text);
  EXPECT_TRUE(steps) << steps.error().message;
  return steps ? std::move(*steps) : std::vector<ScriptStep>{};
}

// A left press held at (x, y): a step of the script the shell runs, with no
// release after it.
ScriptStep buttons_press_step(float x, float y) {
  ScriptStep step;
  step.text = "press";
  step.inputs.push_back(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false});
  return step;
}

TEST(ButtonsView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = buttons_draw(mode);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-buttons-") + mode);
  }
}

// A point in the left padding of the grid's button at (row, column), clear
// of its label and border.
struct ButtonsPoint {
  float x, y;
};
ButtonsPoint buttons_fill_point(int row, int column) {
  return {k_buttons_grid_left + k_buttons_cell_width * static_cast<float>(column) + 5,
          k_buttons_grid_top + k_buttons_cell_height * static_cast<float>(row) + 16};
}

// `color` over an opaque `under`, as the renderer blends.
std::array<int, 3> buttons_over(Hsla color, Hsla under) {
  const Rgba top = color.to_rgba();
  const Rgba bottom = under.to_rgba();
  const auto mix = [&](float a, float b) { return static_cast<int>(std::lround((a * top.a + b * (1 - top.a)) * 255)); };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

bool buttons_pixel_near(const headless::Pixmap& pixels, ButtonsPoint at, std::array<int, 3> expected) {
  const auto p = pixels.pixel(static_cast<int>(at.x), static_cast<int>(at.y));
  for (int i = 0; i < 3; ++i)
    if (std::abs(static_cast<int>(p[i]) - expected[i]) > 3)
      return false;
  return true;
}

TEST(ButtonsView, HoverAndPressThroughTheScriptShowTheThemesColours) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    SCOPED_TRACE(mode);
    theme::Theme theme = theme::Theme::from(std::string_view(mode) == "dark" ? *theme::ThemeColor::dark()
                                                                             : *theme::ThemeColor::light());
    theme.mode = std::string_view(mode) == "dark" ? theme::ThemeMode::Dark : theme::ThemeMode::Light;
    const Hsla page = theme.colors.background;
    // Primary (row 1) at rest, hovered and pressed, and Danger outline
    // (row 3, column 4) the same way.
    struct Case {
      int row, column;
      button::ButtonVariant variant;
      bool outline;
    };
    for (const Case& c : {Case{1, 0, button::ButtonVariant::Primary, false},
                          Case{3, 4, button::ButtonVariant::Danger, true}}) {
      const ButtonsPoint at = buttons_fill_point(c.row, c.column);
      const std::string move = "move " + std::to_string(at.x) + "," + std::to_string(at.y);
      const base::Result<HeadlessRunResult> rest = buttons_draw(mode);
      const base::Result<HeadlessRunResult> hovered = buttons_draw(mode, buttons_script(move));
      std::vector<ScriptStep> press = buttons_script(move);
      press.push_back(buttons_press_step(at.x, at.y));
      const base::Result<HeadlessRunResult> pressed = buttons_draw(mode, std::move(press));
      ASSERT_TRUE(rest && hovered && pressed);
      EXPECT_TRUE(buttons_pixel_near(rest->pixels, at,
                                     buttons_over(c.variant.resting(c.outline, theme).background.solid, page)));
      EXPECT_TRUE(buttons_pixel_near(hovered->pixels, at,
                                     buttons_over(c.variant.hovered(c.outline, theme).background.solid, page)));
      EXPECT_TRUE(buttons_pixel_near(pressed->pixels, at,
                                     buttons_over(c.variant.active(c.outline, theme).background.solid, page)));
    }
    // A disabled button looks the same under the pointer and pressed.
    const ButtonsPoint disabled = buttons_fill_point(1, 2);
    const std::string move = "move " + std::to_string(disabled.x) + "," + std::to_string(disabled.y);
    std::vector<ScriptStep> press = buttons_script(move);
    press.push_back(buttons_press_step(disabled.x, disabled.y));
    const base::Result<HeadlessRunResult> rest = buttons_draw(mode);
    const base::Result<HeadlessRunResult> pressed = buttons_draw(mode, std::move(press));
    ASSERT_TRUE(rest && pressed);
    const auto a = rest->pixels.pixel(static_cast<int>(disabled.x), static_cast<int>(disabled.y));
    const auto b = pressed->pixels.pixel(static_cast<int>(disabled.x), static_cast<int>(disabled.y));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
  }
}

TEST(ButtonsView, EveryButtonAndCounterIsNamedForAssistiveTechnology) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = buttons_shell("light");
  const GalleryView* view = shell.find_view("buttons");
  ASSERT_NE(view, nullptr);
  ShellRunOptions options;
  options.reduce_motion = true;
  options.a11y = true;
  // One click on Primary at rest first, so a counter shows a count.
  const ButtonsPoint at = buttons_fill_point(1, 0);
  options.script = buttons_script("click " + std::to_string(at.x) + "," + std::to_string(at.y));
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  ASSERT_TRUE(drawn->a11y);
  std::map<std::string, const A11yNode*> named;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.label)
      named[*node.label] = &node;
  std::size_t buttons = 0;
  for (const auto& [id, node] : drawn->a11y->nodes)
    buttons += node.role == A11yRole::Button || node.role == A11yRole::Link ? 1 : 0;
  std::size_t unnamed = 0;
  for (const auto& [id, node] : drawn->a11y->nodes)
    unnamed += (node.role == A11yRole::Button || node.role == A11yRole::Link) && !node.label ? 1 : 0;
  EXPECT_EQ(unnamed, 0u);
  // The grid, the rows below it and the two toggles.
  EXPECT_GE(buttons, static_cast<std::size_t>(k_buttons_grid_rows * k_buttons_grid_columns + 20));
  for (const char* name : {"Primary rest", "Link outline loading", "Custom outline disabled", "Size Large",
                           "Rounded Custom 16", "Icon XSmall", "Caret", "Group tinted", "Skin", "Bare buttons"})
    EXPECT_TRUE(named.contains(name)) << name;
  ASSERT_TRUE(named.contains("Primary rest counter"));
  EXPECT_EQ(named["Primary rest counter"]->value, std::optional<std::string>("clicks 1, presses 1"));
  ASSERT_TRUE(named.contains("Primary disabled counter"));
  EXPECT_EQ(named["Primary disabled counter"]->value, std::optional<std::string>("clicks 0, presses 0"));
  // Links announce the link role.
  ASSERT_TRUE(named.contains("Link rest"));
  EXPECT_EQ(named["Link rest"]->role, A11yRole::Link);
}

TEST(ButtonsView, TheSkinAndBareTogglesThroughTheScript) {
  fendrel::testing::use_test_fonts();
  // "Skin" then "Bare buttons", then the pointer parked in a corner.
  const base::Result<HeadlessRunResult> drawn =
      buttons_draw("light", buttons_script("click 30,26; click 130,26; move 1070,790"));
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(
      drawn->pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT}, "gallery-buttons-skin-bare");
}

}  // namespace
}  // namespace fendrel_component::gallery
