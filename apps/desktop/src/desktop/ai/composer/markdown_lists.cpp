/*
 * Recognises Markdown list items in plain text and works out the edits that continue, end, indent
 * or outdent them. list_prefix is the one place that decides what an item is; newline_edit asks it
 * about the cursor's line and indent_edit about each line of the selection. Both also ask in_code,
 * so that text inside a fenced block is left alone. Nothing is kept between calls, offsets are
 * bytes, and an empty optional means that no list edit applies.
 */
#include "desktop/ai/composer/markdown_lists.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace desktop::ai::markdown_lists {

namespace {

bool lists_digit(char c) { return c >= '0' && c <= '9'; }

bool lists_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The search begins one byte before `at`, because a line feed at `at` itself ends this line. In
// "ab\ncd" offset 2 gives 0 and offset 3 gives 3. Offset 0 is handled apart, as at - 1 would wrap
// around.
std::size_t lists_line_start(std::string_view text, std::size_t at) {
  const std::size_t before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return before == std::string_view::npos ? 0 : before + 1;
}

std::size_t lists_line_end(std::string_view text, std::size_t at) {
  const std::size_t next = text.find('\n', at);
  return next == std::string_view::npos ? text.size() : next;
}

// Any indentation is skipped and whatever follows the three marks is ignored, so "  ```cpp" counts
// as a fence.
bool lists_fence(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && lists_blank(line[i]))
    ++i;
  const std::string_view rest = line.substr(i);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

}  // namespace

// Reads indentation, marker, spaces and an optional task box from left to right, with `i` always
// at the first byte not yet read. For "  9. a" the content starts at 5 and the next item begins
// with "  10. ".
std::optional<Prefix> list_prefix(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ')
    ++i;
  if (i == line.size())
    return std::nullopt;
  const std::string_view indent = line.substr(0, i);
  std::string marker;
  if (line[i] == '-' || line[i] == '*' || line[i] == '+') {
    marker = std::string(1, line[i]);
    ++i;
  } else {
    const std::size_t digits = i;
    while (i < line.size() && lists_digit(line[i]))
      ++i;
    const std::size_t count = i - digits;
    // A number needs one to nine digits and then "." or ")", so "2024" alone and "1a" are ordinary
    // text.
    if (count == 0 || count > 9 || i == line.size() || (line[i] != '.' && line[i] != ')'))
      return std::nullopt;
    // Nine digits fit in 64 bits with room for the one added.
    std::uint64_t number = 0;
    for (std::size_t d = digits; d < i; ++d)
      number = number * 10 + static_cast<std::uint64_t>(line[d] - '0');
    // The closing character is carried over from the line: "3)" is followed by "4)".
    marker = std::to_string(number + 1);
    marker += line[i];
    ++i;
  }
  // A marker must be followed by a space or end the line: "-a" is no item, while a lone "-" is one
  // with empty content.
  if (i < line.size() && line[i] != ' ')
    return std::nullopt;
  while (i < line.size() && line[i] == ' ')
    ++i;
  bool task = false;
  if (line.size() - i >= 3) {
    const std::string_view box = line.substr(i, 3);
    // A box counts only when a space or the end of the line follows it, so "[x]y" stays content.
    // The next item always gets an unticked box.
    if ((box == "[ ]" || box == "[x]" || box == "[X]") && (i + 3 == line.size() || line[i + 3] == ' ')) {
      task = true;
      // Steps over the box and its space, and stops at the end of the line when there is no space:
      // "- [x]" gives 5, not 6, which keeps `content` valid for substr.
      i = std::min(i + 4, line.size());
    }
  }
  Prefix prefix;
  prefix.content = i;
  // The five extra bytes are the space after the marker and the four of "[ ] ".
  prefix.next.reserve(indent.size() + marker.size() + 5);
  prefix.next += indent;
  prefix.next += marker;
  prefix.next += ' ';
  if (task)
    prefix.next += "[ ] ";
  return prefix;
}

// Counts the fence lines above the given line: an odd number means that the last one is still
// open. The line itself is cut off first, so a fence at `line_start` does not count for itself.
bool in_code(std::string_view text, std::size_t line_start) {
  const std::string_view before = text.substr(0, std::min(line_start, text.size()));
  // Only a line holding "```" or "~~~" can be a fence: the scan jumps from
  // one such run to the next with a byte search and looks at its line only
  // then, so a long draft of prose is passed over quickly. The fences are
  // gathered in order of place, each line counted once.
  std::vector<std::size_t> fences;
  for (const std::string_view mark : {std::string_view("```"), std::string_view("~~~")}) {
    std::size_t at = 0;
    while ((at = before.find(mark, at)) != std::string_view::npos) {
      const std::size_t start = lists_line_start(before, at);
      std::size_t end = before.find('\n', at);
      if (end == std::string_view::npos)
        end = before.size();
      std::string_view line = before.substr(start, end - start);
      if (line.ends_with('\r'))
        line.remove_suffix(1);
      // A run in the middle of a line, as in "use ``` here", is found by the search but is no
      // fence.
      if (lists_fence(line))
        fences.push_back(start);
      // Goes on from the end of the line, so further runs on it are not looked at again. A line
      // holding both kinds of mark can still be gathered once per kind, which is why duplicates
      // are removed below.
      at = end;
    }
  }
  std::sort(fences.begin(), fences.end());
  return (std::unique(fences.begin(), fences.end()) - fences.begin()) % 2 == 1;
}

// A cursor inside the indentation, marker or box gives no edit; it must stand at or after the
// item's content.
std::optional<ListEdit> newline_edit(std::string_view text, std::size_t cursor) {
  if (cursor > text.size())
    return std::nullopt;
  const std::size_t start = lists_line_start(text, cursor);
  const std::size_t end = lists_line_end(text, cursor);
  const std::string_view line = text.substr(start, end - start);
  std::optional<Prefix> prefix = list_prefix(line);
  if (!prefix || cursor < start + prefix->content || in_code(text, start))
    return std::nullopt;
  const std::string_view content = line.substr(prefix->content);
  const bool empty = std::all_of(content.begin(), content.end(), lists_blank);
  // Start and end are both the cursor, so this only inserts. For "- ab" with the cursor at 3 the
  // text becomes "- a\n- b": what stood after the cursor moves into the new item.
  if (!empty)
    return ListEdit{cursor, cursor, "\n" + std::move(prefix->next)};
  // An empty item ends the list: its line is emptied, indentation and all,
  // and stays as the empty line under the list, with the caret on it.
  return ListEdit{start, end, ""};
}

// Builds one replacement for whole lines, from the start of the first touched line to the end of
// the last, and works out where the selection lands in it.
std::optional<IndentEdit> indent_edit(std::string_view text, std::size_t start, std::size_t end, bool outdent) {
  if (start > end || end > text.size())
    return std::nullopt;
  // A selection that ends just after a line feed does not take in the next line: in "- a\n- b" the
  // range 0 to 4 changes the first item only.
  std::size_t last = end;
  if (end > start && text[end - 1] == '\n')
    last = end - 1;
  const std::size_t first_start = lists_line_start(text, start);
  const std::size_t block_end = lists_line_end(text, std::max(last, start));
  if (in_code(text, first_start))
    return std::nullopt;
  IndentEdit edit;
  edit.start = first_start;
  edit.end = block_end;
  edit.text.reserve(block_end - first_start + 64);
  std::int64_t first_change = 0;
  std::int64_t total = 0;
  bool first = true;
  std::size_t at = first_start;
  while (true) {
    const std::size_t line_end = lists_line_end(text, at);
    const std::string_view line = text.substr(at, line_end - at);
    // One line that is not an item, an empty one included, rejects the whole edit, so the block is
    // never changed in part.
    if (!list_prefix(line))
      return std::nullopt;
    std::int64_t change = 0;
    if (!first)
      edit.text += '\n';
    if (outdent) {
      // Takes away at most two spaces; a line with one loses one, and a line with none stays as it
      // is but still counts as handled.
      std::size_t cut = 0;
      while (cut < 2 && cut < line.size() && line[cut] == ' ')
        ++cut;
      edit.text += line.substr(cut);
      change = -static_cast<std::int64_t>(cut);
    } else {
      edit.text += "  ";
      edit.text += line;
      change = 2;
    }
    if (first)
      first_change = change;
    first = false;
    total += change;
    if (line_end >= block_end)
      break;
    at = line_end + 1;
  }
  // Signed arithmetic, because outdenting can move an offset below the block's start: in "  - a" a
  // caret at 1 would land at -1 and is held at 0.
  const auto moved = [&](std::size_t offset, std::int64_t by) {
    const std::int64_t value = static_cast<std::int64_t>(offset) + by;
    return static_cast<std::size_t>(std::max(value, static_cast<std::int64_t>(first_start)));
  };
  // The start is shifted by the first line's change alone, the end by the sum of all. Indenting "-
  // a\n- b" selected from 0 to 7 gives 2 and 11.
  edit.selection_start = moved(start, first_change);
  edit.selection_end = moved(end, total);
  return edit;
}

}  // namespace desktop::ai::markdown_lists
