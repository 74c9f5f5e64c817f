// fendrel-component-gallery: the component library's pieces in named views,
// in a window or headless into a PNG and an accessibility tree.
#include "gallery_views.h"

int main(int argc, char** argv) {
  fendrel_base::gallery::GalleryShell shell = fendrel_component::gallery::component_gallery_shell();
  return fendrel_base::gallery::gallery_main(shell, argc, argv);
}
