// The canvas's building blocks: free functions of their arguments and of the
// window's palette, holding no state and never touching the page's model.
#include "desktop/git/canvas/kit.h"

#include <utility>

#include "desktop/git/sidebar/kit.h"
#include "desktop/shell/view_parts.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git::view {

namespace {

using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;

// Builds what the canvas shows in place of rows: an empty state, a short note, a loading indicator
// and a pill button, plus the drawn form of a diff line's text. Colours come from the palette of
// the `app` passed in or straight from the caller. `quiet` and `quiet_loading` come back already
// centred in the container of `view_centre`, while `empty_state` returns a bare column, so that
// its caller can append children before handing it to `centered`.
ElementId view_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// The centring container of `centered` and `quiet_loading`.
Div view_centre() {
  Div centre = fendrel::div();
  fendrel::StyleRefinement& s = centre.style();
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  // With a zero basis and a grow factor of 1 the height comes from the parent's free space, not
  // from the content; the zero minimum lets the container shrink below its content instead of
  // pushing its neighbours out.
  s.flex_basis = Length(px(0));
  s.min_size.height = Length(px(0));
  s.display = fendrel::Display::Flex;
  s.align_items = fendrel::AlignItems::Center;
  s.justify_content = fendrel::AlignContent::Center;
  s.padding.left = s.padding.right = DefiniteLength(px(32));
  return centre;
}

}  // namespace

fendrel::Stateful<Div> empty_state(Symbol icon, std::string_view heading, std::string description,
                                   const fendrel::App& app) {
  const sidebar::Palette palette = sidebar::palette_of(app);
  Div state = fendrel::div();
  {
    fendrel::StyleRefinement& s = state.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.align_items = fendrel::AlignItems::Center;
    s.max_size.width = Length(px(440));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(16)), DefiniteLength(px(16))};
  }
  Div text = fendrel::div();
  {
    fendrel::StyleRefinement& s = text.style();
    // Narrower than the column's 440, so that the description wraps before the column reaches its
    // full width.
    s.max_size.width = Length(px(360));
    s.text.text_align = fendrel::TextAlign::Center;
    s.text.color = palette.muted;
    s.text.line_height = DefiniteLength(relative(1.65f));
  }
  // The page's tiles and badges stand on the subtle fill, as its hunk rows
  // and the sync count do.
  Div tile = shell::empty_tile(icon, app, palette.accent);
  // Replaces the tile's own background, so it has to follow the call that builds the tile.
  tile.style().background = fendrel::Fill(palette.hover);
  // Children appear in the order they are added: tile, heading, description. `id` closes each
  // chain because it turns the plain Div into the Stateful one this function returns.
  return std::move(state)
      .child(std::move(tile))
      .child(shell::empty_heading(SharedString(std::string(heading)), app))
      .child(std::move(text).child(SharedString(std::move(description))).id(view_id("empty-description")))
      .id(view_id("empty-state"));
}

fendrel::AnyElement quiet(const char* id, std::string text, fendrel::Hsla color) {
  Div note = fendrel::div();
  fendrel::StyleRefinement& s = note.style();
  s.max_size.width = Length(px(440));
  s.text.text_align = fendrel::TextAlign::Center;
  s.text.font_size = fendrel::AbsoluteLength(px(12));
  s.text.line_height = DefiniteLength(relative(1.6f));
  s.text.color = color;
  return fendrel::into_any_element(centered(std::move(note).child(SharedString(std::move(text))).id(view_id(id))));
}

Div centered(Div inner) { return view_centre().child(std::move(inner)); }

fendrel_component::button::Button large_button(const char* id, std::string label, Symbol icon) {
  // The label serves twice, as the visible text and as the accessible name, so it is copied both
  // times and not moved.
  fendrel_component::button::Button button = fendrel_component::button::Button(view_id(id))
                                                 .primary()
                                                 .label(SharedString(label))
                                                 .accessibility_label(SharedString(label))
                                                 .icon(fendrel_component::button::ButtonIcon(
                                                     fendrel_component::button::ButtonIconVariant(
                                                         tavrolith_ui::components::icon(icon))));
  fendrel::StyleRefinement& s = button.style();
  // Half of the 38 px height is 19, so a radius this far above it rounds both ends fully and still
  // does if the height changes.
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(9999)));
  s.padding.left = s.padding.right = DefiniteLength(px(16));
  s.size.height = Length(px(38));
  s.margin.top = Length(px(8));
  return button;
}

fendrel::AnyElement quiet_loading(const char* id, std::string_view text, const fendrel::App& app) {
  Div holder = fendrel::div();
  // The size is set on a wrapper because the loader is built elsewhere; its text inherits the 12
  // px from here.
  holder.style().text.font_size = fendrel::AbsoluteLength(px(12));
  return fendrel::into_any_element(view_centre().child(
      std::move(holder).child(sidebar::loader(id, SharedString(std::string(text)), sidebar::palette_of(app)))));
}

std::string diff_text(std::string_view text, bool tabs) { return sidebar::shown_text(text, tabs ? k_tab_width : 0); }

}  // namespace desktop::git::view
