// The component library stands on the base library and the framework's
// core: no window-system, GPU, font-library, SVG or D-Bus header, nothing of
// the programs or of the design kit above it, and no other package's header
// reached around that package's include root.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/testing/include_rules.h"

namespace fendrel_component {
namespace {

namespace fs = std::filesystem;
using fendrel::testing::IncludeRule;

// Order matters: a header that fits several rules is expected to be named by the first.
// "packages/components/src/x.h" fits both the design kit's rule and the broad "^packages/" in the
// last one, and the test below wants the kit's name, so the catch-all has to stay at the end. The
// patterns are anchored at the start, apart from the "../" part of the last rule, which also looks
// after any slash.
constexpr IncludeRule k_rules[] = {
    {R"(^SDL2?/|^SDL[_.])", "SDL"},
    {R"(^GLES\d?/|^GL/|^KHR/|^glad/)", "GL"},
    {R"(^EGL/)", "EGL"},
    {R"(^ft2build\.h$|^freetype2?/)", "FreeType"},
    {R"(^hb\.h$|^hb-|^harfbuzz/)", "HarfBuzz"},
    {R"(^fontconfig/)", "fontconfig"},
    {R"(^librsvg/|^rsvg\.h$|^rsvg-)", "librsvg"},
    {R"(^cairo/|^cairo(-[a-z]+)?\.h$)", "cairo"},
    {R"(^sdbus-c\+\+/)", "sdbus-c++"},
    {R"(^engine/|^apps/|^desktop/)", "a program's header"},
    {R"(^tavrolith_ui/|^tavrolith_components/|^packages/(ui|components)/)", "the design kit's header"},
    {R"(^fendrel/(sdl|gles|headless|fonts|testing)/)", "a back end's header"},
    {R"(^packages/|^(src|tools|tests|bench)/|(^|/)\.\./)", "a header outside its package's include root"},
};

// Ties the shared matcher to this table, so the cases below go through the same rules as the
// directory scan. An empty result means the header is allowed.
std::string forbidden_reason(const std::string& header) { return fendrel::testing::forbidden_reason(header, k_rules); }

// Scans the real sources, while the next test feeds made-up paths to the same rules; together they
// show that the rules work and that the library obeys them.
TEST(Layering, ComponentLibraryIncludesNoPlatformGpuFontDbusProgramOrKitHeader) {
  const fs::path root = fs::path(FENDREL_COMPONENT_SOURCE_DIR) / "src" / "fendrel_component";
  // A wrong path or an empty directory would give the scan nothing to report, and the test would
  // pass without having looked at a single include. Both asserts stop it before that.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  ASSERT_FALSE(fs::is_empty(root));
  std::string report;
  // Offending includes are gathered into one report, so one failing run shows the whole list
  // instead of the first entry.
  for (const std::string& line : fendrel::testing::forbidden_includes(root, k_rules))
    report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "the component library includes forbidden headers:" << report;
}

// The rules catch what they name, and let the libraries below through.
TEST(Layering, TheRulesNameEachForbiddenHeader) {
  // The first half of a pair is the include path as written between the quotes or brackets, the
  // second the expected reason. The entries with an empty reason guard against patterns that reach
  // too far: "cairomatic.h" begins like cairo's header but lacks the ".h" or "-name.h" the rule
  // asks for.
  const std::pair<const char*, const char*> cases[] = {
      {"SDL2/SDL.h", "SDL"},
      {"GLES3/gl3.h", "GL"},
      {"EGL/egl.h", "EGL"},
      {"ft2build.h", "FreeType"},
      {"hb.h", "HarfBuzz"},
      {"fontconfig/fontconfig.h", "fontconfig"},
      {"librsvg/rsvg.h", "librsvg"},
      {"cairo.h", "cairo"},
      {"cairo/cairo.h", "cairo"},
      {"sdbus-c++/sdbus-c++.h", "sdbus-c++"},
      {"engine/protocol/command.h", "a program's header"},
      {"apps/desktop/main.h", "a program's header"},
      {"tavrolith_ui/kit/kit.h", "the design kit's header"},
      {"tavrolith_components/list/list.h", "the design kit's header"},
      {"packages/components/src/x.h", "the design kit's header"},
      {"fendrel/sdl/sdl_window.h", "a back end's header"},
      {"fendrel/headless/png.h", "a back end's header"},
      {"packages/fendrel-base/tools/gallery/gallery_views.h", "a header outside its package's include root"},
      {"tools/gallery/gallery_views.h", "a header outside its package's include root"},
      {"../fendrel_base/theme/theme.h", "a header outside its package's include root"},
      {"fendrel_base/theme/../button/button.h", "a header outside its package's include root"},
      {"fendrel/elements/div.h", ""},
      {"fendrel/dbus/settings_portal.h", ""},
      {"fendrel_base/theme/theme.h", ""},
      {"base/json/reader.h", ""},
      {"unicode/uchar.h", ""},
      {"cairomatic.h", ""},
  };
  // The header is streamed into the message because the reason alone would not tell which case
  // failed; several share one reason.
  for (const auto& [header, why] : cases)
    EXPECT_EQ(forbidden_reason(header), why) << header;
}

// tree-sitter's headers, the runtime's and the grammars' entry points, stay
// with the highlighter: everything else reaches grammars through it.
constexpr IncludeRule k_tree_sitter_rules[] = {
    {R"(^tree_sitter/|^tavrolith_tree_sitter)", "tree-sitter"},
};

// These rules are kept apart from k_rules because they have an exception: one directory may use
// the headers, which the main table has no way to say.
TEST(Layering, TreeSitterHeadersOnlyUnderTheHighlighter) {
  const fs::path root = fs::path(FENDREL_COMPONENT_SOURCE_DIR) / "src" / "fendrel_component";
  std::string report;
  // The predicate gets paths relative to root and exempts those whose first component is exactly
  // "highlighter". Comparing a whole component keeps a sibling such as "highlighter_extra/" under
  // the rule.
  for (const std::string& line : fendrel::testing::forbidden_includes(
           root, k_tree_sitter_rules, [](const fs::path& relative) { return *relative.begin() == "highlighter"; }))
    report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "tree-sitter headers outside highlighter/:" << report;
  // Checks the patterns themselves, since a mistyped one would match nothing and leave the scan
  // above passing. The last line shows that the highlighter's own headers stay open to everyone.
  EXPECT_EQ(fendrel::testing::forbidden_reason("tree_sitter/api.h", k_tree_sitter_rules), "tree-sitter");
  EXPECT_EQ(fendrel::testing::forbidden_reason("tavrolith_tree_sitter_grammars.h", k_tree_sitter_rules), "tree-sitter");
  EXPECT_EQ(fendrel::testing::forbidden_reason("fendrel_component/highlighter/registry.h", k_tree_sitter_rules), "");
}

}  // namespace
}  // namespace fendrel_component
