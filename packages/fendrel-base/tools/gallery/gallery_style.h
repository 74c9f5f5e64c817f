// The look every gallery view shares: its palette, its text, labelled rows
// and the focus ring. The base controls bring no look of their own, so the
// gallery gives them this one.
#pragma once

#include <string>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel_base/switch/switch.h"

namespace fendrel_base::gallery {

// ---------------------------------------------------------------------------
// Palette

inline constexpr fendrel::Hsla k_backdrop = fendrel::hsla(0.61f, 0.2f, 0.96f, 1);
inline constexpr fendrel::Hsla k_surface = fendrel::hsla(0, 0, 1, 1);
inline constexpr fendrel::Hsla k_ink = fendrel::hsla(0.61f, 0.25f, 0.18f, 1);
inline constexpr fendrel::Hsla k_muted = fendrel::hsla(0.61f, 0.1f, 0.45f, 1);
inline constexpr fendrel::Hsla k_faint = fendrel::hsla(0.61f, 0.1f, 0.7f, 1);
inline constexpr fendrel::Hsla k_rail = fendrel::hsla(0.61f, 0.15f, 0.86f, 1);
inline constexpr fendrel::Hsla k_accent = fendrel::hsla(0.6f, 0.7f, 0.5f, 1);
inline constexpr fendrel::Hsla k_accent_hover = fendrel::hsla(0.6f, 0.7f, 0.42f, 1);
inline constexpr fendrel::Hsla k_accent_soft = fendrel::hsla(0.6f, 0.6f, 0.75f, 1);
inline constexpr fendrel::Hsla k_warm = fendrel::hsla(0.08f, 0.85f, 0.55f, 1);
inline constexpr fendrel::Hsla k_hover = fendrel::hsla(0.6f, 0.6f, 0.93f, 1);
inline constexpr fendrel::Hsla k_disabled = fendrel::hsla(0.61f, 0.1f, 0.9f, 1);
inline constexpr fendrel::Hsla k_ring = fendrel::hsla(0.1f, 0.9f, 0.5f, 1);
inline constexpr fendrel::Hsla k_clear = fendrel::hsla(0, 0, 0, 0);

// ---------------------------------------------------------------------------
// Measures and text

inline fendrel::Length px_length(float value) { return fendrel::Length(fendrel::px(value)); }
inline fendrel::Length fraction(float value) { return fendrel::Length(fendrel::relative(value)); }
inline fendrel::Size<fendrel::Length> sized(float width, float height) { return {px_length(width), px_length(height)}; }

// The gallery's one font, which the test fonts carry.
inline fendrel::TextStyleRefinement text_of(fendrel::Hsla color, float size = 13) {
  fendrel::TextStyleRefinement text;
  text.font_family = fendrel::SharedString::from_static("DejaVu Sans");
  text.font_size = fendrel::AbsoluteLength(fendrel::px(size));
  text.color = color;
  return text;
}

inline fendrel::Div caption(std::string text, fendrel::Hsla color = k_muted, float size = 13) {
  return fendrel::div().text(text_of(color, size)).child(fendrel::SharedString(std::move(text)));
}

// A view's whole window: its items in a column on the backdrop, in the
// gallery's text.
inline fendrel::Div view_page() {
  using namespace fendrel;
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(14)))
      .padding(DefiniteLength(px(16)))
      .size(Size<Length>{fraction(1), fraction(1)})
      .background(Fill(k_backdrop))
      .text(text_of(k_ink));
}

// A row of a view: its name in a column of its own, then the content laid
// out in a line.
inline fendrel::Div row(const char* name, fendrel::Div content) {
  using namespace fendrel;
  return div()
      .display(Display::Flex)
      .align_items(AlignItems::Center)
      .gap(DefiniteLength(px(12)))
      .child(div().size(Size<Length>{px_length(80), Length::automatic()}).flex_shrink(0.0f).child(caption(name)))
      .child(std::move(content).display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(14))));
}

// The ring every focusable control shows around itself while it has the
// focus: its border, transparent otherwise, so the focus moves nothing.
template <class E>
E with_focus_ring(E element, float radius) {
  using namespace fendrel;
  return std::move(element)
      .border_widths(AbsoluteLength(px(2)))
      .border_color(k_clear)
      .corner_radii(AbsoluteLength(px(radius)))
      .focus([](StyleBuilder&& s) { return std::move(s).border_color(k_ring); });
}

// The gallery's switch track: a pill whose thumb stands at its start while
// off and moves to its end, on the accent colour, while on.
inline switch_::SwitchTrack switch_track_of(fendrel::ElementId id, bool checked) {
  using namespace fendrel;
  return switch_::switch_track(std::move(id))
      .checked(checked)
      .display(Display::Flex)
      .align_items(AlignItems::Center)
      .justify_content(AlignContent::FlexStart)
      .size(sized(36, 20))
      .padding(DefiniteLength(px(2)))
      .corner_radii(AbsoluteLength(px(10)))
      .background(Fill(k_faint))
      .styles([](switch_::SwitchStyles styles) {
        styles.checked = StyleBuilder().background(Fill(k_accent)).justify_content(AlignContent::FlexEnd).value();
        return styles;
      })
      .child(switch_::switch_thumb(checked)
                 .size(sized(16, 16))
                 .corner_radii(AbsoluteLength(px(8)))
                 .background(Fill(k_surface)));
}

}  // namespace fendrel_base::gallery
