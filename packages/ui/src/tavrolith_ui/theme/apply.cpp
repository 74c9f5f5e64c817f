// apply_theme in its steps, and the embedded theme fonts.
#include "tavrolith_ui/theme/apply.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/title_bar/controls.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/tokens.h"

namespace tavrolith_ui::theme {

using fendrel::App;
using fendrel::Hsla;
using fendrel::SharedString;
using tavrolith_components::typeface::Families;
using tavrolith_components::typeface::Typeface;
namespace kits = tavrolith_components::theme;
namespace components = fendrel_component;

namespace {

// The spinner look: a pulsing-ring loader of the spinner's size.
fendrel::AnyElement spinner_loader(fendrel::Pixels size, std::optional<Hsla> color) {
  return fendrel::into_any_element(loader::Loader{color, size, 1});
}

template <class G>
void remove_if_present(App& app) {
  if (app.has_global<G>())
    static_cast<void>(app.remove_global<G>());
}

}  // namespace

void load_fonts(App& app) {
  using tavrolith_components::typeface::Loaded;
  // The typeface registry remembers these files as the theme's own, so a
  // later lookup never registers them again.
  std::vector<Typeface>& loaded = app.default_global<Loaded>().typefaces;
  if (std::ranges::find(loaded, Typeface::Theme) != loaded.end())
    return;
  std::vector<fendrel::FontData> fonts;
  for (const tavrolith_components::typeface::FontFile& file : tavrolith_components::typeface::start_font_files())
    fonts.emplace_back(file.bytes);
  base::Result<void> added = app.text_system()->add_fonts(std::move(fonts));
  if (!added)
    base::panic(fmt::format("Could not load embedded theme fonts: {}", added.error().message));
  app.default_global<Loaded>().typefaces.push_back(Typeface::Theme);
}

void apply_theme(ThemeChoice choice, bool dark, const Surfaces& surfaces, const std::optional<BackdropGlass>& backdrop,
                 Typeface title, Typeface text, App& app) {
  using enum ThemeChoice;
  const bool glass_preset = choice == TavrolithGlass;

  // 1. Palette.
  Palette p = Palette::for_theme(choice, dark).toned(surfaces);
  if (backdrop)
    p = p.over(backdrop->backdrop, backdrop->glass, !neutral(surfaces.cards));
  // 2. Rim.
  p.rim = surfaces.glass_border ? static_cast<float>(surfaces.border_brightness) / 100.0f : 0.0f;
  p.rim_style = surfaces.border_style;
  // 3. Kit: the preset's kind and mode with the typefaces it holds now,
  // then, when the given typefaces differ from those, once more with them.
  const bool had_kit = app.has_global<kits::Active>();
  const Typeface held_title = had_kit ? app.global<kits::Active>().title_font : Typeface::Theme;
  const Typeface held_text = had_kit ? app.global<kits::Active>().text_font : Typeface::Theme;
  kits::activate(glass_preset ? kits::KitKind::LiquidGlass : kits::KitKind::Tavrolith, !p.dark, held_title, held_text,
                 app);
  if (const kits::Active active = app.global<kits::Active>(); active.title_font != title || active.text_font != text)
    kits::activate(active.kind, active.light, title, text, app);
  const std::shared_ptr<const kits::Kit> kit = app.global<kits::Active>().kit;
  // 4. Spinner.
  if (!app.has_global<components::spinner::SpinnerStyle>())
    app.set_global(components::spinner::SpinnerStyle{
        std::make_shared<const std::function<fendrel::AnyElement(fendrel::Pixels, std::optional<Hsla>)>>(
            &spinner_loader)});
  // 5, 6. Fonts.
  SharedString fallback = SharedString::from_static(".SystemUIFont");
  if (glass_preset)
    fallback = kit->fonts.text;
  else if (choice == Viduzevava)
    fallback = SharedString::from_static("Inter");
  const std::optional<Families> text_families = tavrolith_components::typeface::families(text, app);
  const SharedString text_display = text_families ? text_families->display : fallback;
  const SharedString text_family = text_families ? text_families->text : fallback;
  const std::optional<Families> title_families = tavrolith_components::typeface::families(title, app);
  const SharedString title_family = title_families ? title_families->display : text_display;
  // 7. Title font.
  app.set_global(TitleFont{title_family, kit->display_scale});
  // 8. Glass skins.
  if (glass_preset) {
    const auto& levels = kit->elevation.levels;
    app.set_global(components::button::ButtonSkin{levels[0], levels[8], levels[10]});
    components::styled::PopupSkin skin;
    skin.shadows = kit->elevation.floating();
    if (kit->backdrops)
      skin.backdrop = kit->backdrops->floating_backdrop;
    // Filled whole, as the floating surfaces are: no backdrop blurs what a
    // menu or tooltip covers, and a shade of it would read through.
    skin.background = kit->named(kits::color::floating_surface).with_alpha(1);
    app.set_global(std::move(skin));
  } else {
    if (app.has_global<components::button::ButtonSkin>())
      static_cast<void>(app.remove_global<components::button::ButtonSkin>());
    if (p.glass) {
      // A wallpaper makes the palette's surfaces translucent, meant to lie on
      // the frosted picture that the panels and menus paint under them.
      // Dialogs, questions, toasts and tooltips paint none: in their own
      // colours the transcript behind them reads through their text. They
      // are filled whole in the colour the glass layers give over the
      // picture, with the shadows of the glass menus.
      components::styled::PopupSkin skin;
      skin.shadows = soft::glass_shadows(p.dark);
      skin.background = tavrolith_components::kit::over(p.card, tavrolith_components::kit::over(p.center, p.tint))
                            .with_alpha(1);
      app.set_global(std::move(skin));
    } else {
      remove_if_present<components::styled::PopupSkin>(app);
    }
  }
  // 9. Bare buttons.
  if (choice == ClaudeCode || choice == Codex)
    app.set_global(components::button::BareButtons{});
  else
    remove_if_present<components::button::BareButtons>(app);
  // 10. Title bar ink.
  if (p.outer_ink) {
    const bool ink_dark = p.outer_ink->dark;
    const Hsla overlay = ink_dark ? Hsla::white() : Hsla::black();
    app.set_global(components::title_bar::TitleBarInk{p.outer_ink->text, overlay.with_alpha(ink_dark ? 0.08f : 0.05f),
                                                      overlay.with_alpha(ink_dark ? 0.14f : 0.09f)});
  } else {
    remove_if_present<components::title_bar::TitleBarInk>(app);
  }
  // 11. Pressed primary colour.
  Hsla pressed = p.accent;
  if (glass_preset) {
    const Hsla tint = kit->named(kits::color::press_fill);
    pressed = blend(tint, p.primary, tint.a);
  }
  // 12, 13. The component theme: its mode, then the tokens.
  components::theme::Theme::change(p.dark ? components::theme::ThemeMode::Dark : components::theme::ThemeMode::Light,
                                   app);
  const TokenInputs inputs{text_family, kit.get(), p, pressed, choice, surfaces.center};
  components::theme::Theme::edit(app, [&inputs](components::theme::Theme& theme) { write_tokens(theme, inputs); });
  // 14. Palette.
  app.set_global(p);
  // 15. Every window redraws on its next frame.
  app.refresh_windows();
}

}  // namespace tavrolith_ui::theme
