// Runs a reference tool (git, diff, patch) through the shell for tests that
// compare our output with the tool's.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace engine::test {

// `text` as one single-quoted shell word.
inline std::string shell_word(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

struct CommandOutput {
  int status = -1;
  std::string output;
};

// Runs `words` in `folder` and returns its standard output and exit status.
inline CommandOutput run_command(const std::filesystem::path& folder, const std::vector<std::string>& words) {
  std::string line = "cd " + shell_word(folder.string()) + " &&";
  for (const auto& word : words) line += " " + shell_word(word);
  CommandOutput result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace engine::test
