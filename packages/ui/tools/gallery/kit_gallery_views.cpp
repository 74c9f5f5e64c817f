// The kit gallery's shell and table of views: a new view is one make
// function and one registration.
#include "kit_gallery_views.h"

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json/codec.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/apply.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/records.h"
#include "fendrel/image/image.h"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace tavrolith_ui::gallery {

using namespace fendrel;

namespace {

// Builds the shell that runs the gallery, from option parsing to the window's content. One
// KitGalleryLook, held by shared pointer, ties the parts together: the option parser fills it, the
// start-up applies it, and the bracket keys change its preset and apply it again. Options
// therefore have to be parsed before the start-up runs. The window's content is nested as library
// root, then key-handling frame, then the chosen view.
constexpr const char* k_kit_gallery_usage =
    "usage: tavrolith-kit-gallery [--view NAME] [--size WxH] [--scale S] [--reduce-motion] [--theme ID] [--dark] "
    "[--wallpaper FILE] [--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "without --headless the view opens in a window, drawn at the desktop's scale or at --scale;\n"
    "--a11y writes the accessibility tree of the last frame and implies --headless;\n"
    "--script runs input before the last frame is taken (headless only);\n"
    "--reduce-motion turns the user's reduced-motion setting on before the first frame;\n"
    "--theme picks a theme preset by its id (\"tavrolith\" unless given), applied before the first frame:\n"
    "\"tavrolith_glass\" shows the liquid-glass kit, every other preset the application's own kit;\n"
    "--dark shows the dark mode of the preset (light unless given; some presets fix their own);\n"
    "in a window, \"[\" and \"]\" apply the previous and the next preset.\n";

// What the command line chose, then the preset keys. Plain value.
struct KitGalleryLook {
  theme::ThemeChoice choice = theme::ThemeChoice::Tavrolith;
  bool dark = false;
  // A picture file installed as the glass wallpaper.
  std::optional<std::string> wallpaper;
};

// The picture of --wallpaper as the glass global; a file that does not
// decode leaves none and says so.
void kit_gallery_wallpaper(const KitGalleryLook& look, App& app) {
  // Without the option the glass global stays unset, and the edges view then paints no picture.
  if (!look.wallpaper)
    return;
  // Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened raises
  // no error here; it reads as no bytes and is left to the checks below.
  std::ifstream file(*look.wallpaper, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::optional<ImageDecoderFormat> format = guess_image_format(bytes);
  // The explicit Result in the second arm gives both arms one type, so an unknown format and a
  // failed decode end in the same check.
  base::Result<std::vector<ImageFrame>> frames =
      format ? decode_static_image(bytes, *format) : base::Result<std::vector<ImageFrame>>(base::failure("unknown format"));
  // The error test comes first because frames may be dereferenced only on success. An empty list
  // is refused too, so the installed image has at least one frame.
  if (!frames || frames->empty()) {
    std::fputs(fmt::format("--wallpaper {}: not a picture\n", *look.wallpaper).c_str(), stderr);
    // Returns normally after the message, so the gallery still starts, only without a picture.
    return;
  }
  app.set_global(soft::GlassImage{std::make_shared<const RenderImage>(std::move(*frames))});
}

// The preset as the application applies it: the glass preset without a
// wallpaper lies over white and black with the default glass settings.
void kit_gallery_apply(const KitGalleryLook& look, App& app) {
  // Stays empty for every preset but the glass one; it is worked out anew on each call, so leaving
  // the glass preset drops the backdrop as well.
  std::optional<theme::BackdropGlass> backdrop;
  if (look.choice == theme::ThemeChoice::TavrolithGlass)
    backdrop = theme::BackdropGlass{};
  theme::apply_theme(look.choice, look.dark, theme::Surfaces{}, backdrop,
                     tavrolith_components::typeface::Typeface::Theme, tavrolith_components::typeface::Typeface::Theme,
                     app);
}

// Holds the focus so that its key handler hears "[" and "]" in every view.
struct KitGalleryFrame {
  AnyView content;
  // The same object that the shell's callbacks hold, not a copy, so a preset chosen by key is what
  // the next key press starts from.
  std::shared_ptr<KitGalleryLook> look;
  std::optional<FocusHandle> focus;

  Div render(Window& window, Context<KitGalleryFrame>& cx) {
    // Focus is taken on the first render only. Taking it on each render would pull it away from a
    // view that focuses itself, as the edges view does.
    if (!focus) {
      focus.emplace(cx.app().focus_handles());
      window.focus(*focus);
    }
    return div()
        .track_focus(*focus)
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .on_key_down(KitGalleryKeys{look})
        .child(content);
  }

  // A new handler is made at each render, so it carries no state of its own beyond the pointer to
  // the shared look.
  struct KitGalleryKeys {
    std::shared_ptr<KitGalleryLook> look;
    void operator()(const KeyDownEvent& event, Window&, App& app) const {
      const auto& keys = event.keystroke;
      // Brackets with control or alt held are ignored; the other modifiers are not looked at.
      if (keys.modifiers.control || keys.modifiers.alt || (keys.key != "[" && keys.key != "]"))
        return;
      look->choice = keys.key == "]" ? theme::next_choice(look->choice) : theme::previous_choice(look->choice);
      // Only the preset is applied again, with the same dark setting; the wallpaper global was set
      // at start-up and is not reloaded.
      kit_gallery_apply(*look, app);
    }
  };
};

}  // namespace

GalleryShell kit_gallery_shell() {
  GalleryShell shell;
  shell.program = "tavrolith-kit-gallery";
  // Has to be the name of a view registered below.
  shell.default_view = "kits";
  shell.usage = k_kit_gallery_usage;
  // The lambdas below capture this pointer by value, which keeps the look alive after this
  // function returns.
  auto look = std::make_shared<KitGalleryLook>();
  // Every window starts through the component library's start-up in the
  // chosen mode, registers the embedded fonts and activates the kit of the
  // chosen preset; its root is the base library's window root.
  shell.start = [look](App& app) {
    // The asset source is set before the fonts are loaded, and the preset is applied after the
    // library's init so that no later start-up step overrides it.
    app.set_asset_source(std::make_shared<assets::Assets>());
    fendrel_component::init(app);
    theme::load_fonts(app);
    kit_gallery_apply(*look, app);
    kit_gallery_wallpaper(*look, app);
  };
  shell.make_root = [look](const GalleryView& view, Window& window, App& app) {
    // The builders here capture by reference, so they rely on new_entity calling them before it
    // returns.
    AnyView content = AnyView(app.new_entity<KitGalleryFrame>(
        [&](Context<KitGalleryFrame>&) { return KitGalleryFrame{view.make(app), look, std::nullopt}; }));
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(content), window, cx);
    }));
  };
  // Three outcomes: true when the option was taken, false when it is not one of these, and a
  // failure when its value is missing or bad. TRY passes a failure from value() straight on.
  shell.parse_option = [look](std::string_view argument,
                              const std::function<base::Result<std::string_view>()>& value) -> base::Result<bool> {
    if (argument == "--wallpaper") {
      // Only the path is kept; the file is read at start-up, so a bad path does not fail the
      // parsing.
      look->wallpaper = std::string(TRY(value()));
      return true;
    }
    if (argument == "--dark") {
      look->dark = true;
      return true;
    }
    if (argument != "--theme")
      return false;
    const std::string_view word = TRY(value());
    // The id is put in quotes and decoded as a JSON string, so the accepted ids are those of the
    // ThemeChoice codec and no second list is kept here.
    base::Result<theme::ThemeChoice> choice = base::json::decode<theme::ThemeChoice>(fmt::format("\"{}\"", word));
    if (!choice || word.find_first_of("\"\\") != std::string_view::npos)
      return base::failure(fmt::format("--theme takes a theme preset id, not {}", word));
    look->choice = *choice;
    return true;
  };
  // The width holds the three columns with their gaps and padding: 16 + 350 + 20 + 390 + 20 + 240
  // + 16 = 1052 of 1080.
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
  // The grid constants in the header need 16 + 9 * 88 + 8 * 8 + 16 = 888 of these 900 pixels, so a
  // wider cell or a tenth column needs a wider view.
  shell.add_view({"palette",
                  "the applied palette: a swatch of every field, the sixteen terminal colours and a short program "
                  "in the theme's code colours, with the preset's name",
                  {Pixels(900), Pixels(520)},
                  &make_palette_view});
  shell.add_view({"loaders",
                  "the eight loader kinds at 12, 20 and 24 pixels in their default colours, each labelled with its "
                  "kind, pattern and size",
                  {Pixels(680), Pixels(320)},
                  &make_loaders_view});
  shell.add_view({"controls",
                  "switches in every size, look and forced state, segmented controls, menu rows, icon and primary "
                  "buttons, key caps, chevrons, a column divider and copy buttons; each prints its changes",
                  {Pixels(1280), Pixels(640)},
                  &make_controls_view});
  // The 280 by 320 menu with 24 of padding on each side takes 328 by 368, which leaves some of the
  // wallpaper visible around it.
  shell.add_view({"edges",
                  "a 40-row menu whose ends fade while rows lie hidden, over the --wallpaper picture; Up and Down "
                  "move the selection clear of the fades",
                  {Pixels(480), Pixels(400)},
                  &make_edges_view});
  shell.add_view({"soft",
                  "a 300-row list, a uniform list and a virtual list, each in a soft scroll area whose ends fade "
                  "while rows lie hidden, frosted over the --wallpaper picture on glass palettes",
                  {Pixels(760), Pixels(360)},
                  &make_soft_view});
  shell.add_view({"rims",
                  "a main panel whose outline opens for three joined rows (one half out of its sidebar), cards with "
                  "rims and the five rim styles; g starts the glint",
                  {Pixels(800), Pixels(400)},
                  &make_rims_view});
  shell.add_view({"metal", "the first-run screen's metal ring", {Pixels(400), Pixels(280)}, &make_metal_view});
  return shell;
}

}  // namespace tavrolith_ui::gallery
