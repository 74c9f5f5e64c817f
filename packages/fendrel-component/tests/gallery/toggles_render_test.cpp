// The "toggles" view drawn headless on the GPU, light and dark, against its
// references, with an accessibility label on every control; and a switch's
// thumb mid-way, drawn from the test platform's frames at fixed times of its
// virtual clock. (The check mark is an SVG sprite in the test platform's own
// atlas, which the GPU canvas cannot draw: its fade at fixed times is read
// from the scene in the unit tests.)
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

GalleryShell toggles_shell(std::string_view mode) {
  GalleryShell shell = component_gallery_shell();
  EXPECT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
  return shell;
}

// Takes the shell ready made, so the caller sets the theme first through toggles_shell; a view
// that is not found comes back as an error.
base::Result<HeadlessRunResult> toggles_draw(const GalleryShell& shell, ShellRunOptions options = {}) {
  const GalleryView* view = shell.find_view("toggles");
  if (view == nullptr)
    return base::failure("no toggles view");
  return run_shell_headless(shell, *view, options);
}

TEST(TogglesView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = toggles_draw(toggles_shell(mode));
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-toggles-") + mode);
  }
}

TEST(TogglesView, EveryControlHasAnAccessibilityLabel) {
  fendrel::testing::use_test_fonts();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = toggles_draw(toggles_shell("light"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::size_t boxes = 0;
  std::size_t switches = 0;
  std::size_t sliders = 0;
  std::size_t buttons = 0;
  for (const auto& [id, node] : drawn->a11y->nodes) {
    // Picks the counter for the node's role. Any other role gives null and is skipped below, so it
    // is neither counted nor required to have a label.
    std::size_t* count = node.role == fendrel::A11yRole::CheckBox ? &boxes
                         : node.role == fendrel::A11yRole::Switch ? &switches
                         : node.role == fendrel::A11yRole::Slider ? &sliders
                         : node.role == fendrel::A11yRole::Button ? &buttons
                                                                  : nullptr;
    if (count == nullptr)
      continue;
    ++*count;
    // A missing label and an empty one both fail. The loop goes on after a failure, so one run
    // reports every unnamed control.
    EXPECT_TRUE(node.label && !node.label->empty()) << "a control without a name";
  }
  // The counts are exact, so a control added to or removed from the view needs a change here. They
  // also keep the loop above from passing on a tree that holds no controls.
  EXPECT_EQ(boxes, 10u);
  EXPECT_EQ(switches, 6u);
  EXPECT_EQ(sliders, 2u);
  EXPECT_EQ(buttons, 1u);
}

// Two switches on the test platform's virtual clock, the regular and the
// small one, both turned on after their first frame at rest.
class TogglesMotionStage {
 public:
  // Public because the test sizes its canvas from the same two numbers as the window; the two must
  // stay equal.
  static constexpr int k_width = 120;
  static constexpr int k_height = 40;

  // Draws one frame with both switches off, turns them on and draws a second at the same virtual
  // time. The motion therefore starts at time zero, and advance_to counts from there.
  TogglesMotionStage() {
    using namespace fendrel;
    m_handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        m_cx,
        [on = m_on](auto&) {
          // The closure holds its own share of the flag and reads it when it builds the tree, so a
          // later write through m_on shows in the next tree built.
          return fendrel::testing::Tree{[on](Window&, App& app) {
            // Theme::global below needs the theme to exist, and the guard keeps later builds from
            // setting it up again.
            if (!app.has_global<theme::Theme>())
              theme::init(app);
            Div stage = fendrel::testing::sized(div(), k_width, k_height)
                            .background(Fill(theme::Theme::global(app).colors.background))
                            .display(Display::Flex)
                            .gap(DefiniteLength(px(12)))
                            .padding(DefiniteLength(px(10)));
            return into_any_element(
                std::move(stage)
                    .child(switch_::Switch("motion-switch").checked(*on))
                    .child(switch_::Switch("motion-small").with_size(styled::ComponentSize::Small).checked(*on)));
          }};
        },
        {fendrel::px(k_width), fendrel::px(k_height)});
    frame();
    *m_on = true;
    // Writing a plain bool tells the window nothing, so the redraw is asked for explicitly.
    fendrel::testing::in_window(m_cx, m_handle, [](fendrel::Window& window, fendrel::App&) { window.refresh(); });
    frame();
  }

  // `at` is the time since the motion began, not a step: calls with 48, 96 and 1000 ms move the
  // clock by 48, 48 and 904 ms. A time already reached leaves the clock alone but still draws a
  // frame.
  void advance_to(fendrel::Duration at) {
    if (at > m_at)
      m_cx.advance_clock(at - m_at);
    m_at = std::max(m_at, at);
    frame();
  }

  // Draws the scene of the last frame and makes no new one, so advance_to has to come first for
  // the picture to show the wanted time.
  base::Result<fendrel::headless::Pixmap> pixels(fendrel::headless::GpuCanvas& canvas) {
    const fendrel::Scene* scene = fendrel::testing::test_window(m_cx, m_handle).last_drawn_scene();
    if (scene == nullptr)
      return base::failure("nothing drawn");
    TRY(canvas.draw(*scene, fendrel::Rgba{1, 1, 1, 1}));
    return canvas.read_pixels();
  }

 private:
  // Frames are requested by hand, from the constructor and advance_to, which ties each picture to
  // one known virtual time.
  void frame() {
    fendrel::testing::test_window(m_cx, m_handle).simulate_request_frame({.must_present = false, .must_render = true});
  }

  // Shared with the view's closure, so the flag lives as long as either of them holds it.
  std::shared_ptr<bool> m_on = std::make_shared<bool>(false);
  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_handle;
  // The virtual time reached so far; it never goes back.
  fendrel::Duration m_at{};
};

TEST(TogglesMotion, TheThumbMidWayAtFixedTimes) {
  auto canvas = fendrel::headless::GpuCanvas::create(
      {fendrel::DevicePixels(TogglesMotionStage::k_width), fendrel::DevicePixels(TogglesMotionStage::k_height)});
  ASSERT_TRUE(canvas) << canvas.error().message;
  TogglesMotionStage stage;
  // One stage passes through all the times, so they must stand in rising order: an earlier time
  // after a later one would be drawn at the later one.
  for (const auto& [at, name] : {std::pair{48ms, "toggles-motion-48ms"}, std::pair{96ms, "toggles-motion-96ms"},
                                 std::pair{1000ms, "toggles-motion-rest"}}) {
    stage.advance_to(at);
    const base::Result<fendrel::headless::Pixmap> pixels = stage.pixels(**canvas);
    ASSERT_TRUE(pixels) << pixels.error().message;
    fendrel::testing::expect_matches_reference(*pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               name);
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
