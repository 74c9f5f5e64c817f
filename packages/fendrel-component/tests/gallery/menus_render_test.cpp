// The "menus" view drawn headless on the GPU, against its references: a
// menu with icons, a check mark, a disabled entry and key hints; a chain of
// submenus opening to the right; and a submenu opening to the left of a
// menu at the window's right edge.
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

TEST(MenusView, MenusMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* script;
    const char* reference;
  };
  // The buttons: "Icons" at 64,62, "Nested" at 168,62, "Top right" at
  // 168,102; the pointer then moves off the menus, so that only the keys
  // select.
  const Case cases[] = {
      {"click 64,62; move 900,400", "gallery-menus-icons"},
      {"click 168,62; move 900,400; key down; key down; key right; key down; key right", "gallery-menus-right"},
      {"click 168,102; move 500,400; key down; key down; key left", "gallery-menus-left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    GalleryShell shell = component_gallery_shell();
    const GalleryView* view = shell.find_view("menus");
    ASSERT_NE(view, nullptr);
    ShellRunOptions options;
    options.script = *fendrel_base::gallery::parse_script(c.script);
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
