// The "dialogs" view drawn headless through the gallery's window root: the
// dialog at rest after its entrance, the same picture in the first frame
// under reduced motion, and two stacked dialogs under one tint, against
// their references. (The headless run's frames are not on a fixed clock, so
// the entrance's middle is checked on the test platform, in the unit
// tests.)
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

}  // namespace
}  // namespace fendrel_component::gallery
