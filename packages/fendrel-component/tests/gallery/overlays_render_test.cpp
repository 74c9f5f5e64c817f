// The "overlays" view drawn headless on the GPU against its references:
// the four edge popovers (below start, below end, above start, above end),
// a centred and a side panel with arrows, all inside the window; every
// trigger with an accessibility label.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

base::Result<HeadlessRunResult> overlays_draw(std::string_view mode, ShellRunOptions options = {}) {
  GalleryShell shell = component_gallery_shell();
  EXPECT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
  const GalleryView* view = shell.find_view("overlays");
  if (view == nullptr)
    return base::failure("no overlays view");
  return run_shell_headless(shell, *view, options);
}

TEST(OverlaysView, ThePlacementsAndTheArrowsMatchTheirReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  // The panels at the end of their entrance, in the first frame.
  ShellRunOptions settled;
  settled.reduce_motion = true;
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = overlays_draw(mode, settled);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-overlays-") + mode);
  }
}

TEST(OverlaysView, EveryTriggerHasAnAccessibilityLabel) {
  fendrel::testing::use_test_fonts();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = overlays_draw("light", options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::size_t controls = 0;
  std::size_t panels = 0;
  for (const auto& [id, node] : drawn->a11y->nodes) {
    if (node.role == fendrel::A11yRole::Dialog)
      ++panels;
    if (node.role != fendrel::A11yRole::Button && node.role != fendrel::A11yRole::CheckBox &&
        node.role != fendrel::A11yRole::Switch)
      continue;
    ++controls;
    EXPECT_TRUE(node.label && !node.label->empty()) << "a control without a name";
  }
  // Four tools, the check box, the switch, six popover triggers, the card's.
  EXPECT_EQ(controls, 13u);
  EXPECT_EQ(panels, 6u);
}

}  // namespace
}  // namespace fendrel_component::gallery
