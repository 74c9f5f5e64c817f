// fendrel-fontprobe shows the faces, glyphs and positions of a text, draws
// them with --png, and explains bad arguments instead of crashing.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"

namespace fendrel {
namespace {

using testing::ToolRun;

// Runs the probe with `arguments` under the tests' own fonts.
ToolRun run_probe(const std::string& arguments) {
  // Has to come before the tool starts, since the font names the tests expect depend on it.
  testing::use_test_fonts();
  return testing::run_tool(FENDREL_FONTPROBE, arguments);
}

TEST(FontProbe, PrintsFontsGlyphsAndByteIndices) {
  ToolRun run = run_probe("--family 'DejaVu Sans' --size 20 'ab 😀'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("family \"DejaVu Sans\": font 0 (DejaVu Sans)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("fallback: font 1 (Noto Color Emoji)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 0.00      0\n"), std::string::npos) << "a at x 0, byte 0:\n" << run.output;
  // a, b and the space take one byte each, so the emoji starts at byte 3.
  EXPECT_NE(run.output.find("      3 emoji\n"), std::string::npos) << "the emoji at byte 3:\n" << run.output;
}

TEST(FontProbe, DrawsAStripOfTheGlyphs) {
  std::filesystem::path output = std::filesystem::path(FENDREL_FONTPROBE_OUTPUT) / "strip.png";
  std::filesystem::create_directories(output.parent_path());
  // A strip left by an earlier run would let the test pass even if the probe wrote nothing.
  std::filesystem::remove(output);
  ToolRun run = run_probe("--size 24 --png " + output.string() + " 'Hi 😀'");
  ASSERT_EQ(run.status, 0) << run.output;
  auto strip = headless::read_png(output);
  ASSERT_TRUE(strip) << strip.error().message;
  EXPECT_GT(strip->width(), 40);
  std::size_t dark = 0;
  std::size_t coloured = 0;
  for (int y = 0; y < strip->height(); ++y) {
    for (int x = 0; x < strip->width(); ++x) {
      auto pixel = strip->pixel(x, y);
      // Each comparison adds 0 or 1. Dark wants all three channels low, as in the letters;
      // coloured wants high red with low blue, which a grey pixel with equal channels cannot meet.
      dark += pixel[0] < 64 && pixel[1] < 64 && pixel[2] < 64;
      coloured += pixel[0] > 150 && pixel[2] < 100;
    }
  }
  EXPECT_GT(dark, 20u) << "the letters are drawn";
  EXPECT_GT(coloured, 20u) << "the emoji is drawn in colour";
}

TEST(FontProbe, ExplainsBadArguments) {
  // No text, a negative size, an unknown option and two texts. The usage line tells an explained
  // refusal from a crash, which would give a nonzero status too.
  for (const char* arguments : {"", "--size -3 x", "--bogus x", "one two"}) {
    SCOPED_TRACE(arguments);
    ToolRun run = run_probe(arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("usage: fendrel-fontprobe"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace fendrel
