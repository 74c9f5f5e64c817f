// Showing a gallery view in an SDL window.
#include "gallery_window.h"

#include <memory>
#include <utility>

#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/window/window.h"

namespace fendrel_base::gallery {

using namespace fendrel;

// Returns an error when the platform can't be created or the window can't be opened. The callback
// can't return a value to the caller, so it leaves its error in `outcome`, which is read once
// `run` is over.
base::Result<void> run_gallery_window(const GalleryView& view, std::optional<Size<Pixels>> size,
                                      std::optional<float> scale, GalleryInput input) {
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  std::shared_ptr<sdl::SdlPlatform> platform = TRY(sdl::SdlPlatform::create(std::move(options)));
  base::Result<void> outcome;
  Application::with_platform(platform).run([&](App& app) {
    start_gallery(app, std::move(input));
    const Size<Pixels> view_size = size.value_or(view.size);
    base::Result<AnyWindowHandle> opened = app.open_window(
        gallery_window_options(view, view_size),
        [&](Window& window, App& app) { return make_gallery_root(view, window, app); });
    if (!opened) {
      outcome = std::unexpected(opened.error());
      // With no window open there is nothing for a user to close, so the application is told to
      // quit here.
      app.platform()->quit();
      return;
    }
    if (!scale)
      return;
    static_cast<void>(app.update_window(*opened, [&](AnyView&, Window& window, App& app) {
      // The zoom makes up the difference to the display's own factor: a scale of 2 on a display at
      // 1.25 gives 1.6. A 600 by 400 view then gets a window of 960 by 640, which leaves its
      // layout the same room as before.
      const float zoom = *scale / window.platform_window().scale_factor();
      window.set_zoom(zoom, app);
      window.platform_window().resize(view_size * zoom);
    }));
  });
  return outcome;
}

}  // namespace fendrel_base::gallery
