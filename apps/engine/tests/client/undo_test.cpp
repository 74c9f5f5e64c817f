// Undoing a turn's file change in temporary project folders: the path
// rules, the refusals, the three ways of putting a file back, and a folder
// swapped for a link between the checks and the write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/changes/undo.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using changes::FileChange;

// Runs the path check and the undo against real files in a temporary project folder. An undo test
// writes what a turn would have left, records it with change, may then alter the disk, and finally
// compares texts, modes, messages and leftover temporary files. The order matters because change
// reads the file as it is at that moment: what was written earlier counts as the turn's result,
// and what is written later counts as an edit made since. The last two tests use the before_write
// hook to alter the folder while an undo is already running.
const std::string k_outside = "This file is outside the supported project paths.";

// Replaces the whole file and then sets the mode with chmod, because the mode of a newly created
// file depends on the umask and an existing file would keep its old one.
void write(const fs::path& path, std::string_view text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

// Reads raw bytes without any text conversion. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Uses lstat, so a link reports its own mode and is not followed. The value includes the file
// type: a regular file with 0644 gives 0100644, which is why the permission checks mask it with
// 0777.
std::optional<std::uint32_t> mode_of(const fs::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0)
    return std::nullopt;
  return info.st_mode;
}

// A missing folder gives an empty listing through the error code, and so false, which lets the
// check run on folders that may be gone.
bool has_temporary_file(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(".tmp"))
      return true;
  }
  return false;
}

class UndoTest : public ::testing::Test {
 protected:
  fs::path root() const { return m_folder / "project"; }

  // The record of a turn that left `relative` as it is now (or absent).
  FileChange change(std::string relative, std::optional<std::string> before,
                    std::optional<std::uint32_t> before_mode = 0100644) const {
    FileChange record;
    record.path = relative;
    record.before = std::move(before);
    // A mode is kept only together with an earlier text. For a file the turn created, both are
    // empty, even though the parameter defaults to 0100644.
    record.before_mode = record.before ? before_mode : std::nullopt;
    fs::path target = root() / relative;
    // The state after the turn comes from the disk. If nothing is at the path, neither after_mode
    // nor after is set, which is how a deletion is recorded.
    record.after_mode = mode_of(target);
    if (record.after_mode)
      record.after = read(target);
    record.undoable = true;
    return record;
  }

  void SetUp() override { fs::create_directories(root()); }

  TempFolder m_folder;
};

TEST_F(UndoTest, PathsOutsideTheProjectRulesAreRefused) {
  // Refuses an empty or absolute path, a leading "./", any "..", and folders named node_modules,
  // .git, target or .state at any of the depths tried. Folder names are matched whole and with
  // their case, so Target and targets pass further down.
  for (const char* relative : {"", "/etc/passwd", "./a.txt", "src/../a.txt", "..", "node_modules/x/index.js",
                               "app/.git/config", "build/target/debug/a", "a/.state/b"}) {
    auto checked = changes::checked_path(root(), relative);
    ASSERT_FALSE(checked) << relative;
    EXPECT_EQ(checked.error().message, k_outside) << relative;
  }
  const fs::path canonical = fs::canonical(root());
  // A dot in the middle is dropped, although a leading one is refused above. The result starts
  // from the canonical root, and neither src nor the file has to exist.
  EXPECT_EQ(changes::checked_path(root(), "src/./a.txt").value(), canonical / "src" / "a.txt");
  EXPECT_TRUE(changes::checked_path(root(), "Target/a"));
  EXPECT_TRUE(changes::checked_path(root(), "targets/a"));

  // A working folder reached through a link is fine; a link below it is not.
  fs::create_directory_symlink(root(), m_folder / "via-link");
  EXPECT_EQ(changes::checked_path(m_folder / "via-link", "a.txt").value(), canonical / "a.txt");
  fs::create_directories(m_folder / "elsewhere");
  fs::create_directory_symlink(m_folder / "elsewhere", root() / "linked");
  EXPECT_EQ(changes::checked_path(root(), "linked/a.txt").error().message, "Linked paths cannot be undone.");
  write(root() / "file", "x");
  EXPECT_EQ(changes::checked_path(root(), "file/a.txt").error().message, "A parent path is no longer a directory.");

  // The flags are tested before the path: this record names a path outside the project, yet the
  // message is the one for an unavailable undo.
  FileChange unavailable = change("/etc/passwd", "x");
  unavailable.undoable = false;
  EXPECT_EQ(changes::undo(root(), unavailable).error().message, "Undo is unavailable for this change.");
  unavailable.undoable = true;
  unavailable.undone = true;
  EXPECT_EQ(changes::undo(root(), unavailable).error().message, "Undo is unavailable for this change.");
}

TEST_F(UndoTest, RefusalsLeaveTheFileAndNoTemporaryFile) {
  struct Case {
    const char* why;
    // A function and not a ready record, because the files may be written only after the loop has
    // cleared the src folder for this case.
    std::function<FileChange()> arrange;
    const char* expected;
  };
  const fs::path file = root() / "src" / "a.txt";
  const Case cases[] = {
      {"permissions changed after the turn",
       [&] {
         write(file, "after");
         FileChange record = change("src/a.txt", "before");
         ::chmod(file.c_str(), 0755);
         return record;
       },
       "The file or its permissions changed after this turn."},
      {"deleted since the turn",
       [&] {
         write(file, "after");
         FileChange record = change("src/a.txt", "before");
         fs::remove(file);
         return record;
       },
       "The file or its permissions changed after this turn."},
      {"edited since the turn",
       [&] {
         write(file, "after");
         FileChange record = change("src/a.txt", "before");
         write(file, "edited");
         return record;
       },
       "The file changed after this turn. Undo was refused to preserve those edits."},
      {"not text any more",
       [&] {
         write(file, "after");
         FileChange record = change("src/a.txt", "before");
         // The byte 0xff never occurs in UTF-8, so the file no longer reads as text, and the
         // message differs from the one for an ordinary edit.
         write(file, "\xff\xfe");
         return record;
       },
       "The file changed on disk."},
      {"left read-only by the turn",
       [&] {
         write(file, "after", 0444);
         // The mode 0444 is the turn's own result and agrees with the record, so the refusal comes
         // from the missing write permission and not from a change of mode.
         return change("src/a.txt", std::nullopt);
       },
       "The file is read only."},
      {"grown past 256 KiB",
       [&] {
         write(file, "after");
         FileChange record = change("src/a.txt", "before");
         // 256 KiB is 262144 bytes, so 300000 bytes lie above it; the refusal reads the same as
         // for any other edit.
         write(file, std::string(300000, 'a'));
         return record;
       },
       "The file changed after this turn. Undo was refused to preserve those edits."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(root() / "src");
    FileChange record = c.arrange();
    // An absent file counts as empty, so in the deleted case an undo that wrote "before" back
    // would show up as a difference.
    std::string before_undo = fs::exists(file) ? read(file) : "";
    auto undone = changes::undo(root(), record);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().message, c.expected);
    EXPECT_EQ(fs::exists(file) ? read(file) : "", before_undo);
    EXPECT_FALSE(has_temporary_file(root() / "src"));
  }
}

TEST_F(UndoTest, PutsFilesBack) {
  // Created by the turn: removed, its folder stays.
  write(root() / "new" / "made.txt", "made");
  ASSERT_TRUE(changes::undo(root(), change("new/made.txt", std::nullopt)));
  EXPECT_FALSE(fs::exists(root() / "new" / "made.txt"));
  EXPECT_TRUE(fs::is_directory(root() / "new"));

  // Modified: a new file with the earlier text and mode; a hard link to the
  // old file keeps the turn's text.
  write(root() / "mod.txt", "after", 0644);
  // Both names share one file at first. Writing into it in place would change the text seen
  // through the link too, so "after" there proves that mod.txt is now a different file.
  fs::create_hard_link(root() / "mod.txt", m_folder / "hard-link");
  ASSERT_TRUE(changes::undo(root(), change("mod.txt", "before", 0100600)));
  EXPECT_EQ(read(root() / "mod.txt"), "before");
  EXPECT_EQ(*mode_of(root() / "mod.txt") & 0777, 0600u);
  EXPECT_EQ(read(m_folder / "hard-link"), "after");

  // Deleted: written back with its mode; without a kept mode, owner-only.
  FileChange gone = change("gone.sh", "#!/bin/sh\n", 0100755);
  // The script was never on disk, so its record has an earlier text and no later state, just as
  // for a file the turn deleted.
  ASSERT_TRUE(changes::undo(root(), gone));
  EXPECT_EQ(read(root() / "gone.sh"), "#!/bin/sh\n");
  EXPECT_EQ(*mode_of(root() / "gone.sh") & 0777, 0755u);
  ASSERT_TRUE(changes::undo(root(), change("plain.txt", "text", std::nullopt)));
  EXPECT_EQ(*mode_of(root() / "plain.txt") & 0777, 0600u);

  // Deleted with its folder: nowhere to write the temporary file.
  auto nowhere = changes::undo(root(), change("lost/file.txt", "text"));
  ASSERT_FALSE(nowhere);
  // The path in the message shows that the temporary file goes into the target's own folder, and
  // that undo does not create this folder when it is gone.
  EXPECT_TRUE(nowhere.error().message.starts_with("No such file or directory (os error 2) at path \"")) << nowhere.error().message;
  EXPECT_NE(nowhere.error().message.find("/lost/.tmp"), std::string::npos) << nowhere.error().message;
  EXPECT_FALSE(has_temporary_file(root()));
}

TEST_F(UndoTest, AFileMadeAtTheNameDuringTheUndoStays) {
  FileChange gone = change("gone.txt", "earlier");
  changes::UndoHooks hooks;
  // The name is free when the undo starts and taken just before the write. Putting the file back
  // must then fail, as replacing it would lose "newer".
  hooks.before_write = [&] { write(root() / "gone.txt", "newer"); };
  auto undone = changes::undo(root(), gone, hooks);
  ASSERT_FALSE(undone);
  EXPECT_TRUE(undone.error().message.starts_with("failed to persist temporary file: File exists")) << undone.error().message;
  EXPECT_EQ(read(root() / "gone.txt"), "newer");
  EXPECT_FALSE(has_temporary_file(root()));
}

TEST_F(UndoTest, AFolderSwappedForALinkBeforeTheWriteSendsNothingOutside) {
  const fs::path outside = m_folder / "outside";
  fs::create_directories(outside);
  // Both directions are tried, because a record with an earlier text makes undo write a file,
  // while one without makes it remove the file.
  for (bool created : {false, true}) {
    SCOPED_TRACE(created ? "a created file" : "a modified file");
    fs::remove_all(root() / "sub");
    fs::remove_all(root() / "sub.moved");
    write(root() / "sub" / "file.txt", "after");
    // Has the same name and text as the turn's file, so comparing contents could not tell the two
    // apart if the link were followed.
    write(outside / "file.txt", "after");
    FileChange record = change("sub/file.txt", created ? std::nullopt : std::optional<std::string>("before"));
    changes::UndoHooks hooks;
    hooks.before_write = [&] {
      fs::rename(root() / "sub", root() / "sub.moved");
      fs::create_directory_symlink(outside, root() / "sub");
    };
    (void)changes::undo(root(), record, hooks);
    EXPECT_EQ(read(outside / "file.txt"), "after") << "the file behind the link is untouched";
    EXPECT_FALSE(has_temporary_file(outside));
    // Exactly one entry means that the outside file was not removed and nothing was added beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // Removes the link itself and not the folder it points to.
    fs::remove(root() / "sub");
  }
}

}  // namespace
}  // namespace engine::test
