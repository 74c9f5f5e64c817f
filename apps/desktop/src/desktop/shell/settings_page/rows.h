// The settings page's row kit: rounded cards of rows with dividers between
// them, the row of a label, an optional description and a control, the
// small head of a block with room for one control at its right, the
// fixed-width slider cell with its value in percent, the "Reset" button,
// and the one button look every button of the page shares.
//
// The page reads the palette by role: the card colour fills a card, the
// divider colour draws the lines between rows, the border colour outlines
// cards, the muted colour writes descriptions and values.
//
// Threading: main-thread-only, while a window renders; the builders keep
// no state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "desktop/shell/settings_page/page.h"
#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/control.h"
#include "fendrel_base/slider/slider.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell::settings_page {

// Every button of the page: the component's secondary look, never its
// default one.
inline constexpr fendrel_component::button::ButtonVariant k_page_button =
    fendrel_component::button::ButtonVariant::Secondary;
// The radius that rounds a button's ends fully.
inline constexpr float k_pill_radius = 9999;

// The palette in use, or the first preset's dark palette before any theme
// is applied.
const tavrolith_ui::theme::Palette& palette(const fendrel::App& app);

// A card of `children` in order, a divider inset 16 from both edges before
// every child but the first; an empty span gives an empty card.
fendrel::Div group(std::span<fendrel::AnyElement> children, const fendrel::App& app);

// A row: its text block (the label, and the description under it when
// given) as its only child. The caller appends the control, which wraps
// under the text when the text would be squeezed below 88 wide.
fendrel::Div setting(fendrel::SharedString label, std::optional<fendrel::SharedString> description,
                     const fendrel::App& app);

// A block's head: `name` as a section label, and room at the right end for
// one more child.
fendrel::Div section_head(fendrel::SharedString name, const fendrel::App& app);

// A block: its head, then its cards, 6 apart.
fendrel::Div block();

// A slider over `slider` under the holder id `id`, 280 wide (140 at
// least), and `value` as "{value}%" beside it. A cell that is not enabled
// draws its slider at half opacity and lets it take no input; the value
// stays opaque. `label` names the slider for assistive technology.
fendrel::Div slider_cell(fendrel::SharedString id, fendrel::Entity<fendrel_base::slider::SliderState> slider,
                         std::uint8_t value, bool enabled, std::optional<fendrel::SharedString> label,
                         const fendrel::App& app);

// A button of the page's look under `id`.
fendrel_component::button::Button page_button(fendrel::ElementId id);
// One choice of a set in the page's look: a radio button, checked while
// `chosen`, as a reader hears it.
fendrel_component::button::Button page_choice(fendrel::ElementId id, bool chosen);
// The choices of one set, gathered as they are built, for the arrows of
// the set's container: as in a group of GTK's radio buttons, Left and Up
// move the focus to the choice before, Right and Down to the one after,
// round past the ends, and the choice reached is chosen. Each choice tracks
// the focus handle kept under its id. Threading: main-thread-only; lives
// for one render.
class ChoiceSet {
 public:
  ChoiceSet(fendrel::Window& window, fendrel::App& app) : m_window(window), m_app(app) {}
  // A page choice (`page_choice`) whose click, and whose arrival by the
  // arrows, run `choose`.
  fendrel_component::button::Button choice(fendrel::ElementId id, bool chosen,
                                           fendrel_component::button::ButtonClickHandler choose);
  // A choice built another way: the handle it must track, `choose` being
  // what its click does.
  fendrel::FocusHandle add(const fendrel::ElementId& id,
                           std::shared_ptr<const fendrel_component::button::ButtonClickHandler> choose);
  // The set's container, which takes the arrows.
  template <class E>
  E keys(E container) && {
    if (m_choices.empty())
      return container;
    return auto(std::move(container)).on_key_down(fendrel_base::radio_keys(std::move(m_choices)));
  }

 private:
  fendrel::Window& m_window;
  fendrel::App& m_app;
  std::vector<fendrel_base::RadioChoice> m_choices;
};

// The row holding a set of choices under `id`, named `label` for a reader.
fendrel::Stateful<fendrel::Div> choice_group(fendrel::Div row, const char* id, const char* label);
// A small pill "Reset" button of the page's look; the caller adds the
// click handler.
fendrel_component::button::Button reset_button(fendrel::ElementId id);
// The same pill look with another label ("Reset all", "Change").
fendrel_component::button::Button pill_button(fendrel::ElementId id, fendrel::SharedString label);

// The kit's icon of `symbol`, `size` square and not shrinking, in `color`
// (the surrounding text's when none).
fendrel_component::icon::Icon page_icon(tavrolith_ui::components::Symbol symbol, float size,
                                        std::optional<fendrel::Hsla> color = std::nullopt);

// A text element: `text` at `size` in `color`.
fendrel::Div text_line(fendrel::SharedString text, float size, fendrel::Hsla color);

// The element id of a page element named by a static text.
fendrel::ElementId element(const char* name);
// The same made from a template's parts ("theme-" and "tokyo-night").
fendrel::ElementId element(std::string_view prefix, std::string_view part);

}  // namespace desktop::shell::settings_page
