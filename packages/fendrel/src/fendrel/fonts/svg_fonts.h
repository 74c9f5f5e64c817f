// The fonts of SVG text. librsvg lays text out through Pango over
// fontconfig and takes no font-choosing callback, so a renderer's fonts are
// a fontconfig configuration of its own, handed to librsvg as the drawing
// thread's Pango font map while a document is drawn. The process's current
// configuration, which the text system finds its fonts in, is never changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/fonts/font_discovery.h"
#include "fendrel/svg_renderer/svg_renderer.h"

namespace fendrel::fonts {

// The five generic families, in the order their names are fixed.
enum class GenericFamily : std::uint8_t { SansSerif, Serif, Monospace, Cursive, Fantasy };
inline constexpr std::array<GenericFamily, 5> k_generic_families = {
    GenericFamily::SansSerif, GenericFamily::Serif, GenericFamily::Monospace, GenericFamily::Cursive,
    GenericFamily::Fantasy};

// The name SVG text knows the generic family by ("sans-serif", ...).
std::string_view generic_family_keyword(GenericFamily family);

// The renderer's own font files, read through the asset source in this order.
inline constexpr std::array<std::string_view, 2> k_bundled_font_paths = {
    "fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf", "fonts/lilex/Lilex-Regular.ttf"};

// The emoji families tried first for emoji, in this order.
inline constexpr std::array<std::string_view, 4> k_emoji_families = {"Noto Color Emoji", "Emoji One",
                                                                     "Twitter Color Emoji", "JoyPixels"};

// The faces SVG text may use and the name each generic family stands for.
// Threading: thread-safe (one mutex around every fontconfig call).
class SvgFontDatabase {
 public:
  // The faces of fontconfig's configuration (the file FONTCONFIG_FILE
  // names, else the system's), read once per process and shared.
  static std::unique_ptr<SvgFontDatabase> with_system_fonts();
  // No face but those added.
  static std::unique_ptr<SvgFontDatabase> without_system_fonts();
  SvgFontDatabase(const SvgFontDatabase&) = delete;
  SvgFontDatabase& operator=(const SvgFontDatabase&) = delete;
  ~SvgFontDatabase();

  // Adds every face of the font data, kept in memory under a file name of
  // its own for as long as the database lives. Fails when the data holds no
  // face fontconfig can read.
  base::Result<void> add_font_data(std::vector<std::uint8_t> bytes);

  // The face of `family` (its exact name) nearest to weight 400, normal
  // width and style; none when no face has that family.
  std::optional<FaceLocation> query(std::string_view family) const;

  // What the generic family stands for; at first "Arial" for sans-serif,
  // "Times New Roman" for serif, "Courier New" for monospace, "Comic Sans
  // MS" for cursive and "Impact" for fantasy.
  const std::string& generic_family(GenericFamily family) const;
  void set_generic_family(GenericFamily family, std::string name);

  // The emoji families (in `k_emoji_families` order) whose face draws emoji
  // as outlines, the only glyphs librsvg draws text with.
  std::vector<std::string> emoji_families() const;

  // The configuration text is laid out with: text of no generic family
  // falls back on sans-serif; each generic
  // family tries its name first; emoji runs try `emoji_families` first;
  // then the rules and faces of fontconfig's configuration (unless made
  // without system fonts) and every face added. The caller owns it.
  FcConfig* make_layout_config() const;

 private:
  explicit SvgFontDatabase(bool system_fonts);
  std::optional<FaceLocation> query_locked(std::string_view family) const;

  bool m_system_fonts;
  mutable std::mutex m_mutex;
  // The added faces alone.
  FcConfig* m_added = nullptr;
  std::vector<std::string> m_added_files;
  std::vector<int> m_added_fds;
  std::array<std::string, 5> m_generic;
};

// Adds the asset source's two font files (`k_bundled_font_paths`) to the
// database; a file that fails to load or is absent is skipped with a
// warning. A null source has neither.
void load_bundled_fonts(const AssetSource* assets, SvgFontDatabase& database);

// Points each generic family whose name has no face at the bundled fonts:
// "Lilex" for monospace, "IBM Plex Sans" for the others.
void fix_generic_font_families(SvgFontDatabase& database);

// How a face draws a character: not at all, as an outline, or only as a
// picture (a colour bitmap). Read through FreeType; a face that cannot be
// read draws nothing.
enum class GlyphForm : std::uint8_t { None, Outline, Picture };
GlyphForm glyph_form(const FaceLocation& face, char32_t character);

// True when the face maps the character to a glyph through a Unicode
// character map; false for a face that cannot be read or has none.
bool font_has_char(const SvgFontDatabase& database, const FaceLocation& face, char32_t character);

// A renderer's fonts: the system's and the asset source's two, with the
// generic families fixed. The maker the text system installs.
std::shared_ptr<const SvgTextFonts> make_svg_text_fonts(const std::shared_ptr<const AssetSource>& assets);
// The same without the system's fonts: only the asset source's.
std::shared_ptr<const SvgTextFonts> make_svg_text_fonts_without_system_fonts(
    const std::shared_ptr<const AssetSource>& assets);
// The fonts of a database made and filled by the caller.
std::shared_ptr<const SvgTextFonts> svg_text_fonts_of(std::unique_ptr<SvgFontDatabase> database);

}  // namespace fendrel::fonts
