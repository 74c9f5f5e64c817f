// The base library stands on the framework's core alone: no window-system,
// GPU, font-library or D-Bus header, and nothing of the programs, so it
// builds and links wherever the core does.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base {
namespace {

namespace fs = std::filesystem;

std::string forbidden_reason(const std::string& header) {
  struct Rule {
    const char* pattern;
    const char* why;
  };
  static const Rule rules[] = {
      {R"(^SDL2?/|^SDL[_.])", "SDL"},
      {R"(^GLES\d?/|^GL/|^KHR/|^glad/)", "GL"},
      {R"(^EGL/)", "EGL"},
      {R"(^ft2build\.h$|^freetype2?/)", "FreeType"},
      {R"(^hb\.h$|^hb-|^harfbuzz/)", "HarfBuzz"},
      {R"(^fontconfig/)", "fontconfig"},
      {R"(^sdbus-c\+\+/)", "sdbus-c++"},
      {R"(^engine/|^apps/|^desktop/)", "a program's header"},
      {R"(^fendrel/(sdl|gles|headless|fonts|testing)/)", "a back end's header"},
  };
  for (const Rule& rule : rules)
    if (std::regex_search(header, std::regex(rule.pattern)))
      return rule.why;
  return {};
}

TEST(Layering, BaseLibraryIncludesNoPlatformGpuFontDbusOrProgramHeader) {
  const fs::path root = fs::path(FENDREL_BASE_SOURCE_DIR) / "src" / "fendrel_base";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::string report;
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    std::ifstream file(entry.path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include))
        continue;
      if (std::string why = forbidden_reason(match[1].str()); !why.empty())
        report += fs::relative(entry.path(), root).string() + ":" + std::to_string(number) + " includes " +
                  match[1].str() + " (" + why + ")\n";
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_TRUE(report.empty()) << report;
}

// The rules catch what they name.
TEST(Layering, TheRulesNameEachForbiddenHeader) {
  const std::pair<const char*, const char*> cases[] = {
      {"SDL2/SDL.h", "SDL"},           {"GLES3/gl3.h", "GL"},        {"EGL/egl.h", "EGL"},
      {"ft2build.h", "FreeType"},      {"hb.h", "HarfBuzz"},         {"fontconfig/fontconfig.h", "fontconfig"},
      {"sdbus-c++/sdbus-c++.h", "sdbus-c++"}, {"engine/protocol/command.h", "a program's header"},
      {"fendrel/sdl/sdl_window.h", "a back end's header"}, {"fendrel/elements/div.h", ""},
  };
  for (const auto& [header, why] : cases)
    EXPECT_EQ(forbidden_reason(header), why) << header;
}

}  // namespace
}  // namespace fendrel_base
