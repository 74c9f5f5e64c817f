// Small trees for the file-function tests, made in a temporary folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_folder.h"

namespace desktop::files::test {

// Makes the paths under `root`: a trailing "/" makes a folder, "name=text" a
// file holding the text (no "=" an empty file).
inline void make_tree(const std::filesystem::path& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.ends_with('/')) {
      std::filesystem::create_directories(root / path);
      continue;
    }
    const auto equals = path.find('=');
    if (equals == std::string::npos)
      base::test::write_file(root / path, "");
    else
      base::test::write_file(root / path.substr(0, equals), path.substr(equals + 1));
  }
}

// Permission bits do not stop the superuser, so tests of unreadable or
// unwritable folders only run for other users.
inline bool permissions_bind() { return ::geteuid() != 0; }

// The path of a program on PATH, or empty.
inline std::filesystem::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string rest = path;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace desktop::files::test
