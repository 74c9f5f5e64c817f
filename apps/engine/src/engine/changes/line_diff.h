// A line diff of two texts by Myers' algorithm, bounded by a time limit after
// which the remaining differences are reported coarsely but still correctly.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

namespace engine::changes {

// Which lines of two texts differ. The views point into the texts given to
// diff_lines, which must outlive this value. Lines keep their endings, so a
// switch from LF to CRLF changes every line.
struct LineDiff {
  std::vector<std::string_view> old_lines;
  std::vector<std::string_view> new_lines;
  // One flag per line: deleted from the old text, inserted into the new one.
  // The lines without a flag pair up in order as the common lines.
  std::vector<bool> deleted;
  std::vector<bool> inserted;

  std::size_t deletions() const;
  std::size_t additions() const;
  bool empty() const { return deletions() == 0 && additions() == 0; }
};

// `text` cut into lines, each with its line ending; a last line without one
// is kept as it is. An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The shortest edit script between the lines of the two texts while
// `time_limit` lasts; a region still unresolved when it runs out is reported
// as all of its old lines deleted and all of its new lines inserted.
LineDiff diff_lines(std::string_view old_text, std::string_view new_text,
                    std::chrono::steady_clock::duration time_limit);

}  // namespace engine::changes
