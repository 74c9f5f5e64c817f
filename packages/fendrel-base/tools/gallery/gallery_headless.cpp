// Running a view of fendrel-base-gallery headless.
#include "gallery_headless.h"

namespace fendrel_base::gallery {

// Splits the options in two: the input goes into the shell, the rest into the run. The shell keeps
// a reference to `options.input`, so `options` has to live until the run returns.
base::Result<HeadlessRunResult> run_gallery_headless(const GalleryView& view, const HeadlessRunOptions& options) {
  const GalleryShell shell = base_gallery_shell(options.input);
  ShellRunOptions run;
  run.scale = options.scale;
  run.size = options.size;
  run.script = options.script;
  run.a11y = options.a11y;
  run.pixels = options.pixels;
  run.record_text = options.record_text;
  return run_shell_headless(shell, view, run);
}

}  // namespace fendrel_base::gallery
