// The "dialogs" view drawn headless through the gallery's window root: the
// dialog at rest after its entrance, the same picture in the first frame
// under reduced motion, and two stacked dialogs under one tint, against
// their references. The headless run's frames are not on a fixed clock: the
// entrance at fixed times, and a dialog without its tint, are drawn from the
// test platform's frames on its virtual clock, with no text or icon, which
// the GPU canvas cannot draw from the test platform's atlas.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"
#include "root/window_state_fixture.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

base::Result<HeadlessRunResult> dialogs_view_draw(std::string_view script, bool reduce_motion = false) {
  GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("dialogs");
  if (view == nullptr)
    return base::failure("no dialogs view");
  ShellRunOptions options;
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps = fendrel_base::gallery::parse_script(script);
  if (!steps)
    return base::failure(steps.error().message);
  options.script = std::move(*steps);
  options.reduce_motion = reduce_motion;
  return run_shell_headless(shell, *view, options);
}

// "Open dialog" sits at 75,116; the first dialog's "Open second dialog" at
// 424,171 once it rests.
TEST(DialogsView, AtRestReducedMotionShowsTheEndAtOnceAndStacksShareOneTint) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* script;
    bool reduce_motion;
    const char* reference;
  };
  for (const Case& c : {
           Case{"click 75,116; wait 250", false, "gallery-dialogs-250ms"},
           Case{"click 75,116", true, "gallery-dialogs-250ms"},
           Case{"click 75,116; wait 300; click 424,171; wait 300", false, "gallery-dialogs-stacked"},
       }) {
    SCOPED_TRACE(c.script);
    const base::Result<HeadlessRunResult> drawn = dialogs_view_draw(c.script, c.reduce_motion);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

class DialogsMotion : public root::testing::ComponentWindowTest {
 protected:
  void SetUp() override { open(1, {fendrel::px(240), fendrel::px(160)}); }

  // A dialog of one coloured block and no close button.
  void open_block_dialog() {
    open_dialog(root::dialog_builder([](dialog::Dialog d, fendrel::Window&, fendrel::App&) {
      return std::move(d).width(fendrel::px(160)).close_button(false).child(
          fendrel::testing::sized(fendrel::div().background(fendrel::Fill(fendrel::Hsla{0.55f, 0.6f, 0.55f, 1})), 120, 30));
    }));
  }
  void draw_at(fendrel::Duration after) {
    if (after > fendrel::Duration{})
      cx.advance_clock(after);
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // The drawn frame, matched against its reference.
  fendrel::headless::Pixmap expect_picture(const char* name) {
    auto canvas = fendrel::headless::GpuCanvas::create({fendrel::DevicePixels(240), fendrel::DevicePixels(160)});
    const fendrel::Scene* scene = test_window(cx, window).last_drawn_scene();
    base::Result<fendrel::headless::Pixmap> pixels = base::failure("nothing drawn");
    if (canvas && scene != nullptr && (*canvas)->draw(*scene, fendrel::Rgba{1, 1, 1, 1}))
      pixels = (*canvas)->read_pixels();
    if (!pixels) {
      ADD_FAILURE() << (canvas ? pixels.error().message : canvas.error().message);
      return {};
    }
    fendrel::testing::expect_matches_reference(*pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               name);
    return *pixels;
  }
};

TEST_F(DialogsMotion, TheEntranceAt0And125And250Ms) {
  using namespace std::chrono_literals;
  open_block_dialog();
  draw_at(0ms);
  expect_picture("dialogs-entrance-0ms");
  draw_at(125ms);
  expect_picture("dialogs-entrance-125ms");
  draw_at(125ms);
  expect_picture("dialogs-entrance-250ms");
}

// The lower dialog's overlay is drawn with `overlay_visible` off: unfilled,
// so two dialogs darken the window no more than one.
TEST_F(DialogsMotion, OfTwoStackedDialogsOnlyTheTopOverlayIsFilled) {
  using namespace std::chrono_literals;
  open_block_dialog();
  draw_at(0ms);
  draw_at(400ms);
  const fendrel::headless::Pixmap one = expect_picture("dialogs-entrance-250ms");
  open_block_dialog();
  draw_at(0ms);
  draw_at(400ms);
  const fendrel::headless::Pixmap two = expect_picture("dialogs-stacked-blocks");
  ASSERT_FALSE(one.rgba.empty());
  ASSERT_FALSE(two.rgba.empty());
  // A corner outside both panels.
  EXPECT_TRUE(std::ranges::equal(one.pixel(4, 150), two.pixel(4, 150)));
}

}  // namespace
}  // namespace fendrel_component::gallery
