// Whole files written and read back by tests, with the folders they need.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base::test {

// Writes and reads whole files in binary mode, so bytes pass unchanged; writing creates missing
// parent folders, replaces earlier content and throws when the stream has failed.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file)
    throw std::runtime_error("could not write " + path.string());
}

// A file that cannot be opened reads as an empty string, with no exception.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace base::test
