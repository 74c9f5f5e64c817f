// The "code" view drawn headless matches its reference picture: code blocks
// coloured by their languages under the built-in light theme, the nested
// fence's Python included.
#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

TEST(CodeView, MatchesItsReference) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("code");
  ASSERT_NE(view, nullptr);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-code");
}

}  // namespace
}  // namespace fendrel_component::gallery
