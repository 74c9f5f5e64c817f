// A gallery view on the headless GPU platform: opened in a window of the
// application, driven by a script as the SDL shell would deliver it, then
// drawn once more and read back, with the accessibility tree it announced.
#pragma once

#include <optional>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/size.h"
#include "gallery_script.h"
#include "gallery_shell.h"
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
  // Draw no pixels (the software rasteriser is the slow part of a run).
  bool pixels = true;
  // Record the last frame's text for the text check.
  bool record_text = false;
};

// The shell's headless run (run_shell_headless) of a view of
// fendrel-base-gallery, with its start-up and window root.
base::Result<HeadlessRunResult> run_gallery_headless(const GalleryView& view, const HeadlessRunOptions& options);

}  // namespace fendrel_base::gallery
