// The views of fendrel-component-gallery and the shell that shows them, in a
// window or headless, shared by the program and its pixel tests.
#pragma once

#include "gallery_shell.h"

namespace fendrel_component::gallery {

using fendrel_base::gallery::GalleryShell;
using fendrel_base::gallery::GalleryView;

// The shell of fendrel-component-gallery: its views registered in `--list`
// order, every window's start-up through the base library's, and its usage.
GalleryShell component_gallery_shell();

}  // namespace fendrel_component::gallery
