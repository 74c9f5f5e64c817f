// The records' ids and their enumeration codecs.
#include "tavrolith_ui/theme/records.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrolith_ui::theme {

namespace {

// The ids in order of value, then the old id read as `alias_of`.
constexpr std::array<std::string_view, k_theme_choices + 1> k_theme_choice_ids = {
    "tavrolith", "viduzevava", "tavrolith_glass", "vs_code", "cursor",   "github",      "tokyo_night",
    "catppuccin", "gruvbox",   "claude_code",     "codex",   "midnight", "inset",       "ember",
    "graphite",   "cocoa",     "sage",            "dusk",    "cobalt",   "mossvane",
};
// Order must match the enumerators of `RimStyle`, since a value is used directly as an index. The
// extra last entry is the old id, so a new style's id goes before it, with `k_rim_styles` raised
// to match.
constexpr std::array<std::string_view, k_rim_styles + 1> k_rim_style_ids = {"soft",  "hairline", "etched",
                                                                            "sheen", "glow",     "line"};

// Reads one of `ids`; the last one stands for value 0.
template <class E, std::size_t N>
bool records_read_enum(base::json::Reader& r, E& value, const std::array<std::string_view, N>& ids,
                       std::string_view name) {
  std::size_t index = 0;
  // On failure `value` is left as it was.
  if (!base::json::detail::read_enum(r, index, ids, name))
    return false;
  // Folding the last index to 0 keeps the cast on a declared enumerator: "line" is index 5 of 6
  // and becomes `Soft`, while "glow" at 4 stays `Glow`.
  value = static_cast<E>(index == N - 1 ? 0 : index);
  return true;
}

bool records_read_small(base::json::Reader& r, std::uint64_t max, std::string_view expected, std::uint64_t& out) {
  return base::json::read_u64(r, out, max, expected);
}

}  // namespace

// The lookup has no range check, so `choice` must be a declared enumerator; 19 would yield the old
// id.
std::string_view id(ThemeChoice choice) { return k_theme_choice_ids[static_cast<std::size_t>(choice)]; }
std::string_view id(RimStyle style) { return k_rim_style_ids[static_cast<std::size_t>(style)]; }

}  // namespace tavrolith_ui::theme

namespace base::json {

using tavrolith_ui::theme::RimStyle;
using tavrolith_ui::theme::ThemeChoice;

bool Codec<std::uint8_t>::read(Reader& r, std::uint8_t& v) {
  std::uint64_t wide = 0;
  // The limit is what makes the narrowing below lossless: 256 is refused here, where the cast
  // alone would turn it into 0.
  if (!tavrolith_ui::theme::records_read_small(r, UINT8_MAX, "u8", wide))
    return false;
  v = static_cast<std::uint8_t>(wide);
  return true;
}

bool Codec<std::uint16_t>::read(Reader& r, std::uint16_t& v) {
  std::uint64_t wide = 0;
  if (!tavrolith_ui::theme::records_read_small(r, UINT16_MAX, "u16", wide))
    return false;
  v = static_cast<std::uint16_t>(wide);
  return true;
}

void Codec<ThemeChoice>::write(Writer& w, ThemeChoice v) { w.string(tavrolith_ui::theme::id(v)); }
// An old id does not survive a round trip: "mossvane" reads as `Tavrolith`, which is written back
// as "tavrolith".
bool Codec<ThemeChoice>::read(Reader& r, ThemeChoice& v) {
  return tavrolith_ui::theme::records_read_enum(r, v, tavrolith_ui::theme::k_theme_choice_ids, "ThemeChoice");
}

void Codec<RimStyle>::write(Writer& w, RimStyle v) { w.string(tavrolith_ui::theme::id(v)); }
bool Codec<RimStyle>::read(Reader& r, RimStyle& v) {
  return tavrolith_ui::theme::records_read_enum(r, v, tavrolith_ui::theme::k_rim_style_ids, "RimStyle");
}

}  // namespace base::json
