// The window mode of fendrel-base-gallery: a view in a real SDL window.
#pragma once

#include <optional>

#include "base/result.h"
#include "fendrel/geometry/size.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

// Opens `view` in an SDL window of `size` (the view's own when none) through
// the application, drawn at `scale` (the desktop's when none: the window's
// zoom makes up the difference and the window is sized so the view keeps its
// logical size). `input` is what the command line gave the views. Returns
// when the window is closed; fails when no display answers or no window can
// be opened.
base::Result<void> run_gallery_window(const GalleryView& view, std::optional<fendrel::Size<fendrel::Pixels>> size,
                                      std::optional<float> scale, GalleryInput input);

}  // namespace fendrel_base::gallery
