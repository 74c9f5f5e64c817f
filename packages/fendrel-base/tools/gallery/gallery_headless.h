// A gallery view on the headless GPU platform: opened in a window of the
// application, driven by a script as the SDL shell would deliver it, then
// drawn once more and read back, with the accessibility tree it announced.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/geometry/size.h"
#include "fendrel/headless/pixmap.h"
#include "gallery_script.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

// How to run. Plain value.
struct HeadlessRunOptions {
  float scale = 1;
  // The view's own size when none.
  std::optional<fendrel::Size<fendrel::Pixels>> size;
  std::vector<ScriptStep> script;
  // Connect an assistive technology to the window before its first frame.
  bool a11y = false;
  // What the command line gave the views.
  GalleryInput input;
};

// What the last frame showed. Plain value.
struct HeadlessRunResult {
  fendrel::headless::Pixmap pixels;
  // The last tree update the window sent (with `a11y` only).
  std::shared_ptr<const fendrel::A11yTreeUpdate> a11y;
};

// Fails when no GPU context comes up, the window cannot open or a frame
// could not be drawn. Steps run one event per turn of the loop, so each
// event's frame is drawn before the next event, a step's platform calls
// (each in a turn of its own) before its events; waits run on the real clock.
// Input outside the window reaches the window like any other and hits
// nothing.
base::Result<HeadlessRunResult> run_gallery_headless(const GalleryView& view, const HeadlessRunOptions& options);

}  // namespace fendrel_base::gallery
