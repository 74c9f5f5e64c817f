// The folder operations: the one comparison, the display name and the check
// of a chosen folder.
#include "desktop/projects/projects.h"

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "support/temp_folder.h"

namespace desktop::projects {
namespace {

TEST(ProjectFolders, SameFolderComparesLexicalComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The comparison works on the text of the paths and never asks the disk. Doubled and trailing
  // separators and an inner "." make no difference, but a leading "." does, and ".." is not
  // resolved: "/home/ann/x/../web" stays different from "/home/ann/web", since x could be a link.
  const Case cases[] = {
      {"/home/ann/web", "/home/ann/web", true},
      {"/home/ann/web", "/home/ann/web/", true},
      {"/home/ann/web", "/home//ann/web", true},
      {"/home/ann/web", "/home/ann/./web", true},
      {"/home/ann/web", "/home/ann/x/../web", false},
      {"/home/ann/web", "/home/ann/Web", false},
      {"/home/ann/web", "home/ann/web", false},
      {"./a", "a", false},
      {"a/./b", "a/b", true},
      {"/", "//", true},
      {"", "", true},
      {"", "/", false},
      {"a/..", "a", false},
  };
  for (const Case& c : cases) {
    // Each pair is tried both ways round, as the answer must not depend on the order.
    EXPECT_EQ(same_folder(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_folder(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

TEST(ProjectFolders, FolderNameIsTheLastOrdinaryComponentOrTheWholePath) {
  // A path that ends in ".." or is only the root has no ordinary last component, so it is shown
  // whole. The byte 0xFF is not UTF-8 and turns into the replacement character, whose three bytes
  // are EF BF BD.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/web/", "web"}, {"/home/ann/web", "web"}, {"/", "/"},         {"", ""},
      {"/a/..", "/a/.."},        {"rel/x", "x"},           {"/a/\xff", "\xEF\xBF\xBD"},
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(folder_name(path), name) << path;
}

TEST(ProjectFolders, ResolveFolderAnswersTheCanonicalFolderOrTheMessage) {
  engine::test::TempFolder temp;
  // The temporary folder's own path may lead through a link, so the expected answers are built on
  // its canonical form.
  const auto canonical = std::filesystem::canonical(temp.path());
  std::filesystem::create_directories(temp / "real/inner");
  std::filesystem::create_directory_symlink(temp / "real", temp / "link");
  desktop::testing::write_bytes(temp / "file", "x");
  EXPECT_EQ(resolve_folder(temp / "link").value(), canonical / "real");
  EXPECT_EQ(resolve_folder(temp / "real/inner/..").value(), canonical / "real");
  // The length of 7 keeps the NUL in the string. Without it the literal would end at once and the
  // path would be the valid folder "real", which is also what a call that stops at the NUL would
  // open.
  const std::string nul = (temp / "real").string() + std::string("\0/inner", 7);
  for (const std::filesystem::path& bad : {temp / "file", temp / "missing", std::filesystem::path(nul),
                                           std::filesystem::path(), temp / "file/below"}) {
    // The message names the path as it was given, in lossy UTF-8, and has the same form for each
    // of these causes, the empty path included.
    base::Result<std::filesystem::path> resolved = resolve_folder(bad);
    ASSERT_FALSE(resolved) << bad;
    EXPECT_EQ(resolved.error().message,
              "Can't open " + base::json::lossy_utf8(bad.native()) + ". The folder may have moved or be unavailable.");
  }
}

}  // namespace
}  // namespace desktop::projects
