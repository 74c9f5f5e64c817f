// The asset table: its 172 paths in order, exact-match loading, listing by
// prefix, aliases sharing their bytes, the chained icons of the component
// library, every picture read by the renderers it is drawn with, and SVG
// text drawn with the two fonts served beside the table.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/fonts/svg_fonts.h"
#include "fendrel/svg_renderer/svg_renderer.h"

#include "fendrel_component/icon/builtin_assets.h"
#include "tavrolith_ui/assets/assets.h"

namespace tavrolith_ui::assets {
namespace {

// Holds the asset table to fixed names and counts, and compares the ways of reaching it:
// asset_table for order, asset_bytes for views of the stored bytes, and Assets for listing and for
// loading copies. The totals depend on each other: 162 icons, 8 mascots and 2 brand pictures make
// 172 entries, 170 of them SVG, so adding a picture means changing numbers in more than one test.
// The later tests pass the same source to the SVG renderer, to show that the files parse and that
// its fonts are found.
std::string asset_text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Unwraps the listing without checking it, so it counts on list succeeding for every prefix used
// here; a prefix that matches nothing gives an empty vector.
std::vector<std::string> listed(std::string_view prefix) { return *Assets().list(prefix); }

TEST(Assets, TheTableHoldsEveryPathOnceInOrder) {
  const std::span<const AssetEntry> table = asset_table();
  // Has to be an ASSERT: the fixed positions up to 171 read below would lie outside a shorter
  // table.
  ASSERT_EQ(table.size(), 172u);
  std::set<std::string_view> seen;
  for (const AssetEntry& entry : table) {
    // insert reports false in `second` when the path is already in the set, which is how a
    // duplicate shows up.
    EXPECT_TRUE(seen.insert(entry.path).second) << entry.path;
    EXPECT_FALSE(entry.bytes.empty()) << entry.path;
  }
  EXPECT_EQ(table.front().path, "icons/paperclip.svg");
  // Pins where the groups meet: icons fill 0 to 161, mascots 162 to 169 and the brand pictures 170
  // and 171.
  EXPECT_EQ(table[161].path, "icons/muse-mark.svg");
  EXPECT_EQ(table[162].path, "mascots/ball.svg");
  EXPECT_EQ(table[171].path, "brand/tavrolith-128.png");
  EXPECT_EQ(table.back().path, "brand/tavrolith-128.png");
  EXPECT_EQ(listed("icons/").size(), 162u);
  EXPECT_EQ(listed("").size(), 172u);
  std::vector<std::string> in_order;
  for (const AssetEntry& entry : table)
    in_order.emplace_back(entry.path);
  // Listing keeps the order of the table and does not sort, so moving an entry changes what
  // callers see.
  EXPECT_EQ(listed(""), in_order);
}

TEST(Assets, ListByPrefix) {
  EXPECT_EQ(listed("mascots/"), (std::vector<std::string>{"mascots/ball.svg", "mascots/pebble.svg", "mascots/pill.svg",
                                                          "mascots/play.svg", "mascots/diamond.svg",
                                                          "mascots/heart.svg", "mascots/clover.svg", "mascots/gem.svg"}));
  EXPECT_EQ(listed("icons/lang-"),
            (std::vector<std::string>{"icons/lang-typescript.svg", "icons/lang-javascript.svg", "icons/lang-python.svg",
                                      "icons/lang-html.svg", "icons/lang-css.svg", "icons/lang-react.svg",
                                      "icons/lang-java.svg", "icons/lang-php.svg", "icons/lang-dart.svg",
                                      "icons/lang-sql.svg"}));
  EXPECT_EQ(listed("brand/"), (std::vector<std::string>{"brand/tavrolith-40.png", "brand/tavrolith-128.png"}));
  // The prefix is matched as plain text, not as a folder, so \"chevron\" also finds
  // chevrons-up-down.
  EXPECT_EQ(listed("icons/chevron"),
            (std::vector<std::string>{"icons/chevron-down.svg", "icons/chevron-left.svg", "icons/chevron-right.svg",
                                      "icons/chevron-up.svg", "icons/chevrons-up-down.svg"}));
  // The renderer's fonts are served, not listed.
  EXPECT_TRUE(listed("fonts/").empty());
  // No case folding, no leading slash and no change of separator. Two of these are longer than the
  // path they start like, so they must not match it either.
  for (const char* nothing : {"Icons/", "/icons/", "mascots/ball.svg/", "icons\\", "Fonts/", "brand/tavrolith-1280"})
    EXPECT_TRUE(listed(nothing).empty()) << nothing;
  // A full path is a prefix of itself and lists just that entry.
  EXPECT_EQ(listed("brand/tavrolith-40.png"), (std::vector<std::string>{"brand/tavrolith-40.png"}));
}

TEST(Assets, LoadMatchesExactly) {
  const Assets assets;
  const base::Result<std::optional<std::vector<std::uint8_t>>> check = assets.load("icons/check.svg");
  // Two layers are tested: the outer one says the load did not fail, the inner one that an asset
  // was found.
  ASSERT_TRUE(check && *check);
  EXPECT_TRUE(asset_text(**check).starts_with("<svg"));
  EXPECT_EQ(**check, std::vector<std::uint8_t>(asset_bytes("icons/check.svg")->begin(),
                                               asset_bytes("icons/check.svg")->end()));
  for (const char* missing : {"icons/check", "icons/Check.svg", "/icons/check.svg", "icons//check.svg",
                              "icons\\check.svg", "icons/check.svg ", "icons/check.SVG", "icons/check.svg.gz",
                              "ICONS/check.svg", "", "icons/"}) {
    const base::Result<std::optional<std::vector<std::uint8_t>>> loaded = assets.load(missing);
    // An unknown path is a successful load with nothing in it, not an error, so the two checks
    // point in opposite directions.
    ASSERT_TRUE(loaded) << missing;
    EXPECT_FALSE(*loaded) << missing;
  }
  // The path has 15 characters and the given length of 16 keeps the NUL. A lookup that stopped at
  // the NUL would wrongly find the icon.
  const std::string with_nul("icons/check.svg\0", 16);
  EXPECT_FALSE(*assets.load(with_nul));
}

TEST(Assets, AliasesServeTheBytesOfTheNameTheyAreListedWith) {
  const std::vector<std::vector<std::string_view>> groups = {
      {"collapse", "minimize"},
      {"close", "window-close"},
      {"copy", "window-restore"},
      {"dash", "minus", "window-minimize"},
      {"folder", "folder-closed"},
      {"loader", "loader-circle"},
      {"panel-bottom", "panel-bottom-open"},
      {"panel-left", "panel-left-close", "panel-left-open"},
      {"panel-right", "panel-right-close", "panel-right-open"},
      {"redo", "redo-2"},
      {"star", "star-fill"},
      {"undo", "undo-2"},
  };
  // Collects the start address of each group's bytes. A second insert of one address would mean
  // that two groups share a drawing and belong together.
  std::set<const std::uint8_t*> heads;
  for (const std::vector<std::string_view>& group : groups) {
    const auto head = asset_bytes(fmt::format("icons/{}.svg", group[0]));
    ASSERT_TRUE(head) << group[0];
    EXPECT_TRUE(heads.insert(head->data()).second) << group[0] << " has bytes of its own";
    for (std::string_view name : group) {
      const auto bytes = asset_bytes(fmt::format("icons/{}.svg", name));
      ASSERT_TRUE(bytes) << name;
      // Compares addresses, not contents: equal copies would fail, so this shows that the bytes
      // are stored once.
      EXPECT_EQ(bytes->data(), head->data()) << name << " shares " << group[0] << "'s bytes";
      EXPECT_EQ(bytes->size(), head->size()) << name;
    }
  }
}

TEST(Assets, IconsTheComponentLibraryBuildsInAreItsOwnBytes) {
  const std::shared_ptr<fendrel::AssetSource> builtin = fendrel_component::icon::builtin_asset_source();
  // Counts the icons really compared, because the loop skips entries and could otherwise pass
  // without comparing any.
  std::size_t chained = 0;
  for (const AssetEntry& entry : asset_table()) {
    const base::Result<std::optional<std::vector<std::uint8_t>>> theirs = builtin->load(entry.path);
    ASSERT_TRUE(theirs);
    // Skips paths the library does not have, and names under which the table may serve another
    // drawing. The library's result is tested first, so the comparison below never reads an empty
    // one.
    if (!*theirs || entry.path == "icons/minimize.svg" || entry.path.starts_with("icons/window-") ||
        entry.path == "icons/minus.svg" || entry.path == "icons/star-fill.svg" ||
        entry.path == "icons/folder-closed.svg" || entry.path == "icons/loader-circle.svg" ||
        entry.path.starts_with("icons/panel-") || entry.path.ends_with("-2.svg"))
      continue;
    EXPECT_EQ(**theirs, std::vector<std::uint8_t>(entry.bytes.begin(), entry.bytes.end())) << entry.path;
    ++chained;
  }
  EXPECT_GT(chained, 80u);
  // Their window-control drawings are not what the table's aliases serve.
  EXPECT_NE(**builtin->load("icons/window-close.svg"),
            std::vector<std::uint8_t>(asset_bytes("icons/window-close.svg")->begin(),
                                      asset_bytes("icons/window-close.svg")->end()));
}

// Reads four bytes with the highest first, as PNG and TrueType headers store numbers: 00 00 00 28
// gives 40. It checks no length, so callers make sure that at + 4 bytes exist.
std::uint32_t png_word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
         bytes[at + 3];
}

TEST(Assets, EveryPictureReads) {
  const fendrel::SvgRenderer renderer(std::make_shared<Assets>());
  std::size_t svgs = 0;
  for (const AssetEntry& entry : asset_table()) {
    if (!entry.path.ends_with(".svg"))
      continue;
    ++svgs;
    const base::Result<fendrel::ParsedSvg> parsed = renderer.parse(entry.bytes);
    // Stops the test at the first picture that does not parse, since the size checks below read
    // the parsed result.
    ASSERT_TRUE(parsed) << entry.path << ": " << parsed.error().message;
    const std::string text = asset_text(entry.bytes);
    // Neither scripts nor references: each picture has to be complete in itself.
    EXPECT_EQ(text.find("<script"), std::string::npos) << entry.path;
    EXPECT_EQ(text.find("href"), std::string::npos) << entry.path;
    if (entry.path.starts_with("mascots/")) {
      // The view box is 56 units across but the expected size is 64, so these files must state
      // their width and height themselves.
      EXPECT_NE(text.find("viewBox=\"4 4 56 56\""), std::string::npos) << entry.path;
      EXPECT_NE(text.find("radialGradient"), std::string::npos) << entry.path;
      EXPECT_EQ(parsed->width(), 64.0f) << entry.path;
      EXPECT_EQ(parsed->height(), 64.0f) << entry.path;
    } else if (entry.path.ends_with("-mark.svg")) {
      EXPECT_NE(text.find("fill=\"currentColor\""), std::string::npos) << entry.path;
    } else {
      EXPECT_NE(text.find("viewBox=\"0 0 24 24\""), std::string::npos) << entry.path;
      EXPECT_NE(text.find("stroke=\"currentColor\""), std::string::npos) << entry.path;
      EXPECT_EQ(parsed->width(), 24.0f) << entry.path;
      EXPECT_EQ(parsed->height(), 24.0f) << entry.path;
      // Two icons are drawn with a heavier line; all the others that reach this branch must use
      // 1.5.
      const char* width = entry.path == "icons/wrench.svg" || entry.path == "icons/keyboard.svg"
                              ? "stroke-width=\"2\""
                              : "stroke-width=\"1.5\"";
      EXPECT_NE(text.find(width), std::string::npos) << entry.path;
    }
  }
  // All 172 entries but the two PNG files, which also shows that the loop did visit the pictures.
  EXPECT_EQ(svgs, 170u);
  for (const auto& [path, side] : {std::pair{"brand/tavrolith-40.png", 40u}, std::pair{"brand/tavrolith-128.png", 128u}}) {
    const std::span<const std::uint8_t> png = *asset_bytes(path);
    // The signature, the first chunk's length and type, and the width and height take 8 + 4 + 4 +
    // 4 + 4 = 24 bytes, so the reads at 16 and 20 stay inside.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0) << path;
    EXPECT_EQ(png_word(png, 16), side) << path;
    EXPECT_EQ(png_word(png, 20), side) << path;
  }
  // The two fonts beside the table are TrueType files of the families SVG
  // text falls back on; loading serves them, the table does not hold them.
  for (const auto& [path, family] : {std::pair{"fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf", "IBM Plex Sans"},
                                     std::pair{"fonts/lilex/Lilex-Regular.ttf", "Lilex"}}) {
    EXPECT_FALSE(asset_bytes(path)) << path;
    ASSERT_TRUE(renderer_font_bytes(path)) << path;
    const std::span<const std::uint8_t> font = *renderer_font_bytes(path);
    const base::Result<std::optional<std::vector<std::uint8_t>>> loaded = Assets().load(path);
    ASSERT_TRUE(loaded && *loaded) << path;
    EXPECT_EQ(**loaded, std::vector<std::uint8_t>(font.begin(), font.end())) << path;
    // A TrueType file opens with a 12-byte header; the check comes before the read of its first
    // word.
    ASSERT_GT(font.size(), 12u) << path;
    // The version word of fonts with TrueType outlines.
    EXPECT_EQ(png_word(font, 0), 0x00010000u) << path;
    const std::string text = asset_text(font);
    // Looks for the family name as one-byte text, so a font that held its name only in UTF-16
    // would not match.
    EXPECT_NE(text.find(family), std::string::npos) << path;
  }
}

TEST(Assets, SvgTextDrawsWithTheTablesFontsOnAMachineWithoutAny) {
  // Leaves out the system's fonts, so the result cannot depend on what the machine has installed.
  const fendrel::SvgRenderer renderer(std::make_shared<Assets>(),
                                      &fendrel::fonts::make_svg_text_fonts_without_system_fonts);
  // Draws the same words in the given family and returns the alpha bytes alone, which makes two
  // results comparable as glyph shapes. The checks inside are EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  auto ink = [&](std::string_view family) {
    const std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"30\"><text x=\"2\" y=\"22\" "
        "font-family=\"{}\" font-size=\"18\">Start 0O1l</text></svg>",
        family);
    const base::Result<fendrel::ParsedSvg> parsed =
        renderer.parse(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    EXPECT_TRUE(parsed) << parsed.error().message;
    const base::Result<fendrel::SvgPixmap> pixmap = fendrel::rasterize_tree(*parsed, fendrel::SvgSize::scale(1));
    EXPECT_TRUE(pixmap) << pixmap.error().message;
    std::vector<std::uint8_t> alpha;
    // Pixels take four bytes with alpha as the fourth, so the walk starts at 3 and steps by 4.
    for (std::size_t i = 3; i < pixmap->pixels.size(); i += 4)
      alpha.push_back(pixmap->pixels[i]);
    return alpha;
  };
  const std::vector<std::uint8_t> sans = ink("sans-serif");
  const std::vector<std::uint8_t> mono = ink("monospace");
  // More than 100 touched pixels shows that glyphs were drawn; two blank pictures would also equal
  // each other.
  EXPECT_GT(std::ranges::count_if(sans, [](std::uint8_t a) { return a != 0; }), 100);
  EXPECT_NE(sans, mono) << "IBM Plex Sans for sans-serif, Lilex for monospace";
  // Naming each family outright must give the same pixels as its generic name, which tells which
  // font was chosen and not merely that two differ.
  EXPECT_EQ(ink("IBM Plex Sans"), sans);
  EXPECT_EQ(ink("Lilex"), mono);
}

}  // namespace
}  // namespace tavrolith_ui::assets
