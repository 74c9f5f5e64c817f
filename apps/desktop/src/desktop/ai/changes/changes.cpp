/*
 * Turns file changes and patches into interface elements and into text for a message draft. The
 * elements are the added and deleted line counts and the card row that ends in them. On the text
 * side, note_lines numbers the lines of a patch, note_context names one of them, and note_block
 * joins such a context with the user's comment. append_to_draft puts a block after the draft,
 * quoted_draft does so with a quoted selection, and draft_content carries the draft's inline
 * tokens over to the new text. Nothing is kept between calls.
 */
#include "desktop/ai/changes/changes.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/search/search.h"
#include "fendrel/elements/div.h"

namespace desktop::ai::changes {

namespace {

using engine::changes::FileChange;

fendrel::Div figure(std::string text, fendrel::Hsla color) {
  fendrel::Div label = fendrel::div();
  label.style().text.color = color;
  return std::move(label).child(fendrel::SharedString(std::move(text)));
}

// `text` without white space at its end; bytes that are not UTF-8 stay.
std::string_view trim_end(std::string_view text) {
  // `end` moves behind each code point that is not white space, so what follows the last of them
  // is cut: "a b  " ends at 3. The walk goes forward because code points differ in length.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    // A byte that does not decode counts as one byte of text, so it is kept and the walk still
    // advances.
    const std::size_t length = point ? point->length : 1;
    if (!point || !base::unicode::is_white_space(point->value))
      end = at + length;
    at += length;
  }
  return text.substr(0, end);
}

// A hunk start ("-3,4" or "+10"): the number before the first comma, 0 when
// it does not read as one.
std::size_t hunk_start(std::string_view word) {
  // Drops the sign. The word must not be empty, which note_lines ensures by testing the sign
  // first. "-3,4" becomes "3,4", then "3", and reads as 3.
  word.remove_prefix(1);
  word = word.substr(0, word.find(','));
  if (word.starts_with('+'))
    word.remove_prefix(1);
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be a number: "3x" gives 0, and so does a value too large for size_t.
  if (word.empty() || error != std::errc() || end != word.data() + word.size())
    return 0;
  return value;
}

// The words of a hunk header after its "@@ ": the palette's word splitter.
using search::words;

}  // namespace

std::string files_changed(std::uint64_t count) {
  // Only 1 takes the singular; 0 reads "0 files changed".
  return fmt::format("{} {} changed", count, count == 1 ? "file" : "files");
}

// With an index the counts are those of one file, without one the sums over the list. An index
// past the end throws, through `at`.
fendrel::AnyElement line_counts(const std::vector<FileChange>& files, std::optional<std::size_t> index,
                                const tavrolith_ui::theme::Palette& palette) {
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  if (index) {
    const FileChange& file = files.at(*index);
    // An undone file shows this word in place of its counts.
    if (file.undone) {
      fendrel::Div undone = figure("Undone", palette.muted);
      undone.style().flex_shrink = 0.0f;
      undone.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(11));
      return fendrel::into_any_element(std::move(undone));
    }
    additions = file.additions;
    deletions = file.deletions;
  } else {
    for (const FileChange& file : files) {
      additions += file.additions;
      deletions += file.deletions;
    }
  }
  fendrel::Div row = fendrel::div();
  fendrel::StyleRefinement& s = row.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.flex_shrink = 0.0f;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(4)),
                                                            fendrel::DefiniteLength(fendrel::px(4))};
  s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  return fendrel::into_any_element(std::move(row)
                                       .child(figure(fmt::format("+{}", additions), palette.terminal_colors()[2]))
                                       .child(figure(fmt::format("\u2212{}", deletions), palette.danger)));
}

fendrel::AnyElement card_row(const std::vector<FileChange>& files, std::size_t index,
                             const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div row = fendrel::div();
  {
    fendrel::StyleRefinement& s = row.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                              fendrel::DefiniteLength(fendrel::px(8))};
    s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
    s.min_size.width = fendrel::Length(fendrel::px(0));
  }
  fendrel::Div dot = fendrel::div();
  dot.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(4)), fendrel::Length(fendrel::px(4))};
  dot.style().flex_shrink = 0.0f;
  // A radius far larger than the 4 px box makes it a circle.
  dot.style().corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  dot.style().background = fendrel::Fill(palette.muted);
  fendrel::Div path = fendrel::div();
  path.style().text.color = palette.muted;
  path.style().flex_grow = 1.0f;
  // The path is the part that gives way in a narrow card: it may shrink to nothing, while the dot
  // and the counts keep their size.
  path.style().min_size.width = fendrel::Length(fendrel::px(0));
  path = auto(std::move(path)).truncate().child(fendrel::SharedString(base::unicode::lossy(files.at(index).path.generic_string())));
  return fendrel::into_any_element(std::move(row).child(std::move(dot)).child(std::move(path)).child(line_counts(files, index, palette)));
}

// Gives one entry for each patch line, at the same index, and an empty one where a line has no
// number. After "@@ -3,2 +3,3 @@" the lines " a", "-b", "+c", "+d" get 3, 4 (removed), 4 and 5:
// the old and the new side count separately.
std::vector<std::optional<NoteLine>> note_lines(std::string_view patch) {
  const std::vector<std::string_view> lines = base::unicode::lines(patch);
  std::vector<std::optional<NoteLine>> numbered;
  numbered.reserve(lines.size());
  std::size_t old_line = 0;
  std::size_t new_line = 0;
  bool in_hunk = false;
  for (const std::string_view line : lines) {
    if (line.size() > 2 && line.starts_with("@@ ")) {
      const std::vector<std::string_view> parts = words(line.substr(3));
      // The first word is the old start and the second the new one; a word
      // of the wrong sign counts as 0 and is not tried for the other.
      old_line = !parts.empty() && parts[0].starts_with('-') ? hunk_start(parts[0]) : 0;
      new_line = parts.size() > 1 && parts[1].starts_with('+') ? hunk_start(parts[1]) : 0;
      in_hunk = true;
      numbered.emplace_back();
      continue;
    }
    // The file header's "---" and "+++" lines start like changes, so nothing is numbered before
    // the first hunk. The empty test also protects front() below.
    if (line.empty() || !in_hunk) {
      numbered.emplace_back();
      continue;
    }
    switch (line.front()) {
      case ' ':
        // An unchanged line is on both sides: it is named by its new number, and both counters
        // advance.
        numbered.push_back(NoteLine{new_line, false});
        ++old_line;
        ++new_line;
        break;
      case '-':
        // A removed line exists only on the old side, so it takes the old number and leaves the
        // new counter alone.
        numbered.push_back(NoteLine{old_line, true});
        ++old_line;
        break;
      case '+':
        numbered.push_back(NoteLine{new_line, false});
        ++new_line;
        break;
      default:
        numbered.emplace_back();
    }
  }
  return numbered;
}

// "(removed)" tells the reader that the number counts in the old file, where the same number may
// be a different line.
std::string note_context(const std::filesystem::path& path, NoteLine line) {
  return fmt::format("File: {}\nLine: {}{}", base::unicode::lossy(path.generic_string()), line.number,
                     line.removed ? " (removed)" : "");
}

std::optional<std::string> note_block(std::string_view context, std::string_view note) {
  const std::string_view trimmed = base::unicode::trim(note);
  // A blank comment gives no block at all, rather than a context with empty quotes.
  if (trimmed.empty())
    return std::nullopt;
  // The escapes keep the comment on one line within its quotes. Since the backslash is escaped as
  // well, a typed \n comes out as \\n and stays distinct from a real line break, which becomes \n.
  std::string escaped;
  escaped.reserve(trimmed.size() + 8);
  for (const char c : trimmed) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '"': escaped += "\\\""; break;
      case '\r': escaped += "\\r"; break;
      case '\n': escaped += "\\n"; break;
      default: escaped += c;
    }
  }
  return fmt::format("{}\nUser comment: \"{}\"", context, escaped);
}

// Leaves exactly one blank line between draft and block, however the draft ended: "Fix this\n" and
// "B" give "Fix this\n\nB". A draft of white space alone counts as empty. The block itself is not
// trimmed.
std::string append_to_draft(std::string_view draft, std::string_view block) {
  const std::string_view kept = trim_end(draft);
  if (kept.empty())
    return std::string(block);
  std::string text;
  text.reserve(kept.size() + 2 + block.size());
  text.append(kept).append("\n\n").append(block);
  return text;
}

std::string quote_text(std::string_view selection) {
  const std::string_view trimmed = base::unicode::trim(selection);
  if (trimmed.empty())
    return {};
  std::string quote;
  quote.reserve(trimmed.size() + trimmed.size() / 16 + 2);
  bool first = true;
  for (const std::string_view line : base::unicode::lines(trimmed)) {
    if (!first)
      quote += '\n';
    first = false;
    const std::string_view kept = trim_end(line);
    // An empty line gets a bare ">", which keeps the quote in one piece without a space at the
    // line's end: "a\n\nb" becomes "> a\n>\n> b".
    quote += kept.empty() ? ">" : "> ";
    quote.append(kept);
  }
  return quote;
}

std::string quoted_draft(std::string_view draft, std::string_view selection) {
  const std::string quote = quote_text(selection);
  // With nothing to quote the draft comes back unchanged, white space at its end included.
  if (quote.empty())
    return std::string(draft);
  // The blank line after the quote matters: in Markdown, text typed directly below a quoted line
  // would still belong to the quote.
  return append_to_draft(draft, quote + "\n\n");
}

fendrel_base::input::InputContent draft_content(const fendrel_base::input::InlineTokenStore* chips,
                                                std::string_view draft, std::string text) {
  // Has to run before `text` is moved from below. The common start is where positions in the old
  // draft still hold in the new text.
  const auto [kept, unused] = std::ranges::mismatch(draft, text);
  const std::size_t common = static_cast<std::size_t>(kept - draft.begin());
  fendrel_base::input::InputContent content{fendrel::SharedString(std::move(text)), {}};
  if (chips)
    for (const fendrel_base::input::InlineTokenSpan& span : chips->spans())
      if (span.range.end <= common)
        content.tokens.push_back(span);
  return content;
}

}  // namespace desktop::ai::changes
