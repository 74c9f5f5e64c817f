// The fonts of SVG text: the bundled fonts read through the asset source,
// the generic families fixed, character maps, emoji presentation, and text
// drawn by the renderer with them whatever fonts the machine has.
#include "fendrel/fonts/svg_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/asset_source.h"
#include "fendrel/testing/test_fonts.h"
#include "support/captured_log.h"

namespace fendrel::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes bundled(std::string_view file) { return file_bytes(std::filesystem::path(FENDREL_SVG_FONTS_DIR) / file); }

const std::filesystem::path k_dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::filesystem::path k_color_emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// An asset source over a map of paths; a path mapped to nothing fails.
class FontAssets final : public AssetSource {
 public:
  explicit FontAssets(std::map<std::string, std::optional<Bytes>> assets) : m_assets(std::move(assets)) {}
  base::Result<std::optional<Bytes>> load(std::string_view path) const override {
    auto found = m_assets.find(std::string(path));
    if (found == m_assets.end())
      return std::nullopt;
    if (!found->second)
      return base::failure("the disk is unreadable");
    return *found->second;
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }

 private:
  std::map<std::string, std::optional<Bytes>> m_assets;
};

std::shared_ptr<const AssetSource> both_fonts() {
  return std::make_shared<FontAssets>(std::map<std::string, std::optional<Bytes>>{
      {"fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf", bundled("IBMPlexSans-Regular.ttf")},
      {"fonts/lilex/Lilex-Regular.ttf", bundled("Lilex-Regular.ttf")}});
}

std::unique_ptr<SvgFontDatabase> bundled_only() {
  auto database = SvgFontDatabase::without_system_fonts();
  load_bundled_fonts(both_fonts().get(), *database);
  return database;
}

TEST(SvgFonts, BundledFontsLoadThroughTheAssetSourceAndTheMissingOnesAreWarnedOf) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<Bytes>> assets;
    std::vector<std::string> warnings;
    bool plex;
    bool lilex;
  };
  const std::string plex = "fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf";
  const std::string lilex = "fonts/lilex/Lilex-Regular.ttf";
  const Case cases[] = {
      {"both", {{plex, bundled("IBMPlexSans-Regular.ttf")}, {lilex, bundled("Lilex-Regular.ttf")}}, {}, true, true},
      {"none", {}, {"WARN fendrel::svg_renderer: Bundled font not found: " + plex,
                    "WARN fendrel::svg_renderer: Bundled font not found: " + lilex}, false, false},
      {"a failing load and a file that is no font",
       {{plex, std::nullopt}, {lilex, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}}},
       {"WARN fendrel::svg_renderer: Failed to load bundled font " + plex + ": the disk is unreadable",
        "WARN fendrel::svg_renderer: Failed to load bundled font " + lilex + ": the data holds no font face"},
       false, false},
      {"only Lilex", {{lilex, bundled("Lilex-Regular.ttf")}},
       {"WARN fendrel::svg_renderer: Bundled font not found: " + plex}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto database = SvgFontDatabase::without_system_fonts();
    const FontAssets assets(c.assets);
    auto sink = std::make_shared<test::CapturedLog>();
    auto previous = set_log_sink(sink);
    load_bundled_fonts(&assets, *database);
    set_log_sink(previous);
    EXPECT_EQ(sink->lines, c.warnings);
    EXPECT_EQ(database->query("IBM Plex Sans").has_value(), c.plex);
    EXPECT_EQ(database->query("Lilex").has_value(), c.lilex);
    EXPECT_FALSE(database->query("IBM Plex").has_value()) << "families match by their whole name";
  }
}

TEST(SvgFonts, GenericFamiliesKeepAPresentNameAndFallBackOnTheBundledFonts) {
  struct Case {
    GenericFamily family;
    const char* name;
    const char* fixed;
  };
  const Case cases[] = {
      {GenericFamily::SansSerif, nullptr, "IBM Plex Sans"},  // Arial: absent
      {GenericFamily::Serif, "Lilex", "Lilex"},              // present: kept
      {GenericFamily::Monospace, nullptr, "Lilex"},          // Courier New: absent
      {GenericFamily::Cursive, "IBM Plex Sans", "IBM Plex Sans"},
      {GenericFamily::Fantasy, "Impact Bold Condensed", "IBM Plex Sans"},
  };
  auto database = bundled_only();
  EXPECT_EQ(database->generic_family(GenericFamily::SansSerif), "Arial");
  EXPECT_EQ(database->generic_family(GenericFamily::Serif), "Times New Roman");
  EXPECT_EQ(database->generic_family(GenericFamily::Monospace), "Courier New");
  EXPECT_EQ(database->generic_family(GenericFamily::Cursive), "Comic Sans MS");
  EXPECT_EQ(database->generic_family(GenericFamily::Fantasy), "Impact");
  for (const Case& c : cases)
    if (c.name != nullptr)
      database->set_generic_family(c.family, c.name);
  fix_generic_font_families(*database);
  for (const Case& c : cases)
    EXPECT_EQ(database->generic_family(c.family), c.fixed) << generic_family_keyword(c.family);

  // A name the system's configuration has is kept too.
  testing::use_test_fonts();
  auto system = SvgFontDatabase::with_system_fonts();
  system->set_generic_family(GenericFamily::SansSerif, "DejaVu Sans");
  fix_generic_font_families(*system);
  EXPECT_EQ(system->generic_family(GenericFamily::SansSerif), "DejaVu Sans");
  EXPECT_EQ(system->generic_family(GenericFamily::Monospace), "Lilex") << "no Courier New and no Lilex there";
}

TEST(SvgFonts, CharactersAreLookedUpInTheFacesCharacterMapAndEmojiByTheirPresentation) {
  auto database = bundled_only();
  const FaceLocation plex = *database->query("IBM Plex Sans");
  const FaceLocation lilex = *database->query("Lilex");
  struct Case {
    FaceLocation face;
    char32_t character;
    bool has;
  };
  const Case cases[] = {
      {plex, U'A', true},
      {plex, U'\u00E9', true},
      {plex, U'\U0001F600', false},
      {lilex, U'{', true},
      {lilex, U'\u4E2D', false},
      {FaceLocation{k_color_emoji.string(), 0}, U'\U0001F600', true},
      {FaceLocation{k_color_emoji.string(), 0}, U'A', false},
      {FaceLocation{"/nonexistent/font.ttf", 0}, U'A', false},
      {FaceLocation{plex.path, 7}, U'A', false},  // no such face in the file
  };
  for (const Case& c : cases)
    EXPECT_EQ(font_has_char(*database, c.face, c.character), c.has)
        << c.face.path << "#" << c.face.index << " U+" << std::hex << static_cast<std::uint32_t>(c.character);

  const std::pair<char32_t, bool> presentations[] = {
      {U'\U0001F600', true},  {U'\u231A', true},  {U'\u2615', true},  {U'\U0001F1E6', true},
      {U'\u263A', false},  // an emoji drawn as text unless asked otherwise
      {U'A', false},          {U'#', false},      {U'\u00A9', false}, {char32_t{0x110000}, false},
  };
  for (const auto& [character, emoji] : presentations)
    EXPECT_EQ(is_emoji_presentation(character), emoji) << std::hex << static_cast<std::uint32_t>(character);
}

// The text drawn, as premultiplied BGRA.
SvgPixmap draw_text(const SvgRenderer& renderer, std::string_view family, std::string_view text) {
  const std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"40\">"
      "<text x=\"4\" y=\"30\" font-family=\"{}\" font-size=\"24\" fill=\"#000\">{}</text></svg>",
      family, text);
  base::Result<ParsedSvg> parsed = renderer.parse(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
  EXPECT_TRUE(parsed) << parsed.error().message;
  base::Result<SvgPixmap> pixmap = rasterize_tree(*parsed, SvgSize::scale(1));
  EXPECT_TRUE(pixmap) << pixmap.error().message;
  return *pixmap;
}

std::size_t inked(const SvgPixmap& pixmap) {
  std::size_t count = 0;
  for (std::size_t i = 3; i < pixmap.pixels.size(); i += 4)
    count += pixmap.pixels[i] != 0;
  return count;
}

// Pixels whose colour channels differ: a colour glyph, not black text.
std::size_t coloured(const SvgPixmap& pixmap) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < pixmap.pixels.size(); i += 4) {
    const int b = pixmap.pixels[i];
    const int g = pixmap.pixels[i + 1];
    const int r = pixmap.pixels[i + 2];
    count += std::max({b, g, r}) - std::min({b, g, r}) > 40;
  }
  return count;
}

TEST(SvgTextPictures, GenericFamiliesDrawWithTheBundledFontsWhateverTheMachineHas) {
  // With no font of the machine at all, and with the tests' fontconfig
  // configuration (DejaVu and Noto Color Emoji, no Arial, no Courier New).
  testing::use_test_fonts();
  const SvgRenderer alone(both_fonts(), &make_svg_text_fonts_without_system_fonts);
  const SvgRenderer with_system(both_fonts(), &make_svg_text_fonts);
  for (const SvgRenderer* renderer : {&alone, &with_system}) {
    SCOPED_TRACE(renderer == &alone ? "no system fonts" : "the test configuration's fonts");
    const std::string words = "Hamburgefonstiv 0O1l";
    const SvgPixmap plex = draw_text(*renderer, "IBM Plex Sans", words);
    const SvgPixmap lilex = draw_text(*renderer, "Lilex", words);
    ASSERT_GT(inked(plex), 200u);
    ASSERT_GT(inked(lilex), 200u);
    EXPECT_NE(plex.pixels, lilex.pixels);
    EXPECT_EQ(draw_text(*renderer, "sans-serif", words).pixels, plex.pixels);
    EXPECT_EQ(draw_text(*renderer, "serif", words).pixels, plex.pixels);
    EXPECT_EQ(draw_text(*renderer, "monospace", words).pixels, lilex.pixels);
    EXPECT_EQ(draw_text(*renderer, "No Such Family, monospace", words).pixels, lilex.pixels);
    // A family with no face and no generic family falls back on sans-serif.
    EXPECT_EQ(draw_text(*renderer, "No Such Family", words).pixels, plex.pixels);
  }
  // An emoji that only a text face draws as an outline is drawn by it, not
  // left blank by the colour emoji face (bitmaps only) that Pango asks first.
  EXPECT_GT(inked(draw_text(with_system, "sans-serif", "A \u2615")), inked(draw_text(with_system, "sans-serif", "A")));
}

TEST(SvgTextPictures, EmojiDrawWithAFaceThatHasOutlinesForThem) {
  // DejaVu Sans has a hot beverage (U+2615) as an outline, and no nazar
  // amulet (U+1F9FF); Noto Color Emoji has them as colour bitmaps only,
  // which librsvg's outlines of text cannot draw.
  auto database = bundled_only();
  ASSERT_TRUE(database->add_font_data(file_bytes(k_dejavu_sans)));
  ASSERT_TRUE(database->add_font_data(file_bytes(k_color_emoji)));
  const FaceLocation dejavu = *database->query("DejaVu Sans");
  const FaceLocation noto = *database->query("Noto Color Emoji");
  EXPECT_EQ(glyph_form(dejavu, U'\u2615'), GlyphForm::Outline);
  EXPECT_EQ(glyph_form(noto, U'\u2615'), GlyphForm::Picture);
  EXPECT_EQ(glyph_form(noto, U'\U0001F9FF'), GlyphForm::Picture);
  EXPECT_EQ(glyph_form(dejavu, U'\U0001F9FF'), GlyphForm::None);
  EXPECT_TRUE(database->emoji_families().empty()) << "an emoji family of bitmaps alone is not put first";
  // Drawn with the tests' configuration, which has both faces and names
  // Noto Color Emoji first for emoji.
  testing::use_test_fonts();
  const SvgRenderer renderer(both_fonts(), &make_svg_text_fonts);
  for (const char* text : {"\u2615", "\u2615\uFE0E", "\U0001F600", "A \U0001F600", "x"}) {
    const SvgPixmap pixmap = draw_text(renderer, "DejaVu Sans", text);
    EXPECT_GT(inked(pixmap), 20u) << text;
    EXPECT_EQ(coloured(pixmap), 0u) << text;
  }
}

}  // namespace
}  // namespace fendrel::fonts
