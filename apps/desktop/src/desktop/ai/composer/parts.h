// Small building blocks the composer's parts share: rows and columns, a
// line of text, the framed card, the 32 px square button and the palette.
#pragma once

#include <optional>
#include <string>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::composer {

inline tavrolith_ui::theme::Palette palette_of(const fendrel::App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>()
             ? app.global<tavrolith_ui::theme::Palette>()
             : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
}

inline fendrel::Div flex(fendrel::FlexDirection direction, float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                           fendrel::DefiniteLength(fendrel::px(gap))};
  s.min_size.width = fendrel::Length(fendrel::px(0));
  if (direction == fendrel::FlexDirection::Row)
    s.align_items = fendrel::AlignItems::Center;
  return made;
}

// One line of text cut with an ellipsis.
inline fendrel::Div line(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div made = fendrel::div().truncate();
  made.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(size));
  made.style().text.color = color;
  made.style().min_size.width = fendrel::Length(fendrel::px(0));
  return std::move(made).child(fendrel::SharedString(std::move(text)));
}

// The bordered card with 12 px corners.
inline fendrel::Div card(const tavrolith_ui::theme::Palette& palette, float gap) {
  fendrel::Div made = flex(fendrel::FlexDirection::Column, gap);
  fendrel::StyleRefinement& s = made.style();
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(8)));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(12)));
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
  s.border_color = palette.border;
  s.background = fendrel::Fill(palette.card);
  s.text.color = palette.text;
  s.flex_shrink = 0.0f;
  return made;
}

// A region of the composer that assistive technology (and a test) finds by
// its id.
inline fendrel::Div region(fendrel::Div div, const char* id) {
  fendrel::AriaProperties aria;
  aria.author_id = fendrel::SharedString::from_static(id);
  return std::move(div).role(fendrel::A11yRole::Group).aria(std::move(aria));
}

inline fendrel::ElementId named(const char* id) { return fendrel::ElementId::name(fendrel::SharedString::from_static(id)); }

// An icon button `side` px square, named by `label`, with its tooltip.
inline fendrel_component::button::Button square(fendrel::ElementId id, const char* label, tavrolith_ui::components::Symbol symbol,
                                                const char* tooltip, float side) {
  fendrel_component::button::Button button =
      tavrolith_ui::components::icon_button(std::move(id), fendrel::SharedString(label), symbol)
          .tooltip(fendrel::SharedString(tooltip));
  fendrel::StyleRefinement& s = button.style();
  s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(side)), fendrel::Length(fendrel::px(side))};
  s.flex_shrink = 0.0f;
  return button;
}

// The chip container: a 28 px row on the hover fill with 6 px corners.
fendrel::Div tag(const tavrolith_ui::theme::Palette& palette);
// The small close button of a tag.
fendrel_component::button::Button tag_remove(fendrel::ElementId id, const char* tooltip);
// A tile of the paperclip menu: an icon in its badge, the title and an
// optional subtitle; a chosen tile shows a check mark. A disabled tile is
// dimmed whole: its words take the button's disabled colour, as its icon
// does.
fendrel_component::button::Button context_tile(fendrel::ElementId id, tavrolith_ui::components::Symbol symbol,
                                               const char* title, std::optional<std::string> subtitle, bool chosen,
                                               const tavrolith_ui::theme::Palette& palette, bool disabled = false);

}  // namespace desktop::ai::composer
