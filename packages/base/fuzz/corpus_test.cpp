// Every file of every seed corpus of the package, run once through its fuzz
// target: the inputs that once found a fault stay regression tests, and the
// targets themselves stay building and sound in the ordinary test build.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_target.h"

namespace base::fuzz {

// Failures name the target rather than dump its bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

class FuzzCorpus : public testing::TestWithParam<Target> {};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_P(FuzzCorpus, EveryFileRunsClean) {
  const Target& target = GetParam();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target.corpus)))
    if (entry.is_regular_file())
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // A target without seeds would pass while testing nothing.
  ASSERT_FALSE(files.empty()) << target.corpus;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::vector<std::uint8_t> bytes = read_file(file);
    std::string name = file.string();
    current_input() = name.c_str();
    target.run(Input(bytes.data(), bytes.size()));
    current_input() = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(package_targets().begin(), package_targets().end()),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace base::fuzz
