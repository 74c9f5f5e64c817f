// The "colours" view drawn headless on the GPU matches its reference
// picture, and its accessibility tree names every swatch by its text.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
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

}  // namespace
}  // namespace fendrel_component::gallery
