// The typeface choices of the settings file: what each one means as a pair
// of font families, the embedded font files it brings (registered with the
// text system once per run), which system families are installed (read once
// per run), and how the user's title and text typefaces change a kit.
//
// Threading: main-thread-only (the globals are application globals).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/codec.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace tavrolith_components::theme {
struct Kit;
}  // namespace tavrolith_components::theme

namespace tavrolith_components::typeface {

// The nine typeface choices, in their order of value. Plain value.
enum class Typeface : std::uint8_t {
  Theme,  // the kit keeps its own fonts
  SfPro,
  SegoeUiVariable,
  Inter,
  Geist,
  MonaSans,
  PlusJakartaSans,
  Ombrel,
  InstrumentSerif,
};

inline constexpr std::array<Typeface, 9> k_all_typefaces = {
    Typeface::Theme, Typeface::SfPro,           Typeface::SegoeUiVariable, Typeface::Inter,           Typeface::Geist,
    Typeface::MonaSans, Typeface::PlusJakartaSans, Typeface::Ombrel, Typeface::InstrumentSerif,
};

// The JSON id ("theme", "sf_pro", …).
std::string_view id(Typeface typeface);

// A display (title) family and a text family. Plain value.
struct Families {
  fendrel::SharedString display;
  fendrel::SharedString text;

  friend bool operator==(const Families&, const Families&) = default;
};

// One embedded font file: the family and weight its name records give, and
// its bytes (static data, handed to the text system without copying).
// Plain value.
struct FontFile {
  std::string_view family;
  std::uint16_t weight = 400;
  std::span<const std::uint8_t> bytes;
};

// The embedded files of a typeface, in registration order; empty for the
// system typefaces, "theme" and "ombrel" (which no package carries).
std::span<const FontFile> font_files(Typeface typeface);
// The fonts every kit's defaults rely on, registered once at start: Inter
// Regular, Medium and SemiBold, JetBrains Mono Regular and Cal Sans Regular.
// A terminal's bold and italic cells are JetBrains Mono Regular drawn
// emboldened and slanted.
std::span<const FontFile> start_font_files();

// Application global: the typefaces whose embedded files were registered;
// only grows.
struct Loaded {
  std::vector<Typeface> typefaces;
};

// Application global: the family names the text system knew the first time
// a system family was looked up; never refreshed while the program runs.
struct Installed {
  std::vector<std::string> names;
};

// Nothing for "theme", for "ombrel" and for a system typeface whose
// families are not installed; otherwise (display family, text family). An
// embedded typeface's files are registered first, once per run; a refusal
// ends the program with "bundled fonts load: <the text system's error>".
std::optional<Families> families(Typeface typeface, fendrel::App& app);
// `families` for "sf_pro" and "segoe_ui_variable"; nothing for the others.
std::optional<Families> system_families(Typeface typeface, fendrel::App& app);
// False for "ombrel" and for a system typeface whose families are not both
// installed; true otherwise.
bool available(Typeface typeface, fendrel::App& app);
// The first candidate installed (compared byte for byte), or nothing.
std::optional<fendrel::SharedString> installed(std::span<const std::string_view> candidates, fendrel::App& app);
// Registers the fonts of `start_font_files` once per run (the `Loaded`
// global remembers them as "theme"); ends the program like `families` on a
// refusal.
void load_fonts(fendrel::App& app);

// The title typeface gives the display family (and, for "instrument_serif",
// a display scale of 1.2); the text typeface the text family and, when the
// title typeface gives nothing, the display family too. The monospace
// family never changes.
void apply(theme::Kit& kit, Typeface title, Typeface text, fendrel::App& app);

}  // namespace tavrolith_components::typeface

template <>
struct base::json::Enum<tavrolith_components::typeface::Typeface> {
  using T = tavrolith_components::typeface::Typeface;
  static constexpr std::string_view name = "Typeface";
  static constexpr std::array<std::pair<T, std::string_view>, 9> values{{
      {T::Theme, "theme"},
      {T::SfPro, "sf_pro"},
      {T::SegoeUiVariable, "segoe_ui_variable"},
      {T::Inter, "inter"},
      {T::Geist, "geist"},
      {T::MonaSans, "mona_sans"},
      {T::PlusJakartaSans, "plus_jakarta_sans"},
      {T::Ombrel, "ombrel"},
      {T::InstrumentSerif, "instrument_serif"},
  }};
};
