// The "colours" view drawn headless on the GPU matches its reference
// picture, and its accessibility tree names every swatch by its text.
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/view/view.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

TEST(ColoursView, MatchesItsReferenceAtEachScale) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("colours");
  ASSERT_NE(view, nullptr);
  for (const auto& [scale, reference] : {std::pair{1.0f, "gallery-colours"}, std::pair{2.0f, "gallery-colours@2x"}}) {
    ShellRunOptions options;
    options.scale = scale;
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    EXPECT_EQ(drawn->pixels.width(), static_cast<int>(view->size.width.value() * scale));
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               reference);
  }
}

TEST(ColoursView, EverySwatchIsLabelledWithItsText) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("colours"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::multiset<std::string> images;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.role == fendrel::A11yRole::Image && node.label)
      images.insert(*node.label);
  // 242 shades, black and white; 14 colour texts; 8 gradients; 10 mixes.
  EXPECT_EQ(images.size(), 244u + 14u + 8u + 10u);
  for (const char* label : {"slate-50", "slate-950", "zinc-500", "rose-950", "black", "white", "#0a0a0a",
                            "blue-300/50", "-500", " #fff", "linear-gradient(135deg, red, blue)",
                            "linear-gradient(90deg, red, blue) (alpha at most 0.3)", "linear-gradient(45, red, blue)",
                            "mix_oklab(red, blue, 0.25)", "mix_oklab(white, black, 1)"})
    EXPECT_EQ(images.count(label), 1u) << label;
  // A text shown in two places is named in both.
  EXPECT_EQ(images.count("slate-500"), 2u);
}

// What the probe view saw of the reduced-motion flag: when it was made and
// at its last render.
struct MotionSeen {
  std::optional<bool> made;
  std::optional<bool> rendered;
};
MotionSeen g_motion_seen;

struct MotionProbe {
  fendrel::Div render(fendrel::Window&, fendrel::Context<MotionProbe>& cx) {
    g_motion_seen.rendered = cx.app().reduced_motion();
    return fendrel::div();
  }
};

fendrel::AnyView make_motion_probe(fendrel::App& app) {
  g_motion_seen.made = app.reduced_motion();
  return fendrel::AnyView(app.new_entity<MotionProbe>([](fendrel::Context<MotionProbe>&) { return MotionProbe{}; }));
}

// --reduce-motion turns the user's setting on after the program's start-up
// (which starts following the desktop's setting) and before the first frame,
// and it holds to the last frame.
TEST(GalleryShellReduceMotion, IsOnFromTheFirstFrameToTheLast) {
  GalleryShell shell = component_gallery_shell();
  shell.add_view({"motion-probe", "", {fendrel::Pixels(40), fendrel::Pixels(30)}, &make_motion_probe});
  ShellRunOptions options;
  options.reduce_motion = true;
  g_motion_seen = {};
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("motion-probe"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ(g_motion_seen.made, std::optional<bool>(true));
  EXPECT_EQ(g_motion_seen.rendered, std::optional<bool>(true));
}

}  // namespace
}  // namespace fendrel_component::gallery
