// The build's embedded files hold exactly the bytes of the files they were
// made from: an empty file, every byte value, text and a nested path.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_component/embed_test/embedded_files.h"

namespace fendrel_component {
namespace {

std::vector<std::uint8_t> embed_read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Embed, EachFileHoldsTheBytesOfItsSource) {
  const char* paths[] = {"tests/fixtures/embed/empty.bin", "tests/fixtures/embed/every-byte.bin",
                         "tests/fixtures/embed/text.txt", "tests/fixtures/embed/nested/small.json"};
  ASSERT_EQ(embed_test::embedded_files().size(), std::size(paths));
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    const std::filesystem::path source = std::filesystem::path(FENDREL_COMPONENT_SOURCE_DIR) / paths[i];
    ASSERT_TRUE(std::filesystem::is_regular_file(source));
    const std::vector<std::uint8_t> expected = embed_read_file(source);
    // Listed in the order the build named them, under the same path.
    EXPECT_EQ(embed_test::embedded_files()[i].path, paths[i]);
    const auto found = embed_test::embedded_file(paths[i]);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), expected);
  }
  EXPECT_TRUE(embed_test::embedded_file("tests/fixtures/embed/empty.bin")->empty());
  EXPECT_EQ(embed_test::embedded_file("tests/fixtures/embed/every-byte.bin")->size(), 770u);
}

TEST(Embed, AnUnknownPathFindsNothing) {
  for (const char* path : {"", "empty.bin", "tests/fixtures/embed/", "tests/fixtures/embed/EMPTY.bin",
                           "/tests/fixtures/embed/empty.bin", "tests/fixtures/embed/empty.bin\n"})
    EXPECT_FALSE(embed_test::embedded_file(path).has_value()) << path;
}

}  // namespace
}  // namespace fendrel_component
