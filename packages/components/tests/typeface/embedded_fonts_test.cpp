// Every embedded font file through the real font back end (fontconfig and
// FreeType, on the tests' own fontconfig file, which knows none of these
// families): each registers, is found under the family and weight that the
// typeface table gives, and shapes "Ag" with glyphs of its own.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/fonts/font_system.h"
#include "fendrel/platform/font.h"
#include "fendrel/testing/test_fonts.h"
#include "tavrolith_components/typeface/typeface.h"

namespace tavrolith_components::typeface {
namespace {

// The family and weight FreeType reads from a file, as the back end takes
// them for an added font.
struct FaceNames {
  std::string family;
  unsigned weight = 0;
};

FaceNames embedded_face_names(std::span<const std::uint8_t> bytes) {
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  FaceNames names;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
    names.family = face->family_name ? face->family_name : "";
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
      names.weight = os2->usWeightClass;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return names;
}

std::vector<std::span<const FontFile>> every_font_set() {
  std::vector<std::span<const FontFile>> sets{start_font_files()};
  for (Typeface typeface : k_all_typefaces)
    sets.push_back(font_files(typeface));
  return sets;
}

TEST(EmbeddedFonts, EveryFileNamesTheFamilyAndWeightOfItsRow) {
  std::size_t count = 0;
  for (std::span<const FontFile> files : every_font_set())
    for (const FontFile& file : files) {
      const FaceNames names = embedded_face_names(file.bytes);
      EXPECT_EQ(names.family, file.family);
      EXPECT_EQ(names.weight, file.weight) << file.family;
      ++count;
    }
  EXPECT_EQ(count, 17u);
}

TEST(EmbeddedFonts, EveryTypefaceRegistersAndShapesInItsFamily) {
  fendrel::testing::use_test_fonts();
  fendrel::fonts::FontSystem fonts;
  for (std::span<const FontFile> files : every_font_set()) {
    std::vector<fendrel::FontData> data;
    for (const FontFile& file : files)
      data.emplace_back(file.bytes);
    if (data.empty())
      continue;
    ASSERT_TRUE(fonts.add_fonts(std::move(data))) << files.front().family;
  }
  for (std::span<const FontFile> files : every_font_set())
    for (const FontFile& file : files) {
      fendrel::Font font;
      font.family = fendrel::SharedString(file.family);
      font.weight = fendrel::FontWeight{float(file.weight)};
      const base::Result<fendrel::FontId> id = fonts.font_id(font);
      ASSERT_TRUE(id) << file.family << ": " << id.error().message;
      EXPECT_EQ(fonts.family_name(*id), file.family);
      // The request reaches the file's own face, not a neighbour of the
      // family drawn bolder.
      EXPECT_EQ(hb_style_get_value(fonts.hb_font(*id), HB_STYLE_TAG_WEIGHT), float(file.weight)) << file.family;
      const fendrel::FontRun run{2, *id};
      const fendrel::LineLayout line = fonts.layout_line("Ag", fendrel::Pixels(16), std::span(&run, 1));
      ASSERT_EQ(line.runs.size(), 1u) << file.family << " shapes without fallback";
      EXPECT_EQ(fonts.family_name(line.runs[0].font_id), file.family);
      ASSERT_EQ(line.runs[0].glyphs.size(), 2u) << file.family;
      for (const fendrel::ShapedGlyph& glyph : line.runs[0].glyphs)
        EXPECT_NE(glyph.id, fendrel::GlyphId{0}) << file.family << " draws its own glyphs";
      EXPECT_GT(line.width.value(), 0.0f);
    }
  // Mona Sans has no display cut: its titles take the text family's Medium
  // and SemiBold, which draw wider than its Regular.
  const auto width_at = [&](float weight) {
    fendrel::Font font;
    font.family = fendrel::SharedString("Mona Sans");
    font.weight = fendrel::FontWeight{weight};
    const fendrel::FontRun run{6, *fonts.font_id(font)};
    return fonts.layout_line("Titles", fendrel::Pixels(20), std::span(&run, 1)).width.value();
  };
  EXPECT_LT(width_at(400), width_at(500));
  EXPECT_LT(width_at(500), width_at(600));
  // The typefaces' families, as a picker shows them.
  for (const char* family : {"Inter Display", "Geist", "Mona Sans", "Plus Jakarta Sans", "Instrument Serif",
                             "Inter", "JetBrains Mono", "Cal Sans"}) {
    fendrel::Font font;
    font.family = fendrel::SharedString(family);
    const base::Result<fendrel::FontId> id = fonts.font_id(font);
    ASSERT_TRUE(id) << family;
    EXPECT_EQ(fonts.family_name(*id), family);
  }
}

}  // namespace
}  // namespace tavrolith_components::typeface
