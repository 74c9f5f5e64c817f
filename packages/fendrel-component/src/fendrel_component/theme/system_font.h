// The interface font: the placeholder ".SystemUIFont" named on the theme as
// the installed family the text system resolves it to.
#pragma once

namespace fendrel {
class App;
}

namespace fendrel_component::theme {

class InstalledFonts;

// While the theme's interface family is exactly ".SystemUIFont" and fonts
// are installed: resolves ".SystemUIFont" at weight 400 through the text
// system and, when that gives another family that is in the installed list,
// logs "UI font ".SystemUIFont" resolves to "X", naming it on the theme." and
// stores the family on the theme. Every other case changes nothing.
void resolve_default_font(fendrel::App& app, InstalledFonts& fonts);
void resolve_default_font(fendrel::App& app);

}  // namespace fendrel_component::theme
