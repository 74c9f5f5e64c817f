// Confinement, folder listings, guarded reads and the safe save, on real
// files in temporary folders.
#include "desktop/files/fs/access.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "files/files_support.h"
#include "support/unprivileged.h"

namespace desktop::files::fs {
namespace {

namespace stdfs = std::filesystem;
using base::test::read_file;
using base::test::write_file;
using test::make_tree;

// The tests compare these messages whole, so a changed word in the code that reports them has to
// be changed here too.
constexpr const char* k_outside = "This path is outside the project.";
constexpr const char* k_link_outside = "Links outside the project are not followed.";
constexpr const char* k_changed =
    "The file changed on disk. Your edits are kept here. Copy them before closing and reopening the file to load the "
    "disk version.";

// A unit is a width and a flag for tabs. An empty result means the text shows no usable step,
// which is different from a guessed default.
TEST(IndentationTest, TheFilesOwnUnitElseTheLanguages) {
  struct Case {
    std::string_view why;
    std::string_view text;
    std::optional<Indentation> unit;
  };
  // The unit comes from the step between levels, not from the deepest column: in the third case
  // the lines stand at 0, 4, 4 and 8, the blank line does not reset the level to 0, and both steps
  // are 4. A single space does count as a unit in "only alignment", so the comment case passes
  // because of the star and not because the step is small.
  const Case cases[] = {
      {"four spaces", "def f():\n    if x:\n        pass\n    return 1\n", Indentation{4, false}},
      {"two spaces", "a:\n  b:\n    c: 1\n  d: 2\n", Indentation{2, false}},
      {"blank lines keep the level", "if x:\n    a\n\n    b\n        c\n", Indentation{4, false}},
      {"tabs", "all:\n\tcc a\n\tcc b\n", Indentation{4, true}},
      {"a comment's star is no step", "/**\n * doc\n */\nint f() {\n    return 0;\n}\n", Indentation{4, false}},
      {"only alignment", "x = f(a,\n b)\n", Indentation{1, false}},
      {"CRLF lines", "if x:\r\n   a\r\n   b\r\n", Indentation{3, false}},
      {"nothing indented", "a\nb\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"a step wider than eight is no unit", "a\n            b\n", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detect_indentation(c.text), c.unit) << c.why;
  // A tab unit still carries a width, 4 for Go, and a language without a fixed unit gives an empty
  // result instead of a default.
  EXPECT_EQ(language_indentation("python"), (Indentation{4, false}));
  EXPECT_EQ(language_indentation("go"), (Indentation{4, true}));
  EXPECT_EQ(language_indentation("typescript"), std::nullopt);
}

// Each row runs against one tree. Refusals for parent references, absolute paths and a leading dot
// come from the path's spelling; those for links need the disk.
TEST(CheckedPathTest, ComponentsAndLinksDecide) {
  engine::test::TempFolder temp;
  const stdfs::path root = temp / "project";
  make_tree(root, {"a/b", "a/c d/\xff\xfe.txt", "x"});
  stdfs::create_symlink(root / "a/b", root / "inside-link");
  make_tree(temp.path(), {"secret"});
  stdfs::create_symlink(temp / "secret", root / "outside-link");
  // Results come back fully resolved, and the temporary folder may itself be reached through a
  // link, so expectations are built on the canonical root and not on the path the test made.
  const stdfs::path canonical = stdfs::canonical(root);

  struct Case {
    const char* relative;
    std::string expected;  // A path below the canonical root, or "!" and the message.
    const char* why;
  };
  const Case cases[] = {
      {"", "", "the empty path names the root"},
      {"a/./b", "a/b", "an inner current-folder reference is dropped"},
      {"a//b", "a/b", "a doubled separator is dropped"},
      {"a/", "a", "a trailing slash is dropped"},
      {"a/../x", std::string("!") + k_outside, "a parent reference is refused though it stays inside"},
      {"../x", std::string("!") + k_outside, "a parent reference leaves the project"},
      {"./a", std::string("!") + k_outside, "a leading current-folder reference"},
      {".", std::string("!") + k_outside, "the current folder alone"},
      {"/etc/passwd", std::string("!") + k_outside, "an absolute path"},
      {"inside-link", "a/b", "a link inside the project resolves to its target"},
      {"outside-link", std::string("!") + k_link_outside, "a link out of the project"},
      {"a/c d/\xff\xfe.txt", "a/c d/\xff\xfe.txt", "spaces and bytes that are not UTF-8"},
      {"missing", "!No such file or directory (os error 2)", "a missing file gives the system's text"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    auto result = checked_path(root, test.relative);
    // The leading "!" marks a row that must fail, and substr(1) drops it before the message is
    // compared.
    if (test.expected.starts_with('!')) {
      ASSERT_FALSE(result) << *result;
      EXPECT_EQ(result.error().message, test.expected.substr(1));
    } else {
      ASSERT_TRUE(result) << result.error().message;
      // The empty case is kept apart because appending an empty path adds a trailing separator:
      // "/p" / "" is "/p/", which does not compare equal to "/p".
      EXPECT_EQ(*result, test.expected.empty() ? canonical : canonical / test.expected);
    }
  }

  // A root that is itself a link is resolved first.
  stdfs::create_directory_symlink(root, temp / "root-link");
  auto through = checked_path(temp / "root-link", "a/b");
  ASSERT_TRUE(through) << through.error().message;
  EXPECT_EQ(*through, canonical / "a/b");
  // A refused path never touches the disk: the root need not exist.
  EXPECT_EQ(checked_path(temp / "nowhere", "../x").error().message, k_outside);
}

// Flattens each entry into one string so that a whole listing, its order and its marks are checked
// in a single comparison. An ignored folder "build" becomes "build/ (ignored)".
std::vector<std::string> names(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& entry : entries) out.push_back(entry.name + (entry.is_dir ? "/" : "") + (entry.ignored ? " (ignored)" : ""));
  return out;
}

TEST(ChildrenTest, SortsFoldersFirstThenLowerCasedThenExactBytes) {
  engine::test::TempFolder temp;
  // The literal "\xc3\xa9" "a" is split on purpose: a hex escape takes every hex digit that
  // follows, so an unsplit "a" would be read as part of the escape. A trailing slash asks
  // make_tree for a folder.
  make_tree(temp.path(), {"b", "A", "a", "z/", "\xc3\x89t\xc3\xa9", "\xc3\xa9" "a", "Zed/", "readme", "README"});
  auto listed = children(temp.path(), "");
  ASSERT_TRUE(listed) << listed.error().message;
  // É lower-cases to é, so "Été" sorts after "éa"; README before readme.
  EXPECT_EQ(names(*listed), (std::vector<std::string>{"z/", "Zed/", "A", "a", "b", "README", "readme",
                                                      "\xc3\xa9" "a", "\xc3\x89t\xc3\xa9"}));
}

// Only folders and regular files are listed: links (to a file or to a
// folder), pipes and sockets are left out, and so are version control
// folders of any kind; hidden names are kept.
TEST(ChildrenTest, ShowsHiddenNamesAndSkipsLinksVersionControlAndSpecialFiles) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {".gitignore", ".env", ".git/HEAD", ".hg/x", ".svn/", ".github/", "sub/f", "name\nwith newline",
                          "back\\slash", "\xff"});
  stdfs::create_symlink(temp / ".env", temp / "link");
  stdfs::create_directory_symlink(temp / "sub", temp / "folder-link");
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  // Binding a Unix socket to a path is what creates the file in the folder; nothing has to listen
  // on it. Closing the descriptor later does not remove that file.
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (temp / "sock").string();
  // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero,
  // which the copy below includes with its size() + 1 bytes.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  auto listed = children(temp.path(), "");
  ::close(socket_fd);
  ASSERT_TRUE(listed) << listed.error().message;
  // The name made of the single byte 0xff is shown as the replacement character, bytes ef bf bd,
  // and sorts last. The newline and the backslash stay in the names as they are.
  EXPECT_EQ(names(*listed), (std::vector<std::string>{".github/", "sub/", ".env", ".gitignore", "back\\slash",
                                                      "name\nwith newline", "\xef\xbf\xbd"}));
  // The path keeps the raw name; the folder's relative path is joined in.
  EXPECT_EQ(listed->back().path, stdfs::path("\xff"));
  // Paths in a listing are relative to the project root, not to the listed folder, so the file in
  // "sub" must come back as "sub/f".
  auto below = children(temp.path(), "sub");
  ASSERT_TRUE(below);
  ASSERT_EQ(below->size(), 1u);
  EXPECT_EQ((*below)[0].path, stdfs::path("sub/f"));
  EXPECT_EQ(children(temp.path(), "../x").error().message, k_outside);
  // A folder argument passes the same confinement as a file path, and listing a regular file gives
  // the system's own error text.
  EXPECT_EQ(children(temp.path(), "sub/f").error().message, "Not a directory (os error 20)");
}

TEST(ChildrenTest, IgnoreMarks) {
  engine::test::TempFolder temp;
  // In these specs the text after the first "=" becomes the file's content, so one line sets up
  // both the ignore files and the files they apply to.
  make_tree(temp.path(), {".gitignore=build/\n*.log\nkeep.txt\n", "build/.gitignore=!x.o\n", "build/x.o", "build/y",
                          "a.log", "src/.gitignore=!keep.txt\n/own.txt\n", "src/keep.txt", "src/own.txt",
                          "src/deep/own.txt", "src/deep/keep.txt", "keep.txt"});
  struct Case {
    const char* folder;
    std::vector<std::string> expected;
    const char* why;
  };
  // For "src", the root rule keep.txt matches first and the nearer !keep.txt overrides it, which
  // also carries down to src/deep. The rule /own.txt is tied to src, so src/own.txt is marked and
  // src/deep/own.txt is not. In "build" the folder itself is ignored, so !x.o cannot bring its
  // file back.
  const Case cases[] = {
      {"", {"build/ (ignored)", "src/", ".gitignore", "a.log (ignored)", "keep.txt (ignored)"}, "the root's own rules"},
      {"build", {".gitignore (ignored)", "x.o (ignored)", "y (ignored)"}, "inside an ignored folder, whitelists do not help"},
      {"src", {"deep/", ".gitignore", "keep.txt", "own.txt (ignored)"}, "a deeper negation un-ignores"},
      {"src/deep", {"keep.txt", "own.txt"}, "an anchored rule holds at its own folder only"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    auto listed = children(temp.path(), test.folder);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(names(*listed), test.expected);
  }
}

TEST(ChildrenTest, BadIgnoreFilesAddNoRulesAndTheListingGoesOn) {
  engine::test::TempFolder temp;
  std::string huge;
  // The loop writes just under one megabyte of rules, and the one that matters comes last. The
  // mark on a.tmp therefore shows that a large file is read to its end.
  for (int i = 0; i < 100000; ++i) huge += "rule" + std::to_string(i) + "\n";
  huge += "*.tmp\n";
  make_tree(temp.path(), {"big/a.tmp", "big/b", "odd/.gitignore=\xff\xfe\n*.o\n", "odd/x.o", "odd/y"});
  write_file(temp / "big/.gitignore", huge);
  auto big = children(temp.path(), "big");
  ASSERT_TRUE(big) << big.error().message;
  EXPECT_EQ(names(*big), (std::vector<std::string>{".gitignore", "a.tmp (ignored)", "b"}));
  auto odd = children(temp.path(), "odd");
  ASSERT_TRUE(odd);
  // The first line of this ignore file is not valid UTF-8, yet the *.o rule after it still
  // applies: a bad line does not cost the rest of the file.
  EXPECT_EQ(names(*odd), (std::vector<std::string>{".gitignore", "x.o (ignored)", "y"}));
  // An ignore file that is a folder cannot be read: no rules, no failure.
  make_tree(temp.path(), {"dir/.gitignore/", "dir/z"});
  auto dir = children(temp.path(), "dir");
  ASSERT_TRUE(dir);
  EXPECT_EQ(names(*dir), (std::vector<std::string>{".gitignore/", "z"}));
  // An ignore file its reader may not open: no rules, no failure.
  base::test::as_unprivileged([] {
    // Permission bits do not hold back root, so this part needs an ordinary user. The folder is
    // made inside the callback so that the same user owns it and may change its mode.
    engine::test::TempFolder own;
    make_tree(own.path(), {"locked/.gitignore=*\n", "locked/w"});
    ::chmod((own / "locked/.gitignore").c_str(), 0);
    auto locked = children(own.path(), "locked");
    ASSERT_TRUE(locked) << locked.error().message;
    // Had the "*" rule been read, both names would carry the ignored mark; their absence shows
    // that no rule was taken.
    EXPECT_EQ(names(*locked), (std::vector<std::string>{".gitignore", "w"}));
  });
}

// `size` bytes of text in lines of 100.
std::string text_of_size(std::size_t size) {
  std::string text(size, 'a');
  // Index 99 is the hundredth byte, so each full line is 99 letters and a break. A size of 250
  // gives breaks at 99 and 199 and a last line of 50 letters.
  for (std::size_t i = 99; i < size; i += 100) text[i] = '\n';
  return text;
}

TEST(PreviewTest, LimitsInOrder) {
  engine::test::TempFolder temp;
  // This is the longest line the preview accepts; one more letter is refused, with or without a
  // final break. The "line.txt" row also shows that the "\r" of a CRLF break is not counted, since
  // it would make 20,001.
  const std::string line(20'000, 'x');
  struct Case {
    std::string name;
    std::string content;
    std::string expected;  // "=" for the content itself, else the error.
  };
  // The zero-byte row passes its length, 4 + 1 + 4 = 9, because a string built from the bare
  // literal would stop at the zero and hold just "text".
  const Case cases[] = {
      {"exact.txt", text_of_size(k_preview_limit), "="},
      {"over.txt", text_of_size(k_preview_limit + 1), "Preview is limited to files up to 2 MiB."},
      {"empty.txt", "", "="},
      {"zero.txt", std::string("text\0more", 9), "Binary file. Text preview is unavailable."},
      {"latin1.txt", "caf\xe9", "This file is not UTF-8 text."},
      {"line.txt", line + "\n" + line + "\r\n" + line, "="},
      {"long.txt", "a\n" + line + "x\n", "This file has very long lines. Text preview is unavailable."},
      {"long-end.txt", line + "x", "This file has very long lines. Text preview is unavailable."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    write_file(temp / test.name, test.content);
    auto shown = preview(temp.path(), test.name);
    if (test.expected == "=") {
      ASSERT_TRUE(shown) << shown.error().message;
      EXPECT_EQ(shown->text, test.content);
      EXPECT_EQ(shown->language, "plaintext");
    } else {
      ASSERT_FALSE(shown);
      EXPECT_EQ(shown.error().message, test.expected);
    }
    // The text search's reader refuses the size, zero bytes and encoding,
    // but not long lines.
    const bool readable = test.content.size() <= k_preview_limit && test.content.find('\0') == std::string::npos &&
                          test.name != "latin1.txt";
    // Both long-line files must be readable here although the preview has just refused them. The
    // encoding case is picked out by name, as the test has no UTF-8 check of its own.
    EXPECT_EQ(text_file(temp / test.name).has_value(), readable);
  }
}

TEST(PreviewTest, LanguageFollowsTheNameAsPassedAndOnlyRegularFilesAreOpened) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {"main.rs=fn main() {}\n", "folder/"});
  // The link's name and its target's name call for different languages, so the result shows which
  // of the two is used.
  stdfs::create_symlink(temp / "main.rs", temp / "notes.txt");
  auto shown = preview(temp.path(), "notes.txt");
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ(shown->language, "plaintext");
  EXPECT_EQ(preview(temp.path(), "main.rs")->language, "rust");
  EXPECT_EQ(preview(temp.path(), "folder").error().message, "This is not a regular file.");

  // A FIFO in place of a file never blocks a reader.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
  // opened it in the plain way would hang the test instead of failing it.
  EXPECT_EQ(preview(temp.path(), "pipe").error().message, "This is not a regular file.");
  EXPECT_FALSE(text_file(temp / "pipe"));
  // A file swapped for a link after indexing is not followed by the search.
  make_tree(temp.path(), {"outside/secret=hidden"});
  // The target lies inside the same temporary folder, so it is the link itself that text_file
  // refuses. The preview above does follow a link that stays inside the project.
  stdfs::create_symlink(temp / "outside/secret", temp / "swapped");
  EXPECT_FALSE(text_file(temp / "swapped"));
  EXPECT_EQ(text_file(temp / "main.rs"), "fn main() {}\n");
  EXPECT_FALSE(text_file(temp / "missing"));
}

TEST(LineEndingTest, FirstBreakDecides) {
  // Later breaks have no say, and text without a break counts as Lf. A lone "\r" is not a break,
  // so "a\rb\n" is decided by its "\n".
  const std::pair<const char*, LineEnding::Value> cases[] = {
      {"a\r\nb\nc\n", LineEnding::CrLf}, {"a\nb\r\n", LineEnding::Lf}, {"no break", LineEnding::Lf},
      {"\nfirst", LineEnding::Lf},       {"\r\n", LineEnding::CrLf},   {"", LineEnding::Lf},
      {"a\rb\n", LineEnding::Lf},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(LineEnding::detect(text), expected) << text;
}

// Lists hidden names too, unlike a filtered listing, so a leftover temporary file would show up.
// The sort is needed because directory iteration has no fixed order.
std::vector<std::string> folder_names(const stdfs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : stdfs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SaveTest, WritesThroughATemporaryFileAndKeepsTheBits) {
  engine::test::TempFolder temp;
  const std::string crlf = "one\r\ntwo\r\n";
  write_file(temp / "doc.txt", crlf);
  ::chmod((temp / "doc.txt").c_str(), 0640);
  const std::string edited = "one\r\ntwo\r\nthree\r\n";
  // The third argument is the text as it was loaded, which save compares with the disk before it
  // writes the fourth. Line breaks pass through unchanged.
  auto saved = save(temp.path(), "doc.txt", crlf, edited);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(read_file(temp / "doc.txt"), edited);
  // Saving puts a new file in place of the old one, so the mode has to be carried over; 0640 would
  // otherwise give way to the new file's own bits.
  EXPECT_EQ(stdfs::status(temp / "doc.txt").permissions() & stdfs::perms::mask, static_cast<stdfs::perms>(0640));
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"doc.txt"});

  // A link inside the project stays a link; its target is replaced.
  stdfs::create_symlink(temp / "doc.txt", temp / "alias.txt");
  // The loaded text must now be what the first save wrote; passing the older text would be refused
  // as a change on disk.
  ASSERT_TRUE(save(temp.path(), "alias.txt", edited, "new"));
  EXPECT_TRUE(stdfs::is_symlink(temp / "alias.txt"));
  EXPECT_EQ(read_file(temp / "doc.txt"), "new");
}

TEST(SaveTest, RefusesWhatChangedOrCannotBeWritten) {
  engine::test::TempFolder temp;
  write_file(temp / "doc.txt", "loaded");
  // One more byte on disk than the document was loaded with.
  write_file(temp / "doc.txt", "loaded!");
  EXPECT_EQ(save(temp.path(), "doc.txt", "loaded", "mine").error().message, k_changed);
  EXPECT_EQ(read_file(temp / "doc.txt"), "loaded!");
  // Same length as the loaded text, with one letter different, so comparing sizes alone would miss
  // this change.
  write_file(temp / "doc.txt", "loadeD");
  EXPECT_EQ(save(temp.path(), "doc.txt", "loaded", "mine").error().message, k_changed);
  EXPECT_EQ(read_file(temp / "doc.txt"), "loadeD");

  write_file(temp / "ro.txt", "x");
  ::chmod((temp / "ro.txt").c_str(), 0444);
  // Replacing a file needs write permission on its folder, not on the file, so the system would
  // let this save through. The refusal has to come from a check of the file's own bits.
  EXPECT_EQ(save(temp.path(), "ro.txt", "x", "y").error().message, "This file is read only on disk.");
  EXPECT_EQ(read_file(temp / "ro.txt"), "x");

  // An empty loaded text does not turn a save into a create: a missing file stays an error.
  EXPECT_EQ(save(temp.path(), "gone.txt", "", "y").error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(save(temp.path(), "../x", "", "y").error().message, k_outside);
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(save(temp.path(), "pipe", "", "y").error().message, "This is not a regular file.");
  // After every refusal the folder holds just what the test put there: no temporary file and no
  // gone.txt.
  EXPECT_EQ(folder_names(temp.path()), (std::vector<std::string>{"doc.txt", "pipe", "ro.txt"}));

  // A folder its writer may not write into.
  base::test::as_unprivileged([] {
    engine::test::TempFolder own;
    make_tree(own.path(), {"locked/f=a"});
    ::chmod((own / "locked").c_str(), 0555);
    // The file itself is writable, but the temporary file cannot be created beside it. The mode is
    // restored before the assertions because a failed ASSERT leaves the callback at once, and
    // removing the temporary folder needs write permission on "locked".
    auto failed = save(own.path(), "locked/f", "a", "b");
    ::chmod((own / "locked").c_str(), 0755);
    ASSERT_FALSE(failed);
    // Just the start of the message is compared, since the path after it lies in a temporary
    // folder whose name differs between runs.
    EXPECT_TRUE(failed.error().message.starts_with("Permission denied (os error 13) at path \""))
        << failed.error().message;
    EXPECT_EQ(read_file(own / "locked/f"), "a");
    EXPECT_EQ(folder_names(own / "locked"), std::vector<std::string>{"f"});
  });
}

}  // namespace
}  // namespace desktop::files::fs
