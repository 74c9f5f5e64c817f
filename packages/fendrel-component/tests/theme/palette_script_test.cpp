// The palette's generator script, run on a small hand-made table with no
// network: sRGB to "H S% L%" rounded half up to one decimal with no ".0",
// the slate 950 exception, and the members the reader skips.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fendrel/testing/tool_run.h"

namespace fendrel_component::theme {
namespace {

namespace fs = std::filesystem;

TEST(PaletteScript, ConvertsAHandMadeTable) {
  const fs::path root(FENDREL_COMPONENT_SOURCE_DIR);
  const fs::path out = fs::path(::testing::TempDir()) / "palette-script-out.json";
  fs::remove(out);
  const fendrel::testing::ToolRun run =
      fendrel::testing::run_tool("node", (root / "tools/palette/generate.mjs").string() + " --colors " +
                                             (fs::path(FENDREL_COMPONENT_FIXTURES) / "palette/table.json").string() +
                                             " --out " + out.string());
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream file(out);
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(file);
  struct Row {
    const char* scale;
    std::size_t index;
    const char* text;
  };
  const Row rows[] = {
      {"slate", 0, "210 40% 98%"},        // whole numbers lose their ".0"
      {"slate", 1, "222.2 84% 4.9%"},     // kept as the theme has always had it, not hue 228.6
      {"red", 0, "0 84.2% 60.2%"},
      {"green", 0, "124.3 100% 47.1%"},   // hue 124.25 rounds half up
      {"blue", 0, "217.2 91.2% 59.8%"},
      {"blue", 1, "226.2 57% 21%"},
      {"violet", 0, "261.2 72.6% 22.9%"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(document[row.scale][row.index]["hslChannel"], row.text) << row.scale << " " << row.index;
  EXPECT_EQ(document["slate"][1]["scale"], 950);
  EXPECT_EQ(document["green"][0]["hex"], "#00f011");
  EXPECT_EQ(document["black"]["hslChannel"], "0 0% 0%");
  EXPECT_EQ(document["white"]["hslChannel"], "0 0% 100%");
  EXPECT_FALSE(document["black"].contains("scale"));
  for (const char* skipped : {"inherit", "_doc", "current", "transparent"})
    EXPECT_TRUE(document[skipped].is_string()) << skipped;
  // The members come in the reader's order: the skipped ones, black, white,
  // then the scales.
  EXPECT_EQ(std::next(document.begin(), 4).key(), "black");

  const fendrel::testing::ToolRun bad = fendrel::testing::run_tool(
      "node", (root / "tools/palette/generate.mjs").string() + " --colours x --out " + out.string());
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("unknown argument --colours"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace fendrel_component::theme
