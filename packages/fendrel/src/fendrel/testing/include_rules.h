// Checks of what a library's folders may include: each package's layering
// test names the header families its code must not reach (window systems,
// GPU and font libraries, the programs) and reads its folders against them.
// Header-only and without GoogleTest, like the rest of fendrel_testing.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <span>
#include <string>
#include <vector>

namespace fendrel::testing {

// Headers whose name matches `pattern` are forbidden, for the reason `why`.
struct IncludeRule {
  const char* pattern;
  const char* why;
};

// Why `header` is forbidden by the first rule it matches, or empty.
inline std::string forbidden_reason(const std::string& header, std::span<const IncludeRule> rules) {
  for (const IncludeRule& rule : rules)
    if (std::regex_search(header, std::regex(rule.pattern)))
      return rule.why;
  return {};
}

// "file:line includes header (why)" for every forbidden include of the files
// under `root`, skipping the files whose path relative to `root` `skip`
// accepts.
inline std::vector<std::string> forbidden_includes(
    const std::filesystem::path& root, std::span<const IncludeRule> rules,
    const std::function<bool(const std::filesystem::path&)>& skip = {}) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    const fs::path relative = fs::relative(entry.path(), root);
    if (skip && skip(relative))
      continue;
    std::ifstream file(entry.path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include))
        continue;
      if (std::string why = forbidden_reason(match[1].str(), rules); !why.empty())
        found.push_back(relative.string() + ":" + std::to_string(number) + " includes " + match[1].str() + " (" +
                        why + ")");
    }
  }
  return found;
}

}  // namespace fendrel::testing
