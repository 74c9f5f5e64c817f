// The embedded font files of each typeface, in registration order, over the
// bytes that the build embeds from .deps/fonts.
#include "tavrolith_components/typeface/typeface.h"

#include <array>
#include <span>
#include <string_view>

#include "base/panic.h"
#include "tavrolith_components/font_files/embedded_files.h"

namespace tavrolith_components::typeface {

namespace {

// Turns constant rows of path, family and weight into `FontFile` tables by looking up each path
// among the embedded bytes. `font_file_table` does the lookup, and the two public functions keep
// its results in function-local statics. A table is therefore built on the first request for it,
// and the spans handed out stay valid for later callers. A row whose path has no embedded bytes
// ends the program at that first request, not when the program is compiled.
struct FontFileRow {
  std::string_view path;
  std::string_view family;
  std::uint16_t weight;
};

constexpr FontFileRow k_start_font_rows[] = {
    {"Inter-Regular.otf", "Inter", 400},
    {"Inter-Medium.otf", "Inter", 500},
    {"Inter-SemiBold.otf", "Inter", 600},
    {"JetBrainsMono-Regular.ttf", "JetBrains Mono", 400},
    {"CalSans-Regular.ttf", "Cal Sans", 400},
};
// Only the display cuts are listed, because the text family "Inter" comes from the start rows.
// Choosing Inter thus relies on `load_fonts` for its text family.
constexpr FontFileRow k_inter_rows[] = {
    {"InterDisplay-Medium.otf", "Inter Display", 500},
    {"InterDisplay-SemiBold.otf", "Inter Display", 600},
};
constexpr FontFileRow k_geist_rows[] = {
    {"Geist-Regular.ttf", "Geist", 400},
    {"Geist-Medium.ttf", "Geist", 500},
    {"Geist-SemiBold.ttf", "Geist", 600},
};
constexpr FontFileRow k_mona_sans_rows[] = {
    {"MonaSans-Regular.ttf", "Mona Sans", 400},
    {"MonaSans-Medium.ttf", "Mona Sans", 500},
    {"MonaSans-SemiBold.ttf", "Mona Sans", 600},
};
constexpr FontFileRow k_plus_jakarta_sans_rows[] = {
    {"PlusJakartaSans-Regular.ttf", "Plus Jakarta Sans", 400},
    {"PlusJakartaSans-Medium.ttf", "Plus Jakarta Sans", 500},
    {"PlusJakartaSans-SemiBold.ttf", "Plus Jakarta Sans", 600},
};
constexpr FontFileRow k_instrument_serif_rows[] = {
    {"InstrumentSerif-Regular.ttf", "Instrument Serif", 400},
};

// N is deduced from the row array, so adding a row resizes the table without another edit.
template <std::size_t N>
std::array<FontFile, N> font_file_table(const FontFileRow (&rows)[N]) {
  std::array<FontFile, N> files;
  for (std::size_t i = 0; i < N; ++i) {
    std::optional<std::span<const std::uint8_t>> bytes = font_files::embedded_file(rows[i].path);
    if (!bytes)
      base::panic(fmt::format("bundled fonts load: {} is not embedded", rows[i].path));
    files[i] = {rows[i].family, rows[i].weight, *bytes};
  }
  return files;
}

}  // namespace

std::span<const FontFile> start_font_files() {
  static const auto files = font_file_table(k_start_font_rows);
  return files;
}

std::span<const FontFile> font_files(Typeface typeface) {
  switch (typeface) {
    case Typeface::Inter: {
      // Each case has its own static, so only the files of a requested typeface are looked up.
      static const auto files = font_file_table(k_inter_rows);
      return files;
    }
    case Typeface::Geist: {
      static const auto files = font_file_table(k_geist_rows);
      return files;
    }
    case Typeface::MonaSans: {
      static const auto files = font_file_table(k_mona_sans_rows);
      return files;
    }
    case Typeface::PlusJakartaSans: {
      static const auto files = font_file_table(k_plus_jakarta_sans_rows);
      return files;
    }
    case Typeface::InstrumentSerif: {
      static const auto files = font_file_table(k_instrument_serif_rows);
      return files;
    }
    // These bring no files; the empty span makes `typeface_register_once` skip `add_fonts`.
    case Typeface::Theme:
    case Typeface::SfPro:
    case Typeface::SegoeUiVariable:
    case Typeface::Ombrel:
      return {};
  }
  // Reaching this point is undefined behaviour, so a new enumerator needs a case above.
  __builtin_unreachable();
}

}  // namespace tavrolith_components::typeface
