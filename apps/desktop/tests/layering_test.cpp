// The desktop library stands on the engine library, the design kit and the
// framework's core: no window-system, GPU or font-library header and no
// back end of the framework (the program itself picks its platform), and no
// header reached around an include root. The agent panel stands below the
// window shell: what the two share (the window's commands, their keys and
// the style shortcuts) lives in modules below both.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/testing/include_rules.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;
using fendrel::testing::IncludeRule;

constexpr IncludeRule k_rules[] = {
    {R"(^SDL2?/|^SDL[_.])", "SDL"},
    {R"(^GLES\d?/|^GL/|^KHR/|^glad/)", "GL"},
    {R"(^EGL/)", "EGL"},
    {R"(^ft2build\.h$|^freetype2?/)", "FreeType"},
    {R"(^hb\.h$|^hb-|^harfbuzz/)", "HarfBuzz"},
    {R"(^fontconfig/)", "fontconfig"},
    {R"(^X11/)", "Xlib"},
    {R"(^fendrel/(sdl|gles|headless|fonts|testing)/)", "a back end's header"},
    {R"(^gtest/|^gmock/)", "a test header"},
    {R"(^packages/|^apps/|^(src|tools|tests|bench|support)/|(^|/)\.\./)", "a header outside an include root"},
};

TEST(Layering, DesktopLibraryIncludesNoBackEndOrTestHeader) {
  const fs::path root = fs::path(TAVROLITH_DESKTOP_SOURCE_DIR) / "src" / "desktop";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::string report;
  for (const std::string& line : fendrel::testing::forbidden_includes(root, k_rules))
    report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "the desktop library includes forbidden headers:" << report;
}

// The includes of the window shell's headers under `dir`, one a line.
std::string shell_includes(const fs::path& dir) {
  constexpr IncludeRule k_shell[] = {{R"(^desktop/shell/)", "the window shell"}};
  std::string report;
  for (const std::string& line : fendrel::testing::forbidden_includes(dir, k_shell))
    report += "\n  " + line;
  return report;
}

TEST(Layering, AgentPanelAndTheSharedModulesIncludeNoHeaderOfTheWindowShell) {
  const fs::path root = fs::path(TAVROLITH_DESKTOP_SOURCE_DIR) / "src" / "desktop";
  for (const char* below : {"ai", "commands", "focus", "view_style"}) {
    ASSERT_TRUE(fs::is_directory(root / below)) << root / below;
    EXPECT_EQ(shell_includes(root / below), "") << below << " reaches up into the window shell";
  }
}

TEST(Layering, TheRulesNameEachForbiddenHeader) {
  const std::pair<const char*, const char*> cases[] = {
      {"SDL2/SDL.h", "SDL"},
      {"EGL/egl.h", "EGL"},
      {"X11/Xlib.h", "Xlib"},
      {"fendrel/sdl/sdl_platform.h", "a back end's header"},
      {"fendrel/headless/headless_platform.h", "a back end's header"},
      {"gtest/gtest.h", "a test header"},
      {"support/temp_folder.h", "a header outside an include root"},
      {"../engine/data_dir.h", "a header outside an include root"},
      {"engine/data_dir.h", ""},
      {"fendrel/app/app.h", ""},
      {"tavrolith_ui/theme/records.h", ""},
  };
  for (const auto& [header, why] : cases)
    EXPECT_EQ(fendrel::testing::forbidden_reason(header, k_rules), why) << header;
}

}  // namespace
}  // namespace desktop
