// Undoing a turn's file change from the panel over a real git repository,
// with a real Files page of that folder: what is restored, what is refused
// and left alone, and the bookkeeping afterwards.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/files/files.h"
#include "support/git_repo.h"
#include "../panel_fixture.h"

namespace desktop::ai {
namespace {

using engine::changes::ChangeKind;
using engine::changes::FileChange;
using Cx = fendrel::Context<Ai>;

// The link itself is examined, not its target, because lstat does not follow symlinks. The value
// keeps the file type bits beside the permission bits, so a regular file with 0644 reads as
// 0100644. A path that cannot be examined gives nullopt, which is also how a missing file is
// recorded.
std::optional<std::uint32_t> mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return std::nullopt;
  return info.st_mode;
}

// Reads through a plain absolute path instead of the repository helper, so it also works for files
// outside the repository. A file that does not open yields no characters rather than an exception.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test follows the same order: write what the turn left on disk, build the change from it,
// record it, then confirm the undo. The order matters because the change takes its "after" side
// from the disk at the moment it is built.
class UndoPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // README.md is committed before the panel opens the folder, so the project already has a first
    // commit and a known text to go back to.
    repo.write("README.md", "readme\n");
    repo.must({"add", "."});
    repo.must({"commit", "-qm", "first"});
    h.open(repo.path());
    // The undo finds the Files page through `file_pages`, keyed by the project. The map gets a
    // downgraded handle, while `page` keeps the entity itself for the length of the test.
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      page = cx.app().new_entity<files::Files>(
          [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(repo.path(), w, fcx); });
      ai.file_pages.insert_or_assign(ai.project, page->downgrade());
    });
    // Lets the work started by opening the folder and making the page finish before a test body
    // touches the files.
    h.cx.run_until_parked();
  }

  // A change of `path` from `before` to what the file holds now, as the
  // engine reports it.
  FileChange change_to(const std::string& path, std::optional<std::string> before, std::optional<std::uint32_t> before_mode,
                       ChangeKind kind = ChangeKind::Modified) {
    // Call this after writing the turn's result and before any later edit. `before` and
    // `before_mode` come from the caller because the old contents are no longer on disk by then.
    FileChange file = FileChange::for_path(path, kind);
    file.before = std::move(before);
    file.before_mode = before_mode;
    const std::filesystem::path on_disk = repo.path() / path;
    // A path with nothing on disk leaves `after` unset, which differs from a file that exists and
    // holds no bytes.
    if (std::filesystem::exists(on_disk))
      file.after = repo.read(path);
    file.after_mode = mode_of(on_disk);
    // The diff is built once both sides are filled in, since it is derived from them.
    file.build_diff();
    file.undoable = true;
    return file;
  }

  // Records `files` as the changes of turn 1 of the first thread.
  changes::ChangeFileKey record(std::vector<FileChange> files) {
    // Appends one entry and returns the key of its first file: thread id, turn 1, file 0.
    // `file_of` reads the front entry, so a test that records more than once must clear the
    // thread's changes first, or it would keep looking at the oldest one.
    return h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      changes::ChangeEntry entry;
      entry.turn = 1;
      entry.position = 0;
      entry.changes.files = std::move(files);
      ai.threads[0].changes.mut().push_back(std::move(entry));
      return changes::ChangeFileKey{ai.threads[0].id, 1, 0};
    });
  }

  // Plays the user's confirmation. `pending` is the change the open confirmation belongs to and
  // `key` the one being undone. They are equal unless a test passes a different `pending` to make
  // them disagree.
  void confirm(changes::ChangeFileKey key, std::optional<changes::ChangeFileKey> pending = std::nullopt) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.pending_undo = pending.value_or(key);
      ai.undo_change(key, w, cx);
    });
    // The outcome is looked at only after the scheduled work has run, so callers can check the
    // disk and the panel as soon as this returns.
    h.cx.run_until_parked();
  }

  const FileChange& file_of(const Ai& ai, std::size_t index = 0) {
    return ai.threads[0].changes->front().changes.files[index];
  }
  bool undone() {
    return h.read([&](const Ai& ai, const fendrel::App&) { return file_of(ai).undone; });
  }
  std::optional<std::string> message() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.undo_message; });
  }

  // Members are destroyed in reverse order: the page goes first, then the panel, and the
  // repository folder last, so the folder outlives both users of it.
  engine::test::GitRepo repo;
  testing::PanelHarness h;
  std::optional<fendrel::Entity<files::Files>> page;
};

TEST_F(UndoPanel, RestoresTheBytesBeforeTheTurnAndReloadsTheOpenTab) {
  // The mode is read before the agent's write, because it stands for the state the undo has to
  // bring back.
  const std::optional<std::uint32_t> mode = mode_of(repo.path() / "README.md");
  repo.write("README.md", "changed by the agent\n");
  // The tab is opened while the file holds the agent's text. Finding the old text in the editor at
  // the end therefore proves a reload, not a first load.
  h.update([&](Ai&, fendrel::Window& w, Cx& cx) {
    page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.open_file("README.md", w, fcx); });
  });
  h.cx.run_until_parked();
  const changes::ChangeFileKey key = record({change_to("README.md", "readme\n", mode)});
  confirm(key);
  EXPECT_EQ(repo.read("README.md"), "readme\n");
  EXPECT_TRUE(undone());
  h.read([&](const Ai& ai, const fendrel::App& app) {
    EXPECT_FALSE(ai.undoing);
    EXPECT_FALSE(ai.pending_undo);
    EXPECT_FALSE(ai.undo_message);
    const files::Files& files = page->read(app);
    EXPECT_FALSE(files.ai_undo_path) << "the page's reservation ends with the undo";
    // An assertion that stops here, since the next line indexes the first document.
    ASSERT_EQ(files.documents.size(), 1u);
    EXPECT_EQ(files.documents[0].editor.read(app).text().to_string(), "readme\n") << "the clean tab reloads";
  });
}

TEST_F(UndoPanel, RemovesAFileTheTurnCreated) {
  // An added file has neither earlier bytes nor an earlier mode, so undoing it means deleting it,
  // not writing an empty file.
  repo.write("new.txt", "made\n");
  confirm(record({change_to("new.txt", std::nullopt, std::nullopt, ChangeKind::Added)}));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "new.txt"));
  EXPECT_TRUE(undone());
}

TEST_F(UndoPanel, AFileEditedAfterTheTurnIsRefusedWithTheLibrarysMessageAndLeftAlone) {
  const std::optional<std::uint32_t> mode = mode_of(repo.path() / "README.md");
  struct Case {
    const char* name;
    // The edit made after the turn. It is a plain function pointer, so the lambdas in the table
    // cannot capture and get the repository as an argument.
    void (*later)(const engine::test::GitRepo&);
    std::string message;
    std::string left;
  };
  // The second case leaves the bytes as the agent wrote them and only adds the owner's execute
  // bit, for example 0644 to 0744. That shows the mode is compared separately from the contents
  // and has its own message.
  const Case cases[] = {
      {"bytes", [](const engine::test::GitRepo& r) { r.write("README.md", "edited later\n"); },
       "The file changed after this turn. Undo was refused to preserve those edits.", "edited later\n"},
      {"mode", [](const engine::test::GitRepo& r) { std::filesystem::permissions(r.path() / "README.md",
                                                        std::filesystem::perms::owner_exec,
                                                        std::filesystem::perm_options::add); },
       "The file or its permissions changed after this turn.", "by the agent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo.write("README.md", "by the agent\n");
    // Sets the permissions back so that no round depends on the one before. The mask drops the
    // file type bits that `mode_of` includes: 0100644 becomes 0644.
    std::filesystem::permissions(repo.path() / "README.md", static_cast<std::filesystem::perms>(*mode & 0777));
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].changes.mut().clear(); });
    const changes::ChangeFileKey key = record({change_to("README.md", "readme\n", mode)});
    // Has to run after `record`, so that the saved "after" side no longer matches the disk.
    c.later(repo);
    confirm(key);
    EXPECT_EQ(repo.read("README.md"), c.left);
    EXPECT_FALSE(undone());
    EXPECT_EQ(message(), c.message);
    h.read([&](const Ai& ai, const fendrel::App& app) {
      EXPECT_EQ(ai.pending_undo, key) << "the confirmation stays open";
      EXPECT_FALSE(ai.undoing);
      EXPECT_FALSE(page->read(app).ai_undo_path);
    });
  }
}

TEST_F(UndoPanel, NothingHappensUnlessEveryCheckHolds) {
  const std::optional<std::uint32_t> mode = mode_of(repo.path() / "README.md");
  repo.write("README.md", "by the agent\n");
  const changes::ChangeFileKey key = record({change_to("README.md", "readme\n", mode)});
  struct Case {
    const char* name;
    // What the confirmation is open for; `confirm` still asks to undo `key`. The first three cases
    // differ from it in exactly one part: thread, turn or file.
    changes::ChangeFileKey pending;
    void (*set)(Ai&);
    void (*reset)(Ai&);
  };
  const auto none = [](Ai&) {};
  const Case cases[] = {
      {"another thread", {key.thread + 1, key.turn, key.file}, none, none},
      {"another turn", {key.thread, key.turn + 1, key.file}, none, none},
      {"another file", {key.thread, key.turn, key.file + 1}, none, none},
      {"a thread runs a turn", key, [](Ai& ai) { ai.threads[0].busy = true; },
       [](Ai& ai) { ai.threads[0].busy = false; }},
      {"archived", key, [](Ai& ai) { ai.threads[0].archived = true; }, [](Ai& ai) { ai.threads[0].archived = false; }},
      {"undo running", key, [](Ai& ai) { ai.undoing = true; }, [](Ai& ai) { ai.undoing = false; }},
      {"not undoable", key, [](Ai& ai) { ai.threads[0].changes.mut()[0].changes.files[0].undoable = false; },
       [](Ai& ai) { ai.threads[0].changes.mut()[0].changes.files[0].undoable = true; }},
  };
  // All cases share one recorded change, which stays valid throughout. Each case breaks a single
  // condition, so a check that stopped working shows up under its own name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { c.set(ai); });
    confirm(key, c.pending);
    EXPECT_EQ(repo.read("README.md"), "by the agent\n");
    // These attempts are ignored without a message, unlike an undo that is refused because the
    // file changed.
    EXPECT_FALSE(message());
    h.read([&](const Ai& ai, const fendrel::App& app) {
      EXPECT_FALSE(file_of(ai).undone);
      EXPECT_FALSE(page->read(app).ai_undo_path);
    });
    // Restores the condition before the next case. Otherwise a later case could pass because of an
    // earlier one's setting.
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { c.reset(ai); });
  }
}

TEST_F(UndoPanel, TheFilesPageRefusesOrIsMissing) {
  const std::optional<std::uint32_t> mode = mode_of(repo.path() / "README.md");
  repo.write("README.md", "by the agent\n");
  const changes::ChangeFileKey key = record({change_to("README.md", "readme\n", mode)});
  // A reservation for another path stands in for an undo already running on this page, so the new
  // one must be turned away.
  h.update([&](Ai&, fendrel::Window&, Cx& cx) {
    page->update(cx.app(), [](files::Files& f, fendrel::Context<files::Files>&) { f.ai_undo_path = "other.txt"; });
  });
  confirm(key);
  EXPECT_EQ(message(), std::string(files::k_undo_running));
  // With no page registered for the project the undo cannot reserve anything, and it reports a
  // different message. The same key can be confirmed again because the first refusal left it
  // pending and not undone.
  h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.file_pages.clear(); });
  confirm(key);
  EXPECT_EQ(message(), std::string(changes::k_editor_unavailable));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.pending_undo; }), key);
  EXPECT_EQ(repo.read("README.md"), "by the agent\n");
}

// The path of a saved entry can be altered on disk; the library refuses
// every path that leaves the folder before it writes anything.
TEST_F(UndoPanel, PathsThatLeaveTheFolderAreRefusedBeforeAnyWrite) {
  engine::test::TempFolder outside;
  const std::filesystem::path victim = outside.path() / "victim.txt";
  { std::ofstream(victim) << "outside\n"; }
  // A link inside the folder that leads out of it. The path "out/victim.txt" contains no "..", so
  // it has to be caught by noticing the link.
  std::filesystem::create_directory_symlink(outside.path(), repo.path() / "out");
  const std::optional<std::uint32_t> mode = mode_of(victim);
  struct Case {
    std::string path;
    std::optional<std::string> message;
  };
  // Two paths point outside by their text, one passes through a link, and the last is an ordinary
  // path that must succeed. The last shows that the refusals come from the path and not from the
  // way the entries are built.
  const std::vector<Case> cases = {
      {"../victim.txt", "This file is outside the supported project paths."},
      {victim.string(), "This file is outside the supported project paths."},
      {"out/victim.txt", "Linked paths cannot be undone."},
      {"inside.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The text equals the victim's, so the recorded "after" bytes match the file the altered path
    // aims at. A mismatch in contents therefore cannot be the reason for a refusal.
    repo.write("inside.txt", "outside\n");
    FileChange file = change_to("inside.txt", "before\n", mode_of(repo.path() / "inside.txt"));
    // The path is swapped only after the change was built from inside.txt; the mode below is
    // matched to the new target for the same reason as the bytes.
    file.path = c.path;
    file.after_mode = c.message ? mode : mode_of(repo.path() / "inside.txt");
    // Written as the conversations database keeps it and read back.
    changes::ChangeEntry saved;
    saved.turn = 1;
    saved.changes.files.push_back(file);
    const base::Result<changes::ChangeEntry> back =
        base::json::decode<changes::ChangeEntry>(base::json::encode(saved).value());
    ASSERT_TRUE(back) << back.error().message;
    // Clears the previous round's entry, because `undone` reads the first one.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].changes.mut().clear(); });
    confirm(record(back->changes.files));
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(undone(), !c.message);
    EXPECT_EQ(slurp(victim), "outside\n") << "nothing outside the folder is written";
    if (!c.message) {
      EXPECT_EQ(repo.read("inside.txt"), "before\n");
    }
  }
}

}  // namespace
}  // namespace desktop::ai
