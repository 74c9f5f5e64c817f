// The text forms of document nodes: what a selection holds as plain text and
// as markdown, a paragraph and a table written back as markdown, and a
// table's text and markdown shared with the hosts' table actions.
//
// The markdown written here is meant to read back as the same content: code
// spans are innermost and fenced with a backtick run longer than any inside
// them, addresses that would end a link early go in angle brackets, and
// quotes in titles are escaped. Other text is written as it is: the readers
// already carry the document's own escapes in the text they keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel_base/text/document.h"

namespace fendrel_base::text {

// The markdown of selected or whole inline content, collected as pieces of
// text, each with the marks in force, and written with the markers nested so
// that a mark over several pieces is opened and closed once.
//
// Plain value.
class MarkdownSource {
 public:
  // One piece: never empty text; each mark holds exactly one attribute.
  struct Segment {
    std::string text;
    std::vector<TextMark> marks;
  };

  // Appends `text` (nothing when empty) with `mark` split into one mark per
  // attribute, in the order link, background, underline, strikethrough,
  // bold, italic, code.
  void push_marked(std::string_view text, const TextMark& mark);
  // Appends the part of `text` from `start` to `end` (both clamped to the
  // text), cut at the boundaries of `marks` (sorted, not overlapping); parts
  // no mark covers go in unmarked.
  void push_text(std::string_view text, const std::vector<MarkedRange>& marks, std::size_t start, std::size_t end);
  // Appends a custom node's markdown with its marks folded into one: a flag
  // is set when any mark sets it; the link and the background are those of
  // the last mark that has one.
  void push_object(const InlineNode& node);

  bool empty() const { return m_segments.empty(); }
  const std::vector<Segment>& segments() const { return m_segments; }

  // The markdown of all pieces.
  std::string finish() const;

 private:
  std::vector<Segment> m_segments;
};

// What emitting one run of text into a markdown source found; three
// independent bits.
struct RunFlags {
  // Some selected text of the run was written.
  bool emitted = false;
  // The state's selection starts at offset 0.
  bool starts_at_beginning = false;
  // The selection reaches the end of the state's text.
  bool reaches_end = false;
};

// A text node of a run, at its offset in the run's text.
struct RunNode {
  std::size_t offset = 0;
  const InlineNode* node = nullptr;
};

// The selection of `state`, its end clamped to the text and both ends moved
// to character boundaries (the start back, the end forward), or nothing when
// it holds none or what is left is empty or reversed. A stored selection can
// outlive the text it was made on.
std::optional<fendrel::ByteRange> clamped_selection(const InlineState& state);

// Writes the part of `run` that the selection of `state` covers (the run's
// nodes' texts, laid end to end, are the state's text) into `source` with
// each node's marks, holding the state's lock meanwhile. Before the first
// part written, when the selection starts at offset 0, the pending image
// markdown is written first (unmarked); the pending list is emptied
// whenever anything is written.
RunFlags emit_run(const Locked<InlineState>& state, const std::vector<RunNode>& run,
                  std::vector<std::string>& pending_images, MarkdownSource& source);

// The alignment marker of `column` in a markdown table's second line:
// ":--", ":-:" or "--:"; a column the source gave no alignment is left.
std::string_view table_alignment_marker(const std::vector<TableAlignment>& alignments, std::size_t column);

// "![alt](url "title")", wrapped as a link when the image sits inside one.
std::string image_markdown(const ImageNode& image);

// The text a table's hosts receive: every cell's trimmed plain text and the
// whole table as markdown. Immutable once built; shared by reference count.
struct TableData {
  // The table's span.
  std::optional<Span> source;
  // Row 0's cells.
  std::vector<std::string> header;
  // Each further row's cells, as many as the row has.
  std::vector<std::vector<std::string>> rows;
  // Empty for a table without rows.
  std::string markdown;
};

}  // namespace fendrel_base::text
