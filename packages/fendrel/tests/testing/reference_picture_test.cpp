// The reference comparison of the pixel tests (fendrel/testing/reference_picture.h)
// over small pictures made here: the tolerance's edges, the failures' messages
// and what they write, and the rewrite that FENDREL_UPDATE_REFERENCES asks for.
#include "fendrel/testing/reference_picture.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "base/system.h"

namespace fendrel::testing {
namespace {

namespace fs = std::filesystem;

// A 10×10 picture of one grey.
headless::Pixmap grey(std::uint8_t level, std::int32_t width = 10) {
  headless::Pixmap pixmap;
  pixmap.size = {DevicePixels(width), DevicePixels(10)};
  // Fills all four bytes of each pixel, so the alpha channel gets the same level as the colours.
  pixmap.rgba.assign(static_cast<std::size_t>(width) * 10 * 4, level);
  return pixmap;
}

// Gives each test its own temporary tree, so references and output from one test cannot affect
// another.
class ReferencePicture : public ::testing::Test {
 protected:
  ReferencePicture() : m_root(MUST(base::system::mkdtemp(fs::temp_directory_path() / "fendrel-reference-XXXXXX"))) {
    // Set in the body and not in the initialiser list, because this member is declared before the
    // root path and is therefore initialised first.
    folders = {m_root / "references", m_root / "output"};
    // The output folder is deliberately not created here, so its existence later shows that a
    // comparison wrote something.
    fs::create_directories(folders.references);
    (void)base::system::unsetenv("FENDREL_UPDATE_REFERENCES");
  }
  ~ReferencePicture() override {
    // The overload taking an error code does not throw on a file system error, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  ReferenceFolders folders;

 private:
  fs::path m_root;
};

TEST_F(ReferencePicture, EachChannelMayDifferByThreeAndOnePixelInAThousandByMore) {
  ASSERT_TRUE(headless::write_png(grey(100), folders.references / "grey.png"));
  struct Case {
    int changed_pixels;
    // The value put into one channel against a reference of 100, so 103 differs by 3 and still
    // passes while 104 differs by 4.
    std::uint8_t level;
    bool matches;
    const char* why;
  };
  const Case cases[] = {
      {0, 100, true, "the same picture"},
      {100, 103, true, "every pixel within tolerance"},
      {1, 104, false, "one pixel of 100 beyond it is 1 %, over 0.1 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    headless::Pixmap actual = grey(100);
    // Changes only the second byte of each pixel, its green channel. One channel beyond the
    // tolerance is enough to count the whole pixel.
    for (int i = 0; i < c.changed_pixels; ++i)
      actual.rgba[static_cast<std::size_t>(i) * 4 + 1] = c.level;
    base::Result<void> compared = compare_with_reference(actual, folders, "grey");
    EXPECT_EQ(compared.has_value(), c.matches) << (compared ? "" : compared.error().message);
  }
}

TEST_F(ReferencePicture, AMismatchNamesItsPicturesAndWritesThemIntoTheOutputFolder) {
  ASSERT_TRUE(headless::write_png(grey(100), folders.references / "grey.png"));
  base::Result<void> compared = compare_with_reference(grey(200), folders, "grey");
  ASSERT_FALSE(compared);
  const fs::path actual = folders.output / "grey.actual.png";
  const fs::path diff = folders.output / "grey.diff.png";
  // Every channel differs by 200 - 100 = 100, hence all 100 pixels and a worst difference of 100.
  EXPECT_EQ(compared.error().message, "grey: 100 of 100 pixels differ by more than 3/255 (worst 100)\nreference: " +
                                          (folders.references / "grey.png").string() + "\nactual:    " +
                                          actual.string() + "\ndiff:      " + diff.string());
  base::Result<headless::Pixmap> written = headless::read_png(actual);
  ASSERT_TRUE(written) << written.error().message;
  // Reading the file back gives every byte again, alpha included, so the written picture is the
  // one compared.
  EXPECT_EQ(*written, grey(200));
  base::Result<headless::Pixmap> marked = headless::read_png(diff);
  ASSERT_TRUE(marked) << marked.error().message;
  EXPECT_EQ(marked->pixel(0, 0)[0], 255) << "pixels beyond tolerance show red";
  EXPECT_EQ(marked->pixel(0, 0)[1], 0);
}

TEST_F(ReferencePicture, AMissingReferenceOrAnotherSizeFailsWithTheActualPictureWritten) {
  base::Result<void> missing = compare_with_reference(grey(100), folders, "absent");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find((folders.references / "absent.png").string()), std::string::npos)
      << missing.error().message;
  EXPECT_NE(missing.error().message.find("FENDREL_UPDATE_REFERENCES=1 writes the references"), std::string::npos);
  EXPECT_TRUE(fs::exists(folders.output / "absent.actual.png"));

  ASSERT_TRUE(headless::write_png(grey(100), folders.references / "narrow.png"));
  // Two columns wider than the reference. The sizes are reported instead of a pixel count, and the
  // message names no diff picture.
  base::Result<void> wider = compare_with_reference(grey(100, 12), folders, "narrow");
  ASSERT_FALSE(wider);
  EXPECT_EQ(wider.error().message, "narrow: the frame is 12×10, the reference 10×10\nactual picture: " +
                                       (folders.output / "narrow.actual.png").string());
}

TEST_F(ReferencePicture, AskedToUpdateItRewritesTheReferenceAndMatches) {
  ASSERT_TRUE(headless::write_png(grey(100), folders.references / "grey.png"));
  ASSERT_TRUE(base::system::setenv("FENDREL_UPDATE_REFERENCES", "1"));
  // While the variable is set, a picture that differs from its reference counts as a match and
  // replaces it; the next line does the same where no reference exists.
  EXPECT_TRUE(compare_with_reference(grey(200), folders, "grey"));
  EXPECT_TRUE(compare_with_reference(grey(150), folders, "new"));
  ASSERT_TRUE(base::system::unsetenv("FENDREL_UPDATE_REFERENCES"));
  // With the variable gone this is an ordinary comparison. It passes only if the file now holds
  // 200, since the old 100 would be far out of tolerance.
  EXPECT_TRUE(compare_with_reference(grey(200), folders, "grey"));
  EXPECT_TRUE(compare_with_reference(grey(150), folders, "new"));
  EXPECT_FALSE(fs::exists(folders.output)) << "nothing is written beside a rewrite or a match";
}

}  // namespace
}  // namespace fendrel::testing
