// Markdown list editing in the composer: recognising a list item, going on
// to the next item (or ending the list) on Shift+Enter, indenting whole
// items on Tab. Pure functions over the text and byte offsets; the caller
// applies the edit they return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace desktop::ai::markdown_lists {

// Where an item's content starts in its line, and how the next item begins.
struct Prefix {
  std::size_t content = 0;
  std::string next;
  friend bool operator==(const Prefix&, const Prefix&) = default;
};

// The text from `start` to `end` replaced by `text`.
struct ListEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  friend bool operator==(const ListEdit&, const ListEdit&) = default;
};

struct IndentEdit {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
  friend bool operator==(const IndentEdit&, const IndentEdit&) = default;
};

// One line without its line feed: none when it is not a list item.
std::optional<Prefix> list_prefix(std::string_view line);
// Whether the line starting at `line_start` lies inside a fenced code block.
bool in_code(std::string_view text, std::size_t line_start);
// Shift+Enter at `cursor`: the next item's line, or the emptied item that
// ends the list. Looks only at the cursor's line and the lines before it.
std::optional<ListEdit> newline_edit(std::string_view text, std::size_t cursor);
// Tab (or Shift+Tab with `outdent`) over the selection's lines.
std::optional<IndentEdit> indent_edit(std::string_view text, std::size_t start, std::size_t end, bool outdent);

}  // namespace desktop::ai::markdown_lists
