// The "window-frame" view drawn headless through the gallery's window root,
// as a window that draws its own frame: the title bar with its controls in
// the light and the dark theme, with the application's ink, and maximised
// (every edge tiled, so no band); and, from the test platform's frames, a
// bordered page with its drop shadow and one tiled on the left.
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"
#include "title_bar/frame_fixture.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

base::Result<HeadlessRunResult> window_frame_draw(std::string_view script) {
  GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("window-frame");
  if (view == nullptr)
    return base::failure("no window-frame view");
  ShellRunOptions options;
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps = fendrel_base::gallery::parse_script(script);
  if (!steps)
    return base::failure(steps.error().message);
  options.script = std::move(*steps);
  return run_shell_headless(shell, *view, options);
}

// In the 640 × 400 window the band is 20 wide and the line 1: the bar runs
// from y 21 to 55; the ink switch is the first row under it, the theme
// switch the second.
TEST(WindowFrameView, TheBarWithItsControlsLightDarkInkedAndMaximised) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* script;
    const char* reference;
  };
  for (const Case& c : {
           Case{"wait 50", "gallery-window-frame-light"},
           Case{"click 50,120; wait 300", "gallery-window-frame-dark"},
           Case{"click 50,84; wait 300", "gallery-window-frame-ink"},
           Case{"click 500,38 2; wait 300", "gallery-window-frame-maximized"},
       }) {
    SCOPED_TRACE(c.script);
    const base::Result<HeadlessRunResult> drawn = window_frame_draw(c.script);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

// A page of one colour inside the border, from the test platform's frame.
TEST(WindowFrameView, ABorderWithItsShadowAndOneTiledOnTheLeft) {
  using namespace fendrel;
  struct Case {
    Tiling tiling;
    const char* reference;
  };
  for (const Case& c : {Case{{}, "window-border-shadow"}, Case{{.left = true}, "window-border-left-tiled"}}) {
    SCOPED_TRACE(c.reference);
    frame_testing::FrameWindow w(
        [](Window&, App&) {
          Div page = div();
          page.style().size.width = Length(relative(1));
          page.style().size.height = Length(relative(1));
          page.style().background = Fill(Hsla{0.58f, 0.5f, 0.6f, 1});
          return into_any_element(std::move(page));
        },
        frame_testing::FrameOptions{.decorations = Decorations::client(c.tiling), .size = {px(160), px(120)}});
    auto canvas = headless::GpuCanvas::create({DevicePixels(160), DevicePixels(120)});
    ASSERT_TRUE(canvas) << canvas.error().message;
    const Scene* scene = w.window().last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE((*canvas)->draw(*scene, Rgba{1, 1, 1, 1}));
    base::Result<headless::Pixmap> pixels = (*canvas)->read_pixels();
    ASSERT_TRUE(pixels) << pixels.error().message;
    fendrel::testing::expect_matches_reference(*pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
