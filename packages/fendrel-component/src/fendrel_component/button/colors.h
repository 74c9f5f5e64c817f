// The colour families of the themed button and the colours of each of its
// looks (resting, hovered, pressed, selected, disabled), with and without the
// outline look. Every colour is read from the theme at the moment of the
// call, so a theme switch shows on the next frame.
#pragma once

#include <cstdint>

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"

namespace fendrel {
class App;
}

namespace fendrel_component::theme {
struct Theme;
}

namespace fendrel_component::button {

// A colour family of the caller's own. Plain value.
struct ButtonCustomVariant {
  // Fill and border.
  fendrel::Hsla color;
  // Text.
  fendrel::Hsla foreground;
  // Fill while hovered.
  fendrel::Hsla hover;
  // Fill while pressed.
  fendrel::Hsla active;
  // Draw the extra-small drop shadow.
  bool shadow = false;

  friend constexpr bool operator==(const ButtonCustomVariant&, const ButtonCustomVariant&) = default;
};

// The look of one state. Plain value.
struct ButtonStateColors {
  fendrel::Background background;
  fendrel::Hsla border;
  fendrel::Hsla text;
  // Set exactly for `Link`.
  bool underline = false;

  friend constexpr bool operator==(const ButtonStateColors&, const ButtonStateColors&) = default;
};

// The state an outline fill is asked for.
enum class ButtonOutlineState : std::uint8_t { Resting = 0, Hovered = 1, Pressed = 2 };

// A button's colour family: `Custom` with its colours, then the ten plain
// members in order. Plain value.
class ButtonVariant {
 public:
  enum class Kind : std::uint8_t { Custom, Default, Primary, Secondary, Danger, Info, Success, Warning, Ghost, Link, Text };

  static const ButtonVariant Default;
  static const ButtonVariant Primary;
  static const ButtonVariant Secondary;
  static const ButtonVariant Danger;
  static const ButtonVariant Info;
  static const ButtonVariant Success;
  static const ButtonVariant Warning;
  static const ButtonVariant Ghost;
  static const ButtonVariant Link;
  static const ButtonVariant Text;

  // `Default`.
  constexpr ButtonVariant() = default;
  static constexpr ButtonVariant custom(ButtonCustomVariant colors) { return ButtonVariant(Kind::Custom, colors); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is(Kind kind) const { return m_kind == kind; }
  // The payload of `Custom`; all zero for the plain members.
  constexpr const ButtonCustomVariant& custom_colors() const { return m_custom; }

  // Text colour and border colour, by the outline flag.
  fendrel::Hsla text_color(bool outline, const theme::Theme& theme) const;
  fendrel::Hsla text_color(bool outline, const fendrel::App& app) const;
  fendrel::Hsla border_color(bool outline, const theme::Theme& theme) const;
  fendrel::Hsla border_color(bool outline, const fendrel::App& app) const;
  // The fill of the outline look in `state`.
  fendrel::Background outline_background(ButtonOutlineState state, const theme::Theme& theme) const;
  fendrel::Background outline_background(ButtonOutlineState state, const fendrel::App& app) const;
  // The hovered and the pressed look.
  ButtonStateColors hovered(bool outline, const theme::Theme& theme) const;
  ButtonStateColors hovered(bool outline, const fendrel::App& app) const;
  ButtonStateColors active(bool outline, const theme::Theme& theme) const;
  ButtonStateColors active(bool outline, const fendrel::App& app) const;
  // The resting, selected and disabled looks that the rendering composes.
  ButtonStateColors resting(bool outline, const theme::Theme& theme) const;
  ButtonStateColors selected(bool outline, const theme::Theme& theme) const;
  ButtonStateColors disabled(bool outline, const theme::Theme& theme) const;

  friend constexpr bool operator==(const ButtonVariant&, const ButtonVariant&) = default;

 private:
  constexpr ButtonVariant(Kind kind, ButtonCustomVariant custom) : m_kind(kind), m_custom(custom) {}
  // Whether `outline` changes the fill (not for Ghost, Link, Text, Custom).
  bool outline_fills(bool outline) const;

  Kind m_kind = Kind::Default;
  ButtonCustomVariant m_custom{};
};

inline constexpr ButtonVariant ButtonVariant::Default{ButtonVariant::Kind::Default, {}};
inline constexpr ButtonVariant ButtonVariant::Primary{ButtonVariant::Kind::Primary, {}};
inline constexpr ButtonVariant ButtonVariant::Secondary{ButtonVariant::Kind::Secondary, {}};
inline constexpr ButtonVariant ButtonVariant::Danger{ButtonVariant::Kind::Danger, {}};
inline constexpr ButtonVariant ButtonVariant::Info{ButtonVariant::Kind::Info, {}};
inline constexpr ButtonVariant ButtonVariant::Success{ButtonVariant::Kind::Success, {}};
inline constexpr ButtonVariant ButtonVariant::Warning{ButtonVariant::Kind::Warning, {}};
inline constexpr ButtonVariant ButtonVariant::Ghost{ButtonVariant::Kind::Ghost, {}};
inline constexpr ButtonVariant ButtonVariant::Link{ButtonVariant::Kind::Link, {}};
inline constexpr ButtonVariant ButtonVariant::Text{ButtonVariant::Kind::Text, {}};

// `fill` with the alpha of its solid colour and of both gradient stops
// multiplied by `factor`; everything else stays.
fendrel::Background fade_fill(fendrel::Background fill, float factor);

// Whether a fill shows at all: a solid colour with some alpha, or a gradient
// with some alpha in either stop.
bool fill_visible(const fendrel::Background& fill);

}  // namespace fendrel_component::button
