// The three colours of a diagnostic (its outline, its fill and its text) by
// severity, from the highlight theme's status colours with the theme's base
// colours behind them.
#pragma once

#include "fendrel/color/hsla.h"
#include "fendrel_base/input/editor/diagnostics.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/theme_color.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_component::highlighter::diagnostic_styles {

using fendrel_base::input::DiagnosticSeverity;

// The status colour of the severity's family ("error", "warning", "info",
// "hint"), else the theme's base colour ("base.red", "base.yellow",
// "base.blue", "base.cyan").
fendrel::Hsla diagnostic_foreground(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                    const theme::ThemeColor& colors);
// The family's ".border" colour, else the foreground.
fendrel::Hsla diagnostic_border(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                const theme::ThemeColor& colors);
// The family's ".background" colour as it is, else the theme's "background"
// with the foreground laid over it at 0.2 (whatever the foreground's own
// alpha), keeping the background's alpha.
fendrel::Hsla diagnostic_background(DiagnosticSeverity severity, const HighlightTheme& highlight,
                                    const theme::ThemeColor& colors);

// The same through the theme global of `app`, read at the call. Main thread.
fendrel::Hsla diagnostic_foreground(DiagnosticSeverity severity, const fendrel::App& app);
fendrel::Hsla diagnostic_border(DiagnosticSeverity severity, const fendrel::App& app);
fendrel::Hsla diagnostic_background(DiagnosticSeverity severity, const fendrel::App& app);

}  // namespace fendrel_component::highlighter::diagnostic_styles
