// Palettes: the colour functions, the preset tables, the glass palettes
// derived from the liquid-glass kit, and the tone, wallpaper and outer-panel
// adjustments.
#include "tavrolith_ui/theme/palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "tavrolith_components/theme/theme.h"

namespace tavrolith_ui::theme {

using fendrel::Hsla;
using fendrel::Rgba;

namespace {

// ---------------------------------------------------------------------------
// Colour parts

// Clamped to 0 … 1, NaN as 0.
float unit(float part) {
  // The negated comparison is what catches NaN: any comparison with NaN is false, so it lands here
  // along with the negatives. Written as part < 0, it would let NaN through.
  if (!(part >= 0))
    return 0;
  return std::min(part, 1.0f);
}

Hsla clean(Hsla c) { return {unit(c.h), unit(c.s), unit(c.l), unit(c.a)}; }

// Clamped on both sides of the conversion: the parts going in so the conversion sees real numbers,
// the channels coming out so rounding cannot leave one slightly above 1. The mixing and luminance
// code below relies on that range.
Rgba clean_rgb(Hsla c) {
  const Rgba rgb = fendrel::rgba_from_hsla(clean(c));
  return {unit(rgb.r), unit(rgb.g), unit(rgb.b), unit(rgb.a)};
}

Hsla from_rgb(float r, float g, float b, float a) { return clean(fendrel::hsla_from_rgba({r, g, b, a})); }

Hsla hex(std::uint32_t rgb) { return fendrel::rgb(rgb).to_hsla(); }

// Undoes the sRGB transfer curve, since luminance must be summed over linear light. Channels near
// black lie on the straight part of the curve, the rest on the power part: 0.5 comes out as about
// 0.21.
float linear_channel(float c) {
  c = unit(c);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Relative luminance: the weights add up to 1, so black gives 0 and white gives 1. Alpha plays no
// part, so a translucent colour has to be mixed onto its background before it is measured.
float luminance(Hsla c) {
  const Rgba rgb = clean_rgb(c);
  return 0.2126f * linear_channel(rgb.r) + 0.7152f * linear_channel(rgb.g) + 0.0722f * linear_channel(rgb.b);
}

constexpr Hsla k_white = Hsla::white();
constexpr Hsla k_black = Hsla::black();
constexpr Hsla k_transparent = Hsla::transparent_black();

// ---------------------------------------------------------------------------
// Preset tables

// Nine surface and ink colours, with the optional eight code colours.
struct ToneSet {
  // The values are plain 0xRRGGBB numbers, turned into colours only when a palette is built, which
  // lets the tables be constexpr.
  std::uint32_t outer, center, card, text, muted, accent, on_accent, danger, success;
  // A flag of its own, because an array of zeros would otherwise read as eight valid blacks.
  bool has_syntax = false;
  std::array<std::uint32_t, 8> syntax{};
};

struct PresetRow {
  std::string_view label;
  ThemeChoice choice;
  ToneSet dark;
  ToneSet light;
};

// A preset whose outer panel and centre contrast with each other. It has one tone set for both
// modes, and ink is a second set of text colours for use on the outer panel, where those in tones
// may not read.
struct TwoToneRow {
  ToneSet tones;
  std::string_view label;
  ThemeChoice choice;
  std::array<std::uint32_t, 6> ink;  // text, muted, accent, on_accent, danger, success
};

// All nine arguments have the same type, so two swapped colours still compile. The order matches
// the fields of ToneSet, with on_accent straight after the accent it is drawn on.
constexpr ToneSet tones(std::uint32_t outer, std::uint32_t center, std::uint32_t card, std::uint32_t text,
                        std::uint32_t muted, std::uint32_t accent, std::uint32_t on_accent, std::uint32_t danger,
                        std::uint32_t success) {
  return {outer, center, card, text, muted, accent, on_accent, danger, success, false, {}};
}

constexpr ToneSet with_syntax(ToneSet set, std::array<std::uint32_t, 8> syntax) {
  set.has_syntax = true;
  set.syntax = syntax;
  return set;
}

using enum ThemeChoice;

// Dark set, then light set. Code colours: keyword, string, function, type,
// number, comment, property, operator.
constexpr PresetRow PRESETS[] = {
    {"VS Code", VsCode,
     with_syntax(tones(0x181818, 0x1f1f1f, 0x2a2a2a, 0xcccccc, 0x9d9d9d, 0x0078d4, 0xffffff, 0xf85149, 0x2ea043),
                 {0x569cd6, 0xce9178, 0xdcdcaa, 0x4ec9b0, 0xb5cea8, 0x6a9955, 0x9cdcfe, 0xd4d4d4}),
     with_syntax(tones(0xf8f8f8, 0xffffff, 0xf3f3f3, 0x3b3b3b, 0x616161, 0x005fb8, 0xffffff, 0xcd3131, 0x1a7f37),
                 {0x0000ff, 0xa31515, 0x795e26, 0x267f99, 0x098658, 0x008000, 0x001080, 0x3b3b3b})},
    {"Cursor", Cursor,
     with_syntax(tones(0x141414, 0x181818, 0x222222, 0xd6d6dd, 0x8b8b94, 0x228df2, 0xffffff, 0xf14c4c, 0x15ac91),
                 {0x83d6c5, 0xe394dc, 0xefb080, 0x87c3ff, 0xebc88d, 0x6d6d6d, 0xaa9bf5, 0xd6d6dd}),
     with_syntax(tones(0xf3f3f3, 0xfcfcfc, 0xffffff, 0x141414, 0x6a6a72, 0x1877d6, 0xffffff, 0xcf2d56, 0x1f8a65),
                 {0x0f7b6c, 0xa8459e, 0xb5611f, 0x2470b3, 0x96690a, 0x8a8a8a, 0x6b5bd6, 0x141414})},
    {"GitHub", Github,
     with_syntax(tones(0x010409, 0x0d1117, 0x161b22, 0xe6edf3, 0x8d96a0, 0x1f6feb, 0xffffff, 0xf85149, 0x3fb950),
                 {0xff7b72, 0xa5d6ff, 0xd2a8ff, 0xffa657, 0x79c0ff, 0x8b949e, 0x79c0ff, 0xe6edf3}),
     with_syntax(tones(0xf6f8fa, 0xffffff, 0xf6f8fa, 0x1f2328, 0x656d76, 0x0969da, 0xffffff, 0xcf222e, 0x1a7f37),
                 {0xcf222e, 0x0a3069, 0x8250df, 0x953800, 0x0550ae, 0x6e7781, 0x0550ae, 0x1f2328})},
    {"Tokyo Night", TokyoNight,
     with_syntax(tones(0x16161e, 0x1a1b26, 0x24283b, 0xc0caf5, 0x8089b3, 0x7aa2f7, 0x16161e, 0xf7768e, 0x9ece6a),
                 {0xbb9af7, 0x9ece6a, 0x7aa2f7, 0x2ac3de, 0xff9e64, 0x565f89, 0x73daca, 0x89ddff}),
     with_syntax(tones(0xd0d5e3, 0xe1e2e7, 0xecedf2, 0x3760bf, 0x6172b0, 0x2e7de9, 0xffffff, 0xc64343, 0x587539),
                 {0x9854f1, 0x587539, 0x2e7de9, 0x007197, 0xb15c00, 0x848cb5, 0x387068, 0x006a83})},
    {"Catppuccin", Catppuccin,
     with_syntax(tones(0x181825, 0x1e1e2e, 0x313244, 0xcdd6f4, 0xa6adc8, 0xcba6f7, 0x1e1e2e, 0xf38ba8, 0xa6e3a1),
                 {0xcba6f7, 0xa6e3a1, 0x89b4fa, 0xf9e2af, 0xfab387, 0x7f849c, 0xb4befe, 0x89dceb}),
     with_syntax(tones(0xe6e9ef, 0xeff1f5, 0xfafbfd, 0x4c4f69, 0x6c6f85, 0x8839ef, 0xffffff, 0xd20f39, 0x40a02b),
                 {0x8839ef, 0x40a02b, 0x1e66f5, 0xdf8e1d, 0xfe640b, 0x8c8fa1, 0x7287fd, 0x04a5e5})},
    {"Gruvbox", Gruvbox,
     with_syntax(tones(0x1d2021, 0x282828, 0x32302f, 0xebdbb2, 0xa89984, 0xfabd2f, 0x282828, 0xfb4934, 0xb8bb26),
                 {0xfb4934, 0xb8bb26, 0x8ec07c, 0xfabd2f, 0xd3869b, 0x928374, 0x83a598, 0xfe8019}),
     with_syntax(tones(0xebdbb2, 0xfbf1c7, 0xf9f5d7, 0x3c3836, 0x7c6f64, 0xaf3a03, 0xfbf1c7, 0x9d0006, 0x79740e),
                 {0x9d0006, 0x79740e, 0x427b58, 0xb57614, 0x8f3f71, 0x928374, 0x076678, 0xaf3a03})},
    {"Claude Code", ClaudeCode,
     tones(0x1f1f1f, 0x191919, 0x252525, 0xefefef, 0x9c9c9c, 0xc6613f, 0xffffff, 0xff7b72, 0x56d364),
     tones(0xf4f4f2, 0xfefefe, 0xefefed, 0x1f1f1f, 0x6b6b6b, 0xc6613f, 0xffffff, 0xc4342b, 0x1a7f37)},
    {"Codex", Codex, tones(0x1a1c1c, 0x181818, 0x272727, 0xdddddd, 0x8f8f8f, 0x339cff, 0x0d0d0d, 0xff6764, 0x40c977),
     tones(0xf7f7f7, 0xffffff, 0xf3f3f3, 0x0d0d0d, 0x6e6e6e, 0x0285ff, 0xffffff, 0xd92d2a, 0x14853d)},
    {"Midnight", Midnight,
     tones(0x0a0f1d, 0x141b2d, 0x1d2640, 0xe4e9f5, 0x8f9bb8, 0x8aa4ff, 0x0a0f1d, 0xff8fa0, 0x4ad295),
     tones(0xdde4f2, 0xfafbfe, 0xffffff, 0x19213a, 0x5a6788, 0x3557d6, 0xffffff, 0xb4233a, 0x13834f)},
    {"Inset", Inset, tones(0x242424, 0x121212, 0x1c1c1c, 0xededed, 0x9b9b9b, 0xf2f2f2, 0x141414, 0xff9797, 0x1db954),
     tones(0xfdfdfd, 0xeeeeec, 0xfafafa, 0x1b1b1b, 0x666666, 0x1b1b1b, 0xffffff, 0xae2828, 0x169c46)},
    {"Ember", Ember, tones(0x17110e, 0x221a15, 0x2e241e, 0xf2e8de, 0xa99a8d, 0xeda35a, 0x1c120b, 0xff8f80, 0x8fc46b),
     tones(0xede3d6, 0xfbf7f1, 0xffffff, 0x2b211a, 0x76685c, 0xa8521a, 0xffffff, 0xad2e24, 0x4a7a2a)},
};

// Graphite shows why the ink is needed: its text 0xe9eaec suits the dark centre 0x2b2d31 but would
// vanish on the light outer panel 0xd9dadc, where ink text 0x2b2d31 is used instead.
constexpr TwoToneRow TWO_TONE[] = {
    {tones(0xd9dadc, 0x2b2d31, 0x383a3f, 0xe9eaec, 0x9fa2aa, 0xd9dadc, 0x2b2d31, 0xff9797, 0x4ccb7a),
     "Graphite",
     Graphite,
     {0x2b2d31, 0x5c5f66, 0x2b2d31, 0xf2f3f4, 0xae2828, 0x127a38}},
    {tones(0xf2e8da, 0x3b2418, 0x4b3124, 0xf4eadd, 0xb7a393, 0xf2e8da, 0x3b2418, 0xff9d8a, 0x9bc77a),
     "Cocoa",
     Cocoa,
     {0x3b2418, 0x7a6558, 0x3b2418, 0xf2e8da, 0xa52a20, 0x47752a}},
    {with_syntax(tones(0xf7f5ef, 0x9caf88, 0xaebf9c, 0x1e2619, 0x394530, 0x26331f, 0xf7f5ef, 0x8f1d1d, 0x1f5a2a),
                 {0x5b2a86, 0x7a3a12, 0x183f78, 0x0b4a50, 0x6b3d00, 0x4f5d45, 0x3a2f7a, 0x1e2619}),
     "Sage",
     Sage,
     {0x1e2619, 0x5f6b56, 0x26331f, 0xf7f5ef, 0xae2828, 0x2f7a35}},
    {tones(0x6b5b7b, 0x2b2b2e, 0x38363d, 0xffffff, 0xada7b6, 0x826f95, 0xffffff, 0xff9797, 0x5fd38a),
     "Dusk",
     Dusk,
     {0xffffff, 0xe2daeb, 0xffffff, 0x2b2b2e, 0xffd4d4, 0xb9f0c8}},
    {tones(0x1f4fd8, 0x0b0b0f, 0x17171e, 0xffffff, 0x9c9eae, 0x2d5ce1, 0xffffff, 0xff9797, 0x4ccb7a),
     "Cobalt",
     Cobalt,
     {0xffffff, 0xd3ddfb, 0xffffff, 0x0b0b0f, 0xffcaca, 0xb8f5cc}},
};

const PresetRow* preset_row(ThemeChoice choice) {
  for (const PresetRow& row : PRESETS)
    if (row.choice == choice)
      return &row;
  return nullptr;
}

const TwoToneRow* two_tone_row(ThemeChoice choice) {
  for (const TwoToneRow& row : TWO_TONE)
    if (row.choice == choice)
      return &row;
  return nullptr;
}

// The tone set a palette of `choice` draws from in its mode, or null for
// the three presets with their own colours.
const ToneSet* tone_set(ThemeChoice choice, bool dark) {
  // Only the first table has a set for each mode. A two-tone row returns its single set whatever
  // dark says.
  if (const PresetRow* row = preset_row(choice))
    return dark ? &row->dark : &row->light;
  if (const TwoToneRow* row = two_tone_row(choice))
    return &row->tones;
  return nullptr;
}

// The translucent overlays of a mode.
void set_overlays(Palette& p, bool dark) {
  // White over dark surfaces and black over light ones, at low alpha, so one overlay shifts
  // whatever surface lies beneath it. This also overwrites divider, so a caller that wants another
  // divider must set it afterwards.
  const Hsla ink = dark ? k_white : k_black;
  p.hover = ink.with_alpha(dark ? 0.08f : 0.05f);
  p.border = ink.with_alpha(dark ? 0.09f : 0.08f);
  p.divider = p.border;
  p.active = ink.with_alpha(dark ? 0.14f : 0.09f);
}

// The tables hold fewer colours than a palette, so several fields share one: content follows the
// centre, raised the card and primary the accent. Hover, border, divider and active come from the
// mode's overlays instead of the table.
Palette from_tones(const ToneSet& set, ThemeChoice choice, bool dark) {
  Palette p;
  p.tint = k_transparent;
  p.outer = hex(set.outer);
  p.center = p.content = hex(set.center);
  p.card = p.raised = hex(set.card);
  p.text = hex(set.text);
  p.muted = hex(set.muted);
  p.accent = p.primary = hex(set.accent);
  p.on_primary = hex(set.on_accent);
  p.danger = hex(set.danger);
  p.success = hex(set.success);
  // The accent moved 12% towards white in a dark palette or black in a light one. A channel at 0
  // becomes 0.12 in the dark case.
  p.primary_hover = blend(dark ? k_white : k_black, p.accent, 0.12f);
  set_overlays(p, dark);
  p.choice = choice;
  p.dark = dark;
  return p;
}

// The fixed palettes, field by field.
struct FixedRow {
  // The rows below are filled by position, and the order differs from ToneSet: here center comes
  // before outer, and accent and primary are separate values.
  std::uint32_t center, outer, card, hover, border, text, muted, accent, active, primary, on_primary, primary_hover,
      danger, success;
};

constexpr FixedRow k_tavrolith_dark = {0x181818, 0x111111, 0x232323, 0x2c2c2c, 0x292929, 0xececec, 0x9a9a9a,
                                       0xf5f5f5, 0x2a2a2a, 0xececec, 0x141414, 0xffffff, 0xff9797, 0x1db954};
constexpr FixedRow k_tavrolith_light = {0xfafafa, 0xeeeeee, 0xffffff, 0xe5e5e5, 0xdfdfdf, 0x1a1a1a, 0x666666,
                                        0x1a1a1a, 0xe4e4e4, 0x1a1a1a, 0xffffff, 0x333333, 0xae2828, 0x169c46};
constexpr FixedRow k_viduzevava = {0xf7f7f4, 0xefeee8, 0xffffff, 0xe6e5e0, 0xe6e5e0, 0x26251e, 0x807d72,
                                   0x26251e, 0xe6e5e0, 0x26251e, 0xffffff, 0x3d3b33, 0xcf2d56, 0x1db954};

// Hover, border and active are opaque table colours here, unlike the translucent overlays of
// from_tones. They last only while the tones are neutral, since toned ends by replacing them with
// overlays.
Palette from_fixed(const FixedRow& row, ThemeChoice choice, bool dark) {
  Palette p;
  p.tint = k_transparent;
  p.center = p.content = hex(row.center);
  p.outer = hex(row.outer);
  p.card = p.raised = hex(row.card);
  p.hover = hex(row.hover);
  p.border = p.divider = hex(row.border);
  p.text = hex(row.text);
  p.muted = hex(row.muted);
  p.accent = hex(row.accent);
  p.active = hex(row.active);
  p.primary = hex(row.primary);
  p.on_primary = hex(row.on_primary);
  p.primary_hover = hex(row.primary_hover);
  p.danger = hex(row.danger);
  p.success = hex(row.success);
  p.choice = choice;
  p.dark = dark;
  return p;
}

// The glass palette from the liquid-glass kit of the same mode: its window
// colour opaque as the outer surface, its panel colour flattened onto that,
// and its translucent inks flattened onto the centre.
Palette derive_glass(bool dark) {
  namespace kit_color = tavrolith_components::theme::color;
  using tavrolith_components::theme::Kit;
  // The last argument asks for the light kit, hence the negation.
  const Kit kit = tavrolith_components::theme::build(tavrolith_components::theme::KitKind::LiquidGlass, !dark);
  // The window, panel and separator colours have no names of their own in
  // the kit's table.
  constexpr std::size_t window = 16, panel = 17, separator = 45;
  // Uses the colour's own alpha as its share of the mix, which gives the opaque colour that would
  // be seen with it lying on under. The base must therefore be computed first: outer before
  // center, and center before the inks.
  const auto flat = [](Hsla colour, Hsla under) { return blend(colour, under, colour.a); };
  Palette p;
  p.tint = k_transparent;
  p.outer = kit.named(window).with_alpha(1);
  p.center = p.content = flat(kit.named(panel), p.outer);
  p.hover = flat(kit.named(kit_color::hover_fill), p.center);
  p.border = p.divider = flat(kit.named(separator), p.center);
  p.text = p.accent = p.primary = flat(kit.named(kit_color::text_primary), p.center);
  p.muted = flat(kit.named(kit_color::text_secondary), p.center);
  p.active = flat(kit.named(kit_color::press_fill), p.center);
  p.card = p.raised = kit.named(kit_color::floating_surface).with_alpha(1);
  // The primary colour is the text ink flattened on the centre, so the centre's own colour is what
  // reads on top of it.
  p.on_primary = p.center;
  p.danger = kit.named(kit_color::danger).with_alpha(1);
  p.success = kit.named(kit_color::success).with_alpha(1);
  p.primary_hover = blend(k_white, p.primary, dark ? 0.5f : 0.14f);
  p.choice = TavrolithGlass;
  p.dark = dark;
  return p;
}

// The tone's tint colour: its hue at saturation 0.7, lightness by mode.
Hsla tone_tint(const Tone& tone, bool dark) {
  // Degrees become a 0 to 1 hue, so 180 gives 0.5, and anything above 360 stops at 1. The 0 for a
  // missing hue is never blended in, because both callers check for a hue first.
  const float hue = tone.hue ? std::min(static_cast<float>(*tone.hue) / 360.0f, 1.0f) : 0.0f;
  return {hue, 0.7f, dark ? 0.3f : 0.8f, 1};
}

// A surface colour moved by a tone: the tint blended in by strength when
// the tone has a hue, then its lightness moved by brightness.
Hsla apply_tone(Hsla colour, const Tone& tone, bool dark) {
  // Strength 100 means a 35% share of the tint, not a full repaint. Without a hue the strength has
  // no effect. The blend returns an opaque colour, while the path without a hue keeps the alpha it
  // was given.
  if (tone.hue)
    colour = blend(tone_tint(tone, dark), colour, static_cast<float>(tone.strength) * 0.35f / 100.0f);
  // Brightness 100 leaves the lightness alone and each 10 points move it by 0.01: 150 adds 0.05
  // and 0 takes away 0.1.
  colour.l = unit(colour.l + (static_cast<float>(tone.brightness) - 100.0f) / 1000.0f);
  return colour;
}

// scale(v, base): 100 gives base, 200 gives 1, 0 gives 0.
float glass_scale(float v, float base) {
  // Two straight lines that meet at 100, so the setting has no jump there. With base 0.2, 50 gives
  // 0.1, 100 gives 0.2, 150 gives 0.6 and 200 gives 1; higher values stay at 1.
  if (v <= 100)
    return std::min(base * v / 100.0f, 1.0f);
  return 1 - std::max(0.0f, 2 - v / 100.0f) * (1 - base);
}

// An exact match on every part, so a grey one step away, such as 0x888888 for 0x878787, does not
// count.
bool is_grey(Hsla c, std::uint32_t rgb) { return c == hex(rgb); }

// Walks the field table, so a colour added to Palette is cleaned only if it also gets a row in
// k_palette_fields. The ink colours are not in that table and are handled separately below.
void clean_all(Palette& p) {
  for (const PaletteField& field : palette_fields())
    p.*field.member = clean(p.*field.member);
  // The rim is only made finite here, not limited to a range.
  if (!std::isfinite(p.rim))
    p.rim = 0;
  if (p.outer_ink) {
    OuterInk& ink = *p.outer_ink;
    for (Hsla* c : {&ink.text, &ink.muted, &ink.accent, &ink.on_accent, &ink.danger, &ink.success})
      *c = clean(*c);
  }
}

constexpr PaletteField k_palette_fields[] = {
    {"tint", &Palette::tint},
    {"center", &Palette::center},
    {"content", &Palette::content},
    {"outer", &Palette::outer},
    {"card", &Palette::card},
    {"raised", &Palette::raised},
    {"hover", &Palette::hover},
    {"border", &Palette::border},
    {"divider", &Palette::divider},
    {"text", &Palette::text},
    {"muted", &Palette::muted},
    {"accent", &Palette::accent},
    {"active", &Palette::active},
    {"primary", &Palette::primary},
    {"on_primary", &Palette::on_primary},
    {"primary_hover", &Palette::primary_hover},
    {"danger", &Palette::danger},
    {"success", &Palette::success},
};

// The terminal's three fixed sets in ANSI order: viduzevava's own, one for
// every dark palette and one for every light one.
constexpr std::array<std::uint32_t, 16> k_terminal_viduzevava = {
    0x26251e, 0xcf2d56, 0x1f8a65, 0x9a6b00, 0x2f5f9e, 0x8b3f8f, 0x1f7a80, 0x5a5852,
    0x807d72, 0xe0466c, 0x23a377, 0xb07d00, 0x3c74bd, 0xa352a8, 0x26939a, 0x8a877c};
// Entries 0 to 7 are the normal ANSI colours and 8 to 15 their bright versions, so the red at
// index 1 pairs with the bright red at index 9.
constexpr std::array<std::uint32_t, 16> k_terminal_dark = {
    0x2e2e33, 0xff7b72, 0x7ee787, 0xe3c26f, 0x79b8ff, 0xc8a6ff, 0x76e3ea, 0xc9c9d1,
    0x6e6e78, 0xffa198, 0xa5f0ad, 0xf2d98d, 0xa5d0ff, 0xddc9ff, 0xb3f0ff, 0xf4f4f7};
constexpr std::array<std::uint32_t, 16> k_terminal_light = {
    0x222228, 0xc2272d, 0x1a7f37, 0x8a6100, 0x0b5cc4, 0x8239c6, 0x0e7c86, 0x63636f,
    0x63636f, 0xd7333a, 0x148a3f, 0x9e7400, 0x1f6fdb, 0x9b4fdc, 0x128f9b, 0x8f8f99};

}  // namespace

// ---------------------------------------------------------------------------
// Colour functions

Hsla blend(Hsla a, Hsla b, float t) {
  // The third argument is the share of a: blend(white, black, 0.12) has every channel at 0.12, 0
  // gives b and 1 gives a. NaN counts as 0. The alphas of both colours are ignored and the result
  // is opaque; layer is the function that respects them.
  if (std::isnan(t))
    t = 0;
  const Rgba x = clean_rgb(a);
  const Rgba y = clean_rgb(b);
  const auto mix = [t](float p, float q) { return unit(p * t + q * (1 - t)); };
  return from_rgb(mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), 1);
}

Hsla layer(Hsla top, Hsla bottom) {
  top = clean(top);
  bottom = clean(bottom);
  // Besides being a shortcut, this keeps the division below sound: with top.a above 0 the combined
  // alpha is at least top.a, so it cannot be 0.
  if (top.a <= 0)
    return bottom;
  // Ordinary source-over compositing that keeps the result translucent. White at 0.06 over black
  // at 0.5 gives alpha 0.94 × 0.5 + 0.06 = 0.53, and each channel becomes 0.06 ÷ 0.53, about 0.11.
  const float alpha = (1 - top.a) * bottom.a + top.a;
  const Rgba t = clean_rgb(top);
  const Rgba b = clean_rgb(bottom);
  const auto mix = [&](float tc, float bc) { return unit(((1 - top.a) * bottom.a * bc + top.a * tc) / alpha); };
  return from_rgb(mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), alpha);
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black on white. The order of the
// arguments does not matter, and alpha is ignored.
float contrast(Hsla a, Hsla b) {
  const float la = luminance(a);
  const float lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// ---------------------------------------------------------------------------
// Building

Palette Palette::for_theme(ThemeChoice choice, bool dark) {
  switch (choice) {
    case Tavrolith:
      return from_fixed(dark ? k_tavrolith_dark : k_tavrolith_light, choice, dark);
    case Viduzevava:
      // This preset has a single light table, so the requested mode is dropped and the palette
      // reports itself as light.
      return from_fixed(k_viduzevava, choice, false);
    case TavrolithGlass:
      return liquid_glass(dark);
    case VsCode:
    case Cursor:
    case Github:
    case TokyoNight:
    case Catppuccin:
    case Gruvbox:
    case ClaudeCode:
    case Codex:
    case Midnight:
    case Inset:
    case Ember:
      // The pointer is dereferenced unchecked, so every choice listed above needs a row in
      // PRESETS. The two-tone cases below depend on TWO_TONE in the same way.
      return from_tones(*tone_set(choice, dark), choice, dark);
    case Graphite:
    case Cocoa:
    case Sage:
    case Dusk:
    case Cobalt: {
      const TwoToneRow& row = *two_tone_row(choice);
      // The centre decides the mode, not the caller. Graphite's centre has a lightness of about
      // 0.18 and makes a dark palette; Sage's, at about 0.61, makes a light one.
      const bool palette_dark = hex(row.tones.center).l < 0.5f;
      Palette p = from_tones(row.tones, choice, palette_dark);
      OuterInk ink;
      ink.text = hex(row.ink[0]);
      ink.muted = hex(row.ink[1]);
      ink.accent = hex(row.ink[2]);
      ink.on_accent = hex(row.ink[3]);
      ink.danger = hex(row.ink[4]);
      ink.success = hex(row.ink[5]);
      // Judged from the outer panel alone, so it can differ from the palette's mode: Graphite is a
      // dark palette whose outer panel counts as light.
      ink.dark = p.outer.l < 0.5f;
      p.outer_ink = ink;
      return p;
    }
  }
  // A value outside the enumeration (a corrupt byte) falls back to the
  // default preset rather than reading past a table.
  return from_fixed(dark ? k_tavrolith_dark : k_tavrolith_light, Tavrolith, dark);
}

Palette Palette::liquid_glass(bool dark) {
  // Function-local statics initialise once, safely from any thread.
  static const Palette dark_palette = derive_glass(true);
  // The first call derives both modes, whichever was asked for. Later calls only copy one of them,
  // so the kit is not built again.
  static const Palette light_palette = derive_glass(false);
  return dark ? dark_palette : light_palette;
}

// With all three tones neutral the palette is returned untouched, which lets the fixed presets
// keep their own hover, border and active colours. Otherwise each surface is computed from the
// original fields, and text and accent colours stay as they were.
Palette Palette::toned(const Surfaces& surfaces) const {
  if (neutral(surfaces.outer) && neutral(surfaces.center) && neutral(surfaces.cards))
    return *this;
  Palette p = *this;
  // 3. Centre.
  const Hsla old_center = center;
  const Hsla new_center = apply_tone(center, surfaces.center, dark);
  // 4. Cards keep their lightness step from the centre.
  Hsla card_colour = card;
  // The card takes the new centre's hue and saturation and moves by the same lightness. With
  // Tavrolith dark and centre brightness 150, the centre goes from about 0.094 to 0.144 and the
  // card from 0.137 to 0.187. The cards' own tone is applied on top of that.
  if (!neutral(surfaces.center)) {
    card_colour = {new_center.h, new_center.s, unit(card.l + (new_center.l - old_center.l)), new_center.a};
  }
  card_colour = apply_tone(card_colour, surfaces.cards, dark);
  // 5. Outer, whose tint follows the outer panel's own darkness.
  const bool outer_dark = outer_ink ? outer_ink->dark : dark;
  Hsla outer_colour = outer;
  if (surfaces.outer.hue)
    outer_colour = blend(tone_tint(surfaces.outer, outer_dark), outer,
                         static_cast<float>(surfaces.outer.strength) * 0.35f / 100.0f);
  outer_colour.l = unit(outer_colour.l + (static_cast<float>(surfaces.outer.brightness) - 100.0f) / 1000.0f);
  // 6. Result.
  p.center = p.content = new_center;
  p.card = p.raised = card_colour;
  p.outer = outer_colour;
  // Runs even if only one surface changed, so after any tone the hover, border, divider and active
  // colours are the mode's overlays.
  set_overlays(p, dark);
  return p;
}

// Makes the surfaces translucent for a wallpaper. It first finds how opaque the outer colour must
// be for text to read, scales that by the user's percentages, then shares the opacity between the
// window tint and the layers above it. The order counts: the content is layered over the finished
// centre.
Palette Palette::over(const Backdrop& backdrop, const Glass& glass_settings, bool tinted_cards) const {
  Palette p = *this;
  clean_all(p);
  // 1. One tone: the outer panels take the centre's colour.
  if (p.outer_ink) {
    // With both surfaces in one colour the palette's own text suits either, so the separate ink is
    // dropped and on_outer then returns the palette unchanged.
    p.outer = p.center;
    p.outer_ink.reset();
  }
  // 2. The neutral grey pair measured from a plain wallpaper asks for less.
  const Hsla under = clean(p.dark ? backdrop.dark : backdrop.light);
  // This is the contrast asked of the muted text only; the main text needs 4.5 in either case. The
  // search starts at 40%, which is thus the least opacity it can find outside the grey case.
  float threshold = 3.0f;
  int start = 40;
  bool halve = false;
  if (is_grey(clean(backdrop.dark), 0x878787) && is_grey(clean(backdrop.light), 0x979797)) {
    threshold = 2.0f;
    start = 0;
    halve = true;
  }
  // 3. The least outer opacity at which the text still reads.
  float t = 1.0f;
  // Tries whole percentages upwards and stops at the first where both texts pass. If none does, t
  // stays 1 and the outer colour is taken as fully opaque.
  for (int i = start; i < 100; ++i) {
    const Hsla mixed = blend(p.outer, under, static_cast<float>(i) / 100.0f);
    if (contrast(p.text, mixed) >= 4.5f && contrast(p.muted, mixed) >= threshold) {
      t = static_cast<float>(i) / 100.0f;
      break;
    }
  }
  if (halve)
    t /= 2;
  // 4, 5. The glass percentages.
  const float tint_pct = glass_settings.tint, outer_pct = glass_settings.outer;
  const float panel_pct = glass_settings.panel, cards_pct = glass_settings.cards;
  // d is the total opacity wanted behind the text, e the part the window tint supplies, and f what
  // a second layer must add to reach d. With t 0.6, tint 100 and outer 50, d is 0.6, e is 0.3 and
  // f is about 0.43, since 1 − 0.7 × 0.57 gives 0.6 again.
  const float d = glass_scale(tint_pct, t);
  const float e = std::min(outer_pct / 100.0f, 1.0f) * d;
  // When the tint alone reaches d nothing is left to add. The test also avoids dividing by zero
  // when e is 1.
  const float f = e < d ? 1 - (1 - d) / (1 - e) : 0;
  const float g = glass_scale(panel_pct, p.dark ? 0.2f : 0.3f);
  // 6. Centre.
  const Hsla outer_colour = p.outer;
  p.center = layer(p.center.with_alpha(g), outer_colour.with_alpha(f));
  // 7. Cards.
  Hsla card_colour;
  // Used whole for the cards and reduced for the content, where it is multiplied by what the panel
  // setting leaves below 100. At panel 100 or more the content therefore equals the centre.
  float card_alpha;
  // Cards the user has toned keep their colour, at half opacity for a setting of 100. Others
  // become a white film, at 6% on dark and 60% on light.
  if (tinted_cards) {
    card_colour = p.card;
    card_alpha = std::min(cards_pct * 0.5f / 100.0f, 1.0f);
  } else {
    card_colour = k_white;
    card_alpha = std::min(cards_pct * (p.dark ? 0.06f : 0.6f) / 100.0f, 1.0f);
  }
  // 8. Content.
  p.content = layer(card_colour.with_alpha((1 - std::min(panel_pct / 100.0f, 1.0f)) * card_alpha), p.center);
  // 9. The rest.
  p.tint = outer_colour.with_alpha(unit(e));
  // The tint already carries the outer setting up to 100, so this layer holds only the excess: 100
  // gives alpha 0, 150 gives 0.5 and 200 gives 1.
  p.outer = outer_colour.with_alpha(std::min(std::max(0.0f, outer_pct / 100.0f - 1), 1.0f));
  // Only card turns translucent; raised keeps the colour it had before this step.
  p.card = card_colour.with_alpha(card_alpha);
  p.divider = k_transparent;
  set_overlays(p, p.dark);
  // Has to follow set_overlays, which has just copied the border colour into the divider.
  p.divider = k_transparent;
  p.glass = true;
  return p;
}

// The palette for content lying on the outer panel: inks and overlays change to suit that panel,
// while the surface colours stay. Without separate ink the palette already fits and is returned as
// it is.
Palette Palette::on_outer() const {
  if (!outer_ink)
    return *this;
  const OuterInk ink = *outer_ink;
  Palette p = *this;
  p.text = ink.text;
  p.muted = ink.muted;
  p.accent = p.primary = ink.accent;
  p.on_primary = ink.on_accent;
  p.primary_hover = blend(ink.dark ? k_white : k_black, ink.accent, 0.12f);
  p.danger = ink.danger;
  p.success = ink.success;
  set_overlays(p, ink.dark);
  // Later choices that depend on the mode, such as the terminal set, now follow the outer panel's
  // darkness.
  p.dark = ink.dark;
  // Clearing the ink makes a second call return the same palette.
  p.outer_ink.reset();
  return p;
}

std::array<Hsla, 16> Palette::terminal_colors() const {
  // The preset is tested before the mode, because viduzevava is a light palette and would
  // otherwise get the general light set.
  const std::array<std::uint32_t, 16>& set =
      choice == Viduzevava ? k_terminal_viduzevava : (dark ? k_terminal_dark : k_terminal_light);
  std::array<Hsla, 16> colours;
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = hex(set[i]);
  return colours;
}

std::optional<PresetSyntax> Palette::syntax() const {
  const ToneSet* set = tone_set(choice, dark);
  // Empty both for the presets without a tone set and for those whose set has no code colours,
  // such as Midnight, so a caller needs its own colours for either case.
  if (set == nullptr || !set->has_syntax)
    return std::nullopt;
  const auto& s = set->syntax;
  return PresetSyntax{hex(s[0]), hex(s[1]), hex(s[2]), hex(s[3]), hex(s[4]), hex(s[5]), hex(s[6]), hex(s[7])};
}

// The span views a static table, so it stays valid for the whole run.
std::span<const PaletteField> palette_fields() { return k_palette_fields; }

std::string_view label(ThemeChoice choice) {
  switch (choice) {
    case Tavrolith:
      return "Tavrolith";
    case Viduzevava:
      return "Viduzevava";
    case TavrolithGlass:
      return "Tavrolith Glass";
    default:
      break;
  }
  if (const PresetRow* row = preset_row(choice))
    return row->label;
  if (const TwoToneRow* row = two_tone_row(choice))
    return row->label;
  // A value outside the enumeration gets the default preset's name, in step with the palette
  // for_theme falls back to.
  return "Tavrolith";
}

ThemeChoice next_choice(ThemeChoice choice) {
  // Wraps from the last preset to the first, which relies on the enumerators running from 0 to
  // k_theme_choices − 1 without gaps.
  return static_cast<ThemeChoice>((static_cast<std::size_t>(choice) + 1) % k_theme_choices);
}

ThemeChoice previous_choice(ThemeChoice choice) {
  // Adds one less than the count instead of subtracting 1, because the arithmetic is unsigned and
  // 0 − 1 would wrap to a huge number. From 0 this gives the last preset.
  return static_cast<ThemeChoice>((static_cast<std::size_t>(choice) + k_theme_choices - 1) % k_theme_choices);
}

// Tests whether a hue is present, not its value, so a hue of 0 still counts as a tint.
bool neutral(const Tone& tone) { return !tone.hue && tone.strength == 100 && tone.brightness == 100; }

}  // namespace tavrolith_ui::theme
