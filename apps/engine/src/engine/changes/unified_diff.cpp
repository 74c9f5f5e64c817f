// Hunks of a line diff in GNU diff's unified format, and the display cut.
#include "engine/changes/unified_diff.h"

#include <vector>

#include <fmt/format.h>

namespace engine::changes {

namespace {

// One run of changed lines: old lines [old_begin, old_end) replaced by new
// lines [new_begin, new_end). Between two runs the lines are common.
struct Change {
  // Indices count from 0. One of the two ranges may be empty: inserting two lines after the third
  // old line gives old [3, 3) and new [3, 5).
  std::size_t old_begin, old_end, new_begin, new_end;
};

// Walks both sides together. Lines marked on neither side are taken as a common pair, so the marks
// must leave equally many unmarked lines on both sides, in matching order.
std::vector<Change> changes_of(const LineDiff& diff) {
  std::vector<Change> changes;
  std::size_t i = 0, j = 0;
  const std::size_t n = diff.old_lines.size(), m = diff.new_lines.size();
  while (i < n || j < m) {
    if (i < n && j < m && !diff.deleted[i] && !diff.inserted[j]) {
      ++i;
      ++j;
      continue;
    }
    Change change{i, i, j, j};
    while (i < n && diff.deleted[i]) ++i;
    while (j < m && diff.inserted[j]) ++j;
    change.old_end = i;
    change.new_end = j;
    changes.push_back(change);
  }
  return changes;
}

// "start,count", or "start" alone for one line; an empty range names the
// line before it.
std::string range(std::size_t begin, std::size_t count) {
  // Turns a 0-based begin into a 1-based line number: begin 4 with count 1 gives "5", begin 1 with
  // count 7 gives "2,7", and an empty range at the top gives "0,0".
  if (count == 1) return fmt::format("{}", begin + 1);
  if (count == 0) return fmt::format("{},0", begin);
  return fmt::format("{},{}", begin + 1, count);
}

// `text` carries its own line break. Only a text's last line can lack one, and the marker then
// supplies the break before itself.
void line(std::string& out, char prefix, std::string_view text) {
  out += prefix;
  out += text;
  if (!text.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// Counts the Unicode scalar values of valid UTF-8 text; a stray byte counts as
// one, the way it shows after lossy conversion.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Stops at the first byte of the scalar after the last one wanted, so no character is split: two
// scalars of "aéb" are its first three bytes.
std::string_view scalar_prefix(std::string_view text, std::size_t scalars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == scalars) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

std::string unified_diff(const LineDiff& diff, std::string_view old_name, std::string_view new_name,
                         std::size_t context) {
  const std::vector<Change> changes = changes_of(diff);
  std::string out;
  if (changes.empty()) return out;
  out += fmt::format("--- {}\n+++ {}\n", old_name, new_name);
  const std::size_t n = diff.old_lines.size();
  std::size_t first = 0;
  while (first < changes.size()) {
    // Extends the hunk while the common lines between two changes would all be shown anyway. With
    // a context of 3, a gap of 6 is covered by 3 trailing and 3 leading lines and merges; a gap of
    // 7 starts a new hunk.
    std::size_t last = first;
    while (last + 1 < changes.size() && changes[last + 1].old_begin - changes[last].old_end <= 2 * context) ++last;
    const Change& head = changes[first];
    const Change& tail = changes[last];
    const std::size_t lead = std::min(context, head.old_begin);
    const std::size_t trail = std::min(context, n - tail.old_end);
    const std::size_t old_begin = head.old_begin - lead, new_begin = head.new_begin - lead;
    const std::size_t old_end = tail.old_end + trail, new_end = tail.new_end + trail;
    out += fmt::format("@@ -{} +{} @@\n", range(old_begin, old_end - old_begin), range(new_begin, new_end - new_begin));
    // `i` runs through the old lines of the whole hunk; common lines are written from the old
    // side, and new lines only where a change inserts them.
    std::size_t i = old_begin;
    for (std::size_t c = first; c <= last; ++c) {
      for (; i < changes[c].old_begin; ++i) line(out, ' ', diff.old_lines[i]);
      for (; i < changes[c].old_end; ++i) line(out, '-', diff.old_lines[i]);
      for (std::size_t j = changes[c].new_begin; j < changes[c].new_end; ++j) line(out, '+', diff.new_lines[j]);
    }
    for (; i < old_end; ++i) line(out, ' ', diff.old_lines[i]);
    first = last + 1;
  }
  return out;
}

std::string cut_for_display(std::string_view unified, DisplayLimits limits) {
  std::string out;
  std::size_t lines = 0;
  bool more = false;
  while (!unified.empty()) {
    std::size_t end = unified.find('\n');
    std::string_view text = unified.substr(0, end);
    unified.remove_prefix(end == std::string_view::npos ? unified.size() : end + 1);
    if (end != std::string_view::npos && text.ends_with('\r')) text.remove_suffix(1);
    // Tested with a further line already in hand, so a diff of exactly max_lines lines gets no
    // notice.
    if (lines == limits.max_lines) {
      more = true;
      break;
    }
    // Decided by the line count, not by whether `out` is empty, so that a blank first line keeps
    // its break.
    if (lines > 0) out += '\n';
    ++lines;
    if (scalar_count(text) > limits.max_line_chars) {
      out += scalar_prefix(text, limits.max_line_chars);
      out += "… [line clipped]";
    } else {
      out += text;
    }
  }
  if (more) out += fmt::format("\n… Diff preview limited to {} lines.", limits.max_lines);
  return out;
}

}  // namespace engine::changes
