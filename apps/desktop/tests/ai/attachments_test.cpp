// Mentions and attachments without a window: the token at the caret, the
// mention tokens, what a paste becomes, the search over a real fixture tree
// and staging real files into a real attachments folder.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "attachments/test_images.h"
#include "desktop/ai/attachments/attachments.h"
#include "engine/attachments/image_check.h"
#include "support/temp_folder.h"

namespace desktop::ai::attachments {
namespace {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;

// Creates the missing parent folders first, so a test can name a nested path in one call. Opening
// truncates, so a second call with the same path replaces the content; the tests use that to swap
// the .gitignore and to change a source that is already staged.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(MentionToken, TheTokenAtTheCaret) {
  struct Case {
    const char* text;
    // A byte offset, not a character count: after an ideographic space, which takes three bytes,
    // the @ stands at 3 and the caret behind "@x" at 5.
    std::size_t cursor;
    std::optional<MentionToken> token;
  };
  // The @ must open the text or follow white space, so "mail@example" and "@a@b" give none. The
  // token ends at the caret, not at the end of the word: "see @src" with the caret at 6 gives
  // start 4, end 6 and the query "s".
  const std::vector<Case> cases = {
      {"@", 1, MentionToken{0, 1, ""}},
      {"see @src", 8, MentionToken{4, 8, "src"}},
      {"see @src", 6, MentionToken{4, 6, "s"}},
      {"mail@example", 12, std::nullopt},
      {"@src ", 5, std::nullopt},
      {"@a@b", 4, std::nullopt},
      {"line\n@x", 7, MentionToken{5, 7, "x"}},
      {"tab\t@x", 6, MentionToken{4, 6, "x"}},
      // An ideographic space counts as white space, before and inside.
      {"\xE3\x80\x80@x", 5, MentionToken{3, 5, "x"}},
      {"@a\xE3\x80\x80" "b", 6, std::nullopt},
      // A caret inside a character, or past the end.
      {"@\xC3\xA9", 2, std::nullopt},
      {"@x", 3, std::nullopt},
      {"no mention", 10, std::nullopt},
      // A backslash is an ordinary byte of a name.
      {"@src\\ui", 7, MentionToken{0, 7, "src\\ui"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(token(c.text, c.cursor), c.token) << c.text << " at " << c.cursor;
  // The token keeps the bytes as typed; lower case and the forward slash come only with this
  // separate step, which the fixture below also applies before it searches.
  EXPECT_EQ(normalized_query("SRC/Main"), "src/main");
  EXPECT_EQ(normalized_query("a\\B"), "a/b") << "a backslash is read as the separator";
}

TEST(MentionToken, TextIdAndLabel) {
  struct Case {
    protocol::AttachmentKind kind;
    const char* name;
    const char* text;
    const char* label;
    const char* id_prefix;
  };
  // The text carries the whole name and the label just its last part. A folder's text ends in a
  // slash, a name with a space is put in quotes, and a byte that is not UTF-8 becomes U+FFFD in
  // both.
  const std::vector<Case> cases = {
      {protocol::AttachmentKind::Folder, "src/ui", "@src/ui/", "ui", "folder:"},
      {protocol::AttachmentKind::File, "notes/my file.txt", "@\"notes/my file.txt\"", "my file.txt", "file:"},
      {protocol::AttachmentKind::File, "README.md", "@README.md", "README.md", "file:"},
      {protocol::AttachmentKind::File, "a\\b.txt", "@a\\b.txt", "a\\b.txt", "file:"},
      {protocol::AttachmentKind::File, "bad\xFFname", "@bad\xEF\xBF\xBDname", "bad\xEF\xBF\xBDname", "file:"},
      // The chip shows what would reorder or hide part of the name; the
      // agent gets the name itself.
      {protocol::AttachmentKind::File, "evil\u202Etxt.exe", "@evil\u202Etxt.exe", "evil<U+202E>txt.exe", "file:"},
      {protocol::AttachmentKind::File, "src/a\u200Bb", "@src/a\u200Bb", "a<U+200B>b", "file:"},
  };
  for (const Case& c : cases) {
    protocol::Attachment attachment;
    attachment.kind = c.kind;
    attachment.name = c.name;
    // The absolute path differs from the name on purpose: no expected text or label contains
    // /work/app, so a token built from the path would fail here.
    attachment.path = fs::path("/work/app") / c.name;
    const fendrel_base::input::InlineToken made = mention_token(attachment);
    EXPECT_EQ(made.text().view(), c.text) << c.name;
    EXPECT_EQ(made.label().view(), c.label) << c.name;
    // Only the start of the id is fixed, which keeps folders and files apart; the rest of it is
    // left open.
    EXPECT_TRUE(made.id().view().starts_with(c.id_prefix)) << c.name;
    EXPECT_TRUE(made.validate().has_value()) << c.name << ": the input takes the token";
  }
}

TEST(Paste, WhatAnItemBecomes) {
  const auto text = [](std::size_t size) { return fendrel::ClipboardString{std::string(size, 'a'), std::nullopt}; };
  // Three bytes that form no real PNG are enough, because the kind follows from the type of the
  // clipboard entry and not from decoding it.
  const fendrel::Image png(fendrel::ImageFormat::Png, {1, 2, 3});
  const fendrel::ExternalPaths paths{{"/a", "/b"}};
  struct Case {
    const char* what;
    std::vector<fendrel::ClipboardEntry> entries;
    PasteKind kind;
  };
  // Paths win over an image and an image over text, wherever they stand in the entry list. Text
  // alone is an attachment from 32,768 to 262,144 bytes, both ends included; shorter and longer
  // text goes to the input.
  const std::vector<Case> cases = {
      {"paths", {paths}, PasteKind::Paths},
      {"paths before an image and text", {text(40000), png, paths}, PasteKind::Paths},
      {"an image", {png}, PasteKind::Image},
      {"an image and text", {text(10), png}, PasteKind::Image},
      {"32,767 bytes", {text(32767)}, PasteKind::Input},
      {"32,768 bytes", {text(32768)}, PasteKind::Text},
      {"262,144 bytes", {text(262144)}, PasteKind::Text},
      {"262,145 bytes", {text(262145)}, PasteKind::Input},
      {"nothing", {}, PasteKind::Input},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paste_kind(fendrel::ClipboardItem{c.entries}), c.kind) << c.what;

  // A line break at the end opens no further line and \r\n counts as one break, so "a\r\nb\r\n"
  // has 2 lines. An empty line in the middle counts, so "a\n\nb" has 3.
  struct Lines {
    const char* text;
    std::size_t lines;
  };
  for (const Lines& c : std::vector<Lines>{{"a\nb\n", 2}, {"a\r\nb", 2}, {"a\r\nb\r\n", 2}, {"a", 1}, {"a\n\nb", 3}})
    EXPECT_EQ(line_count(c.text), c.lines) << c.text;
  EXPECT_EQ(pasted_text("one\ntwo\nthree").name, "Pasted text · 3 lines");
  EXPECT_EQ(pasted_text("x").kind, protocol::AttachmentKind::Selection);
}

// A project with ignored, hidden and linked entries.
struct MentionTree : ::testing::Test {
  engine::test::TempFolder root;
  engine::test::TempFolder outside;
  // Passed to each search together with the number 0. While the two agree the search runs; a test
  // that sets this to 1 retires it.
  std::atomic<std::uint64_t> generation{0};

  // The entries that must stay out of the results carry "src" in their names too, so the query
  // "src" would show any of them as soon as a rule stopped working.
  void SetUp() override {
    write_file(root.path() / ".gitignore", "build/\n*.log\n");
    write_file(root.path() / "src" / "main.rs", "fn main() {}\n");
    write_file(root.path() / "src" / "ui" / "button.rs", "");
    write_file(root.path() / "src" / "Main.txt", "");
    write_file(root.path() / "build" / "src-out.o", "");
    write_file(root.path() / "src" / "trace.log", "");
    write_file(root.path() / ".git" / "src-config", "");
    write_file(root.path() / ".github" / "src-ci.yml", "");
    // On Linux a backslash is an ordinary byte of a file name, so this is one file directly in the
    // root and not a file inside src. The search still lists it as "src/odd.rs".
    write_file(root.path() / "src\\odd.rs", "");
    write_file(outside.path() / "src-secret.txt", "");
    fs::create_directory_symlink(outside.path(), root.path() / "src-link");
  }
  // Goes the way a typed query goes: normalized first, then searched under number 0. The root is
  // dereferenced unchecked, so it must exist, and a test that raises the generation has to call
  // this before it does.
  std::vector<std::string> names(std::string_view query) {
    std::vector<std::string> listed;
    for (const protocol::Attachment& a : search(*search_root(root.path()), normalized_query(query), generation, 0))
      listed.push_back(a.name);
    return listed;
  }
};

TEST_F(MentionTree, QueriesListSortedNamesThatTheIgnoreRulesAllow) {
  // The order ignores case: "src/main.rs" comes before "src/Main.txt" because r sorts before t,
  // while a plain byte order would put the capital M first. The match is made on the relative
  // path, which is why "src/ui/button.rs" is a hit.
  const std::vector<std::string> expected = {".github/src-ci.yml", "src", "src/main.rs", "src/Main.txt",
                                             "src/odd.rs", "src/ui", "src/ui/button.rs"};
  EXPECT_EQ(names("src"), expected);
  EXPECT_EQ(names("src"), expected) << "the same query gives the same rows";
  EXPECT_EQ(names("SRC/Main"), (std::vector<std::string>{"src/main.rs", "src/Main.txt"}));
  EXPECT_EQ(names("src\\o"), std::vector<std::string>{"src/odd.rs"})
      << "a backslash, in a name as in the query, is written as the separator";
  EXPECT_EQ(names("secret"), std::vector<std::string>{}) << "a link is never walked";
  EXPECT_EQ(names("link"), std::vector<std::string>{}) << "nor listed";
  EXPECT_EQ(names("config"), std::vector<std::string>{}) << "nothing of .git";
  EXPECT_EQ(names(".github"), (std::vector<std::string>{".github", ".github/src-ci.yml"})) << "hidden entries";

  const std::vector<protocol::Attachment> found =
      search(*search_root(root.path()), "ui", generation, 0);
  // The ignored "build" folder contains the letters "ui" as well, so a count of two also shows
  // that the ignore rules hold for this query.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, protocol::AttachmentKind::Folder);
  // The search reports paths below the resolved root, so the expected path is resolved too, in
  // case the temporary folder is reached through a link.
  EXPECT_EQ(found[1].path, fs::canonical(root.path()) / "src" / "ui" / "button.rs");
}

// The names of `folder` in the order the file system lists them.
std::vector<std::string> mention_listed(const fs::path& folder) {
  std::vector<std::string> out;
  DIR* directory = ::opendir(folder.c_str());
  if (!directory)
    return out;
  while (const dirent* entry = ::readdir(directory)) {
    // Copied at once, because the next readdir call may overwrite the entry it returned.
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      out.push_back(name);
  }
  ::closedir(directory);
  return out;
}

// The walk keeps the first 40 matches it meets, in the file system's order
// of each folder, and only then sorts them.
TEST_F(MentionTree, AtMostFortyAndAStaleSearchStops) {
  // Starting at 100 gives every name three digits, f100 to f159, so sorting by text and by number
  // agree.
  for (int i = 0; i < 60; ++i)
    write_file(root.path() / "many" / ("f" + std::to_string(100 + i)), "");
  // The slash at the end keeps the folder "many" itself out of the matches, so all forty places go
  // to its files.
  const std::vector<std::string> listed = names("many/");
  ASSERT_EQ(listed.size(), 40u);
  std::vector<std::string> met = mention_listed(root.path() / "many");
  ASSERT_EQ(met.size(), 60u);
  // Cut before sorting, as the walk does. Sorting first would always leave f100 to f139, whatever
  // order the folder was read in.
  met.resize(40);
  for (std::string& name : met)
    name = "many/" + name;
  std::sort(met.begin(), met.end());
  EXPECT_EQ(listed, met) << "the first forty met, sorted";
  generation = 1;
  // The search still holds number 0 while the generation is now 1.
  EXPECT_TRUE(search(*search_root(root.path()), "", generation, 0).empty()) << "a retired search walks nothing";
  EXPECT_FALSE(search_root(root.path() / "missing").has_value());
}

// Names that differ only in case sort alike: they keep the order in which
// the file system lists them.
TEST_F(MentionTree, NamesAlikeButForCaseKeepTheFileSystemsOrder) {
  for (int i = 0; i < 8; ++i) {
    write_file(root.path() / "cases" / ("Note" + std::to_string(i) + ".md"), "");
    write_file(root.path() / "cases" / ("note" + std::to_string(i) + ".md"), "");
  }
  // Takes the names pair by pair: for each digit the listing is scanned once and yields its two
  // spellings in the order met. If note3.md is listed before Note3.md, the expected rows keep it
  // so, between the pairs for 2 and 4.
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i)
    for (const std::string& name : mention_listed(root.path() / "cases"))
      if (name == "Note" + std::to_string(i) + ".md" || name == "note" + std::to_string(i) + ".md")
        expected.push_back("cases/" + name);
  EXPECT_EQ(names("cases/"), expected);
}

TEST_F(MentionTree, AHugeIgnoreFileAndAnUnreadableFolderAreNoObstacle) {
  std::string rules;
  for (int i = 0; i < 100000; ++i)
    rules += "generated-" + std::to_string(i) + "/\n";
  // Put last, behind 100,000 rules that match nothing here, so it takes effect only if the whole
  // file is read.
  rules += "build/\n";
  // Replaces the fixture's .gitignore, so *.log is no longer ignored in this test.
  write_file(root.path() / ".gitignore", rules);
  write_file(root.path() / "locked" / "src-hidden.rs", "");
  ::chmod((root.path() / "locked").c_str(), 0);
  // The folder has mode 0 for this call alone. Its permissions come back before the first
  // expectation, so its content can be removed again even when one fails.
  const std::vector<std::string> listed = names("src");
  ::chmod((root.path() / "locked").c_str(), 0700);
  // Nothing is expected of locked/src-hidden.rs, since a test run as root can read the folder in
  // spite of its mode.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "src/main.rs"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "build/src-out.o"), listed.end()) << "the last rule still holds";
}

struct Staging : ::testing::Test {
  engine::test::TempFolder data;
  engine::test::TempFolder sources;
  // Only names the folder and does not create it: one test relies on it being absent until
  // something is copied.
  fs::path folder() const { return data.path() / "attachments"; }
  // Writes the source and stages it in one step. The result holds either the attachment or the
  // text of the refusal.
  Staged stage(const std::string& name, std::string_view bytes) {
    write_file(sources.path() / name, bytes);
    return stage_path(folder(), sources.path() / name);
  }
};

TEST_F(Staging, FilesFoldersAndImagesByExtensionAndContent) {
  const std::string png = engine::test::encode_png(8, 8);
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<protocol::AttachmentKind> kind;  // none: refused
    std::string stored;                            // the copy's name after "context-XXXXXX-"
  };
  // The extension decides whether a file is treated as an image, and the content then decides the
  // suffix added to the copy: PNG bytes in "really.heic" give "really.heic.png", while the same
  // bytes in "notes.txt" stay a plain file. The size limit itself is still accepted; one byte more
  // is refused.
  const std::vector<Case> cases = {
      {"shot.png", png, protocol::AttachmentKind::Image, "shot.png.png"},
      {"photo.JPEG", engine::test::encode_jpeg(8, 8), protocol::AttachmentKind::Image, "photo.JPEG.jpg"},
      {"a.gif", engine::test::encode_gif(8, 8), protocol::AttachmentKind::Image, "a.gif.gif"},
      {"a.webp", engine::test::encode_webp(8, 8), protocol::AttachmentKind::Image, "a.webp.webp"},
      {"drawing.svg", "<svg/>", std::nullopt, ""},
      {"camera.heic", "not a picture", std::nullopt, ""},
      {"really.heic", png, protocol::AttachmentKind::Image, "really.heic.png"},
      {"notes.txt", png, protocol::AttachmentKind::File, "notes.txt"},
      {"big.bin", std::string(k_max_file_bytes, 'x'), protocol::AttachmentKind::File, "big.bin"},
      {"bigger.bin", std::string(k_max_file_bytes + 1, 'x'), std::nullopt, ""},
      {"huge.png", engine::test::png_claiming(100000, 100000), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Staged result = stage(c.name, c.bytes);
    if (!c.kind) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
      if (c.name.ends_with(".bin")) {
        EXPECT_NE(std::get<std::string>(result).find(c.name), std::string::npos)
            << c.name << ": the limit's message names the file: " << std::get<std::string>(result);
      } else {
        // The expected text comes from running the image check on the same bytes, so its wording
        // is not repeated here.
        const base::Result<std::string> checked = engine::attachments::image_type(c.bytes);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(std::get<std::string>(result), checked.error().message) << c.name << ": the image check's text as it comes";
      }
      continue;
    }
    // The refusal text is read only when the assertion fails; on success the variant holds no
    // string and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<protocol::Attachment>(result))
        << c.name << ": " << std::get<std::string>(result);
    const protocol::Attachment& a = std::get<protocol::Attachment>(result);
    EXPECT_EQ(a.kind, *c.kind) << c.name;
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.path.parent_path(), fs::canonical(folder())) << c.name;
    const std::string copy = a.path.filename().string();
    EXPECT_EQ(copy.substr(0, 8), "context-") << copy;
    // "context-" takes bytes 0 to 7 and the six varying characters 8 to 13, so the rest starts at
    // 14: "context-ab12CD-notes.txt" leaves "-notes.txt".
    EXPECT_EQ(copy.substr(14), "-" + c.stored) << copy;
    EXPECT_EQ(fs::file_size(a.path), c.bytes.size()) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(a.path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the attachments folder is the user's alone";

  // The copy is what was attached, whatever the source does after.
  const Staged kept = stage("draft.txt", "first");
  write_file(sources.path() / "draft.txt", "changed");
  std::ifstream copy(std::get<protocol::Attachment>(kept).path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "first");
}

TEST_F(Staging, FoldersLinksAndThingsThatAreNotFiles) {
  fs::create_directories(sources.path() / "docs");
  const Staged folder_result = stage_path(folder(), sources.path() / "docs");
  ASSERT_TRUE(std::holds_alternative<protocol::Attachment>(folder_result));
  EXPECT_EQ(std::get<protocol::Attachment>(folder_result).kind, protocol::AttachmentKind::Folder);
  EXPECT_EQ(std::get<protocol::Attachment>(folder_result).path, fs::canonical(sources.path() / "docs"));
  // Must be checked before the next file is staged, because the first copy creates the folder.
  EXPECT_FALSE(fs::exists(folder())) << "a folder is not copied";

  write_file(sources.path() / "real.txt", "x");
  fs::create_symlink(sources.path() / "real.txt", sources.path() / "alias.txt");
  const Staged linked = stage_path(folder(), sources.path() / "alias.txt");
  ASSERT_TRUE(std::holds_alternative<protocol::Attachment>(linked));
  EXPECT_EQ(std::get<protocol::Attachment>(linked).name, "real.txt") << "named as the file it points to";

  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a staging that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((sources.path() / "pipe").c_str(), 0600), 0);
  const Staged pipe = stage_path(folder(), sources.path() / "pipe");
  ASSERT_TRUE(std::holds_alternative<std::string>(pipe)) << "a FIFO is refused at once, never waited on";
  EXPECT_EQ(std::get<std::string>(pipe), "Only regular files can be attached.");

  const Staged device = stage_path(folder(), "/dev/null");
  ASSERT_TRUE(std::holds_alternative<std::string>(device));
  EXPECT_EQ(std::get<std::string>(device), "Only regular files can be attached.");

  const fs::path socket_path = sources.path() / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
  // Binding is what creates the socket's entry in the file system; without it there would be no
  // path to stage.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const Staged socket_result = stage_path(folder(), socket_path);
  ::close(fd);
  // Only the refusal is checked for a socket, not its wording.
  EXPECT_TRUE(std::holds_alternative<std::string>(socket_result));

  const Staged missing = stage_path(folder(), sources.path() / "gone.txt");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory") << "the system's text as it comes";

  // The image check's text as it comes: no path put before it.
  write_file(sources.path() / "notes.png", "plain text");
  // The counterpart of the PNG bytes in "notes.txt": here the extension asks for an image and the
  // content is none, so the file is refused instead of being attached as a plain one.
  const Staged not_image = stage_path(folder(), sources.path() / "notes.png");
  ASSERT_TRUE(std::holds_alternative<std::string>(not_image));
  EXPECT_EQ(std::get<std::string>(not_image), "This image could not be decoded.");

  // A path that is not UTF-8 cannot travel to the engine: it is refused by
  // its repaired name, and nothing is copied.
  write_file(sources.path() / "odd\xFF.txt", "x");
  const Staged odd = stage_path(folder(), sources.path() / "odd\xFF.txt");
  ASSERT_TRUE(std::holds_alternative<std::string>(odd));
  // The bytes EF BF BD are U+FFFD, which stands in for the invalid FF in the message.
  EXPECT_NE(std::get<std::string>(odd).find("odd\xEF\xBF\xBD.txt cannot be attached: its path is not valid UTF-8."),
            std::string::npos)
      << std::get<std::string>(odd);
}

TEST_F(Staging, PastedImages) {
  const Staged bmp = stage_image(folder(), engine::test::bmp_image());
  ASSERT_TRUE(std::holds_alternative<protocol::Attachment>(bmp)) << std::get<std::string>(bmp);
  // Pasted bytes come without a file name, so the attachment gets this fixed one.
  EXPECT_EQ(std::get<protocol::Attachment>(bmp).name, "Screenshot.png") << "a bitmap becomes a PNG";
  EXPECT_TRUE(std::get<protocol::Attachment>(bmp).path.filename().string().ends_with("-Screenshot.png"));

  // These bytes are no picture at all, yet the refusal speaks of size: the limit is applied before
  // any decoding.
  const Staged big = stage_image(folder(), std::string(k_max_file_bytes + 1, 'B'));
  ASSERT_TRUE(std::holds_alternative<std::string>(big));
  EXPECT_EQ(std::get<std::string>(big), "Clipboard images must be 20 MiB or smaller before conversion.");
}

}  // namespace
}  // namespace desktop::ai::attachments
