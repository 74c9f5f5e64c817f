// The "window" view drawn headless on the GPU through the gallery's window
// root, light and dark, and with a stand-in dialog open over it, against its
// references.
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

base::Result<HeadlessRunResult> window_view_draw(std::string_view theme, ShellRunOptions options = {}) {
  GalleryShell shell = component_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return theme; });
  if (!taken || !*taken)
    return base::failure("--theme was not taken");
  const GalleryView* view = shell.find_view("window");
  if (view == nullptr)
    return base::failure("no window view");
  return run_shell_headless(shell, *view, options);
}

TEST(WindowView, TheRootMatchesItsReferenceInBothThemes) {
  fendrel::testing::use_test_fonts();
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    const base::Result<HeadlessRunResult> drawn = window_view_draw(theme);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-window-") + theme);
  }
}

// "Open dialog": the stand-in dialog over the content under the tinted
// overlay; its "Close": the window as it was, the focus back in the first
// field.
TEST(WindowView, ADialogDrawsOverTheTintAndClosingRestoresTheWindow) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* script;
    const char* reference;
  };
  // The dialog slides in over 250 ms: the clicks wait for it to rest.
  for (const Case& c : {Case{"click 71,114; wait 300", "gallery-window-dialog"},
                        Case{"click 71,114; wait 300; click 237,98", "gallery-window-light"}}) {
    SCOPED_TRACE(c.script);
    ShellRunOptions options;
    options.script = *fendrel_base::gallery::parse_script(c.script);
    const base::Result<HeadlessRunResult> drawn = window_view_draw("light", options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
