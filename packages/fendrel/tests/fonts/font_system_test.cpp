#include "fendrel/fonts/font_system.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>
#include <unistd.h>
#include <hb.h>

#include "fendrel/testing/ink.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/text_system/line_layout.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/utf8_walk.h"

namespace fendrel {
namespace {

Font font_of(std::string_view family, float weight = 400, FontStyle style = FontStyle::Normal) {
  return Font{SharedString(family), FontFeatures{}, FontFallbacks{}, FontWeight{weight}, style};
}

// Forwards to the real back end, counting the font requests that reach it.
class CountingFonts final : public PlatformTextSystem {
 public:
  explicit CountingFonts(std::shared_ptr<fonts::FontSystem> fonts) : m_fonts(std::move(fonts)) {}
  std::atomic<std::size_t> font_id_calls = 0;

  base::Result<void> add_fonts(std::vector<FontData> fonts) override { return m_fonts->add_fonts(std::move(fonts)); }
  void set_missing_glyph_sink(std::shared_ptr<MissingGlyphSink> sink) override { m_fonts->set_missing_glyph_sink(sink); }
  std::vector<std::string> all_font_names() const override { return m_fonts->all_font_names(); }
  base::Result<FontId> font_id(const Font& font) override {
    ++font_id_calls;
    return m_fonts->font_id(font);
  }
  void prewarm_fonts(std::span<const Font> fonts) override { m_fonts->prewarm_fonts(fonts); }
  FontMetrics font_metrics(FontId id) const override { return m_fonts->font_metrics(id); }
  base::Result<Bounds<float>> typographic_bounds(FontId id, GlyphId glyph) const override {
    return m_fonts->typographic_bounds(id, glyph);
  }
  base::Result<Size<float>> advance(FontId id, GlyphId glyph) const override { return m_fonts->advance(id, glyph); }
  std::optional<GlyphId> glyph_for_char(FontId id, char32_t c) const override { return m_fonts->glyph_for_char(id, c); }
  base::Result<Bounds<DevicePixels>> glyph_raster_bounds(const RenderGlyphParams& params) const override {
    return m_fonts->glyph_raster_bounds(params);
  }
  base::Result<std::pair<Size<DevicePixels>, std::vector<std::uint8_t>>> rasterize_glyph(
      const RenderGlyphParams& params, Bounds<DevicePixels> bounds) const override {
    return m_fonts->rasterize_glyph(params, bounds);
  }
  LineLayout layout_line(std::string_view text, Pixels size, std::span<const FontRun> runs) override {
    return m_fonts->layout_line(text, size, runs);
  }
  TextRenderingMode recommended_rendering_mode(FontId id, Pixels size) const override {
    return m_fonts->recommended_rendering_mode(id, size);
  }

 private:
  std::shared_ptr<fonts::FontSystem> m_fonts;
};

class FontSystemTest : public ::testing::Test {
 protected:
  static std::shared_ptr<fonts::FontSystem> make_fonts() {
    testing::use_test_fonts();
    return std::make_shared<fonts::FontSystem>();
  }

  std::shared_ptr<fonts::FontSystem> fonts = make_fonts();
  std::shared_ptr<CountingFonts> counting = std::make_shared<CountingFonts>(fonts);
  std::shared_ptr<TextSystem> text_system = TextSystem::create(counting);

  LineLayout shape(std::string_view text, std::string_view family = "DejaVu Sans") {
    FontRun run{text.size(), text_system->resolve_font(font_of(family))};
    return fonts->layout_line(text, px(16), {&run, 1});
  }
  std::vector<std::string> run_families(const LineLayout& layout) {
    std::vector<std::string> families;
    for (const ShapedRun& run : layout.runs)
      families.push_back(fonts->family_name(run.font_id));
    return families;
  }
};

TEST_F(FontSystemTest, ShapedGlyphsStandInVisualOrderOnCharacterBoundaries) {
  struct Case {
    const char* text;
    std::vector<std::string> families;
    const char* why;
  };
  const Case cases[] = {
      {"Hello, world", {"DejaVu Sans"}, "plain Latin"},
      {"nai\xCC\x88ve cafe\xCC\x81", {"DejaVu Sans"}, "combining marks stay with their letters"},
      {"emoji 😀 here", {"DejaVu Sans", "Noto Color Emoji", "DejaVu Sans"}, "an emoji falls back by coverage"},
      {"👨‍👩‍👧 family", {"Noto Color Emoji", "DejaVu Sans"}, "a joined sequence keeps one font"},
      {"flag 🇫🇷!", {"DejaVu Sans", "Noto Color Emoji", "DejaVu Sans"}, "a regional indicator pair"},
      {"\xE2\x9D\xA4\xEF\xB8\x8F ok", {"Noto Color Emoji", "DejaVu Sans"}, "a presentation selector asks for colour"},
      {"日本語 text", {"DejaVu Sans"}, "no face covers the ideographs: the font's own missing glyphs"},
      {"שלום world", {"DejaVu Sans"}, "right to left, then left to right"},
      {"مرحبا", {"DejaVu Sans"}, "Arabic joins"},
      {"bad \xFF\xC3 bytes", {"DejaVu Sans"}, "bytes that are not UTF-8"},
      {"", {}, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string_view text = c.text;
    LineLayout layout = shape(text);
    EXPECT_EQ(run_families(layout), c.families);
    EXPECT_EQ(layout.len, text.size());
    EXPECT_GT(layout.ascent, px(0));
    EXPECT_GT(layout.descent, px(0));
    Pixels previous_x(-1);
    for (const ShapedRun& run : layout.runs) {
      for (const ShapedGlyph& glyph : run.glyphs) {
        EXPECT_LE(previous_x, glyph.position.x) << "glyph of byte " << glyph.index;
        previous_x = glyph.position.x;
        EXPECT_LT(glyph.index, text.size());
        EXPECT_TRUE(utf8::is_char_boundary(text, glyph.index)) << glyph.index;
        EXPECT_EQ(glyph.is_emoji, fonts->is_color(run.font_id));
      }
    }
    if (!text.empty()) {
      EXPECT_LE(previous_x, layout.width);
    }
    // Wrapping walks the same glyphs and finds every character it meets.
    find_wrap_boundaries(layout, text, px(20), std::nullopt);
  }
}

// A letter whose marks its font lacks is drawn in the system's font that
// holds the letter and the most of its marks (U+0351 is in DejaVu Sans, not
// in DejaVu Sans Mono), and a mark that no font holds (U+0354) is shaped as
// the font's missing glyph like any character no font holds: nothing the
// text holds is left out.
TEST_F(FontSystemTest, MarksComeFromTheFontThatHoldsThemOrAreMissingGlyphs) {
  const auto glyphs = [](const LineLayout& layout) {
    std::size_t count = 0;
    for (const ShapedRun& run : layout.runs)
      count += run.glyphs.size();
    return count;
  };
  const LineLayout plain = shape("Z|", "DejaVu Sans Mono");
  const LineLayout unknown = shape("Z\xCD\x94|", "DejaVu Sans Mono");
  EXPECT_EQ(run_families(unknown), (std::vector<std::string>{"DejaVu Sans Mono"}));
  ASSERT_EQ(glyphs(unknown), 3u) << "the letter, the missing glyph and the bar";
  EXPECT_EQ(unknown.runs[0].glyphs[1].id, GlyphId{0});
  EXPECT_EQ(unknown.runs[0].glyphs[1].index, 0u) << "in the letter's cluster";
  EXPECT_GT(unknown.width, plain.width);
  const LineLayout both = shape("Z\xCD\x94\xCD\x91|", "DejaVu Sans Mono");
  EXPECT_EQ(run_families(both), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono"}));
  EXPECT_EQ(glyphs(both), 4u) << "the letter, the missing glyph, the mark DejaVu Sans holds and the bar";
}

// A character that one font holds with a mark that only another font
// holds: the character is drawn from its font and the mark from the other,
// where the font that held the mark alone was chosen and drew the character
// as its missing glyph. NanumGothic holds Han but no U+0301, DejaVu Sans
// Mono the mark but no Han; no font of the tests holds both.
TEST_F(FontSystemTest, ACharacterAndAMarkThatNoFontHoldsTogetherComeFromTheirOwnFonts) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fendrel-han-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream conf(folder / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <include>"
         << testing::test_fonts_config().string()
         << "</include>\n  <dir>/usr/share/fonts/truetype/nanum</dir>\n  <selectfont><acceptfont>"
            "<glob>/usr/share/fonts/truetype/nanum/NanumGothic.ttf</glob></acceptfont></selectfont>\n</fontconfig>\n";
  }
  ::setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
  auto han = std::make_shared<fonts::FontSystem>();
  const FontId mono = *han->font_id(font_of("DejaVu Sans Mono"));
  const std::string_view text = "\u6f22\u0301|";
  const FontRun run{text.size(), mono};
  const LineLayout layout = han->layout_line(text, px(16), {&run, 1});
  std::vector<std::string> families;
  for (const ShapedRun& shaped : layout.runs) {
    families.push_back(han->family_name(shaped.font_id));
    for (const ShapedGlyph& glyph : shaped.glyphs)
      EXPECT_NE(glyph.id.value, 0u) << "no missing glyph, at byte " << glyph.index;
  }
  testing::use_test_fonts();
  EXPECT_EQ(families, (std::vector<std::string>{"NanumGothic", "DejaVu Sans Mono"}));
  std::filesystem::remove_all(folder);
}

// A face of colour bitmaps alone (Noto Color Emoji) has the box its glyphs
// are drawn in, which FreeType leaves empty for it: painting culls a glyph
// outside a clip by that box, and one with no box was never drawn where it
// began at the clip's left edge.
TEST_F(FontSystemTest, AFaceOfBitmapsAloneHasABoundingBox) {
  const Bounds<Pixels> box = text_system->bounding_box(text_system->resolve_font(font_of("Noto Color Emoji")), px(16));
  EXPECT_GT(box.size.width.value(), 10);
  EXPECT_GT(box.size.height.value(), 10);
}

TEST_F(FontSystemTest, ControlCharactersAreBlankNotMissingGlyphBoxes) {
  struct Case {
    const char* text;
    const char* same_width_as;
    const char* why;
  };
  const Case cases[] = {
      {"a\tb", "a b", "a tab is one space of blank"},
      {"ab\r", "ab", "a carriage return left at a line's end takes no room"},
      {"\x01x\x7F", "x", "other controls take none either"},
  };
  for (const std::string_view family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + " in " + std::string(family));
      const std::string_view text = c.text;
      const LineLayout layout = shape(text, family);
      EXPECT_FLOAT_EQ(layout.width.value(), shape(c.same_width_as, family).width.value());
      for (const ShapedRun& run : layout.runs)
        for (const ShapedGlyph& glyph : run.glyphs)
          EXPECT_NE(glyph.id.value, 0u) << "the missing glyph at byte " << glyph.index;
    }
  }
}

TEST_F(FontSystemTest, FallbackGoesToTheFontsOwnFallbacksBeforeFontconfigsChoice) {
  Font emoji = font_of("Noto Color Emoji");
  Font with_fallbacks = emoji;
  with_fallbacks.fallbacks = FontFallbacks{SharedString("No Such Family"), SharedString("DejaVu Sans Mono")};
  struct Case {
    Font font;
    std::vector<std::string> families;
  };
  const Case cases[] = {
      {emoji, {"DejaVu Sans", "Noto Color Emoji"}},
      {with_fallbacks, {"DejaVu Sans Mono", "Noto Color Emoji"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.families[0]);
    FontRun run{std::string_view("жx😀").size(), text_system->resolve_font(c.font)};
    LineLayout layout = fonts->layout_line("жx😀", px(16), {&run, 1});
    EXPECT_EQ(run_families(layout), c.families);
  }
}

TEST_F(FontSystemTest, RightToLeftGlyphsComeInVisualOrder) {
  std::string_view hebrew = "שלום";
  LineLayout layout = shape(hebrew);
  ASSERT_EQ(layout.runs.size(), 1u);
  const std::vector<ShapedGlyph>& glyphs = layout.runs[0].glyphs;
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs.front().index, 6u) << "the last letter is drawn leftmost";
  EXPECT_EQ(glyphs.back().index, 0u);
  EXPECT_LT(glyphs.front().position.x, glyphs.back().position.x);

  // Spaces around a right-to-left word keep their places beside it.
  LineLayout mixed = shape("ab שלום cd");
  std::map<std::size_t, Pixels> x_of;
  for (const ShapedRun& run : mixed.runs)
    for (const ShapedGlyph& glyph : run.glyphs)
      x_of[glyph.index] = glyph.position.x;
  for (std::size_t hebrew : {3u, 5u, 7u, 9u}) {
    EXPECT_LT(x_of.at(2), x_of.at(hebrew));
    EXPECT_GT(x_of.at(11), x_of.at(hebrew));
  }
  EXPECT_GT(x_of.at(3), x_of.at(9)) << "the word itself reads from the right";
}

TEST_F(FontSystemTest, FamiliesResolveExactlyOrThroughTheFallbackStack) {
  struct Case {
    const char* family;
    const char* resolved;
  };
  const Case cases[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu sans mono", "DejaVu Sans Mono"},
      {".SystemUIFont", "DejaVu Sans"},
      {".VelmarSans", "DejaVu Sans"},
      {".VelmarMono", "DejaVu Sans Mono"},
      {"Helvetica", "DejaVu Sans Mono"},  // fontconfig would substitute: the stack's first family instead
      {"No Such Family", "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(fonts->family_name(text_system->resolve_font(font_of(c.family))), c.resolved);
  }
  auto missing = fonts->font_id(font_of("No Such Family"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no font family named \"No Such Family\"");

  std::size_t asked = counting->font_id_calls;
  text_system->resolve_font(font_of("No Such Family"));
  EXPECT_EQ(counting->font_id_calls, asked) << "failures are cached";
  EXPECT_EQ(text_system->resolve_font(font_of("DejaVu Sans", 700)), text_system->resolve_font(font_of("DejaVu Sans", 700)));
  EXPECT_NE(text_system->resolve_font(font_of("DejaVu Sans", 700)), text_system->resolve_font(font_of("DejaVu Sans")));
}

TEST_F(FontSystemTest, AnAddedFontIsFoundByItsFamily) {
  EXPECT_FALSE(text_system->font_id(font_of("DejaVu Serif")));
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  ASSERT_TRUE(file) << "fonts-dejavu-core is installed by scripts/setup";
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  ASSERT_TRUE(text_system->add_fonts({std::move(bytes)}));
  EXPECT_EQ(text_system->font_generation()->load(), 1u);
  auto id = text_system->font_id(font_of("DejaVu Serif"));
  ASSERT_TRUE(id);
  EXPECT_EQ(fonts->family_name(*id), "DejaVu Serif");
  auto names = text_system->all_font_names();
  EXPECT_TRUE(std::ranges::binary_search(names, std::string("DejaVu Serif")));
  EXPECT_TRUE(std::ranges::binary_search(names, std::string("Noto Color Emoji")));

  auto garbage = text_system->add_fonts({std::vector<std::uint8_t>{1, 2, 3, 4}});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(text_system->font_generation()->load(), 1u) << "a failed addition changes nothing";
}

// A family with no italic or bold face of its own (DejaVu Serif, added at run
// time with its regular face alone) still shows emphasis: its italic leans
// right as an italic face would, its bold holds more ink and moves on
// further. DejaVu Sans, whose oblique and bold faces fontconfig has, draws
// those faces as they are: an oblique sheared again would lean twice as far,
// a bold thickened again would move on past its own advance.
TEST_F(FontSystemTest, EmphasisAFamilyHasNoFaceForIsDrawnSlantedOrThickened) {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  ASSERT_TRUE(file) << "fonts-dejavu-core is installed by scripts/setup";
  ASSERT_TRUE(text_system->add_fonts({std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file), {}}}));

  struct Drawn {
    testing::Ink ink;
    float width = 0;
    float face_advance = 0;
  };
  // The letter I at 48 px: serifs at both ends, so that only a slant moves
  // the middle of its rows.
  auto draw = [&](std::string_view family, float weight, FontStyle style) {
    Drawn drawn;
    const FontId id = text_system->resolve_font(font_of(family, weight, style));
    const FontRun run{1, id};
    const LineLayout line = fonts->layout_line("I", px(48), {&run, 1});
    EXPECT_EQ(fonts->family_name(line.runs.at(0).font_id), family);
    drawn.width = line.width.value();
    const GlyphId glyph = *fonts->glyph_for_char(id, U'I');
    drawn.face_advance = static_cast<float>(hb_font_get_glyph_h_advance(fonts->hb_font(id), glyph.value)) * 48 /
                         static_cast<float>(fonts->font_metrics(id).units_per_em);
    EXPECT_NEAR(text_system->advance(id, px(48), U'I')->width.value(), drawn.width, 0.01)
        << "an advance is as far as shaping moves on";
    const RenderGlyphParams params{id, glyph, px(48), {0, 0}, 1, false, false, 0};
    auto bounds = text_system->raster_bounds(params);
    auto mask = fonts->rasterize_glyph(params, *bounds);
    EXPECT_TRUE(mask);
    if (!mask)
      return drawn;
    const std::int32_t width = mask->first.width.value();
    drawn.ink = testing::measure_ink(width, mask->first.height.value(), [&](std::int32_t x, std::int32_t y) {
      return mask->second[static_cast<std::size_t>(y * width + x)] / 255.0;
    });
    return drawn;
  };
  for (std::string_view family : {"DejaVu Serif", "DejaVu Sans"}) {
    SCOPED_TRACE(family);
    const bool own_faces = family == "DejaVu Sans";
    const Drawn regular = draw(family, 400, FontStyle::Normal);
    const Drawn italic = draw(family, 400, FontStyle::Italic);
    const Drawn bold = draw(family, 700, FontStyle::Normal);
    const Drawn bold_italic = draw(family, 700, FontStyle::Italic);
    EXPECT_NEAR(regular.ink.lean, 0, 0.02);
    EXPECT_NEAR(bold.ink.lean, 0, 0.02);
    for (const Drawn* slanted : {&italic, &bold_italic}) {
      EXPECT_GT(slanted->ink.lean, 0.15) << "an italic leans right";
      EXPECT_LT(slanted->ink.lean, 0.3) << "by the slant of one italic, not two";
    }
    for (const Drawn* heavy : {&bold, &bold_italic})
      EXPECT_GT(heavy->ink.amount, regular.ink.amount * 1.2) << "a bold holds more ink";
    EXPECT_EQ(regular.width, regular.face_advance);
    EXPECT_EQ(italic.width, italic.face_advance);
    if (own_faces) {
      EXPECT_EQ(bold.width, bold.face_advance) << "the bold face's own advance";
    } else {
      EXPECT_NEAR(bold.width, regular.width + 2, 0.01) << "the regular advance and the 2 px it was thickened by";
    }
  }
}

TEST_F(FontSystemTest, MetricsComeFromTheFace) {
  FontId sans = text_system->resolve_font(font_of("DejaVu Sans"));
  FontMetrics metrics = fonts->font_metrics(sans);
  EXPECT_EQ(metrics.units_per_em, 2048u);
  EXPECT_GT(metrics.cap_height, 1000);
  EXPECT_LT(metrics.cap_height, metrics.ascent);
  EXPECT_LT(metrics.underline_position, 0);
  EXPECT_GT(metrics.underline_thickness, 0);
  EXPECT_LT(metrics.bounding_box.origin.y, 0);
  EXPECT_FLOAT_EQ(text_system->cap_height(sans, px(16)).value(), 16 * metrics.cap_height / 2048);

  auto advance = text_system->advance(sans, px(16), U'M');
  ASSERT_TRUE(advance);
  EXPECT_NEAR(advance->width.value(), shape("M").width.value(), 0.001);
  EXPECT_FALSE(text_system->advance(sans, px(16), U'日'));
  EXPECT_FALSE(fonts->advance(sans, GlyphId{1u << 30})) << "a glyph id past the face fails, never crashes";
}

TEST_F(FontSystemTest, GlyphMasksAndColourEmoji) {
  FontId sans = text_system->resolve_font(font_of("DejaVu Sans"));
  GlyphId a = *fonts->glyph_for_char(sans, U'A');
  RenderGlyphParams params{sans, a, px(16), {0, 0}, 1, false, false, 0};
  std::vector<std::vector<std::uint8_t>> masks;
  for (std::uint8_t variant = 0; variant < 4; ++variant) {
    params.subpixel_variant.x = variant;
    auto bounds = text_system->raster_bounds(params);
    ASSERT_TRUE(bounds);
    EXPECT_GT(bounds->size.width.value(), 5);
    EXPECT_LT(bounds->origin.y.value(), -8) << "glyphs rise above the baseline";
    auto raster = fonts->rasterize_glyph(params, *bounds);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->second.size(),
              static_cast<std::size_t>(bounds->size.width.value() * bounds->size.height.value()));
    masks.push_back(raster->second);
  }
  EXPECT_NE(masks[0], masks[2]) << "half a pixel to the right is another mask";

  LineLayout emoji = shape("😀");
  ASSERT_EQ(emoji.runs.size(), 1u);
  const ShapedGlyph& glyph = emoji.runs[0].glyphs.at(0);
  ASSERT_TRUE(glyph.is_emoji);
  RenderGlyphParams colour{emoji.runs[0].font_id, glyph.id, px(16), {0, 0}, 2, true, false, 0};
  auto bounds = text_system->raster_bounds(colour);
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->size.width.value(), 32 * 136 / 109.0, 3) << "the 109 px strike scaled to 32 px per em";
  auto raster = fonts->rasterize_glyph(colour, *bounds);
  ASSERT_TRUE(raster);
  ASSERT_EQ(raster->second.size(), static_cast<std::size_t>(bounds->size.width.value() * bounds->size.height.value() * 4));
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < raster->second.size(); i += 4)
    opaque += raster->second[i] == 255;
  EXPECT_GT(opaque, raster->second.size() / 4 / 3) << "most of the face is opaque";

  colour.is_emoji = false;
  EXPECT_FALSE(fonts->rasterize_glyph(colour, *bounds)) << "a colour glyph asked for as a mask";
  params.font_size = px(1e9f);
  EXPECT_FALSE(fonts->glyph_raster_bounds(params));
  EXPECT_EQ(fonts->recommended_rendering_mode(sans, px(16)), TextRenderingMode::Grayscale);
}

// Three million letters on one line, 29 million px long: far along it the
// letters stand where their advances put them, as near the start, though a
// float holds an x there only to 2 px; the line is as long as they are.
TEST_F(FontSystemTest, GlyphsFarAlongAVeryLongLineStandWhereTheirAdvancesPutThem) {
  const std::string text(3'000'000, 'b');
  const FontRun run{text.size(), text_system->resolve_font(font_of("DejaVu Sans Mono"))};
  const LineLayout layout = fonts->layout_line(text, px(16), {&run, 1});
  ASSERT_EQ(layout.runs.size(), 1u);
  const std::vector<ShapedGlyph>& glyphs = layout.runs[0].glyphs;
  ASSERT_EQ(glyphs.size(), text.size());
  const double advance = exact_x(glyphs[1]) - exact_x(glyphs[0]);
  EXPECT_NEAR(advance, 16.0 * 1233 / 2048, 1e-4) << "DejaVu Sans Mono's advance";
  for (std::size_t i = glyphs.size() - 100; i + 1 < glyphs.size(); ++i)
    ASSERT_NEAR(exact_x(glyphs[i + 1]) - exact_x(glyphs[i]), advance, 1e-6) << i;
  EXPECT_NEAR(exact_x(glyphs.back()), advance * static_cast<double>(glyphs.size() - 1), 1e-3);
  EXPECT_NEAR(exact_width(layout), advance * static_cast<double>(glyphs.size()), 1e-3);
  EXPECT_NEAR(layout.width.value(), exact_width(layout), 2) << "the width is the float nearest to it";
}

TEST_F(FontSystemTest, RunsThatMissTheTextAreClamped) {
  FontId sans = text_system->resolve_font(font_of("DejaVu Sans"));
  std::vector<FontRun> runs{{2, sans}, {std::size_t(1) << 40, sans}};
  LineLayout layout = fonts->layout_line("abcd", px(16), runs);
  std::size_t glyphs = 0;
  for (const ShapedRun& run : layout.runs)
    glyphs += run.glyphs.size();
  EXPECT_EQ(glyphs, 4u);
  LineLayout short_runs = fonts->layout_line("abcd", px(16), std::vector<FontRun>{{1, sans}});
  EXPECT_EQ(short_runs.runs.at(0).glyphs.size(), 1u);
}

// What HarfBuzz itself makes of a whole string in one font file, at 16 px:
// each glyph's id, cluster and pen position (advance sum plus offset), and
// the sum of the advances.
struct HarfBuzzShaping {
  std::vector<std::uint32_t> glyphs;
  std::vector<std::size_t> clusters;
  std::vector<float> xs;
  std::vector<float> ys;
  float width = 0;
};

HarfBuzzShaping harfbuzz_shape(const char* path, std::string_view text) {
  HarfBuzzShaping out;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path);
  if (blob == nullptr) {
    ADD_FAILURE() << path << " is missing: scripts/setup installs it";
    return out;
  }
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const float scale = 16.0f / static_cast<float>(hb_face_get_upem(face));
  float pen = 0;
  float last_x = 0;
  for (unsigned i = 0; i < count; ++i) {
    out.glyphs.push_back(infos[i].codepoint);
    out.clusters.push_back(infos[i].cluster);
    // Glyphs keep their order along the line: a mark placed left of its
    // base stands at the base.
    last_x = std::max(last_x, pen + static_cast<float>(positions[i].x_offset) * scale);
    out.xs.push_back(last_x);
    out.ys.push_back(-static_cast<float>(positions[i].y_offset) * scale);
    pen += static_cast<float>(positions[i].x_advance) * scale;
  }
  out.width = pen;
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// Text that a font covers, and text that no font covers, is shaped as
// HarfBuzz shapes it: every character of the text is there, as the font's
// glyphs or as its missing glyph, with HarfBuzz's clusters and advances, so
// that nothing a user typed is left off the screen. Thai, Devanagari
// conjuncts and reordering, and Hangul's conjoining letters, each in
// DejaVu Sans (which has none of them) and in a font that covers them.
TEST_F(FontSystemTest, TextIsShapedAsHarfBuzzShapesItWithOrWithoutAFontThatCoversIt) {
  const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  struct Cover {
    const char* family;
    const char* path;
  };
  const Cover thai{"Garuda", "/usr/share/fonts/truetype/tlwg/Garuda.ttf"};
  const Cover devanagari{"Lohit Devanagari", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"};
  const Cover hangul{"NanumGothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"};
  struct Case {
    const char* text;
    const Cover* cover;
    const char* what;
  };
  const Case cases[] = {
      {"\u0E33", &thai, "Thai sara am alone"},
      {"\u0E01\u0E33", &thai, "Thai sara am after its consonant"},
      {"\u0E19\u0E49\u0E33", &thai, "Thai tone mark and sara am"},
      {"\u0915\u094D\u0937", &devanagari, "Devanagari conjunct kssa"},
      {"\u0938\u094D\u0924\u094D\u0930\u0940", &devanagari, "Devanagari conjunct of three"},
      {"\u0915\u093F", &devanagari, "Devanagari vowel sign i, reordered before its consonant"},
      {"\u0930\u094D\u0915", &devanagari, "Devanagari reph, reordered after its consonant"},
      {"\u0939\u093F\u0928\u094D\u0926\u0940", &devanagari, "a Devanagari word"},
      {"\u1100\u1161\u11A8", &hangul, "Hangul conjoining letters of one syllable"},
      {"\u1112\u1161\u11AB\u1100\u1173\u11AF", &hangul, "Hangul conjoining letters of two"},
  };
  // First with the tests' fonts alone, none of which covers these scripts;
  // then with the covering fonts added.
  for (const bool covered : {false, true}) {
    if (covered)
      for (const Cover* cover : {&thai, &devanagari, &hangul}) {
        std::ifstream file(cover->path, std::ios::binary);
        ASSERT_TRUE(file) << cover->path << " is installed by scripts/setup";
        ASSERT_TRUE(text_system->add_fonts({std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file), {}}}));
      }
    for (const Case& c : cases) {
      const char* const family = covered ? c.cover->family : "DejaVu Sans";
      const char* const path = covered ? c.cover->path : dejavu;
      SCOPED_TRACE(std::string(c.what) + " in " + family);
      const std::string_view text = c.text;
      const FontRun run{text.size(), text_system->resolve_font(font_of(family))};
      const LineLayout layout = fonts->layout_line(text, px(16), {&run, 1});
      const HarfBuzzShaping expected = harfbuzz_shape(path, text);
      HarfBuzzShaping shaped;
      for (const ShapedRun& shaped_run : layout.runs) {
        EXPECT_EQ(fonts->family_name(shaped_run.font_id), family);
        for (const ShapedGlyph& glyph : shaped_run.glyphs) {
          shaped.glyphs.push_back(glyph.id.value);
          shaped.clusters.push_back(glyph.index);
          shaped.xs.push_back(glyph.position.x.value());
          shaped.ys.push_back(glyph.position.y.value());
        }
      }
      EXPECT_EQ(shaped.glyphs, expected.glyphs);
      EXPECT_EQ(shaped.clusters, expected.clusters);
      ASSERT_EQ(shaped.xs.size(), expected.xs.size());
      for (std::size_t i = 0; i < expected.xs.size(); ++i) {
        EXPECT_NEAR(shaped.xs[i], expected.xs[i], 1e-3) << "glyph " << i;
        EXPECT_NEAR(shaped.ys[i], expected.ys[i], 1e-3) << "glyph " << i;
      }
      EXPECT_NEAR(layout.width.value(), expected.width, 1e-3) << "the line is as wide as its advances";
    }
  }
}

}  // namespace
}  // namespace fendrel
