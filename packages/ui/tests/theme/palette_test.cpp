// Palettes: every preset in both modes against its colour table, the fixed
// and glass palettes, the derived hover colours, surface tones, laying a
// palette over a wallpaper, the outer-panel inks, the terminal colours, the
// three colour functions, and every extreme setting giving a sane palette.
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::theme {
namespace {

using fendrel::Hsla;

// Checks palettes by reading expected colours from text tables and comparing them channel by
// channel. Table ids become presets through the JSON decoder, rows become lists of hex colours,
// and near_hex compares those with what Palette returns. Later tests derive further palettes from
// the presets with toned, over and on_outer, and compare exactly where a value is a plain constant
// or a copy of another field. The last groups feed the colour functions known cases, extreme
// settings and NaN.
Hsla hex(std::uint32_t rgb) { return fendrel::rgb(rgb).to_hsla(); }

// Drops alpha, so callers that care about it check it separately. Clamping comes before the cast
// because a conversion can land slightly below 0 or above 1; rounding is to nearest, so 0.5 gives
// 127.5 and then 0x80.
std::uint32_t to_hex(Hsla c) {
  const fendrel::Rgba rgb = fendrel::rgba_from_hsla(c);
  const auto byte = [](float x) { return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
  return byte(rgb.r) << 16 | byte(rgb.g) << 8 | byte(rgb.b);
}

// Within one unit per 8-bit channel, and opaque.
::testing::AssertionResult near_hex(Hsla actual, std::uint32_t expected) {
  const std::uint32_t got = to_hex(actual);
  // Each channel is compared on its own, as going from hex to HSL and back can shift one by a
  // unit: 191919 passes for 181818, but 1a1818 fails on red.
  for (int shift : {16, 8, 0}) {
    // Signed, so that a channel below the expected one gives a small negative difference and does
    // not wrap round.
    const int a = static_cast<int>((got >> shift) & 0xff);
    const int b = static_cast<int>((expected >> shift) & 0xff);
    if (std::abs(a - b) > 1)
      return ::testing::AssertionFailure() << fmt::format("{:06x} is not {:06x}", got, expected);
  }
  // Exact, unlike the channels. A translucent colour must be passed through with_alpha(1) first
  // and have its alpha tested apart.
  if (actual.a != 1)
    return ::testing::AssertionFailure() << "alpha " << actual.a;
  return ::testing::AssertionSuccess();
}

ThemeChoice choice_of(const std::string& id) {
  // The quotes make the id a JSON string, so the tables use the same names the decoder accepts. An
  // unknown id throws and the exception carries it into the test's failure.
  base::Result<ThemeChoice> choice = base::json::decode<ThemeChoice>(fmt::format("\"{}\"", id));
  if (!choice)
    throw std::runtime_error(id);
  return *choice;
}

// Finite and within 0 … 1, give or take the float rounding of a
// conversion from hex.
bool finite_unit(Hsla c) {
  // Written as the negation of being in range because any comparison with NaN is false: testing
  // for part < 0 or part > 1 would let NaN through.
  for (float part : {c.h, c.s, c.l, c.a})
    if (!(part >= -1e-5f && part <= 1 + 1e-5f))
      return false;
  return true;
}

void expect_sane(const Palette& p, const std::string& why) {
  // Walks the palette's own field list through member pointers, so a colour added to that list is
  // covered here without a change. The rim is a plain number that may exceed 1, hence only the
  // finiteness check.
  for (const PaletteField& field : palette_fields())
    EXPECT_TRUE(finite_unit(p.*field.member)) << why << " " << field.name;
  EXPECT_TRUE(std::isfinite(p.rim)) << why;
}

// The tone sets: outer, center, card, text, muted, accent, on_accent,
// danger, success; "one" for the presets with a single set.
constexpr const char* k_tone_table = R"(
vs_code dark 181818 1f1f1f 2a2a2a cccccc 9d9d9d 0078d4 ffffff f85149 2ea043
vs_code light f8f8f8 ffffff f3f3f3 3b3b3b 616161 005fb8 ffffff cd3131 1a7f37
cursor dark 141414 181818 222222 d6d6dd 8b8b94 228df2 ffffff f14c4c 15ac91
cursor light f3f3f3 fcfcfc ffffff 141414 6a6a72 1877d6 ffffff cf2d56 1f8a65
github dark 010409 0d1117 161b22 e6edf3 8d96a0 1f6feb ffffff f85149 3fb950
github light f6f8fa ffffff f6f8fa 1f2328 656d76 0969da ffffff cf222e 1a7f37
tokyo_night dark 16161e 1a1b26 24283b c0caf5 8089b3 7aa2f7 16161e f7768e 9ece6a
tokyo_night light d0d5e3 e1e2e7 ecedf2 3760bf 6172b0 2e7de9 ffffff c64343 587539
catppuccin dark 181825 1e1e2e 313244 cdd6f4 a6adc8 cba6f7 1e1e2e f38ba8 a6e3a1
catppuccin light e6e9ef eff1f5 fafbfd 4c4f69 6c6f85 8839ef ffffff d20f39 40a02b
gruvbox dark 1d2021 282828 32302f ebdbb2 a89984 fabd2f 282828 fb4934 b8bb26
gruvbox light ebdbb2 fbf1c7 f9f5d7 3c3836 7c6f64 af3a03 fbf1c7 9d0006 79740e
claude_code dark 1f1f1f 191919 252525 efefef 9c9c9c c6613f ffffff ff7b72 56d364
claude_code light f4f4f2 fefefe efefed 1f1f1f 6b6b6b c6613f ffffff c4342b 1a7f37
codex dark 1a1c1c 181818 272727 dddddd 8f8f8f 339cff 0d0d0d ff6764 40c977
codex light f7f7f7 ffffff f3f3f3 0d0d0d 6e6e6e 0285ff ffffff d92d2a 14853d
midnight dark 0a0f1d 141b2d 1d2640 e4e9f5 8f9bb8 8aa4ff 0a0f1d ff8fa0 4ad295
midnight light dde4f2 fafbfe ffffff 19213a 5a6788 3557d6 ffffff b4233a 13834f
inset dark 242424 121212 1c1c1c ededed 9b9b9b f2f2f2 141414 ff9797 1db954
inset light fdfdfd eeeeec fafafa 1b1b1b 666666 1b1b1b ffffff ae2828 169c46
ember dark 17110e 221a15 2e241e f2e8de a99a8d eda35a 1c120b ff8f80 8fc46b
ember light ede3d6 fbf7f1 ffffff 2b211a 76685c a8521a ffffff ad2e24 4a7a2a
graphite one d9dadc 2b2d31 383a3f e9eaec 9fa2aa d9dadc 2b2d31 ff9797 4ccb7a
cocoa one f2e8da 3b2418 4b3124 f4eadd b7a393 f2e8da 3b2418 ff9d8a 9bc77a
sage one f7f5ef 9caf88 aebf9c 1e2619 394530 26331f f7f5ef 8f1d1d 1f5a2a
dusk one 6b5b7b 2b2b2e 38363d ffffff ada7b6 826f95 ffffff ff9797 5fd38a
cobalt one 1f4fd8 0b0b0f 17171e ffffff 9c9eae 2d5ce1 ffffff ff9797 4ccb7a
)";

// Fixed palettes, every field: center (= content), outer, card (= raised),
// hover, border (= divider), text, muted, accent, active, primary,
// on_primary, primary_hover, danger, success.
constexpr const char* k_fixed_table = R"(
tavrolith dark 181818 111111 232323 2c2c2c 292929 ececec 9a9a9a f5f5f5 2a2a2a ececec 141414 ffffff ff9797 1db954
tavrolith light fafafa eeeeee ffffff e5e5e5 dfdfdf 1a1a1a 666666 1a1a1a e4e4e4 1a1a1a ffffff 333333 ae2828 169c46
viduzevava light f7f7f4 efeee8 ffffff e6e5e0 e6e5e0 26251e 807d72 26251e e6e5e0 26251e ffffff 3d3b33 cf2d56 1db954
tavrolith_glass dark 121214 0c0c0e 2a2a2e 242426 2a2a2c dcdcdc 949495 dcdcdc 333335 dcdcdc 121214 ededed ff453a 30d158
tavrolith_glass light fcfcfd f5f5f7 fafafc f0f0f0 e3e3e3 262626 727272 262626 e9e9e9 262626 fcfcfd 444444 e0352b 1f9e45
)";

struct Row {
  std::string id;
  std::string mode;
  // In the column order given above each table. The tests index by position, so a tone row needs
  // nine colours and a fixed row fourteen, and moving a column means moving the indices.
  std::vector<std::uint32_t> colours;
};

std::vector<Row> rows(const char* table) {
  std::vector<Row> out;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    // The raw strings open with a line break, so the first line read is empty and has to be
    // skipped.
    if (line.empty())
      continue;
    std::istringstream words(line);
    Row row;
    words >> row.id >> row.mode;
    std::string word;
    // Takes whatever colours remain on the line, parsed as base 16; a word that does not start
    // with a hex digit makes stoul throw.
    while (words >> word)
      row.colours.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    out.push_back(std::move(row));
  }
  return out;
}

TEST(PalettePresets, EveryToneSetPresetMatchesItsTableInBothModes) {
  const std::vector<Row> table = rows(k_tone_table);
  // Eleven presets with a dark and a light row, plus five with a single row: 22 + 5 = 27. Without
  // this, rows lost in parsing would simply go unchecked.
  ASSERT_EQ(table.size(), 27u);
  for (const Row& row : table) {
    const ThemeChoice choice = choice_of(row.id);
    // A preset with one set is asked for in both modes and must give the same colours each time;
    // the others are asked only for the mode of their row.
    const std::vector<bool> modes = row.mode == "one" ? std::vector<bool>{false, true}
                                                       : std::vector<bool>{row.mode == "dark"};
    for (const bool asked_dark : modes) {
      SCOPED_TRACE(row.id + " " + row.mode + (asked_dark ? " asked dark" : " asked light"));
      const Palette p = Palette::for_theme(choice, asked_dark);
      const auto& c = row.colours;
      EXPECT_TRUE(near_hex(p.outer, c[0]));
      EXPECT_TRUE(near_hex(p.center, c[1]));
      // Exact where one field repeats another; the tolerance is only for colours that come from
      // the hex table.
      EXPECT_EQ(p.content, p.center);
      EXPECT_TRUE(near_hex(p.card, c[2]));
      EXPECT_EQ(p.raised, p.card);
      EXPECT_TRUE(near_hex(p.text, c[3]));
      EXPECT_TRUE(near_hex(p.muted, c[4]));
      EXPECT_TRUE(near_hex(p.accent, c[5]));
      EXPECT_EQ(p.primary, p.accent);
      EXPECT_TRUE(near_hex(p.on_primary, c[6]));
      EXPECT_TRUE(near_hex(p.danger, c[7]));
      EXPECT_TRUE(near_hex(p.success, c[8]));
      // A preset with one set takes its mode from the centre's lightness, not from the flag.
      // Graphite's 2b2d31 has a lightness of about 0.18 and is dark; Sage's 9caf88, at about 0.61,
      // is light.
      const bool dark = row.mode == "one" ? hex(c[1]).l < 0.5f : asked_dark;
      EXPECT_EQ(p.dark, dark);
      // Tone-set presets list no overlay colours: hover, border and active are white or black at
      // fixed alphas, so they suit any surface they lie on.
      const Hsla ink = dark ? Hsla::white() : Hsla::black();
      EXPECT_EQ(p.hover, ink.with_alpha(dark ? 0.08f : 0.05f));
      EXPECT_EQ(p.border, ink.with_alpha(dark ? 0.09f : 0.08f));
      EXPECT_EQ(p.divider, p.border);
      EXPECT_EQ(p.active, ink.with_alpha(dark ? 0.14f : 0.09f));
      EXPECT_EQ(p.tint, Hsla::transparent_black());
      EXPECT_EQ(p.rim, 1.0f);
      EXPECT_EQ(p.choice, choice);
      EXPECT_EQ(p.rim_style, RimStyle::Soft);
      EXPECT_FALSE(p.glass);
      EXPECT_EQ(p.outer_ink.has_value(), row.mode == "one");
    }
  }
}

TEST(PalettePresets, FixedAndGlassPalettesMatchTheirTablesField) {
  for (const Row& row : rows(k_fixed_table)) {
    for (const bool asked_dark : {false, true}) {
      // Viduzevava has a light row only and must return it for either flag; the other rows are
      // checked in their own mode.
      if (row.id != "viduzevava" && asked_dark != (row.mode == "dark"))
        continue;
      SCOPED_TRACE(row.id + " " + row.mode + (asked_dark ? " asked dark" : ""));
      const Palette p = Palette::for_theme(choice_of(row.id), asked_dark);
      const auto& c = row.colours;
      EXPECT_TRUE(near_hex(p.center, c[0]));
      EXPECT_EQ(p.content, p.center);
      EXPECT_TRUE(near_hex(p.outer, c[1]));
      EXPECT_TRUE(near_hex(p.card, c[2]));
      EXPECT_EQ(p.raised, p.card);
      // Unlike the tone sets, these palettes have opaque hover, border and active colours, which
      // near_hex enforces through its alpha check.
      EXPECT_TRUE(near_hex(p.hover, c[3]));
      EXPECT_TRUE(near_hex(p.border, c[4]));
      EXPECT_EQ(p.divider, p.border);
      EXPECT_TRUE(near_hex(p.text, c[5]));
      EXPECT_TRUE(near_hex(p.muted, c[6]));
      EXPECT_TRUE(near_hex(p.accent, c[7]));
      EXPECT_TRUE(near_hex(p.active, c[8]));
      EXPECT_TRUE(near_hex(p.primary, c[9]));
      EXPECT_TRUE(near_hex(p.on_primary, c[10]));
      EXPECT_TRUE(near_hex(p.primary_hover, c[11]));
      EXPECT_TRUE(near_hex(p.danger, c[12]));
      EXPECT_TRUE(near_hex(p.success, c[13]));
      EXPECT_EQ(p.dark, row.mode == "dark");
      EXPECT_EQ(p.tint, Hsla::transparent_black());
      EXPECT_FALSE(p.outer_ink);
      EXPECT_EQ(p.rim, 1.0f);
    }
  }
  // The glass palettes are the same value on every call.
  EXPECT_EQ(Palette::liquid_glass(true), Palette::for_theme(ThemeChoice::TavrolithGlass, true));
  EXPECT_EQ(Palette::liquid_glass(false), Palette::liquid_glass(false));
}

TEST(PalettePresets, DerivedHoverColoursAndFixedModes) {
  // The hover is the accent with 12% white in dark mode or 12% black in light mode. Cursor's red
  // channel 0x22 is 34, and 34 + 0.12 × 221 is about 61, or 0x3d; VS Code's green 0x5f is 95, and
  // 95 × 0.88 is about 84, or 0x54.
  EXPECT_TRUE(near_hex(Palette::for_theme(ThemeChoice::Cursor, true).primary_hover, 0x3d9bf4));
  EXPECT_TRUE(near_hex(Palette::for_theme(ThemeChoice::VsCode, false).primary_hover, 0x0054a2));
  const Palette viduzevava = Palette::for_theme(ThemeChoice::Viduzevava, true);
  EXPECT_FALSE(viduzevava.dark);
  EXPECT_EQ(viduzevava, Palette::for_theme(ThemeChoice::Viduzevava, false));
  const Palette graphite = Palette::for_theme(ThemeChoice::Graphite, false);
  // The palette and its outer ink each carry their own mode: Graphite has a dark centre beside a
  // light outer panel, while Sage is light in both.
  EXPECT_TRUE(graphite.dark);
  ASSERT_TRUE(graphite.outer_ink);
  EXPECT_FALSE(graphite.outer_ink->dark);
  EXPECT_TRUE(near_hex(graphite.outer_ink->text, 0x2b2d31));
  EXPECT_TRUE(near_hex(graphite.outer_ink->success, 0x127a38));
  const Palette sage = Palette::for_theme(ThemeChoice::Sage, true);
  EXPECT_FALSE(sage.dark);
  ASSERT_TRUE(sage.outer_ink);
  EXPECT_FALSE(sage.outer_ink->dark);
  // Cocoa pairs a light panel with a dark centre; Dusk and Cobalt are dark on both, so neither
  // mode can be derived from the other.
  EXPECT_FALSE(Palette::for_theme(ThemeChoice::Cocoa, false).outer_ink->dark);
  EXPECT_TRUE(Palette::for_theme(ThemeChoice::Dusk, false).outer_ink->dark);
  EXPECT_TRUE(Palette::for_theme(ThemeChoice::Cobalt, false).outer_ink->dark);
  EXPECT_TRUE(near_hex(Palette::for_theme(ThemeChoice::Cobalt, false).outer_ink->muted, 0xd3ddfb));
}

TEST(PaletteToned, NeutralTonesKeepThePaletteBitForBit) {
  // Casting the counter covers every preset only as long as the enum's values run from 0 without
  // gaps.
  for (std::size_t value = 0; value < k_theme_choices; ++value)
    for (const bool dark : {false, true}) {
      const Palette p = Palette::for_theme(static_cast<ThemeChoice>(value), dark);
      EXPECT_EQ(p.toned(Surfaces{}), p) << value;
    }
  // The default's opaque overlays give way to translucent ones as soon as
  // one tone is not neutral.
  const Palette base = Palette::for_theme(ThemeChoice::Tavrolith, true);
  // Shows that the starting overlay is opaque, so the translucent one expected below is a real
  // change.
  EXPECT_EQ(base.hover.a, 1.0f);
  Surfaces outer_only;
  outer_only.outer.brightness = 101;
  const Palette toned = base.toned(outer_only);
  EXPECT_EQ(toned.hover, Hsla::white().with_alpha(0.08f));
  EXPECT_EQ(toned.border, Hsla::white().with_alpha(0.09f));
  EXPECT_EQ(toned.active, Hsla::white().with_alpha(0.14f));
  // The overlays switch for the whole palette, but a tone recolours only its own surface: the
  // centre is untouched by a change to the outer panels.
  EXPECT_EQ(toned.center, base.center);
}

TEST(PaletteToned, CentreBrightnessRaisesCentreAndCards) {
  const Palette base = Palette::for_theme(ThemeChoice::Tavrolith, true);
  Surfaces brighter;
  // Twenty points above 100 add 0.02 to the lightness: 0x18 is 0.094, which becomes 0.114, or 29
  // of 255, which is 0x1d.
  brighter.center.brightness = 120;
  const Palette p = base.toned(brighter);
  EXPECT_TRUE(near_hex(p.center, 0x1d1d1d));
  EXPECT_EQ(p.content, p.center);
  EXPECT_NEAR(p.center.l - base.center.l, 0.02f, 1e-6f);
  // The cards rise by the same step although their own tone was not set, which keeps their
  // distance from the centre.
  EXPECT_NEAR(p.card.l - base.card.l, 0.02f, 1e-6f);
  EXPECT_EQ(p.raised, p.card);
  EXPECT_EQ(p.outer, base.outer);
  // A hue blends the tint in by strength × 0.35: a red centre.
  Surfaces red;
  // Hue 0 is a set value, red, and must not be taken for an unset hue.
  red.center.hue = 0;
  const Palette reddish = base.toned(red);
  EXPECT_EQ(reddish.center, blend(Hsla{0, 0.7f, 0.3f, 1}, base.center, 0.35f));
  EXPECT_EQ(reddish.card.h, reddish.center.h);
}

TEST(PaletteOver, VsCodeDarkOverWhiteAndBlack) {
  // The laid palette moves the panel colour into the tint, which goes over the wallpaper, and
  // makes the surfaces above it translucent. Colour and opacity are checked apart, since near_hex
  // accepts only opaque colours.
  const Palette p = Palette::for_theme(ThemeChoice::VsCode, true).over(Backdrop{}, Glass{}, false);
  EXPECT_TRUE(near_hex(p.tint.with_alpha(1), 0x181818));
  EXPECT_NEAR(p.tint.a, 0.77f, 1e-5f);
  EXPECT_TRUE(near_hex(p.center.with_alpha(1), 0x1f1f1f));
  EXPECT_NEAR(p.center.a, 0.2f, 1e-5f);
  EXPECT_TRUE(near_hex(p.content.with_alpha(1), 0x1f1f1f));
  EXPECT_NEAR(p.content.a, 0.2f, 1e-5f);
  // The outer panels paint nothing of their own at the default setting; their 181818 already shows
  // through the tint.
  EXPECT_EQ(p.outer.a, 0.0f);
  EXPECT_EQ(p.card, Hsla::white().with_alpha(0.06f));
  EXPECT_EQ(p.divider, Hsla::transparent_black());
  EXPECT_EQ(p.hover, Hsla::white().with_alpha(0.08f));
  EXPECT_TRUE(p.glass);
  EXPECT_EQ(p.text, Palette::for_theme(ThemeChoice::VsCode, true).text);
}

TEST(PaletteOver, TextThatNeverReadsStopsAtFullOpacity) {
  Palette p = Palette::for_theme(ThemeChoice::VsCode, true);
  // Text, muted text, tint and both ends of the wallpaper are the same grey, so contrast is 1 at
  // any opacity. The search for a readable tint can never succeed and has to end at 1.
  p.text = p.muted = p.outer = hex(0x777777);
  const Palette laid = p.over(Backdrop{hex(0x777777), hex(0x777777)}, Glass{}, false);
  EXPECT_EQ(laid.tint.a, 1.0f);
}

TEST(PaletteOver, OuterPercentageAndTwoTonePalettes) {
  // The outer percentage adds paint only above 100: 50 and 100 both give alpha 0, and 200 gives
  // full opacity.
  struct Case {
    ThemeChoice choice;
    std::uint8_t outer;
    float alpha;
  } cases[] = {
      {ThemeChoice::VsCode, 200, 1}, {ThemeChoice::VsCode, 100, 0},    {ThemeChoice::VsCode, 50, 0},
      {ThemeChoice::Graphite, 200, 1}, {ThemeChoice::Graphite, 100, 0},
  };
  for (const Case& c : cases) {
    Glass glass;
    glass.outer = c.outer;
    const Palette base = Palette::for_theme(c.choice, true);
    const Palette p = base.over(Backdrop{}, glass, false);
    EXPECT_EQ(p.outer.a, c.alpha) << static_cast<int>(c.outer);
    // Holds for every row: once laid over a wallpaper, no palette keeps a separate ink for its
    // outer panels.
    EXPECT_FALSE(p.outer_ink);
    if (base.outer_ink) {
      // One tone: the outer panels take the centre's colour.
      EXPECT_EQ(p.outer.with_alpha(1), base.center);
    }
  }
}

TEST(PaletteOnOuter, InkPresetsTakeTheirInksAndOthersStay) {
  // Without an outer ink there is nothing to swap, so the palette comes back equal in every field.
  const Palette vs = Palette::for_theme(ThemeChoice::VsCode, true);
  EXPECT_EQ(vs.on_outer(), vs);
  const Palette graphite = Palette::for_theme(ThemeChoice::Graphite, true);
  const Palette on = graphite.on_outer();
  // The mode now follows the ink, not the centre, which is what turns the overlays below from
  // white to black.
  EXPECT_FALSE(on.dark);
  EXPECT_FALSE(on.outer_ink);
  EXPECT_EQ(on.text, graphite.outer_ink->text);
  EXPECT_EQ(on.primary, graphite.outer_ink->accent);
  EXPECT_EQ(on.on_primary, graphite.outer_ink->on_accent);
  // The hover is derived afresh from the ink's accent; keeping the centre's hover colour would not
  // match the new primary.
  EXPECT_EQ(on.primary_hover, blend(Hsla::black(), graphite.outer_ink->accent, 0.12f));
  EXPECT_EQ(on.hover, Hsla::black().with_alpha(0.05f));
  // Only what is drawn on the panels changes; the surface colours stay.
  EXPECT_EQ(on.center, graphite.center);
  // The counterpart of Graphite: a dark ink keeps white overlays, with the stronger dark-mode
  // alpha.
  const Palette cobalt = Palette::for_theme(ThemeChoice::Cobalt, true).on_outer();
  EXPECT_TRUE(cobalt.dark);
  EXPECT_EQ(cobalt.active, Hsla::white().with_alpha(0.14f));
}

// The terminal's three fixed sets, every colour of each: viduzevava's own in
// either mode, and for every other preset the dark or the light set as its
// palette turns out, so two-tone presets follow their own mode and not the
// flag asked for. The light set's blue is a clear blue, not a near-black
// that would make blue marks read as black.
TEST(PaletteTerminal, ThreeSetsByPresetAndMode) {
  using Set = std::array<std::uint32_t, 16>;
  const Set viduzevava = {0x26251e, 0xcf2d56, 0x1f8a65, 0x9a6b00, 0x2f5f9e, 0x8b3f8f, 0x1f7a80, 0x5a5852,
                          0x807d72, 0xe0466c, 0x23a377, 0xb07d00, 0x3c74bd, 0xa352a8, 0x26939a, 0x8a877c};
  const Set dark = {0x2e2e33, 0xff7b72, 0x7ee787, 0xe3c26f, 0x79b8ff, 0xc8a6ff, 0x76e3ea, 0xc9c9d1,
                    0x6e6e78, 0xffa198, 0xa5f0ad, 0xf2d98d, 0xa5d0ff, 0xddc9ff, 0xb3f0ff, 0xf4f4f7};
  const Set light = {0x222228, 0xc2272d, 0x1a7f37, 0x8a6100, 0x0b5cc4, 0x8239c6, 0x0e7c86, 0x63636f,
                     0x63636f, 0xd7333a, 0x148a3f, 0x9e7400, 0x1f6fdb, 0x9b4fdc, 0x128f9b, 0x8f8f99};
  // Colours are matched by index, so their order counts as much as their values.
  const auto expect_set = [](const Palette& palette, const Set& set, const std::string& which) {
    const auto colours = palette.terminal_colors();
    for (std::size_t i = 0; i < set.size(); ++i)
      EXPECT_TRUE(near_hex(colours[i], set[i])) << which << ": colour " << i;
  };
  std::size_t of_each[3] = {};
  for (std::size_t value = 0; value < k_theme_choices; ++value) {
    for (const bool asked_dark : {true, false}) {
      const auto choice = static_cast<ThemeChoice>(value);
      const Palette palette = Palette::for_theme(choice, asked_dark);
      const std::string which = std::string(label(choice)) + (asked_dark ? " dark" : " light");
      // The preset is tested before the mode: Viduzevava's palette is light and would otherwise be
      // expected to use the general light set.
      const std::size_t set = choice == ThemeChoice::Viduzevava ? 0 : palette.dark ? 1 : 2;
      ++of_each[set];
      expect_set(palette, set == 0 ? viduzevava : set == 1 ? dark : light, which);
    }
  }
  // Viduzevava counts twice, once per flag. By the tables above, thirteen other presets have both
  // modes; the four dark two-tone ones add two each to the dark set, making 21, and Sage adds two
  // to the light set, making 15.
  EXPECT_EQ(of_each[0], 2u);
  EXPECT_GE(of_each[1], 20u) << "every preset has a dark palette, some two";
  EXPECT_GE(of_each[2], 15u);
  // Sage asked for dark is still light, graphite asked for light still dark.
  expect_set(Palette::for_theme(ThemeChoice::Sage, true), light, "Sage asked for dark");
  expect_set(Palette::for_theme(ThemeChoice::Graphite, false), dark, "Graphite asked for light");
  // The toned and glass forms keep their preset's set.
  const Palette github = Palette::for_theme(ThemeChoice::Github, false);
  expect_set(github.over({}, {}, false), light, "GitHub light over a wallpaper");
  expect_set(Palette::for_theme(ThemeChoice::Viduzevava, false).over({}, {}, false), viduzevava,
             "Viduzevava over a wallpaper");
}

TEST(ColourFunctions, ContrastBlendAndLayerOnTheirDefiningCases) {
  // The ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 = 21 in
  // either order.
  EXPECT_NEAR(contrast(Hsla::black(), Hsla::white()), 21.0f, 1e-4f);
  EXPECT_NEAR(contrast(Hsla::white(), Hsla::black()), 21.0f, 1e-4f);
  // Alpha plays no part in contrast: the same grey at alpha 0 still counts as the same colour.
  EXPECT_NEAR(contrast(hex(0x777777), hex(0x777777).with_alpha(0)), 1.0f, 1e-6f);
  EXPECT_NEAR(contrast(hex(0x767676), Hsla::white()), 4.54f, 0.01f);

  // The weight belongs to the first colour: a quarter white and three quarters black give a
  // lightness of 0.25. The inputs' alphas are ignored and the result is opaque.
  const Hsla quarter = blend(Hsla::white().with_alpha(0), Hsla::black().with_alpha(0.5f), 0.25f);
  EXPECT_NEAR(quarter.l, 0.25f, 1e-6f);
  EXPECT_EQ(quarter.a, 1.0f);
  // At weight 1 the first colour comes back exactly, with no rounding from the mixing.
  EXPECT_EQ(blend(hex(0xff0000), hex(0x0000ff), 1), hex(0xff0000));
  // Mixing is done on red, green and blue, not on hue: red and blue halve to 127.5 each, which
  // gives 800080.
  EXPECT_TRUE(near_hex(blend(hex(0xff0000), hex(0x0000ff), 0.5f), 0x800080));

  const Hsla under = hex(0x336699).with_alpha(0.4f);
  // A fully transparent top must return the lower colour unchanged, its alpha included.
  EXPECT_EQ(layer(Hsla::white().with_alpha(0), under), under);
  const Hsla grey = layer(Hsla::white().with_alpha(0.5f), Hsla::black());
  EXPECT_NEAR(grey.l, 0.5f, 1e-6f);
  EXPECT_EQ(grey.a, 1.0f);
  // Over nothing the top keeps its own colour: the black of transparent black must not darken the
  // white.
  const Hsla alone = layer(Hsla::white().with_alpha(0.5f), Hsla::transparent_black());
  EXPECT_NEAR(alone.l, 1.0f, 1e-6f);
  EXPECT_NEAR(alone.a, 0.5f, 1e-6f);
  // The alpha is 0.5 + 0.5 × 0.5 = 0.75. White contributes 0.5 of that and black 0.25, so the
  // lightness is 0.5 / 0.75 = 2/3.
  const Hsla both = layer(Hsla::white().with_alpha(0.5f), Hsla::black().with_alpha(0.5f));
  EXPECT_NEAR(both.a, 0.75f, 1e-6f);
  EXPECT_NEAR(both.l, 2.0f / 3.0f, 1e-5f);
}

TEST(PaletteBadInput, ToneExtremesWallpaperExtremesAndNaNStaySane) {
  // Pairs the lowest and highest hue with the ends of the other two fields, then repeats those
  // ends with no hue set.
  const Tone extremes[] = {
      {0, 0, 0}, {65535, 255, 255}, {0, 255, 0}, {65535, 0, 255}, {std::nullopt, 0, 0}, {std::nullopt, 255, 255},
  };
  for (std::size_t value = 0; value < k_theme_choices; ++value)
    for (const bool dark : {false, true}) {
      const Palette base = Palette::for_theme(static_cast<ThemeChoice>(value), dark);
      for (const Tone& tone : extremes) {
        Surfaces surfaces;
        // All three surfaces get the same extreme at once, so their effects add up in the fields
        // derived from more than one.
        surfaces.outer = surfaces.center = surfaces.cards = tone;
        const Palette p = base.toned(surfaces);
        // Only labels a failure: an unset hue prints as 1, which none of the set hues uses.
        expect_sane(p, fmt::format("{} {} {}", value, dark, tone.hue.value_or(1)));
        // The explicit type keeps the list from being deduced as int, which would narrow in
        // Glass's braces below. Both values of the last argument of over are tried at each end.
        for (const std::uint8_t percent : {std::uint8_t{0}, std::uint8_t{255}}) {
          const Glass glass{percent, percent, percent, percent, percent};
          expect_sane(p.over(Backdrop{}, glass, true), fmt::format("{} over {}", value, percent));
          expect_sane(p.over(Backdrop{}, glass, false), fmt::format("{} over {}", value, percent));
        }
      }
    }
  Palette broken = Palette::for_theme(ThemeChoice::VsCode, true);
  const float nan = std::nanf("");
  // NaN goes into different parts of each colour, and all of outer, so a guard on one channel
  // alone is not enough.
  broken.center = Hsla{nan, 0.5f, nan, 1};
  broken.text = Hsla{0, nan, 0.9f, nan};
  broken.outer = Hsla{nan, nan, nan, nan};
  // The wallpaper's two ends carry NaN as well, which puts it on both sides of every contrast the
  // tint depends on.
  const Palette laid = broken.over(Backdrop{Hsla{nan, 0, 1, 1}, Hsla{0, 0, nan, 1}}, Glass{}, false);
  expect_sane(laid, "NaN through over");
  // The colour functions must hold up when called directly too, not only behind over; blend even
  // gets NaN as its weight.
  EXPECT_FALSE(std::isnan(contrast(broken.text, broken.outer)));
  EXPECT_TRUE(finite_unit(blend(broken.outer, broken.center, nan)));
  EXPECT_TRUE(finite_unit(layer(broken.outer, broken.text)));
}

TEST(PaletteFileTint, ReadsThePalettesMutedChoiceAndMode) {
  const Palette p = Palette::for_theme(ThemeChoice::Github, true);
  // Passing a palette must give the same as passing its muted colour, preset and mode, so nothing
  // else in the palette may affect the tint.
  EXPECT_EQ(components::file_tint("main.rs", p), components::file_tint("main.rs", {p.muted, p.choice, p.dark}));
  // A name without an extension falls back to the muted colour.
  EXPECT_EQ(components::file_tint("notes", p), p.muted);
  const Palette viduzevava = Palette::for_theme(ThemeChoice::Viduzevava, false);
  // Viduzevava uses muted even for a source file, so the preset overrides the file type.
  EXPECT_EQ(components::file_tint("main.rs", viduzevava), viduzevava.muted);
}

TEST(PaletteChoices, NextAndPreviousWrapRound) {
  // Cobalt is the last preset and Tavrolith the first, so both steps cross the end of the list.
  // Adding a preset at either end changes these expectations.
  EXPECT_EQ(next_choice(ThemeChoice::Cobalt), ThemeChoice::Tavrolith);
  EXPECT_EQ(previous_choice(ThemeChoice::Tavrolith), ThemeChoice::Cobalt);
  EXPECT_EQ(next_choice(ThemeChoice::TavrolithGlass), ThemeChoice::VsCode);
  EXPECT_EQ(label(ThemeChoice::TokyoNight), "Tokyo Night");
}

}  // namespace
}  // namespace tavrolith_ui::theme
