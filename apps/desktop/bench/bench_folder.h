// A private folder for a benchmark program's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace desktop::bench {

// A folder of the program's own below TMPDIR, made once; the program
// removes it when it ends.
inline const std::filesystem::path& scratch_folder(const char* program) {
  static const std::filesystem::path folder = [program] {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp ? temp : "/tmp") + "/tavrolith-" + program + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace desktop::bench
