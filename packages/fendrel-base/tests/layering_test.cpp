// The base library stands on the framework's core and the interface of its
// D-Bus back end: no window-system, GPU, font-library or D-Bus library
// header, none of the D-Bus back end's internals, and nothing of the
// programs, so it builds and links wherever the core does.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/include_rules.h"

namespace fendrel_base {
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
    {R"(^sdbus-c\+\+/)", "sdbus-c++"},
    {R"(^engine/|^apps/|^desktop/)", "a program's header"},
    {R"(^fendrel/(sdl|gles|headless|fonts|testing)/)", "a back end's header"},
    {R"(^fendrel/dbus/(loop|message_values)\.h$)", "the D-Bus back end's internals"},
};

std::string forbidden_reason(const std::string& header) { return fendrel::testing::forbidden_reason(header, k_rules); }

TEST(Layering, BaseLibraryIncludesNoPlatformGpuFontDbusOrProgramHeader) {
  const fs::path root = fs::path(FENDREL_BASE_SOURCE_DIR) / "src" / "fendrel_base";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  ASSERT_FALSE(fs::is_empty(root));
  std::string report;
  for (const std::string& line : fendrel::testing::forbidden_includes(root, k_rules))
    report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "the base library includes forbidden headers:" << report;
}
// The rules catch what they name.
TEST(Layering, TheRulesNameEachForbiddenHeader) {
  const std::pair<const char*, const char*> cases[] = {
      {"SDL2/SDL.h", "SDL"},           {"GLES3/gl3.h", "GL"},        {"EGL/egl.h", "EGL"},
      {"ft2build.h", "FreeType"},      {"hb.h", "HarfBuzz"},         {"fontconfig/fontconfig.h", "fontconfig"},
      {"sdbus-c++/sdbus-c++.h", "sdbus-c++"}, {"engine/protocol/command.h", "a program's header"},
      {"fendrel/sdl/sdl_window.h", "a back end's header"}, {"fendrel/elements/div.h", ""},
      {"fendrel/dbus/loop.h", "the D-Bus back end's internals"}, {"fendrel/dbus/settings_portal.h", ""},
  };
  for (const auto& [header, why] : cases)
    EXPECT_EQ(forbidden_reason(header), why) << header;
}

}  // namespace
}  // namespace fendrel_base
