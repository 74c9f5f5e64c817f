// The bounded whole-file reader: what it reads, what it refuses, and that
// nothing it refuses can block it.
#include "base/bounded_file.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// Each test gets a new folder of its own, made before its body runs and removed with all its
// contents afterwards, so no test depends on files another one left.
class BoundedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the six X characters in place, so the template
    // has to be a string that can be changed.
    std::string name = (fs::temp_directory_path() / "bounded-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    m_folder = name;
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the link to /dev/zero
  // goes and the device stays.
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
};

TEST_F(BoundedFileTest, ReadsARegularFileWithinItsLimit) {
  test::write_file(m_folder / "a.json", "{\"a\":1}");
  // The text is exactly 7 bytes long, so a limit of 7 shows that the limit is inclusive.
  EXPECT_EQ(read_whole_file(m_folder / "a.json", 7).value(), "{\"a\":1}");
  EXPECT_EQ(read_whole_file_bytes(m_folder / "a.json", 64).value().size(), 7u);
  test::write_file(m_folder / "empty", "");
  // An empty file is not over a limit of 0, so it reads as an empty string and is no error.
  EXPECT_EQ(read_whole_file(m_folder / "empty", 0).value(), "");
  // A link is followed: the check is of what it names.
  fs::create_symlink(m_folder / "a.json", m_folder / "link");
  EXPECT_EQ(read_whole_file(m_folder / "link", 64).value(), "{\"a\":1}");
}

TEST_F(BoundedFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ASSERT_EQ(::mkfifo((m_folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", m_folder / "zero");
  fs::create_directory(m_folder / "folder");
  struct Case {
    fs::path path;
    const char* why;
  };
  const Case cases[] = {
      {m_folder / "fifo", "a FIFO with no writer would block a plain open"},
      {m_folder / "zero", "a link to a device that never ends"},
      {"/dev/null", "a device"},
      {m_folder / "folder", "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto start = std::chrono::steady_clock::now();
    Result<std::string> read = read_whole_file(c.path, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "not a regular file");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST_F(BoundedFileTest, RefusesAFileOverItsLimitBeforeReadingIt) {
  test::write_file(m_folder / "big", std::string(2048, 'x'));
  // The file is one byte over this limit. 2047 is not a multiple of 1024, so the message counts
  // bytes, while 1024 below becomes 1 KiB.
  EXPECT_EQ(read_whole_file(m_folder / "big", 2047).error().message, "the file is larger than 2047 bytes");
  EXPECT_EQ(read_whole_file(m_folder / "big", 1024).error().message, "the file is larger than 1 KiB");
  // A sparse file of 2 GiB is refused by its size alone, at once.
  {
    Result<system::Fd> sparse = system::open(m_folder / "sparse", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TRUE(sparse);
    // ftruncate sets the length without writing data, so the file takes almost no disk space. The
    // shift is done in 64 bits because 2 << 30 is 2147483648, one more than a 32-bit int holds.
    ASSERT_EQ(::ftruncate(sparse->get(), std::int64_t{2} << 30), 0);
  }
  EXPECT_EQ(read_whole_file(m_folder / "sparse", 512u << 20).error().message, "the file is larger than 512 MiB");
}

TEST_F(BoundedFileTest, AMissingFileNamesTheCall) {
  Result<std::string> read = read_whole_file(m_folder / "missing", 64);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "open: No such file or directory");
  // The length 3 is given so that the string keeps its zero byte; built from the bare literal it
  // would end after "a". Only the failure is checked here, not its wording.
  Result<std::string> nul = read_whole_file(fs::path(std::string("a\0b", 3)), 64);
  ASSERT_FALSE(nul);
}

// A unit is used only when it divides the limit evenly: 16u << 10 is 16384 and gives 16 KiB, while
// 1000 stays in bytes.
TEST(FileTooLargeMessage, NamesTheLimitInItsLargestWholeUnit) {
  EXPECT_EQ(file_too_large_message(512u << 20), "the file is larger than 512 MiB");
  EXPECT_EQ(file_too_large_message(16u << 10), "the file is larger than 16 KiB");
  EXPECT_EQ(file_too_large_message(1000), "the file is larger than 1000 bytes");
}

}  // namespace
}  // namespace base
