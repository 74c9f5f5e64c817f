// The "notifications" view drawn headless on the GPU: a toast of each type,
// a bare card and an action toast pushed through the view's buttons, their
// stack spread by the pointer over the newest toast (which shows its close
// button), against the reference. The toasts stay until closed, so none
// leaves by itself before the picture on a slow machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_script.h"
#include "gallery_views.h"
#include "notifications_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ScriptStep;
using fendrel_base::gallery::ShellRunOptions;

// The centre of the view's button at (row, column).
std::string notifications_button(int row, int column) {
  const float x = k_notifications_left + static_cast<float>(column) * (k_notifications_button_width + k_notifications_gap) +
                  k_notifications_button_width / 2;
  const float y = k_notifications_top + static_cast<float>(row) * k_notifications_row_height + 12;
  return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
}

// The view after `script`, its toasts staying until closed: the picture
// shows every toast the script pushed, however long a loaded machine took.
base::Result<HeadlessRunResult> notifications_draw(const std::string& script) {
  GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("notifications");
  if (view == nullptr)
    return base::failure("no notifications view");
  base::Result<std::vector<ScriptStep>> steps = fendrel_base::gallery::parse_script(script);
  if (!steps)
    return base::failure(steps.error().message);
  shell.start = [start = shell.start](App& app) {
    if (start)
      start(app);
    app.set_global(NotificationsViewOptions{.toasts_stay = true});
  };
  ShellRunOptions options;
  options.reduce_motion = true;
  options.script = std::move(*steps);
  return run_shell_headless(shell, *view, options);
}

TEST(NotificationsView, EachTypeABareCardAndAnActionToastMatchTheReference) {
  fendrel::testing::use_test_fonts();
  std::string script;
  for (int column = 0; column < 4; ++column)
    script += "click " + notifications_button(0, column) + ";wait 100;";
  script += "click " + notifications_button(3, 1) + ";wait 100;";  // bare
  script += "click " + notifications_button(3, 0) + ";wait 600;";  // action
  script += "move 900,70;wait 800";
  ::testing::internal::CaptureStderr();
  const base::Result<HeadlessRunResult> drawn = notifications_draw(script);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ(logged.find("notifications: closed "), std::string::npos) << logged;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-notifications");
}

}  // namespace
}  // namespace fendrel_component::gallery
