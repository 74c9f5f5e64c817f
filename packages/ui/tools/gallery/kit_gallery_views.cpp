// The kit gallery's shell and table of views: a new view is one make
// function and one registration.
#include "kit_gallery_views.h"

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json/codec.h"
#include "fendrel/app/app.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/records.h"

namespace tavrolith_ui::gallery {

using namespace fendrel;

namespace {

constexpr const char* k_kit_gallery_usage =
    "usage: tavrolith-kit-gallery [--view NAME] [--size WxH] [--scale S] [--reduce-motion] [--theme ID] [--dark] "
    "[--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "without --headless the view opens in a window, drawn at the desktop's scale or at --scale;\n"
    "--a11y writes the accessibility tree of the last frame and implies --headless;\n"
    "--script runs input before the last frame is taken (headless only);\n"
    "--reduce-motion turns the user's reduced-motion setting on before the first frame;\n"
    "--theme picks a theme preset by its id (\"tavrolith\" unless given): \"tavrolith_glass\" shows the\n"
    "liquid-glass kit, every other preset the application's own kit;\n"
    "--dark shows the dark mode of the kit (light unless given).\n";

// What the command line chose. Plain value.
struct KitGalleryLook {
  theme::ThemeChoice choice = theme::ThemeChoice::Tavrolith;
  bool dark = false;
};

}  // namespace

GalleryShell kit_gallery_shell() {
  GalleryShell shell;
  shell.program = "tavrolith-kit-gallery";
  shell.default_view = "kits";
  shell.usage = k_kit_gallery_usage;
  auto look = std::make_shared<KitGalleryLook>();
  // Every window starts through the component library's start-up in the
  // chosen mode, registers the embedded fonts and activates the kit of the
  // chosen preset; its root is the base library's window root.
  shell.start = [look](App& app) {
    app.set_asset_source(std::make_shared<assets::Assets>());
    fendrel_component::init(app);
    if (look->dark)
      fendrel_component::theme::Theme::change(fendrel_component::theme::ThemeMode::Dark, app);
    tavrolith_components::typeface::load_fonts(app);
    const auto kind = look->choice == theme::ThemeChoice::TavrolithGlass
                          ? tavrolith_components::theme::KitKind::LiquidGlass
                          : tavrolith_components::theme::KitKind::Tavrolith;
    tavrolith_components::theme::activate(kind, !look->dark, tavrolith_components::typeface::Typeface::Theme,
                                          tavrolith_components::typeface::Typeface::Theme, app);
  };
  shell.make_root = [](const GalleryView& view, Window& window, App& app) {
    AnyView content = view.make(app);
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(content), window, cx);
    }));
  };
  shell.parse_option = [look](std::string_view argument,
                              const std::function<base::Result<std::string_view>()>& value) -> base::Result<bool> {
    if (argument == "--dark") {
      look->dark = true;
      return true;
    }
    if (argument != "--theme")
      return false;
    const std::string_view word = TRY(value());
    base::Result<theme::ThemeChoice> choice = base::json::decode<theme::ThemeChoice>(fmt::format("\"{}\"", word));
    if (!choice || word.find_first_of("\"\\") != std::string_view::npos)
      return base::failure(fmt::format("--theme takes a theme preset id, not {}", word));
    look->choice = *choice;
    return true;
  };
  shell.add_view({"kits",
                  "the active kit's type scale in its families, its eleven shadow levels and its named control "
                  "colours, each with its label",
                  {Pixels(1080), Pixels(640)},
                  &make_kits_view});
  shell.add_view({"assets",
                  "every entry of the asset table by its path: the line icons and agent marks in the text colour, "
                  "the mascots and the brand images as pictures",
                  {Pixels(1200), Pixels(720)},
                  &make_assets_view});
  return shell;
}

}  // namespace tavrolith_ui::gallery
