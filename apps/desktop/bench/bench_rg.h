// ripgrep as the baseline of the search benchmarks: run on a folder with
// the ignore settings that equal the project index's, and read to its end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace desktop::bench {

// Runs `rg` in `root` with `arguments` (shell words: flags, then the
// pattern) and counts the lines it writes. Hidden files are searched and
// only the folder's own ignore files apply, as in the index; the version
// control folders are left out as the index leaves them. Ends the program
// when rg cannot be started, as a benchmark without its baseline means
// nothing.
inline std::size_t rg_lines(const std::filesystem::path& root, const std::string& arguments) {
  std::string quoted_root = "'";
  for (const char c : root.string()) quoted_root += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted_root += "'";
  const std::string command = "cd " + quoted_root +
                              " && rg --hidden --no-ignore-dot --no-ignore-global --no-ignore-parent "
                              "--no-ignore-exclude --no-require-git -g '!.git' -g '!.hg' -g '!.svn' " +
                              arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    std::fprintf(stderr, "cannot run rg: %s\n", command.c_str());
    std::abort();
  }
  std::size_t lines = 0;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    for (std::size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
  ::pclose(pipe);
  return lines;
}

}  // namespace desktop::bench
