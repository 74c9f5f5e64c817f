// The installed font names and the default monospace family.
#include "fendrel_component/theme/mono_font.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/util/log.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::theme {

namespace {

constexpr std::string_view k_mono_font_log_target = "fendrel_component::theme";

bool mono_font_is_installed(std::span<const std::string> installed, std::string_view name) {
  return std::find(installed.begin(), installed.end(), name) != installed.end();
}

}  // namespace

fendrel::SharedString first_installed(std::optional<std::string_view> preferred,
                                      std::span<const std::string_view> fallbacks,
                                      std::span<const std::string> installed) {
  // Checked before the preferred name, so with an empty list even a given preference yields the
  // system font.
  if (installed.empty())
    return fendrel::SharedString::from_static(k_system_ui_font);
  if (preferred && mono_font_is_installed(installed, *preferred))
    return fendrel::SharedString(*preferred);
  // The order of the fallbacks decides, not that of the installed list: with "Liberation Mono" and
  // "Noto Sans Mono" installed, the result is "Noto Sans Mono", which stands first in
  // k_mono_font_fallbacks.
  for (std::string_view fallback : fallbacks)
    if (mono_font_is_installed(installed, fallback))
      return fendrel::SharedString(fallback);
  return fendrel::SharedString::from_static(k_system_ui_font);
}

fendrel::SharedString choose_default_mono_font(std::span<const std::string> installed) {
  fendrel::SharedString chosen = first_installed(k_default_mono_font, k_mono_font_fallbacks, installed);
  // Testing the result rather than the list covers both a fallback and the system font with one
  // warning.
  if (chosen.view() != k_default_mono_font)
    fendrel::log_warn(k_mono_font_log_target, "Monospace font \"{}\" is not installed, using \"{}\" instead.",
                      k_default_mono_font, chosen.view());
  return chosen;
}

// The given flag, not the list's content, keeps names() from asking the text system, so an empty
// list given here stays empty.
InstalledFonts::InstalledFonts(std::vector<std::string> names) : m_given(true), m_names(std::move(names)) {
  std::sort(m_names.begin(), m_names.end());
  // std::unique drops only adjacent repeats, so the sort must come first: B, A, B becomes A, B, B
  // and then A, B.
  m_names.erase(std::unique(m_names.begin(), m_names.end()), m_names.end());
}

const std::vector<std::string>& InstalledFonts::names(fendrel::App& app) {
  std::call_once(m_names_once, [&] {
    if (!m_given)
      m_names = app.text_system()->all_font_names();
  });
  // Nothing writes the list after the once-block, so the reference can be read without a lock for
  // as long as this object lives.
  return m_names;
}

fendrel::SharedString InstalledFonts::default_mono_font_family(fendrel::App& app) {
  // names() runs its own once-block inside this one. The two need separate flags, because
  // re-entering the same flag would deadlock.
  std::call_once(m_mono_once, [&] { m_mono = choose_default_mono_font(names(app)); });
  return m_mono;
}

InstalledFonts& process_installed_fonts() {
  static InstalledFonts fonts;
  return fonts;
}

const std::vector<std::string>& installed_font_names(fendrel::App& app) {
  return process_installed_fonts().names(app);
}

fendrel::SharedString installed_default_mono_font_family(fendrel::App& app) {
  return process_installed_fonts().default_mono_font_family(app);
}

void resolve_default_mono_font(fendrel::App& app, InstalledFonts& fonts) {
  // Any other family returns before the fonts are read. Once a fallback has been stored, a
  // repeated call also ends here; if the theme is set back to the default name, the kept choice is
  // applied again without a second warning.
  if (Theme::global(app).mono_font_family.view() != k_default_mono_font)
    return;
  fendrel::SharedString family = fonts.default_mono_font_family(app);
  Theme::global_mut(app).mono_font_family = std::move(family);
}

void resolve_default_mono_font(fendrel::App& app) { resolve_default_mono_font(app, process_installed_fonts()); }

}  // namespace fendrel_component::theme
