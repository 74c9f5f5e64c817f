// The gallery's theme-set check, in process and as a new user runs it
// (fendrel-component-gallery --read-theme-set FILE): a valid file's summary
// on standard output with exit 0, and one clear error with exit 1 for a
// broken document or a file that cannot be read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/tool_run.h"
#include "read_theme_set.h"
#include "support/files.h"
#include "support/unprivileged.h"

namespace fendrel_component::tools {
namespace {

namespace fs = std::filesystem;

std::string tool_fixture(std::string_view name) {
  return std::string(FENDREL_COMPONENT_FIXTURES) + "/themes/" + std::string(name);
}

// A fresh folder for one test, removed afterwards.
class ReadThemeSetTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = fs::path(::testing::TempDir()) /
               ("read-theme-set-" + std::to_string(::getpid()) + "-" + std::string(info->name()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  const fs::path& folder() const { return m_folder; }

  // A file of `count` seeded random bytes.
  fs::path random_file(std::size_t count) const {
    std::mt19937 random(80);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
      byte = static_cast<char>(random() & 0xff);
    fs::path path = m_folder / "random.bin";
    base::test::write_file(path, bytes);
    return path;
  }

 private:
  fs::path m_folder;
};

struct ToolOutcome {
  int status;
  std::string out;
  std::string err;
};

ToolOutcome tool_read(const fs::path& path) {
  std::ostringstream out;
  std::ostringstream err;
  int status = read_theme_set_main(path.native(), out, err);
  return {status, out.str(), err.str()};
}

TEST_F(ReadThemeSetTool, ValidFilePrintsEachThemeWithItsFieldsAndColourKeys) {
  ToolOutcome run = tool_read(tool_fixture("small.json"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, R"({
  "name": "Small",
  "author": null,
  "url": null,
  "themes": [
    {
      "name": "Small Dark",
      "mode": "dark",
      "is_default": false,
      "font.size": null,
      "font.family": "Inter",
      "mono_font.family": null,
      "mono_font.size": 13.5,
      "radius": 4,
      "radius.lg": null,
      "shadow": null,
      "colors": {
        "background": "#0a0a0a",
        "base.red": "red-500"
      },
      "highlight": null
    },
    {
      "name": "Small Light",
      "mode": "light",
      "is_default": true,
      "font.size": null,
      "font.family": null,
      "mono_font.family": null,
      "mono_font.size": null,
      "radius": null,
      "radius.lg": null,
      "shadow": null,
      "colors": {},
      "highlight": null
    }
  ]
}
)");

  ToolOutcome full = tool_read(tool_fixture("two-themes.json"));
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.out.find(R"("syntax": [
          "attribute",)"),
            std::string::npos);
  EXPECT_NE(full.out.find(R"("status": [
          "error",)"),
            std::string::npos);
}

TEST_F(ReadThemeSetTool, EveryFailureIsOneLineWithThePathAndExitsOne) {
  fs::path empty = folder() / "empty.json";
  base::test::write_file(empty, "");
  fs::path missing = folder() / "missing.json";
  fs::path huge = folder() / "huge.json";
  base::test::write_file(huge, "{}");
  fs::resize_file(huge, k_theme_set_file_limit + 1);  // sparse: nothing is written
  fs::path exactly_limit = folder() / "limit.json";
  base::test::write_file(exactly_limit, "{}");
  fs::resize_file(exactly_limit, k_theme_set_file_limit);  // "{}" then NUL bytes

  // The system's reason comes with the name of the call that failed, so for
  // a missing file only the path and the reason are fixed.
  struct Case {
    fs::path path;
    std::string message;
    bool whole = true;
  };
  const std::string broken = tool_fixture("broken.json");
  const Case cases[] = {
      {broken, broken + ": invalid type: floating point `6.5`, expected usize at line 7 column 19\n"},
      {empty, empty.string() + ": EOF while parsing a value at line 1 column 0\n"},
      {folder(), folder().string() + ": not a regular file\n"},
      {missing, std::strerror(ENOENT), false},
      {huge, huge.string() + ": the file is larger than 64 MiB\n"},
      {exactly_limit, exactly_limit.string() + ": trailing characters at line 1 column 2\n"},
  };
  for (const Case& c : cases) {
    ToolOutcome run = tool_read(c.path);
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
    if (c.whole) {
      EXPECT_EQ(run.err, c.message) << c.path;
    } else {
      EXPECT_TRUE(run.err.starts_with(c.path.string() + ": ")) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_TRUE(run.err.ends_with("\n") && run.err.find('\n') == run.err.size() - 1) << run.err;
    }
  }

  ToolOutcome random = tool_read(random_file(4096));
  EXPECT_EQ(random.status, 1);
  EXPECT_NE(random.err.find(" at line 1 column 0\n"), std::string::npos) << random.err;

  // A file its reader may not open, in a folder of the reader's own.
  base::test::as_unprivileged([] {
    base::Result<fs::path> own = base::system::mkdtemp(fs::temp_directory_path() / "read-theme-set-XXXXXX");
    ASSERT_TRUE(own) << own.error().message;
    fs::path unreadable = *own / "unreadable.json";
    base::test::write_file(unreadable, "{}");
    fs::permissions(unreadable, fs::perms::none);
    ToolOutcome run = tool_read(unreadable);
    std::error_code ignored;
    fs::remove_all(*own, ignored);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::strerror(EACCES)), std::string::npos) << run.err;
  });
}

// As a user meets it: the gallery on the command line, with no display, so
// no window can open. `timeout` ends a hang, so a stuck read fails here
// instead of stalling the run.
TEST_F(ReadThemeSetTool, GalleryAnswersWithItsExitStatusAndOpensNoWindow) {
  auto run = [](const std::string& arguments) {
    return fendrel::testing::run_tool(
        "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY), arguments);
  };
  auto exit_code = [](const fendrel::testing::ToolRun& tool) {
    return WIFEXITED(tool.status) ? WEXITSTATUS(tool.status) : -1;
  };
  fendrel::testing::ToolRun valid = run("--read-theme-set '" + tool_fixture("two-themes.json") + "'");
  EXPECT_EQ(exit_code(valid), 0) << valid.output;
  EXPECT_TRUE(valid.output.starts_with("{\n  \"name\": \"Default\",")) << valid.output;
  ToolOutcome in_process = tool_read(tool_fixture("two-themes.json"));
  EXPECT_EQ(valid.output, in_process.out);

  fs::path empty = folder() / "empty.json";
  base::test::write_file(empty, "");
  const std::string broken = tool_fixture("broken.json");
  struct Case {
    std::string path;
    std::string output;  // the whole output when it is fixed
  };
  const Case cases[] = {
      {broken, broken + ": invalid type: floating point `6.5`, expected usize at line 7 column 19\n"},
      {empty.string(), empty.string() + ": EOF while parsing a value at line 1 column 0\n"},
      {folder().string(), folder().string() + ": not a regular file\n"},
      {random_file(1 << 16).string(), ""},
      {(folder() / "missing.json").string(), ""},
  };
  for (const Case& c : cases) {
    fendrel::testing::ToolRun failed = run("--read-theme-set '" + c.path + "'");
    EXPECT_EQ(exit_code(failed), 1) << c.path << ": " << failed.output;
    EXPECT_TRUE(failed.output.starts_with(c.path + ": ")) << failed.output;
    EXPECT_EQ(std::count(failed.output.begin(), failed.output.end(), '\n'), 1) << failed.output;
    if (!c.output.empty()) {
      EXPECT_EQ(failed.output, c.output);
    }
  }

  // The option runs alone, with exactly one file.
  for (const char* arguments :
       {"--read-theme-set", "--read-theme-set a.json b.json", "--view colours --read-theme-set a.json"}) {
    fendrel::testing::ToolRun misused = run(arguments);
    EXPECT_EQ(exit_code(misused), 1) << arguments;
    EXPECT_TRUE(misused.output.starts_with(
        "fendrel-component-gallery: --read-theme-set takes one file and no other argument\nusage: "))
        << misused.output;
    EXPECT_NE(misused.output.find("fendrel-component-gallery --read-theme-set FILE"), std::string::npos);
  }
}

}  // namespace
}  // namespace fendrel_component::tools
