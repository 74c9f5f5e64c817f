// The "text" view drawn headless on the GPU with its shimmers standing at a
// fixed time, light and dark, against its references; a dashed rule's
// 4 px dashes and 2 px gaps on one pixel row; and a click on "Rebind"
// moving the key cap to the action's new shortcut.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Sets the theme and freezes the shimmers at `at`, without which two draws of the same view could
// differ. The checks are EXPECT and not ASSERT because a fatal gtest assertion cannot be used in a
// function that returns a value.
GalleryShell text_view_shell(std::string_view mode, std::string_view at = "1000") {
  GalleryShell shell = component_gallery_shell();
  EXPECT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
  EXPECT_TRUE(*shell.parse_option("--shimmer-at", [&]() -> base::Result<std::string_view> { return at; }));
  return shell;
}

// A missing view becomes a failed result, so the calling test reports it by its own assertion and
// no null pointer is dereferenced.
base::Result<HeadlessRunResult> text_view_draw(const GalleryShell& shell, ShellRunOptions options = {}) {
  const GalleryView* view = shell.find_view("text");
  if (view == nullptr)
    return base::failure("no text view");
  return run_shell_headless(shell, *view, options);
}

// One channel below 235 is enough: (234, 255, 255) is ink, (235, 235, 235) is not. This suits dark
// marks on a light ground, so it is used on pictures of the light theme.
bool text_view_inked(const fendrel::headless::Pixmap& pixels, int x, int y) {
  const auto p = pixels.pixel(x, y);
  return p[0] < 235 || p[1] < 235 || p[2] < 235;
}

TEST(TextView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = text_view_draw(text_view_shell(mode));
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-text-") + mode);
  }
}

TEST(TextView, TheShimmerTimeMovesTheBand) {
  fendrel::testing::use_test_fonts();
  const base::Result<HeadlessRunResult> early = text_view_draw(text_view_shell("light", "700"));
  const base::Result<HeadlessRunResult> late = text_view_draw(text_view_shell("light", "1300"));
  ASSERT_TRUE(early && late);
  EXPECT_NE(early->pixels, late->pixels);
  GalleryShell shell = component_gallery_shell();
  // The Result itself is tested here, not the bool inside it as in text_view_shell: a time that is
  // no number must be refused with an error.
  EXPECT_FALSE(shell.parse_option("--shimmer-at", []() -> base::Result<std::string_view> { return "soon"; }));
}

TEST(TextView, ADashedRuleIsFourPixelsOnTwoOffOnOneRow) {
  fendrel::testing::use_test_fonts();
  const base::Result<HeadlessRunResult> drawn = text_view_draw(text_view_shell("light"));
  ASSERT_TRUE(drawn) << drawn.error().message;
  const fendrel::headless::Pixmap& pixels = drawn->pixels;
  // The dashed rule is the only row of the right column inked in runs:
  // find the row with the most ink changes.
  const int x0 = 660, x1 = 920;
  // A later row replaces the best one only with strictly more changes, so the topmost of equal
  // rows wins. best_row stays -1 until a row with a change is found; the assertion after the loop
  // stops the test before -1 is used.
  int best_row = -1, best_changes = 0;
  for (int y = 300; y < pixels.height(); ++y) {
    int changes = 0;
    for (int x = x0 + 1; x < x1; ++x)
      changes += text_view_inked(pixels, x, y) != text_view_inked(pixels, x - 1, y);
    if (changes > best_changes) {
      best_changes = changes;
      best_row = y;
    }
  }
  // A period of 4 + 2 px over the 260 columns gives 86 changes between ink and ground, so 60
  // leaves room while still telling a dashed rule from a row of text.
  ASSERT_GT(best_changes, 60) << "a row of dashes";
  std::vector<int> runs;
  // The loop below alternates from this state, and the check of the runs takes even indices for
  // dashes; starting in a gap would swap the two.
  bool inked = text_view_inked(pixels, x0, best_row);
  ASSERT_TRUE(inked) << "the rule starts with a dash at its left end";
  int length = 0;
  // Stops one period before the right end, and the run still open there is not stored, so a run
  // cut short by the end is never measured. A correct rule yields 84 runs.
  for (int x = x0; x < x1 - 6; ++x) {
    if (text_view_inked(pixels, x, best_row) == inked) {
      ++length;
      continue;
    }
    runs.push_back(length);
    inked = !inked;
    // The pixel that ended the old run is the first of the new one, hence 1 and not 0.
    length = 1;
  }
  ASSERT_GT(runs.size(), 20u);
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(runs[i], i % 2 == 0 ? 4 : 2) << "run " << i << " at row " << best_row;
  // A line lying across two pixel rows would leave ink in a neighbouring row, and the run lengths
  // alone would not show it.
  for (int x = x0; x < x1; ++x) {
    EXPECT_FALSE(text_view_inked(pixels, x, best_row - 1)) << "one pixel row: the half-pixel line, at x " << x;
    EXPECT_FALSE(text_view_inked(pixels, x, best_row + 1)) << "at x " << x;
  }
}

TEST(TextView, RebindMovesTheKeyCap) {
  fendrel::testing::use_test_fonts();
  const base::Result<HeadlessRunResult> before = text_view_draw(text_view_shell("light"));
  ShellRunOptions options;
  // The place is fixed in the view's coordinates and must land on "Rebind"; if the layout moves,
  // the click in text_window_test.cpp, which uses the same point, has to move too.
  options.script = *fendrel_base::gallery::parse_script("click 268,110");
  const base::Result<HeadlessRunResult> after = text_view_draw(text_view_shell("light"), options);
  ASSERT_TRUE(before && after);
  fendrel::testing::expect_matches_reference(after->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-text-rebound");
  // Compares the two draws directly, so a click without effect fails here whatever the reference
  // picture holds.
  EXPECT_NE(before->pixels, after->pixels);
}

}  // namespace
}  // namespace fendrel_component::gallery
