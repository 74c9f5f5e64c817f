// tavrolith-kit-gallery: the design kit's pieces in named views, in a window
// or headless into a PNG and an accessibility tree.
#include "kit_gallery_views.h"

int main(int argc, char** argv) {
  fendrel_base::gallery::GalleryShell shell = tavrolith_ui::gallery::kit_gallery_shell();
  return fendrel_base::gallery::gallery_main(shell, argc, argv);
}
