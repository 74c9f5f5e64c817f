// The "icons" view drawn headless on the GPU, light and dark (under reduced
// motion, so the spinners and the loading ring stand at rest), against its
// references; and a progress ring's arc read back from the pixels: it
// starts at twelve o'clock and runs clockwise in proportion to its value.
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel_component/progress/progress_circle.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

GalleryShell icons_shell(std::string_view word) {
  GalleryShell shell = component_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return word; });
  EXPECT_TRUE(taken && *taken) << word;
  return shell;
}

TEST(IconsView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const GalleryShell shell = icons_shell(mode);
    const GalleryView* view = shell.find_view("icons");
    ASSERT_NE(view, nullptr);
    ShellRunOptions options;
    options.reduce_motion = true;
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-icons-") + mode);
  }
}

// One black ring of 80 × 80 at (10, 10) on white, at the value the test sets.
float g_ring_value = 0;

struct RingPage {
  Div render(Window&, Context<RingPage>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(Hsla::white()))
        .padding(DefiniteLength(px(10)))
        .child(progress::progress_circle("ring")
                   .value(g_ring_value)
                   .color(Hsla::black())
                   .size(Size<Length>{Length(px(80)), Length(px(80))}));
  }
};

AnyView make_ring_page(App& app) {
  return AnyView(app.new_entity<RingPage>([](Context<RingPage>&) { return RingPage{}; }));
}

// Dark where the arc is, light (the faint track) elsewhere on the ring.
bool ring_dark_at(const headless::Pixmap& pixels, float turn) {
  const float angle = turn * 2.0f * std::numbers::pi_v<float>;
  // Middle of the 5-pixel stroke, clockwise from twelve o'clock.
  const float radius = 37.5f;
  const int x = static_cast<int>(std::lround(50 + radius * std::sin(angle)));
  const int y = static_cast<int>(std::lround(50 - radius * std::cos(angle)));
  return pixels.pixel(x, y)[0] < 100;
}

TEST(IconsView, ARingsArcStartsAtTwelveAndRunsClockwiseInProportion) {
  fendrel::testing::use_test_fonts();
  GalleryShell shell = component_gallery_shell();
  shell.add_view({"ring", "one ring", {Pixels(100), Pixels(100)}, &make_ring_page});
  const GalleryView* view = shell.find_view("ring");
  ASSERT_NE(view, nullptr);
  for (float value : {25.0f, 60.0f}) {
    g_ring_value = value;
    ShellRunOptions options;
    options.reduce_motion = true;
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    const float end = value / 100.0f;
    for (float turn = 0.02f; turn < 1.0f; turn += 0.04f) {
      // A margin around the ends, where the edge is antialiased.
      if (std::abs(turn - end) < 0.02f)
        continue;
      EXPECT_EQ(ring_dark_at(drawn->pixels, turn), turn < end) << value << " at " << turn << " of a turn";
    }
    // The faint track is there past the arc's end, lighter than the arc but
    // not white.
    const auto track = drawn->pixels.pixel(28, 20);
    EXPECT_GT(track[0], 150);
    EXPECT_LT(track[0], 250);
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
