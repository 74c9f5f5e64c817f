// The views of tavrolith-kit-gallery and the shell that shows them, in a
// window or headless, shared by the program and its pixel tests.
#pragma once

#include "fendrel/geometry/size.h"
#include "gallery_shell.h"

namespace tavrolith_ui::gallery {

using fendrel_base::gallery::GalleryShell;
using fendrel_base::gallery::GalleryView;

// The shell of tavrolith-kit-gallery: its views in `--list` order, every
// window's start-up (the component library's, the embedded fonts, the
// preset that --theme and --dark choose, applied before the first frame),
// its own options and its usage. In every view "[" and "]" apply the
// previous and the next preset.
GalleryShell kit_gallery_shell();

fendrel::AnyView make_kits_view(fendrel::App& app);
fendrel::AnyView make_assets_view(fendrel::App& app);
fendrel::AnyView make_palette_view(fendrel::App& app);
fendrel::AnyView make_loaders_view(fendrel::App& app);
fendrel::AnyView make_controls_view(fendrel::App& app);
fendrel::AnyView make_edges_view(fendrel::App& app);
fendrel::AnyView make_soft_view(fendrel::App& app);
fendrel::AnyView make_rims_view(fendrel::App& app);
fendrel::AnyView make_metal_view(fendrel::App& app);

// The "palette" view's grid: cells of this size, this many a row, this
// far apart, from the page's padding on; a cell's swatch fills its top.
inline constexpr fendrel::Size<fendrel::Pixels> k_palette_cell{fendrel::Pixels(88), fendrel::Pixels(46)};
inline constexpr float k_palette_swatch_height = 30;
inline constexpr float k_palette_gap = 8;
inline constexpr float k_palette_padding = 16;
inline constexpr int k_palette_columns = 9;

}  // namespace tavrolith_ui::gallery
