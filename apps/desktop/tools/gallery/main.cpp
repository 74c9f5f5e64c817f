// tavrolith-desktop-gallery: the desktop program's windows in named views,
// in a window or headless into a PNG and an accessibility tree.
#include "desktop_gallery.h"

int main(int argc, char** argv) {
  fendrel_base::gallery::GalleryShell shell = desktop::gallery::desktop_gallery_shell();
  return fendrel_base::gallery::gallery_main(shell, argc, argv);
}
