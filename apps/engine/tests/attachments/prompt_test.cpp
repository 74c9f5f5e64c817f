// Preparing a message's attachments: the limits, the checks against the disk,
// the attached-context block and the images, and base64.
#include "engine/attachments/prompt.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attachments/test_images.h"
#include "support/temp_folder.h"

namespace engine::attachments {
namespace {

namespace fs = std::filesystem;
using protocol::Attachment;
using protocol::AttachmentKind;

// Starts with a blank line that parts the user's text from the block, and ends in a newline
// because the JSON array follows directly.
constexpr std::string_view k_header =
    "\n\nAttached context (JSON; selected code is a snapshot of the editor, including unsaved changes):\n";

// Leaves content and lines unset, which the context block writes as null.
Attachment item(std::string name, fs::path path, AttachmentKind kind) {
  return Attachment{std::move(name), std::move(path), kind, std::nullopt, std::nullopt};
}

// A selection carries its own text and a line range of 3 to 5, so the default path need not exist
// on disk: prepare is expected not to read it.
Attachment selection(std::optional<std::string> content, fs::path path = "/project/main.cpp") {
  return Attachment{"main.cpp", std::move(path), AttachmentKind::Selection, std::move(content),
                    std::pair<std::uint64_t, std::uint64_t>{3, 5}};
}

// Turns success into an empty string, so a table row can expect success with "" and a failure with
// its exact message, through one comparison.
std::string error_of(const Result<Prompt>& result) { return result ? std::string() : result.error().message; }

// A folder holding one of everything that can be attached.
class PromptTest : public testing::Test {
 protected:
  // Runs before each test on a fresh fixture object, so a test may add files without affecting the
  // others. write_picture_file writes any bytes as they are, so it serves for the text files too.
  void SetUp() override {
    test::write_picture_file(temp / "notes.txt", "notes\n");
    fs::create_directory(temp / "src");
    png = test::encode_png(6, 4);
    test::write_picture_file(temp / "shot.png", png);
    test::write_picture_file(temp / "SKILL.md", "# Skill\n");
  }

  Attachment file() const { return item("notes.txt", temp / "notes.txt", AttachmentKind::File); }
  Attachment folder() const { return item("src", temp / "src", AttachmentKind::Folder); }
  Attachment image() const { return item("shot.png", temp / "shot.png", AttachmentKind::Image); }
  // The name differs from the file name on purpose: messages such as "Attachment unavailable:
  // review." can then be seen to use the attachment's name and not its path.
  Attachment skill() const { return item("review", temp / "SKILL.md", AttachmentKind::Skill); }

  test::TempFolder temp;
  // The same bytes as shot.png, kept so that a test can work out the expected base64 and build
  // larger files from a valid picture.
  std::string png;
};

TEST_F(PromptTest, RefusesNineAttachmentsBeforeReadingAny) {
  // Nine copies of one attachment that is fine by itself, so the count is the only thing to
  // refuse. The eight left at the end also show that duplicates are accepted.
  std::vector<Attachment> nine(9, file());
  EXPECT_EQ(error_of(prepare("hi", nine)), "Attach at most 8 items per message.");
  // Nothing is looked at first: a missing file does not change the answer.
  nine[0] = item("gone", temp / "gone", AttachmentKind::File);
  EXPECT_EQ(error_of(prepare("hi", nine)), "Attach at most 8 items per message.");
  // With eight items the count no longer hides the missing path, so the first item must be put
  // back before success can be expected.
  nine.pop_back();
  nine[0] = file();
  EXPECT_TRUE(prepare("hi", nine));
}

// One row of the table below; why is printed by SCOPED_TRACE when the row fails.
struct LimitCase {
  const char* why;
  std::vector<Attachment> attachments;
  std::string expected;  // empty: the preparation succeeds
};

TEST_F(PromptTest, ChecksEachAttachmentAgainstItsKindAndTheDisk) {
  // These two names tell what the attachment was when it was picked, while the disk now holds the
  // opposite kind. The paths exist, so the answer must be a changed type and not a missing file.
  test::write_picture_file(temp / "was-folder", "now a file");
  fs::create_directory(temp / "was-file");
  // Links are judged by what they point to: one to a picture passes as an image and one to a
  // folder as a folder.
  fs::create_symlink(temp / "shot.png", temp / "shot-link.png");
  fs::create_symlink(temp / "src", temp / "src-link");
  // create_symlink does not need its target to exist, so this makes a link whose own entry is
  // there but leads nowhere. It must count as unavailable.
  fs::create_symlink(temp / "nowhere", temp / "dangling");
  test::write_picture_file(temp / "picture.bmp", test::bmp_image());
  // 5242881 is 5 * 1024 * 1024 + 1, one byte over the limit. The file still begins with a valid
  // picture, so its size is the only reason to refuse it.
  test::write_picture_file(temp / "huge.png", png + std::string(5242881 - png.size(), '\0'));

  // The selection limit is 256 * 1024 = 262144 bytes, tested at that size and one above. Missing
  // content gives the same message as too much of it. The last row holds a good file and then two
  // failures, and expects the message of the earlier one.
  const std::vector<LimitCase> cases = {
      {"a selection of exactly 256 KiB", {selection(std::string(262144, 'a'))}, ""},
      {"a selection one byte over", {selection(std::string(262145, 'a'))}, "Selected code must be 256 KiB or smaller."},
      {"a selection without content", {selection(std::nullopt)}, "Selected code must be 256 KiB or smaller."},
      {"a selection of a file that is gone: nothing is read for it", {selection("x", temp / "gone.cpp")}, ""},
      {"a deleted file",
       {item("gone.txt", temp / "gone.txt", AttachmentKind::File)},
       "Attachment unavailable: gone.txt. Remove it and attach it again."},
      {"a deleted image",
       {item("gone.png", temp / "gone.png", AttachmentKind::Image)},
       "Attachment unavailable: gone.png. Remove it and attach it again."},
      {"a deleted skill",
       {item("review", temp / "gone.md", AttachmentKind::Skill)},
       "Attachment unavailable: review. Remove it and attach it again."},
      {"a link to nothing",
       {item("dangling", temp / "dangling", AttachmentKind::File)},
       "Attachment unavailable: dangling. Remove it and attach it again."},
      {"a folder that became a file",
       {item("was-folder", temp / "was-folder", AttachmentKind::Folder)},
       "Attachment type changed: was-folder."},
      {"a file that became a folder",
       {item("was-file", temp / "was-file", AttachmentKind::File)},
       "Attachment type changed: was-file."},
      {"an image that is a folder", {item("src", temp / "src", AttachmentKind::Image)}, "Attachment type changed: src."},
      {"a link to a picture", {item("shot", temp / "shot-link.png", AttachmentKind::Image)}, ""},
      {"a link to a folder", {item("src", temp / "src-link", AttachmentKind::Folder)}, ""},
      {"an image of a refused format",
       {item("picture.bmp", temp / "picture.bmp", AttachmentKind::Image)},
       "Use a PNG, JPEG, GIF, or WebP image."},
      {"an image file over 5 MiB",
       {item("huge.png", temp / "huge.png", AttachmentKind::Image)},
       (temp / "huge.png").string() + " exceeds the 5 MiB attachment limit."},
      {"the first failure is the one reported",
       {file(), item("gone.txt", temp / "gone.txt", AttachmentKind::File), selection(std::nullopt)},
       "Attachment unavailable: gone.txt. Remove it and attach it again."},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.why);
    const auto prompt = prepare("look", c.attachments);
    EXPECT_EQ(error_of(prompt), c.expected);
  }
}

// Four images of 5 MiB make 20 MiB and are refused; three make 15 MiB and pass.
TEST_F(PromptTest, KeepsTheImagesOfOneMessageUnderEighteenMebibytes) {
  // Valid pictures padded after IEND to exactly 5 MiB each.
  std::vector<Attachment> images;
  for (int i = 0; i < 4; ++i) {
    std::string bytes = test::encode_png(8, 8, {}, static_cast<std::uint32_t>(i + 1));
    // Exactly the limit for one file, so no image is refused alone and only the total can fail.
    bytes.resize(5242880, '\0');
    const fs::path path = temp / ("big" + std::to_string(i) + ".png");
    test::write_picture_file(path, bytes);
    images.push_back(item(path.filename().string(), path, AttachmentKind::Image));
  }
  EXPECT_EQ(error_of(prepare("", images)), "Keep the images in one message under 18 MiB in total.");
  // The total must count file bytes and not base64: these three encode to 3 * 6990508 = 20971524
  // characters, more than 18 MiB (18874368), and are still accepted.
  images.pop_back();
  const auto prompt = prepare("", images);
  ASSERT_TRUE(prompt) << prompt.error().message;
  ASSERT_EQ(prompt->images.size(), 3u);
  for (const PromptImage& image : prompt->images) {
    EXPECT_EQ(image.media_type, "image/png");
    // 5242880 / 3 rounds up to 1747627 groups of four characters, the last one padded.
    EXPECT_EQ(image.data.size(), 6990508u);  // 4 * ceil(5242880 / 3)
  }
}

TEST_F(PromptTest, WritesTheAttachedContextBlock) {
  // The quotes, the newline and the tab each need a JSON escape, so the block shows all three
  // being written.
  Attachment code = selection("int x = \"y\";\n\treturn x;", temp / "main.cpp");
  // The skill stands between two listed items to show that it is left out of the block and
  // returned in skills, while the others keep the order given.
  const auto prompt = prepare("Fix it", {file(), skill(), folder(), code, image()});
  ASSERT_TRUE(prompt) << prompt.error().message;
  const std::string root = temp.path().string();
  // The layout is compared exactly: two spaces of indent, a fixed order of keys, and null where a
  // value is absent. The root is put in as it stands, so this relies on a temporary path without
  // characters that JSON escapes.
  const std::string expected = "Fix it" + std::string(k_header) +
                               "[\n"
                               "  {\n"
                               "    \"name\": \"notes.txt\",\n"
                               "    \"path\": \"" + root + "/notes.txt\",\n"
                               "    \"kind\": \"file\",\n"
                               "    \"content\": null,\n"
                               "    \"lines\": null\n"
                               "  },\n"
                               "  {\n"
                               "    \"name\": \"src\",\n"
                               "    \"path\": \"" + root + "/src\",\n"
                               "    \"kind\": \"folder\",\n"
                               "    \"content\": null,\n"
                               "    \"lines\": null\n"
                               "  },\n"
                               "  {\n"
                               "    \"name\": \"main.cpp\",\n"
                               "    \"path\": \"" + root + "/main.cpp\",\n"
                               "    \"kind\": \"selection\",\n"
                               "    \"content\": \"int x = \\\"y\\\";\\n\\treturn x;\",\n"
                               "    \"lines\": [\n"
                               "      3,\n"
                               "      5\n"
                               "    ]\n"
                               "  },\n"
                               "  {\n"
                               "    \"name\": \"shot.png\",\n"
                               "    \"path\": \"" + root + "/shot.png\",\n"
                               "    \"kind\": \"image\",\n"
                               "    \"content\": null,\n"
                               "    \"lines\": null\n"
                               "  }\n"
                               "]";
  EXPECT_EQ(prompt->text, expected);
  // The image goes to the agent a second time, as a picture.
  ASSERT_EQ(prompt->images.size(), 1u);
  EXPECT_EQ(prompt->images[0], (PromptImage{temp / "shot.png", base64(png), "image/png"}));
  ASSERT_EQ(prompt->skills.size(), 1u);
  EXPECT_EQ(prompt->skills[0], skill());
}

// When has_block is false, expected_start is the whole text and not just its beginning.
struct TextCase {
  const char* why;
  std::string text;
  std::vector<Attachment> attachments;
  std::string expected_start;
  bool has_block;
};

TEST_F(PromptTest, FillsAnEmptyTextOnlyWhenSomethingIsAttached) {
  const std::vector<TextCase> cases = {
      {"no attachments keep the text", "hello", {}, "hello", false},
      {"no attachments keep an empty text", "", {}, "", false},
      {"an empty text with a file", "", {file()}, "Use the attached context.\n\nAttached context (JSON;", true},
      {"an empty text with only a skill", "", {skill()}, "Use the selected skill.", false},
      {"a text with only a skill", "Review this", {skill()}, "Review this", false},
      {"an empty text with a skill and a file", "", {skill(), file()}, "Use the attached context.", true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.why);
    const auto prompt = prepare(c.text, c.attachments);
    ASSERT_TRUE(prompt) << prompt.error().message;
    EXPECT_TRUE(prompt->text.starts_with(c.expected_start)) << prompt->text;
    EXPECT_EQ(prompt->text.find("Attached context (JSON;") != std::string::npos, c.has_block);
    // Without a block nothing may follow the text, so the prefix check above is tightened to
    // equality.
    if (!c.has_block) {
      EXPECT_EQ(prompt->text, c.expected_start);
    }
  }
}

TEST_F(PromptTest, RefusesToListAPathThatIsNotUtf8) {
  // The byte 0xE9 opens a multi-byte sequence in UTF-8, but a plain dot follows, so the path is
  // invalid. The file system must accept such names, as the usual Linux ones do.
  const fs::path odd = temp / "caf\xE9.txt";
  test::write_picture_file(odd, "x");
  // The name "cafe" is valid and the file exists, so the path is the only thing that can fail,
  // when the block is written as JSON.
  EXPECT_EQ(error_of(prepare("", {item("cafe", odd, AttachmentKind::File)})),
            "path contains invalid UTF-8 characters");
}

struct Base64Case {
  std::string bytes;
  std::string expected;
};

TEST(Base64Test, EncodesWithTheStandardAlphabetAndPadding) {
  // The lengths cover each remainder of division by three: two padding signs, one, or none. FB FF
  // BF splits into the six-bit values 62, 63, 62, 63 and so reaches the last two letters of the
  // alphabet. Strings with zero bytes need an explicit length, since a plain literal would end at
  // the first zero.
  const std::vector<Base64Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const Base64Case& c : cases)
    EXPECT_EQ(base64(c.bytes), c.expected) << c.expected;
}

}  // namespace
}  // namespace engine::attachments
