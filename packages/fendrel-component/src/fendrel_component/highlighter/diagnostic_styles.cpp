// Diagnostic colours from the status colours, falling back to base colours.
#include "fendrel_component/highlighter/diagnostic_styles.h"

#include <optional>

#include "fendrel_component/theme/theme.h"

namespace fendrel_component::highlighter::diagnostic_styles {

namespace {

// Points into the highlight theme instead of copying, so a family must not outlive the theme it
// was read from; `base` is a copy.
struct DiagnosticFamily {
  const std::optional<fendrel::Hsla>* color;
  const std::optional<fendrel::Hsla>* background;
  const std::optional<fendrel::Hsla>* border;
  fendrel::Hsla base;
};

DiagnosticFamily diagnostic_family(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                   const theme::ThemeColor& colors) {
  const StatusColors& status = highlight.style.status;
  switch (severity) {
    case DiagnosticSeverity::Error:
      return {&status.error, &status.error_background, &status.error_border, colors.base_red};
    case DiagnosticSeverity::Warning:
      return {&status.warning, &status.warning_background, &status.warning_border, colors.base_yellow};
    case DiagnosticSeverity::Information:
      return {&status.info, &status.info_background, &status.info_border, colors.base_blue};
    case DiagnosticSeverity::Hint:
      // Hint leaves the switch for the return below it, so a severity value with no case of its
      // own also gets the hint family.
      break;
  }
  return {&status.hint, &status.hint_background, &status.hint_border, colors.base_cyan};
}

}  // namespace

fendrel::Hsla diagnostic_foreground(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                    const theme::ThemeColor& colors) {
  const DiagnosticFamily family = diagnostic_family(severity, highlight, colors);
  return family.color->value_or(family.base);
}

fendrel::Hsla diagnostic_border(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                const theme::ThemeColor& colors) {
  const DiagnosticFamily family = diagnostic_family(severity, highlight, colors);
  // The order is border, then status colour, then base colour: an Error with no border and no
  // error colour set is outlined in `base_red`.
  return family.border->value_or(family.color->value_or(family.base));
}

fendrel::Hsla diagnostic_background(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                    const theme::ThemeColor& colors) {
  const DiagnosticFamily family = diagnostic_family(severity, highlight, colors);
  // A background set by the theme is returned untouched, its own alpha included; the 0.2 below
  // applies just to the derived fill.
  if (*family.background)
    return **family.background;
  // A copy, so overwriting its alpha leaves the theme's colour as it was. An opaque colour and one
  // at 0.5 both end up laid on at 0.2.
  fendrel::Hsla over = family.color->value_or(family.base);
  over.a = 0.2f;
  return colors.background.blend(over);
}

// The three overloads taking `app` dereference the global theme's `highlight_theme` without a
// test, so it must be set before they are called.
fendrel::Hsla diagnostic_foreground(DiagnosticSeverity severity, const fendrel::App& app) {
  const theme::Theme& global = theme::Theme::global(app);
  return diagnostic_foreground(severity, *global.highlight_theme, global.colors);
}

fendrel::Hsla diagnostic_border(DiagnosticSeverity severity, const fendrel::App& app) {
  const theme::Theme& global = theme::Theme::global(app);
  return diagnostic_border(severity, *global.highlight_theme, global.colors);
}

fendrel::Hsla diagnostic_background(DiagnosticSeverity severity, const fendrel::App& app) {
  const theme::Theme& global = theme::Theme::global(app);
  return diagnostic_background(severity, *global.highlight_theme, global.colors);
}

}  // namespace fendrel_component::highlighter::diagnostic_styles
