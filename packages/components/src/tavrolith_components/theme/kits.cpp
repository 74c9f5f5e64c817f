// The kits' values as data: one colour table for both kits and modes, the
// shadow levels and type scales of the application's kit and of the
// macOS-style base, and the liquid-glass overrides as rows of their own.
#include "tavrolith_components/theme/theme.h"

#include <cmath>
#include <numbers>
#include <span>
#include <string_view>

namespace tavrolith_components::theme {

namespace {

using fendrel::BoxShadow;
using fendrel::Hsla;
using fendrel::Pixels;

// Columns: application's kit dark, light; liquid-glass kit dark, light.
constexpr std::uint32_t k_kit_colors[Kit::k_colors][4] = {
    {0x1db9541f, 0x169c461f, 0x30d1581f, 0x1f9e451f},  // 0 success_tint
    {0x1db954ff, 0x169c46ff, 0x30d158ff, 0x1f9e45ff},  // 1 success
    {0x1db9544d, 0x169c464d, 0x30d1584d, 0x1f9e454d},  // 2 success_edge
    {0x1db954ff, 0x169c46ff, 0x30d158ff, 0x1f9e45ff},  // 3 success_fg
    {0xf5b74a1f, 0xb26b001f, 0xff9f0a1f, 0xc77c021f},  // 4 warning_tint
    {0xf5b74aff, 0xb26b00ff, 0xff9f0aff, 0xc77c02ff},  // 5 warning
    {0xf5b74a4d, 0xb26b004d, 0xff9f0a4d, 0xc77c024d},  // 6 warning_edge
    {0xf5b74aff, 0xb26b00ff, 0xff9f0aff, 0xc77c02ff},  // 7 warning_fg
    {0xff97971f, 0xae28281f, 0xff453a1f, 0xe0352b1f},  // 8 danger_tint
    {0xff9797ff, 0xae2828ff, 0xff453aff, 0xe0352bff},  // 9 danger
    {0xff97974d, 0xae28284d, 0xff453a4d, 0xe0352b4d},  // 10 danger_edge
    {0xff9797ff, 0xae2828ff, 0xff453aff, 0xe0352bff},  // 11 danger_fg
    {0x8fb3ff1f, 0x2d5bd81f, 0x0a84ff1f, 0x007aff1f},  // 12 info_tint
    {0x8fb3ffff, 0x2d5bd8ff, 0x0a84ffff, 0x007affff},  // 13 info
    {0x8fb3ff4d, 0x2d5bd84d, 0x0a84ff4d, 0x007aff4d},  // 14 info_edge
    {0x8fb3ffff, 0x2d5bd8ff, 0x0a84ffff, 0x007affff},  // 15 info_fg
    {0x111111ff, 0xeeeeeeff, 0x0c0c0e66, 0xf5f5f766},  // 16
    {0x181818ff, 0xfafafaff, 0x141416b3, 0xffffffbf},  // 17
    {0x111111ff, 0xeeeeeeff, 0x0c0c0e33, 0xffffff33},  // 18
    {0x232323ff, 0xffffffff, 0x2a2a2ee6, 0xfafafcf0},  // 19 floating_surface
    {0x2c2c2cff, 0xf2f2f2ff, 0xffffff24, 0xececedff},  // 20
    {0x383838ff, 0xe5e5e5ff, 0xffffff33, 0xe0e0e2ff},  // 21
    {0x5a5a5aff, 0xcfcfcfff, 0x7878805c, 0x78788033},  // 22 track_off
    {0xecececff, 0x1a1a1aff, 0xf5f5f7ff, 0x1d1d1fff},  // 23
    {0xecececff, 0x1a1a1aff, 0x0a84ffff, 0x007affff},  // 24
    {0xffffff0f, 0xffffffff, 0xffffff1f, 0xffffffa6},  // 25 indicator_fill
    {0xecececff, 0x1a1a1aff, 0x0a84ffff, 0x007affff},  // 26
    {0xf5f5f5ff, 0x1a1a1aff, 0x0a84ffff, 0x007affff},  // 27 track_on
    {0xffffff33, 0xffffff1a, 0xffffff40, 0xffffff33},  // 28
    {0x00000014, 0xffffff1f, 0xffffff26, 0xffffff26},  // 29
    {0x141414ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 30
    {0x141414ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 31
    {0xecececff, 0x1a1a1aff, 0xffffffd9, 0x000000d9},  // 32 text_primary
    {0x9a9a9aff, 0x666666ff, 0xffffff8c, 0x0000008c},  // 33 text_secondary
    {0x6e6e6eff, 0x8f8f8fff, 0xffffff59, 0x0000004d},  // 34 text_disabled
    {0x141414ff, 0xffffffff, 0x000000d9, 0xffffffff},  // 35
    {0x141414ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 36
    {0xf5f5f5ff, 0x1a1a1aff, 0x0a84ffff, 0x007affff},  // 37
    {0xd6d6d6ff, 0x3a3a3aff, 0xffffffd9, 0x000000bf},  // 38
    {0x9a9a9aff, 0x666666ff, 0xffffff8c, 0x00000080},  // 39
    {0x6e6e6eff, 0xa0a0a0ff, 0xffffff59, 0x0000004d},  // 40
    {0x141414ff, 0xffffffff, 0x000000d9, 0xffffffff},  // 41
    {0x141414ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 42
    {0xf5f5f5ff, 0x1a1a1aff, 0x0a84ffff, 0x007affff},  // 43
    {0xffffff0b, 0x0000000f, 0xffffff0f, 0x0000000d},  // 44
    {0x292929ff, 0xdfdfdfff, 0xffffff1a, 0x0000001a},  // 45
    {0x3a3a3aff, 0xc8c8c8ff, 0xffffff2e, 0x00000029},  // 46
    {0x8a8a8aff, 0x5c5c5cff, 0x0a84ff80, 0x007aff80},  // 47 focus_ring
    {0xffffff16, 0x00000015, 0xffffff14, 0x0000000d},  // 48 hover_fill
    {0xffffff24, 0x00000024, 0xffffff24, 0x00000014},  // 49 press_fill
    {0xffffff99, 0xffffff1f, 0xffffff1a, 0xffffff1a},  // 50 hover_fill_on
    {0x0000001a, 0xffffff33, 0xffffff26, 0xffffff26},  // 51
    {0x00000099, 0x00000066, 0x00000066, 0x00000040},  // 52
    {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},  // 53 thumb_highlight
    {0xffffff00, 0xffffff00, 0xffffff00, 0xffffff00},  // 54 thumb_highlight_end
    {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},  // 55 ink
    {0x000000ff, 0x000000ff, 0x000000ff, 0x000000ff},  // 56 hairline
    {0xd0d0d0ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 57 thumb_off
    {0x181818ff, 0xffffffff, 0xffffffff, 0xffffffff},  // 58 thumb_on
    {0x1e1e1eff, 0xf5f5f5ff, 0x1c1c1e59, 0xffffff73},  // 59 standard_track_off
    {0x2a2a2aff, 0xe4e4e4ff, 0xffffff1f, 0x0000000f},  // 60
    {0xffffff16, 0x00000015, 0xffffff14, 0x0000000d},  // 61 standard_track_off_hover
    {0x232323ff, 0xffffffff, 0x2a2a2ee6, 0xfafafcf0},  // 62
    {0x232323ff, 0xf2f2f2ff, 0x2a2a2ee6, 0xfafafcf0},  // 63
    {0x2c2c2cff, 0xe5e5e5ff, 0x3a3a3ee6, 0xeeeef0f0},  // 64
    {0x2c2c2cff, 0x1a1a1aff, 0x3a3a3cf5, 0x2c2c2ef2},  // 65
    {0x00000000, 0x00000000, 0x00000000, 0x00000000},  // 66 standard_track_disabled
    {0x292929ff, 0xdfdfdfff, 0xffffff1a, 0x0000001a},  // 67
    {0x3a3a3aff, 0xc8c8c8ff, 0xffffff2e, 0x00000029},  // 68 standard_border_off_hover
    {0x4a4a4aff, 0xb0b0b0ff, 0xffffff40, 0x0000003d},  // 69
    {0x2a2a2aff, 0xd6d6d6ff, 0xffffff14, 0x00000014},  // 70 standard_border_disabled
    {0xecececff, 0x1a1a1aff, 0xffffffd9, 0x000000d9},  // 71
    {0x6e6e6eff, 0x8f8f8fff, 0xffffff59, 0x0000004d},  // 72
    {0xecececff, 0xfafafaff, 0xf5f5f7ff, 0xfafafaff},  // 73
    {0x6e6e6eff, 0x8f8f8fff, 0xffffff59, 0x0000004d},  // 74
    {0x3a3a3aff, 0xc8c8c8ff, 0xffffff33, 0x00000033},  // 75 standard_border_off
    {0x9a9a9aff, 0x8f8f8fff, 0xffffff8c, 0x00000080},  // 76 standard_thumb_disabled
    {0x141414ff, 0xffffffff, 0x000000d9, 0xffffffff},  // 77 standard_thumb_on
    {0xecececff, 0x1a1a1aff, 0xffffffd9, 0x000000d9},  // 78 standard_track_on
    {0x9a9a9aff, 0x666666ff, 0xffffffd9, 0x000000d9},  // 79
};

// Ties a row of `k_kit_colors` to its name. Nothing checks the two against each other, so moving a
// colour row means updating the index here as well.
struct KitColorName {
  std::size_t index;
  std::string_view name;
};

// Sparse on purpose of lookup: rows without an entry have no name, and `color_name` returns
// nothing for them. The entries ascend, but the lookup scans them all and does not depend on it.
constexpr KitColorName k_kit_color_names[] = {
    {0, "success_tint"},
    {1, "success"},
    {2, "success_edge"},
    {3, "success_fg"},
    {4, "warning_tint"},
    {5, "warning"},
    {6, "warning_edge"},
    {7, "warning_fg"},
    {8, "danger_tint"},
    {9, "danger"},
    {10, "danger_edge"},
    {11, "danger_fg"},
    {12, "info_tint"},
    {13, "info"},
    {14, "info_edge"},
    {15, "info_fg"},
    {19, "floating_surface"},
    {22, "track_off"},
    {25, "indicator_fill"},
    {27, "track_on"},
    {32, "text_primary"},
    {33, "text_secondary"},
    {34, "text_disabled"},
    {47, "focus_ring"},
    {48, "hover_fill"},
    {49, "press_fill"},
    {50, "hover_fill_on"},
    {53, "thumb_highlight"},
    {54, "thumb_highlight_end"},
    {55, "ink"},
    {56, "hairline"},
    {57, "thumb_off"},
    {58, "thumb_on"},
    {59, "standard_track_off"},
    {61, "standard_track_off_hover"},
    {66, "standard_track_disabled"},
    {68, "standard_border_off_hover"},
    {70, "standard_border_disabled"},
    {75, "standard_border_off"},
    {76, "standard_thumb_disabled"},
    {77, "standard_thumb_on"},
    {78, "standard_track_on"},
};

// One shadow of a level, in drawing order within the level.
struct KitShadowRow {
  // Used directly as an index into `Elevation::levels`, so it must name an existing level. The
  // tables here use 0 to 10.
  std::uint8_t level;
  // Packed as red, green, blue and alpha, one byte each from the top: 0x00000040 is black at
  // 64/255, about 25% opacity.
  std::uint32_t color;
  float x, y, blur, spread;
  bool inset;
};

constexpr KitShadowRow k_tavrolith_dark_shadows[] = {
    {0, 0x00000040, 0, 1, 2, 0, false},
    {1, 0x00000066, 0, 8, 24, 0, false},   {1, 0xffffff0f, 0, 0, 0, 1, true},
    {2, 0x00000080, 0, 16, 40, 0, false},  {2, 0xffffff0f, 0, 0, 0, 1, true},
    {4, 0x00000066, 0, 1, 2, 0, false},
    {5, 0x00000066, 0, 0.5f, 0.5f, 0, false},
    {6, 0xffffff14, 0, 0, 0, 0.5f, true},
    {7, 0x0000001a, 0, 0, 0, 0.5f, true},
    {8, 0x00000066, 0, 6, 16, -2, false},  {8, 0xffffff0f, 0, 0, 0, 1, true},
    {9, 0x00000033, 0, 1, 2, 0, false},
};

// Unlike the dark table, this one fills level 3, and its raised levels 1, 2 and 8 have a drop
// shadow with no inset line. Level 10 stays empty in both.
constexpr KitShadowRow k_tavrolith_light_shadows[] = {
    {0, 0x00000014, 0, 1, 3, 0, false},
    {1, 0x0000001a, 0, 8, 24, 0, false},
    {2, 0x00000024, 0, 16, 40, 0, false},
    {3, 0x0000001a, 0, 1, 2, 0, false},
    {4, 0x00000033, 0, 1, 1.5f, 0, false},
    {5, 0x00000026, 0, 0.5f, 0.5f, 0, false},
    {6, 0x00000014, 0, 1, 1, 0, true},     {6, 0x0000001a, 0, 0, 0, 0.5f, true},
    {7, 0x0000001a, 0, 1, 1, 0, true},
    {8, 0x0000001a, 0, 6, 16, -2, false},
    {9, 0x00000026, 0, 1, 2, 0, false},    {9, 0x0000000f, 0, 0, 0, 0.5f, false},
};

// The macOS-style base: plain drop shadows on the raised levels, and the
// thumb, track and standard-thumb levels that the liquid-glass kit keeps.
constexpr KitShadowRow k_macos_dark_shadows[] = {
    {0, 0x00000051, 0, 4, 14, 0, false},
    {1, 0x0000007a, 0, 12, 36, 0, false},
    {2, 0x0000008e, 0, 24, 60, 0, false},
    {5, 0x00000066, 0, 0.5f, 1, 0, false},
    {6, 0xffffff14, 0, 0, 0, 0.5f, true},
    {7, 0x0000001a, 0, 0, 0, 0.5f, true},
    {8, 0x00000066, 0, 8, 24, 0, false},
    {9, 0x00000040, 0, 1, 2, 0, false},
};

// Levels 3, 4 and 10 are empty in both macOS tables; the liquid-glass rims fill exactly those.
constexpr KitShadowRow k_macos_light_shadows[] = {
    {0, 0x0000001c, 0, 4, 14, 0, false},
    {1, 0x0000002b, 0, 12, 36, 0, false},
    {2, 0x00000032, 0, 24, 60, 0, false},
    {5, 0x00000040, 0, 0.5f, 1, 0, false},
    {6, 0x0000001a, 0, 0, 0, 0.5f, true},
    {7, 0x00000014, 0, 0, 0, 0.5f, true},
    {8, 0x00000024, 0, 8, 24, 0, false},
    {9, 0x00000033, 0, 1, 2, 0, false},    {9, 0x0000000f, 0, 0, 0, 0.5f, false},
};

// Liquid-glass overrides: the levels that become glass stacks over these
// base shadows, and the levels that become inset rims.

constexpr KitShadowRow k_glass_dark_stack_bases[] = {
    {0, 0x00000051, 0, 4, 14, 0, false},
    {1, 0x0000007a, 0, 12, 36, 0, false},
    {2, 0x0000008e, 0, 24, 60, 0, false},
    {8, 0x00000066, 0, 8, 24, 0, false},
};

// These rows repeat levels 0, 1, 2 and 8 of the macOS light table, as the dark ones repeat its
// dark table, so a change to one usually belongs in the other. Keep one row per level: `build`
// assigns the whole stack for each row, and a second row would discard the first.
constexpr KitShadowRow k_glass_light_stack_bases[] = {
    {0, 0x0000001c, 0, 4, 14, 0, false},
    {1, 0x0000002b, 0, 12, 36, 0, false},
    {2, 0x00000032, 0, 24, 60, 0, false},
    {8, 0x00000024, 0, 8, 24, 0, false},
};

// Level 10 has two rows, a soft 12 pixel inner glow and then a crisp 1 pixel line. `build` must
// therefore clear the levels before it adds any row.
constexpr KitShadowRow k_glass_dark_rims[] = {
    {3, 0xffffff1f, 0, 0, 0, 0.5f, true},
    {4, 0xffffff26, 0, 0, 0, 0.5f, true},
    {10, 0xffffff26, 0, 0, 12, 0, true},   {10, 0xffffff40, 0, 0, 0, 1, true},
};

// Lists the same levels in the same order as the dark rims and differs only in opacity; level 10's
// line, for example, goes from 0x40 to 0xe6.
constexpr KitShadowRow k_glass_light_rims[] = {
    {3, 0xffffffb3, 0, 0, 0, 0.5f, true},
    {4, 0xffffff26, 0, 0, 0, 0.5f, true},
    {10, 0xffffff8c, 0, 0, 12, 0, true},   {10, 0xffffffe6, 0, 0, 0, 1, true},
};

// Stored in the kit as two flags, mono and display. `Text` is the case where both are false.
enum class KitFamily : std::uint8_t { Display, Text, Mono };

struct KitTypeRow {
  float size, weight, line_height;
  KitFamily family;
};

// Entries are found by position, so their order is part of the contract with the kit's text
// accessors. A surplus row fails to compile, but a missing one is silently filled with zeros,
// giving text of size 0.
constexpr KitTypeRow k_tavrolith_type_scale[Kit::k_type_entries] = {
    {28, 600, 36, KitFamily::Display}, {20, 600, 28, KitFamily::Display}, {16, 600, 22, KitFamily::Display},
    {14, 600, 20, KitFamily::Display}, {13, 400, 20, KitFamily::Text},    {13, 500, 20, KitFamily::Text},
    {13, 400, 16, KitFamily::Text},    {12, 400, 16, KitFamily::Text},    {12, 500, 16, KitFamily::Text},
    {14, 400, 20, KitFamily::Text},    {14, 500, 20, KitFamily::Text},    {13, 400, 20, KitFamily::Text},
    {13, 500, 20, KitFamily::Text},    {12, 400, 16, KitFamily::Text},    {12, 500, 16, KitFamily::Text},
    {13, 400, 20, KitFamily::Mono},
};

// Matches the application's scale entry by entry in weight and family; only sizes and line heights
// differ, such as 28/36 becoming 22/26 in the first entry. Keep the two tables aligned when adding
// or moving an entry.
constexpr KitTypeRow k_glass_type_scale[Kit::k_type_entries] = {
    {22, 600, 26, KitFamily::Display}, {17, 600, 22, KitFamily::Display}, {15, 600, 20, KitFamily::Display},
    {13, 600, 16, KitFamily::Display}, {13, 400, 16, KitFamily::Text},    {13, 500, 16, KitFamily::Text},
    {13, 400, 16, KitFamily::Text},    {11, 400, 14, KitFamily::Text},    {11, 500, 14, KitFamily::Text},
    {13, 400, 18, KitFamily::Text},    {13, 500, 18, KitFamily::Text},    {13, 400, 16, KitFamily::Text},
    {13, 500, 16, KitFamily::Text},    {11, 400, 14, KitFamily::Text},    {11, 500, 14, KitFamily::Text},
    {12, 400, 18, KitFamily::Mono},
};

// Springs as response time (seconds) and damping ratio.
struct KitSpringRow {
  // A damping ratio of 1 reaches the target as fast as possible without passing it; below 1 the
  // motion overshoots and settles back. `spring_from` turns the pair into stiffness and damping.
  float response, damping_ratio;
};

// All three are critically damped, so motion in this kit never bounces; they differ only in speed.
constexpr KitSpringRow k_tavrolith_springs[Kit::k_springs] = {{0.2f, 1.0f}, {0.24f, 1.0f}, {0.3f, 1.0f}};
// Ratios below 1 give the glass kit its bounce. At 0.7 a move from rest overshoots by about 5% of
// the distance, at 0.85 by less than 1%.
constexpr KitSpringRow k_glass_springs[Kit::k_springs] = {{0.35f, 0.7f}, {0.4f, 0.75f}, {0.4f, 0.85f}};

// Becomes `switch_on_override`, which the compact switch prefers over `track_on` while checked.
// The standard switch does not read it.
constexpr std::uint32_t k_glass_switch_on_dark = 0x30d158ff;
constexpr std::uint32_t k_glass_switch_on_light = 0x34c759ff;
// White at about 30% opacity in dark mode and 50% in light mode, so what lies beneath shows
// through the pressed thumb.
constexpr std::uint32_t k_glass_pressed_thumb_dark = 0xffffff4d;
constexpr std::uint32_t k_glass_pressed_thumb_light = 0xffffff80;

// Every packed colour in this file passes through here, so the tables share one byte order and the
// kit holds only `Hsla` values.
Hsla kit_hsla(std::uint32_t packed) { return fendrel::rgba(packed).to_hsla(); }

BoxShadow kit_shadow(const KitShadowRow& row) {
  return {kit_hsla(row.color), {Pixels(row.x), Pixels(row.y)}, Pixels(row.blur), Pixels(row.spread), row.inset};
}

// Appends and never clears. Rows of one level keep their table order, and calling this on a level
// that already has shadows adds to them; to replace a level, clear it first, as `build` does for
// the rims.
void kit_put_shadows(kit::Elevation& elevation, std::span<const KitShadowRow> rows) {
  for (const KitShadowRow& row : rows)
    elevation.levels[row.level].push_back(kit_shadow(row));
}

// The span's fixed extent makes a table of the wrong length a compile error. Each entry is
// overwritten, so a second call replaces the first scale completely.
void kit_put_type_scale(Kit& kit, std::span<const KitTypeRow, Kit::k_type_entries> rows) {
  for (std::size_t i = 0; i < Kit::k_type_entries; ++i) {
    const KitTypeRow& row = rows[i];
    kit.type_scale[i] = {row.size, row.weight, row.line_height, row.family == KitFamily::Mono,
                         row.family == KitFamily::Display};
  }
}

// Overwrites each spring by index, which lets the liquid-glass kit replace the ones `kit_base` has
// put in.
void kit_put_springs(Kit& kit, std::span<const KitSpringRow, Kit::k_springs> rows) {
  for (std::size_t i = 0; i < Kit::k_springs; ++i)
    kit.springs[i] = spring_from(rows[i].response, rows[i].damping_ratio);
}

// The families every kit starts with; typefaces may replace the first two.
kit::Fonts kit_default_fonts() {
  return {fendrel::SharedString::from_static("Inter"), fendrel::SharedString::from_static("Inter"),
          fendrel::SharedString::from_static("JetBrains Mono")};
}

// `color_column` picks one of the four columns of `k_kit_colors` and must be 0 to 3. The shadow
// table is passed separately, so the caller has to pair the two for the same kit and mode.
Kit kit_base(std::size_t color_column, std::span<const KitShadowRow> shadows) {
  Kit kit;
  for (std::size_t i = 0; i < Kit::k_colors; ++i)
    kit.colors[i] = kit_hsla(k_kit_colors[i][color_column]);
  kit_put_shadows(kit.elevation, shadows);
  // The type scale and springs are the application's for every caller, the macOS base included.
  // The liquid-glass kit replaces both afterwards.
  kit_put_type_scale(kit, k_tavrolith_type_scale);
  kit_put_springs(kit, k_tavrolith_springs);
  kit.fonts = kit_default_fonts();
  // A neutral value: the compact switch reads this fill only when `pressed_thumb_glass` is set,
  // and the liquid-glass branch of `build` sets the two together.
  kit.pressed_thumb_fill = Hsla::transparent_black();
  return kit;
}

}  // namespace

// Returns nothing both for a row without a name, such as 16, and for an index past the table, so a
// caller cannot tell the two apart.
std::optional<std::string_view> color_name(std::size_t index) {
  for (const KitColorName& entry : k_kit_color_names)
    if (entry.index == index)
      return entry.name;
  return std::nullopt;
}

// With a mass of 1, stiffness is (2π / response)² and damping is 2 * ratio * √stiffness. A
// response of 0.2 and ratio of 1 give about 987 and 62.8; 0.35 and 0.7 give about 322 and 25.1.
// The response must be above zero, since it is the divisor.
fendrel::SpringConfig spring_from(float response, float damping_ratio) {
  const float stiffness = std::pow(2 * std::numbers::pi_v<float> / response, 2.0f);
  return {stiffness, 2 * damping_ratio * std::sqrt(stiffness), 1};
}

namespace tavrolith {

Kit build(bool dark) {
  return kit_base(dark ? 0 : 1, dark ? std::span<const KitShadowRow>(k_tavrolith_dark_shadows)
                                     : std::span<const KitShadowRow>(k_tavrolith_light_shadows));
}

}  // namespace tavrolith

namespace macos {

// The colours are the liquid-glass columns: the glass look keeps every one
// of the base's colours it does not override, and the table holds the
// final values.
Kit build(bool dark) {
  // The two tables have different lengths, 8 rows and 9, and so different array types. Converting
  // each to a span gives both arms of the conditional one type.
  return kit_base(dark ? 2 : 3, dark ? std::span<const KitShadowRow>(k_macos_dark_shadows)
                                     : std::span<const KitShadowRow>(k_macos_light_shadows));
}

}  // namespace macos

namespace liquid_glass {

// Builds a whole level from one drop shadow: the base comes first, followed by four inset rims in
// this light's colours. The result replaces a level's list and is not meant to be appended to one.
std::vector<BoxShadow> Light::glass(const BoxShadow& base) const {
  const auto rim = [](std::uint32_t color, float x, float y, float blur, float spread) {
    return BoxShadow{kit_hsla(color), {Pixels(x), Pixels(y)}, Pixels(blur), Pixels(spread), true};
  };
  // The rims go from soft to sharp: an 8 pixel glow, a half-pixel line all round, a line offset
  // half a pixel upwards and a highlight offset right and down. Reordering them changes which one
  // is drawn over the others.
  return {base, rim(glow, 0, 0, 8, 0), rim(edge, 0, 0, 0, 0.5f), rim(lower_edge, 0, -0.5f, 0, 0),
          rim(highlight, 0.5f, 1, 0, 0)};
}

}  // namespace liquid_glass

Kit build(KitKind kind, bool light) {
  const bool dark = !light;
  switch (kind) {
    case KitKind::Tavrolith:
      return tavrolith::build(dark);
    case KitKind::LiquidGlass: {
      // Starts from the macOS base and overrides it step by step. What is not touched below, such
      // as the colours, the fonts and shadow levels 5, 6, 7 and 9, stays as the base set it.
      Kit kit = macos::build(dark);
      const liquid_glass::Light rims = dark ? liquid_glass::Light::dark_mode() : liquid_glass::Light::light_mode();
      // Assigns and does not append, because the base kit already holds the same drop shadow on
      // these levels and adding the stack would draw it twice.
      for (const KitShadowRow& row : dark ? std::span<const KitShadowRow>(k_glass_dark_stack_bases)
                                          : std::span<const KitShadowRow>(k_glass_light_stack_bases))
        kit.elevation.levels[row.level] = rims.glass(kit_shadow(row));
      const auto glass_rims = dark ? std::span<const KitShadowRow>(k_glass_dark_rims)
                                   : std::span<const KitShadowRow>(k_glass_light_rims);
      // Clearing is a pass of its own. If each row cleared its level just before being added, the
      // second row of level 10 would wipe out the first.
      for (const KitShadowRow& row : glass_rims)
        kit.elevation.levels[row.level].clear();
      kit_put_shadows(kit.elevation, glass_rims);
      kit.switch_on_override = kit_hsla(dark ? k_glass_switch_on_dark : k_glass_switch_on_light);
      kit.pressed_thumb_glass = true;
      kit.pressed_thumb_fill = kit_hsla(dark ? k_glass_pressed_thumb_dark : k_glass_pressed_thumb_light);
      // These two calls must follow the base build, which has already filled in the application's
      // springs and type scale.
      kit_put_springs(kit, k_glass_springs);
      kit_put_type_scale(kit, k_glass_type_scale);
      return kit;
    }
  }
  // Both cases return, so only a value that names no kind gets here, and that is undefined
  // behaviour. A kind read from outside has to be checked before the call.
  __builtin_unreachable();
}

// Written out by hand, so a new `Kit` field must be added here too; otherwise kits that differ
// only in that field compare equal. Numbers are compared exactly, with no tolerance.
bool operator==(const Kit& a, const Kit& b) {
  for (std::size_t i = 0; i < Kit::k_springs; ++i) {
    // Springs are compared member by member, and one differing stiffness, damping or mass settles
    // the result before the larger members are looked at.
    const fendrel::SpringConfig& x = a.springs[i];
    const fendrel::SpringConfig& y = b.springs[i];
    if (x.stiffness != y.stiffness || x.damping != y.damping || x.mass != y.mass)
      return false;
  }
  return a.elevation == b.elevation && a.switch_on_override == b.switch_on_override &&
         a.pressed_thumb_glass == b.pressed_thumb_glass && a.pressed_thumb_fill == b.pressed_thumb_fill &&
         a.backdrops == b.backdrops && a.floating_border == b.floating_border && a.type_scale == b.type_scale &&
         a.fonts == b.fonts &&
         a.display_scale == b.display_scale && a.colors == b.colors;
}

}  // namespace tavrolith_components::theme
