// The design kit stands on the component library, the kit's controls and the
// framework's core: no window-system, GPU, font-library, SVG or D-Bus header,
// nothing of the programs, and no other package's header reached around its
// include root.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/testing/include_rules.h"

namespace tavrolith_ui {
namespace {

namespace fs = std::filesystem;
using fendrel::testing::IncludeRule;

// Each rule pairs a regular expression, searched for in the path as an include writes it, with the
// reason to report. The first test runs the table over the package's sources and the second over
// sample paths, so a changed pattern needs a matching sample there. Anchors keep the patterns
// narrow: `^hb-` catches "hb-ft.h", while `(^|/)\.\./` finds a parent step at the start or further
// inside a path.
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
    {R"(^fendrel/(sdl|gles|headless|fonts|testing)/)", "a back end's header"},
    {R"(^packages/|^(src|tools|tests|bench)/|(^|/)\.\./)", "a header outside its package's include root"},
};

TEST(Layering, UiIncludesNoBackEndOrProgramHeader) {
  const fs::path root = fs::path(TAVROLITH_UI_SOURCE_DIR) / "src" / "tavrolith_ui";
  // A missing or empty directory would yield no forbidden lines and let the test pass without
  // having looked at a single header, so both are ruled out first.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  ASSERT_FALSE(fs::is_empty(root));
  std::string report;
  // Gathers every offending line before the check, so one failure lists them all.
  for (const std::string& line : fendrel::testing::forbidden_includes(root, k_rules))
    report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "the ui package includes forbidden headers:" << report;
}

// The rules catch what they name, and let the libraries below through.
TEST(Layering, TheRulesNameEachForbiddenHeader) {
  // An empty reason means the header is allowed. The allowed samples mark the edge of a rule:
  // "fendrel/elements/div.h" passes where "fendrel/fonts/font_system.h" doesn't.
  const std::pair<const char*, const char*> cases[] = {
      {"SDL2/SDL.h", "SDL"},
      {"GLES3/gl3.h", "GL"},
      {"EGL/egl.h", "EGL"},
      {"ft2build.h", "FreeType"},
      {"hb-ft.h", "HarfBuzz"},
      {"fontconfig/fontconfig.h", "fontconfig"},
      {"librsvg/rsvg.h", "librsvg"},
      {"cairo.h", "cairo"},
      {"sdbus-c++/sdbus-c++.h", "sdbus-c++"},
      {"engine/protocol/command.h", "a program's header"},
      {"desktop/ai/panel.h", "a program's header"},
      {"packages/components/src/tavrolith_components/kit/kit.h", "a header outside its package's include root"},
      {"tavrolith_ui/theme/records.h", ""},
      {"fendrel/fonts/font_system.h", "a back end's header"},
      {"fendrel/testing/test_app_context.h", "a back end's header"},
      {"../tavrolith_components/kit/kit.h", "a header outside its package's include root"},
      {"tavrolith_components/kit/kit.h", ""},
      {"fendrel_component/icon/icon.h", ""},
      {"fendrel_base/theme/theme.h", ""},
      {"fendrel/elements/div.h", ""},
      {"base/json/codec.h", ""},
  };
  for (const auto& [header, why] : cases)
    EXPECT_EQ(fendrel::testing::forbidden_reason(header, k_rules), why) << header;
}

}  // namespace
}  // namespace tavrolith_ui
