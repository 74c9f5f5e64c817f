// `cmake --install` puts the embedded fonts' licence texts beside the
// program, one per family.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/tool_run.h"

namespace tavrolith_components::typeface {
namespace {

namespace fs = std::filesystem;

// Runs the real CMake install for a single component into a scratch folder, then counts the files
// it leaves and searches each expected one for a telling phrase. `licence_text` returns an empty
// string for a file it cannot open, so a missing licence shows up as a failed search.
std::string licence_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FontLicences, InstallLeavesOnePerFamily) {
  const fs::path prefix = fs::path(TAVROLITH_COMPONENTS_INSTALL_OUTPUT) / "prefix";
  // A run that stopped early leaves its folder behind, and stale files would be counted below.
  // Removing a folder that does not exist is no error.
  fs::remove_all(prefix);
  const fendrel::testing::ToolRun run = fendrel::testing::run_tool(
      TAVROLITH_COMPONENTS_CMAKE, std::string("--install '") + TAVROLITH_COMPONENTS_BUILD_DIR + "' --prefix '" +
                                      prefix.string() + "' --component font_licences");
  // Must stop the test here, because the directory iterator throws if the folder was never
  // created.
  ASSERT_EQ(run.status, 0) << run.output;
  const fs::path folder = prefix / "share/doc/tavrolith/fonts";
  struct Licence {
    const char* file;
    const char* says;
  } licences[] = {
      {"Inter-copyright", "Inter"},
      {"JetBrainsMono-copyright", "JetBrains"},
      {"Geist-OFL.txt", "SIL OPEN FONT LICENSE"},
      {"CalSans-OFL.txt", "SIL OPEN FONT LICENSE"},
      {"MonaSans-OFL.txt", "SIL OPEN FONT LICENSE"},
      {"PlusJakartaSans-OFL.txt", "SIL OPEN FONT LICENSE"},
      {"InstrumentSerif-OFL.txt", "SIL OPEN FONT LICENSE"},
      // The SVG renderer's two, which the program's asset source serves.
      {"IBMPlexSans-OFL.txt", "SIL OPEN FONT LICENSE"},
      {"Lilex-OFL.txt", "SIL OPEN FONT LICENSE"},
  };
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    static_cast<void>(entry);
    ++files;
  }
  // The count catches an extra file, which the search by name below would not notice.
  EXPECT_EQ(files, std::size(licences));
  for (const Licence& licence : licences) {
    const std::string text = licence_text(folder / licence.file);
    EXPECT_NE(text.find(licence.says), std::string::npos) << licence.file;
  }
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace tavrolith_components::typeface
