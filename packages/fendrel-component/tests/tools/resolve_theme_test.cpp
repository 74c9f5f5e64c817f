// The gallery's theme resolution, in process and as a user runs it
// (fendrel-component-gallery --resolve-theme FILE NAME): a theme's 139
// colours as JSON with exit 0; one clear line and exit 1 for an unknown
// name, a broken document or a file that cannot be read.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fendrel/testing/tool_run.h"
#include "fendrel_component/theme/registry.h"
#include "resolve_theme.h"
#include "support/files.h"

namespace fendrel_component::tools {
namespace {

std::string resolve_fixture(std::string_view name) {
  return std::string(FENDREL_COMPONENT_FIXTURES) + "/themes/" + std::string(name);
}

std::string resolve_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ResolveThemeTool, HexTextsRoundAndClamp) {
  const struct {
    fendrel::Hsla color;
    std::string_view hex;
  } cases[] = {
      {{0, 0, 0, 0}, "#00000000"},
      {{0, 0, 1, 1}, "#ffffffff"},
      {{0, 1, 0.5f, 0.2f}, "#ff000033"},
      // Lightness above 1 and a negative alpha clamp.
      {{0.6f, 0.9f, 1.12f, -1}, "#ffffff00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(theme_color_hex(c.color), c.hex);
}

// The fixture's light theme: a gradient background, a gradient primary, an
// unreadable chart colour; its expected output is kept beside it
// (FENDREL_UPDATE_REFERENCES=1 rewrites it).
TEST(ResolveThemeTool, PrintsTheResolvedColoursOfTheNamedTheme) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(resolve_theme_main(resolve_fixture("gradient.json"), "Sunrise", out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string expected_path = resolve_fixture("gradient-sunrise.resolved.json");
  if (const char* update = std::getenv("FENDREL_UPDATE_REFERENCES"); update && std::string_view(update) == "1")
    base::test::write_file(expected_path, out.str());
  EXPECT_EQ(out.str(), resolve_read(expected_path));

  const nlohmann::json json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json.size(), theme::k_theme_color_fields);
  EXPECT_EQ(json.begin().key(), "accent.background");
  EXPECT_EQ(json["background"]["paint"], "gradient");
  EXPECT_EQ(json["list.background"]["paint"], "gradient");
  EXPECT_EQ(json["button.primary.background"]["paint"], "gradient");
  EXPECT_EQ(json["sidebar.background"]["paint"], "solid");
  EXPECT_EQ(json["list.active.background"]["color"], "#3b82f633");
  EXPECT_FALSE(json.contains("group_box.title.foreground"));
  // Keys the theme leaves out come from the built-in light base.
  EXPECT_EQ(json["border"]["color"], theme_color_hex(theme::ThemeColor::light()->border));
  // The unreadable chart colour is derived as if absent.
  theme::ThemeColor blue{};
  blue.base_blue = theme::ThemeColor::light()->base_blue;
  blue.base_blue.l *= 1.4f;
  EXPECT_EQ(json["chart.1"]["color"], theme_color_hex(blue.base_blue));
}

TEST(ResolveThemeTool, FailuresAreOneLineAndExitOne) {
  const std::string fixture = resolve_fixture("gradient.json");
  const std::string broken = resolve_fixture("broken.json");
  const struct {
    std::string path;
    std::string name;
    std::string err;
  } cases[] = {
      {fixture, "Dusk", fixture + ": no theme named \"Dusk\"\n"},
      {fixture, "sunrise", fixture + ": no theme named \"sunrise\"\n"},
      {broken, "Sunrise", broken + ": invalid type: floating point `6.5`, expected usize at line 7 column 19\n"},
      {"/nonexistent/theme.json", "Sunrise", ""},
      {"", "Sunrise", "--resolve-theme needs a file\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(resolve_theme_main(c.path, c.name, out, err), 1) << c.path;
    EXPECT_EQ(out.str(), "");
    const std::string said = err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    if (!c.err.empty()) {
      EXPECT_EQ(said, c.err);
    }
  }
}

TEST(ResolveThemeTool, TheGalleryAnswersWithItsExitStatus) {
  auto run = [](const std::string& arguments) {
    return fendrel::testing::run_tool(
        "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY), arguments);
  };
  auto exit_code = [](const fendrel::testing::ToolRun& tool) {
    return WIFEXITED(tool.status) ? WEXITSTATUS(tool.status) : -1;
  };
  const std::string fixture = resolve_fixture("gradient.json");
  const fendrel::testing::ToolRun night = run("--resolve-theme '" + fixture + "' Night");
  EXPECT_EQ(exit_code(night), 0) << night.output;
  std::ostringstream out;
  std::ostringstream err;
  resolve_theme_main(fixture, "Night", out, err);
  EXPECT_EQ(night.output, out.str());

  const fendrel::testing::ToolRun unknown = run("--resolve-theme '" + fixture + "' 'No Such'");
  EXPECT_EQ(exit_code(unknown), 1);
  EXPECT_EQ(unknown.output, fixture + ": no theme named \"No Such\"\n");

  const fendrel::testing::ToolRun misused = run("--resolve-theme '" + fixture + "'");
  EXPECT_EQ(exit_code(misused), 1);
  EXPECT_TRUE(misused.output.starts_with("fendrel-component-gallery: --resolve-theme takes one file and one theme "
                                         "name and no other argument\nusage: "))
      << misused.output;
}

}  // namespace
}  // namespace fendrel_component::tools
