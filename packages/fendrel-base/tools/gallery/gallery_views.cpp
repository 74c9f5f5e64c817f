// The table of gallery views: a new view is one make function and one entry.
#include "gallery_views.h"

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "controls_view.h"
#include "fendrel/app/context.h"
#include "fendrel/view/view.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "motion_view.h"
#include "scrolling_view.h"

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

constexpr GalleryView k_views[] = {
    {"controls",
     "buttons, checkboxes, switches, progress bars and sliders in each of their states",
     {Pixels(600), Pixels(400)},
     &make_controls_view},
    {"motion",
     "easing curves, a spring that follows clicks, a transition sent back mid-way, an enter effect and the "
     "reduced-motion flag",
     {Pixels(600), Pixels(330)},
     &make_motion_view},
    {"scrolling",
     "overlay scrollbars in each show mode, a wide table in a scrolling page, a virtual list of 100,000 rows and "
     "a list picked by dragging that scrolls past its edges",
     {Pixels(740), Pixels(530)},
     &make_scrolling_view},
};

struct GalleryRoot {
  AnyView view;
  std::optional<bool> reduced;  // the flag at the last render

  AnyElement render(Window&, Context<GalleryRoot>& cx) {
    const bool now = cx.app().reduced_motion();
    if (reduced && *reduced != now) {
      std::fputs(now ? "reduce-motion: on\n" : "reduce-motion: off\n", stderr);
      std::fflush(stderr);
    }
    reduced = now;
    return into_any_element(view);
  }
};

}  // namespace

void start_gallery(App& app) { reduce_motion::apply_system_reduce_motion(app); }

AnyView make_gallery_root(const GalleryView& view, App& app) {
  AnyView made = view.make(app);
  return AnyView(app.new_entity<GalleryRoot>([&](Context<GalleryRoot>&) { return GalleryRoot{made, std::nullopt}; }));
}

std::span<const GalleryView> gallery_views() { return k_views; }

const GalleryView* find_gallery_view(std::string_view name) {
  for (const GalleryView& view : k_views) {
    if (view.name == name)
      return &view;
  }
  return nullptr;
}

WindowOptions gallery_window_options(const GalleryView& view, Size<Pixels> size) {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, size});
  options.titlebar = TitlebarOptions{};
  options.titlebar->title = SharedString(fmt::format("fendrel-base-gallery: {}", view.name));
  options.app_id = "fendrel-base-gallery";
  return options;
}

}  // namespace fendrel_base::gallery
