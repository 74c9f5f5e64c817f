// The user's look-and-feel records as the settings file keeps them: the
// theme preset, the tints and rims of the window's surfaces and the
// strength of the glass look. Each reads and writes its fixed JSON form; a
// value that does not fit fails the read with the reader's message and
// position, and nothing is repaired field by field.
//
// All plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json/codec.h"

namespace tavrolith_ui::theme {

// The nineteen presets, in declaration order.
enum class ThemeChoice : std::uint8_t {
  Tavrolith,
  Viduzevava,
  TavrolithGlass,
  VsCode,
  Cursor,
  Github,
  TokyoNight,
  Catppuccin,
  Gruvbox,
  ClaudeCode,
  Codex,
  Midnight,
  Inset,
  Ember,
  Graphite,
  Cocoa,
  Sage,
  Dusk,
  Cobalt,
};
inline constexpr std::size_t k_theme_choices = 19;

// The JSON id written for `choice`.
std::string_view id(ThemeChoice choice);

// How a panel's rim is drawn.
enum class RimStyle : std::uint8_t { Soft, Hairline, Etched, Sheen, Glow };
inline constexpr std::size_t k_rim_styles = 5;

std::string_view id(RimStyle style);

// How one kind of surface is tinted: a hue in degrees (none keeps the
// theme's colour), a strength and a brightness in percent.
struct Tone {
  std::optional<std::uint16_t> hue;
  std::uint8_t strength = 100;
  std::uint8_t brightness = 100;

  friend bool operator==(const Tone&, const Tone&) = default;
};

// The tints of the outer panels, the centre panel and cards, and the rim.
struct Surfaces {
  Tone outer;
  Tone center;
  Tone cards;
  bool glass_border = true;
  std::uint8_t border_brightness = 100;
  RimStyle border_style = RimStyle::Soft;

  friend bool operator==(const Surfaces&, const Surfaces&) = default;
};

// The glass look's strengths in percent, and its blur.
struct Glass {
  std::uint8_t tint = 100;
  std::uint8_t outer = 100;
  std::uint8_t panel = 100;
  std::uint8_t cards = 100;
  std::uint8_t blur = 25;

  friend bool operator==(const Glass&, const Glass&) = default;
};

}  // namespace tavrolith_ui::theme

// Small unsigned numbers: whole numbers within range, as the wider ones.
template <>
struct base::json::Codec<std::uint8_t> {
  static void write(Writer& w, std::uint8_t v) { w.integer(static_cast<std::uint64_t>(v)); }
  static bool read(Reader& r, std::uint8_t& v);
};

template <>
struct base::json::Codec<std::uint16_t> {
  static void write(Writer& w, std::uint16_t v) { w.integer(static_cast<std::uint64_t>(v)); }
  static bool read(Reader& r, std::uint16_t& v);
};

// The two enumerations accept one old id each on reading ("mossvane",
// "line"), which are never written; an unknown id's error lists them too.
template <>
struct base::json::Codec<tavrolith_ui::theme::ThemeChoice> {
  static void write(Writer& w, tavrolith_ui::theme::ThemeChoice v);
  static bool read(Reader& r, tavrolith_ui::theme::ThemeChoice& v);
};

template <>
struct base::json::Codec<tavrolith_ui::theme::RimStyle> {
  static void write(Writer& w, tavrolith_ui::theme::RimStyle v);
  static bool read(Reader& r, tavrolith_ui::theme::RimStyle& v);
};

template <>
struct base::json::Record<tavrolith_ui::theme::Tone> {
  using T = tavrolith_ui::theme::Tone;
  static constexpr std::string_view name = "Tone";
  static constexpr auto fields = std::make_tuple(json::field("hue", &T::hue),
                                                 json::defaulted("strength", &T::strength),
                                                 json::defaulted("brightness", &T::brightness));
};

template <>
struct base::json::Record<tavrolith_ui::theme::Surfaces> {
  using T = tavrolith_ui::theme::Surfaces;
  static constexpr std::string_view name = "Surfaces";
  static constexpr auto fields =
      std::make_tuple(json::defaulted("outer", &T::outer), json::defaulted("center", &T::center),
                      json::defaulted("cards", &T::cards), json::defaulted("glass_border", &T::glass_border),
                      json::defaulted("border_brightness", &T::border_brightness),
                      json::defaulted("border_style", &T::border_style));
};

template <>
struct base::json::Record<tavrolith_ui::theme::Glass> {
  using T = tavrolith_ui::theme::Glass;
  static constexpr std::string_view name = "Glass";
  static constexpr auto fields =
      std::make_tuple(json::defaulted("tint", &T::tint), json::defaulted("outer", &T::outer),
                      json::defaulted("panel", &T::panel), json::defaulted("cards", &T::cards),
                      json::defaulted("blur", &T::blur));
};
