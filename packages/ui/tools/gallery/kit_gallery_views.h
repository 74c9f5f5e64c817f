// The views of tavrolith-kit-gallery and the shell that shows them, in a
// window or headless, shared by the program and its pixel tests.
#pragma once

#include "gallery_shell.h"

namespace tavrolith_ui::gallery {

using fendrel_base::gallery::GalleryShell;
using fendrel_base::gallery::GalleryView;

// The shell of tavrolith-kit-gallery: its views in `--list` order, every
// window's start-up (the component library's, the embedded fonts, the kit
// that --theme and --dark choose), its own options and its usage.
GalleryShell kit_gallery_shell();

fendrel::AnyView make_kits_view(fendrel::App& app);
fendrel::AnyView make_assets_view(fendrel::App& app);

}  // namespace tavrolith_ui::gallery
