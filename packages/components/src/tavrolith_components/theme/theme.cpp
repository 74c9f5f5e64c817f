// Activating a kit: build, apply the typefaces, install, redraw.
#include "tavrolith_components/theme/theme.h"

#include <memory>
#include <utility>

#include "fendrel/app/app.h"

namespace tavrolith_components::theme {

void activate(KitKind kind, bool light, typeface::Typeface title, typeface::Typeface text, fendrel::App& app) {
  Kit kit = build(kind, light);
  typeface::apply(kit, title, text, app);
  app.set_global(Active{std::make_shared<const Kit>(std::move(kit)), title, text, kind, light});
  app.refresh_windows();
}

}  // namespace tavrolith_components::theme
