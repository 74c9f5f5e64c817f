// fendrel-component-gallery as its users run it: the list of views, a
// headless picture with no display, and the usage that a bad argument or
// an unknown view gets.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "fendrel_component/theme/mono_font.h"

namespace fendrel_component::gallery {
namespace {

namespace fs = std::filesystem;
using fendrel::testing::run_tool;
using fendrel::testing::ToolRun;

int tool_exit_code(const ToolRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

TEST(ComponentGalleryTool, ListsItsViews) {
  const ToolRun run = run_tool(FENDREL_COMPONENT_GALLERY, "--list");
  EXPECT_EQ(tool_exit_code(run), 0) << run.output;
  EXPECT_EQ(run.output, "colours\ntheme\ntheme-switch\ntext\nicons\nwindow\nbuttons\ntoggles\noverlays\nlanguages\nmenus\nnotifications\ndialogs\nhighlight\nwindow-frame\ntouch\ninputs\ncode\neditor\nlist\n");
}

// The "inputs" view through the program: --paste-log is taken, and --a11y
// names the role and label of every field while the password's text is in
// no node.
TEST(ComponentGalleryTool, TheInputsViewsAccessibilityTreeNamesEveryFieldAndHidesThePassword) {
  fendrel::testing::use_test_fonts();
  const fs::path out_dir = fs::path(FENDREL_COMPONENT_GALLERY_OUTPUT);
  fs::create_directories(out_dir);
  const fs::path tree = out_dir / "inputs-a11y.json";
  fs::remove(tree);
  const ToolRun run = run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
                               "--view inputs --paste-log --a11y " + tree.string());
  ASSERT_EQ(tool_exit_code(run), 0) << run.output;
  std::ifstream in(tree);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  for (const char* expected : {"\"PasswordInput\"", "\"EmailInput\"", "\"PhoneNumberInput\"", "\"UrlInput\"",
                               "\"DateInput\"", "\"DateTimeInput\"", "\"MultilineTextInput\"", "\"Password\"",
                               "\"Paste declined by the hook\"", "\"Code editor\""})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// No display is needed for a headless picture; the picture is the one the
// pixel test compares, at the view's own size; --reduce-motion is taken.
TEST(ComponentGalleryTool, WritesTheHeadlessPictureWithNoDisplay) {
  fendrel::testing::use_test_fonts();
  const fs::path out_dir = fs::path(FENDREL_COMPONENT_GALLERY_OUTPUT);
  fs::create_directories(out_dir);
  const fs::path png = out_dir / "colours.png";
  fs::remove(png);
  const ToolRun run = run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
                               "--headless --view colours --reduce-motion --png " + png.string());
  ASSERT_EQ(tool_exit_code(run), 0) << run.output;
  const base::Result<fendrel::headless::Pixmap> picture = fendrel::headless::read_png(png);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(picture->width(), 900);
  EXPECT_EQ(picture->height(), 640);
  fendrel::testing::expect_matches_reference(*picture, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-colours");
}

// The "inputs" view with --fake-language-server still draws headless, and
// its code editor shows what the stand-in sources give before any input
// (the marks of the two diagnostics): the picture differs from the one
// without the flag.
TEST(ComponentGalleryTool, TheInputsViewWithStandInSourcesDrawsHeadless) {
  fendrel::testing::use_test_fonts();
  const fs::path out_dir = fs::path(FENDREL_COMPONENT_GALLERY_OUTPUT);
  fs::create_directories(out_dir);
  base::Result<fendrel::headless::Pixmap> pictures[2] = {base::failure("not drawn"), base::failure("not drawn")};
  for (int with_sources = 0; with_sources < 2; ++with_sources) {
    const fs::path png = out_dir / (with_sources ? "inputs-fake.png" : "inputs-plain.png");
    fs::remove(png);
    const ToolRun run =
        run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
                 std::string("--headless --view inputs ") + (with_sources ? "--fake-language-server " : "") +
                     "--png " + png.string());
    ASSERT_EQ(tool_exit_code(run), 0) << run.output;
    pictures[with_sources] = fendrel::headless::read_png(png);
    ASSERT_TRUE(pictures[with_sources]) << pictures[with_sources].error().message;
  }
  ASSERT_EQ(pictures[0]->width(), pictures[1]->width());
  ASSERT_EQ(pictures[0]->height(), pictures[1]->height());

  std::size_t differing = 0;
  for (std::int32_t y = 0; y < pictures[0]->height(); ++y)
    for (std::int32_t x = 0; x < pictures[0]->width(); ++x)
      differing += !std::ranges::equal(pictures[0]->pixel(x, y), pictures[1]->pixel(x, y));
  EXPECT_GT(differing, 0u) << "the diagnostics show";
}

// Each bad command line gets one line naming the problem, then the usage
// with the script steps, and exit status 1.
TEST(ComponentGalleryTool, BadArgumentsGetTheUsage) {
  const std::pair<const char*, const char*> cases[] = {
      {"--view nosuch --headless --png x.png", "no gallery view is called nosuch (--list names them)"},
      {"--frobnicate", "unknown argument --frobnicate"},
      {"--theme sepia", "--theme takes light or dark, not sepia"},
      {"--theme Dark", "--theme takes light or dark, not Dark"},
      {"--theme", "--theme needs a value"},
      {"--size 0x10", "--size wants WxH in logical pixels (each above 0, at most 8192), not 0x10"},
      {"--scale", "--scale needs a value"},
      {"--script 'move 1,1'", "--script runs only with --headless"},
      {"--headless", "--headless needs --png OUT.png or --a11y OUT.json"},
      {"--generate-lines many", "--generate-lines takes a whole number up to 10000000, not many"},
      {"--generate-lines 3 --text x.rs", "--text and --generate-lines cannot be given together"},
      {"--view editor --text /nonexistent/x.rs --headless --png x.png", "--text: cannot read /nonexistent/x.rs"},
      {"--language", "--language needs a value"},
      {"--view colours --fake-language-server --headless --png x.png",
       "--fake-language-server is read by the \"inputs\" view only, not by colours"},
  };
  for (const auto& [arguments, problem] : cases) {
    const ToolRun run = run_tool(FENDREL_COMPONENT_GALLERY, arguments);
    EXPECT_EQ(tool_exit_code(run), 1) << arguments;
    const std::string first = "fendrel-component-gallery: " + std::string(problem) + "\n";
    EXPECT_EQ(run.output.substr(0, first.size()), first) << run.output;
    EXPECT_NE(run.output.find("usage: fendrel-component-gallery"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--reduce-motion"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("click X,Y [COUNT] [MODIFIERS]"), std::string::npos) << "the usage names the steps";
  }
}

// The test fonts' own list, from fontconfig: "DejaVu Sans Mono" is in it,
// so the default stays.
TEST(ComponentGalleryTool, TheTestFontsKeepTheMonospacePlaceholder) {
  fendrel::testing::use_test_fonts();
  fendrel::fonts::FontSystem fonts;
  std::vector<std::string> names = fonts.all_font_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(theme::choose_default_mono_font(names).view(), "DejaVu Sans Mono");
}

// The default monospace family with real fontconfig: the test fonts carry
// "DejaVu Sans Mono", so nothing is said; a machine with only the
// Liberation fonts gets "Liberation Mono" and one warning, and the view
// still draws.
TEST(ComponentGalleryTool, TheMonospaceDefaultFollowsTheInstalledFonts) {
  fendrel::testing::use_test_fonts();
  const fs::path out_dir = fs::path(FENDREL_COMPONENT_GALLERY_OUTPUT);
  fs::create_directories(out_dir);
  const fs::path png = out_dir / "theme-switch-fonts.png";
  const std::string gallery = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY);
  const std::string arguments = "--headless --view theme-switch --theme dark --png " + png.string();
  const std::string warning = "Monospace font \"DejaVu Sans Mono\" is not installed";

  const ToolRun dejavu = run_tool(gallery, arguments);
  ASSERT_EQ(tool_exit_code(dejavu), 0) << dejavu.output;
  EXPECT_EQ(dejavu.output.find(warning), std::string::npos) << dejavu.output;
  EXPECT_EQ(dejavu.output.find("WARN"), std::string::npos) << "nothing is logged: " << dejavu.output;

  ASSERT_TRUE(fs::is_directory("/usr/share/fonts/truetype/liberation"))
      << "the Liberation fonts (Debian fonts-liberation, which scripts/setup installs)";
  const fs::path conf = out_dir / "liberation-fonts.conf";
  {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig><dir>/usr/share/fonts/truetype/liberation</dir>"
           "<cachedir>" << (out_dir / "fontconfig-cache").string() << "</cachedir></fontconfig>\n";
  }
  const ToolRun liberation = run_tool("env FONTCONFIG_FILE=" + conf.string() + " " + gallery, arguments);
  ASSERT_EQ(tool_exit_code(liberation), 0) << liberation.output;
  const std::string line =
      "WARN fendrel_component::theme: Monospace font \"DejaVu Sans Mono\" is not installed, using \"Liberation "
      "Mono\" instead.\n";
  const std::size_t first = liberation.output.find(line);
  ASSERT_NE(first, std::string::npos) << liberation.output;
  EXPECT_EQ(liberation.output.find(warning, first + line.size()), std::string::npos) << "one warning: " << liberation.output;
}

}  // namespace
}  // namespace fendrel_component::gallery
