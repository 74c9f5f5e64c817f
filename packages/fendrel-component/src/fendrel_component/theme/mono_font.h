// The default monospace family: the installed font names, read once per
// process, and the first installed of "DejaVu Sans Mono" and its fallbacks,
// chosen once per process with at most one warning.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
}

namespace fendrel_component::theme {

inline constexpr std::string_view k_system_ui_font = ".SystemUIFont";
inline constexpr std::string_view k_default_mono_font = "DejaVu Sans Mono";
// In order of preference after the default.
inline constexpr std::string_view k_mono_font_fallbacks[] = {"Noto Sans Mono", "Liberation Mono", "Ubuntu Mono"};

// ".SystemUIFont" when `installed` is empty; else `preferred` when it is
// installed, else the first installed of `fallbacks`, else ".SystemUIFont".
// Names match whole, byte for byte, case-sensitively.
fendrel::SharedString first_installed(std::optional<std::string_view> preferred,
                                      std::span<const std::string_view> fallbacks,
                                      std::span<const std::string> installed);

// The monospace default for an installed list, and the warning "Monospace
// font "DejaVu Sans Mono" is not installed, using "X" instead." when it is
// not the preferred family (also for an empty list).
fendrel::SharedString choose_default_mono_font(std::span<const std::string> installed);

// Values computed on first use and kept: the first caller computes, any
// concurrent caller waits and reads the same value. The process keeps one
// (below); a test keeps its own to start afresh. Threading: thread-safe.
class InstalledFonts {
 public:
  // Names read from the application's text system.
  InstalledFonts() = default;
  // Names given, as a platform would answer them: sorted and deduplicated
  // here as the text system does.
  explicit InstalledFonts(std::vector<std::string> names);

  // The text system's family names, sorted and without duplicates, read on
  // the first call and never refreshed.
  const std::vector<std::string>& names(fendrel::App& app);
  // `choose_default_mono_font` of `names`, with its warning, on the first
  // call only.
  fendrel::SharedString default_mono_font_family(fendrel::App& app);

 private:
  std::once_flag m_names_once;
  bool m_given = false;
  std::vector<std::string> m_names;
  std::once_flag m_mono_once;
  fendrel::SharedString m_mono;
};

// The process's values.
InstalledFonts& process_installed_fonts();
const std::vector<std::string>& installed_font_names(fendrel::App& app);
fendrel::SharedString installed_default_mono_font_family(fendrel::App& app);

// When the theme's monospace family is exactly "DejaVu Sans Mono", sets it
// (through write access) to the default monospace family, even when that is
// the same name; any other family stays. `fonts` defaults to the process's.
void resolve_default_mono_font(fendrel::App& app, InstalledFonts& fonts);
void resolve_default_mono_font(fendrel::App& app);

}  // namespace fendrel_component::theme
