#include "fendrel_base/text/node_text.h"

#include <algorithm>
#include <span>

#include "base/text.h"

namespace fendrel_base::text {

using fendrel::ByteRange;

// ---------------------------------------------------------------------------
// Selections

static bool node_text_is_continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// A UTF-8 character takes at most four bytes, so a boundary is at most three
// steps away; bytes that are not UTF-8 stop the walk there.
static std::size_t node_text_floor_boundary(std::string_view text, std::size_t at) {
  for (int step = 0; step < 3 && at > 0 && node_text_is_continuation(text, at); ++step)
    --at;
  return at;
}

static std::size_t node_text_ceil_boundary(std::string_view text, std::size_t at) {
  for (int step = 0; step < 3 && node_text_is_continuation(text, at); ++step)
    ++at;
  return at;
}

std::optional<ByteRange> clamped_selection(const InlineState& state) {
  if (!state.selection)
    return std::nullopt;
  const std::string_view text = state.text.view();
  const std::size_t end = std::min(state.selection->end, text.size());
  const std::size_t start = state.selection->start;
  // A reversed range, or one that starts past the text, selects nothing;
  // rounding to character boundaries never empties a range that is left.
  if (start >= end)
    return std::nullopt;
  return ByteRange{node_text_floor_boundary(text, start), node_text_ceil_boundary(text, end)};
}

static std::string_view node_text_selected_slice(const InlineState& state) {
  std::optional<ByteRange> range = clamped_selection(state);
  if (!range)
    return {};
  return state.text.view().substr(range->start, range->end - range->start);
}

bool Paragraph::has_selection() const {
  for (const InlineNode& node : inlines) {
    if (clamped_selection(*node.state->lock()))
      return true;
    if (*node.selected->lock())
      return true;
  }
  return clamped_selection(*state->lock()).has_value();
}

std::string Paragraph::selected_text() const {
  std::string out;
  for (const InlineNode& node : inlines) {
    out += node_text_selected_slice(*node.state->lock());
    if (node.custom && *node.selected->lock())
      out += node.text.view();
  }
  out += node_text_selected_slice(*state->lock());
  return out;
}

void Paragraph::clear_selection() const {
  for (const InlineNode& node : inlines) {
    node.selected->set(false);
    node.state->lock()->selection.reset();
  }
  state->lock()->selection.reset();
}

std::string CodeBlock::selected_text() const { return std::string(node_text_selected_slice(*state->lock())); }

// ---------------------------------------------------------------------------
// Selected markdown

static std::string node_text_join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts)
    out += part;
  return out;
}

RunFlags emit_run(const Locked<InlineState>& state, const std::vector<RunNode>& run,
                  std::vector<std::string>& pending_images, MarkdownSource& source) {
  auto locked = state.lock();
  std::optional<ByteRange> selection = clamped_selection(*locked);
  if (!selection)
    return {};
  RunFlags flags;
  for (const RunNode& part : run) {
    const std::string_view text = part.node->text.view();
    const std::size_t start = std::max(selection->start, part.offset);
    const std::size_t end = std::min(selection->end, part.offset + text.size());
    if (start >= end)
      continue;
    if (!flags.emitted) {
      if (selection->start == 0 && !pending_images.empty())
        source.push_marked(node_text_join(pending_images), TextMark{});
      pending_images.clear();
    }
    source.push_text(text, part.node->marks, start - part.offset, end - part.offset);
    flags.emitted = true;
  }
  flags.starts_at_beginning = selection->start == 0;
  flags.reaches_end = selection->end >= locked->text.size();
  return flags;
}

std::string Paragraph::selected_source() const {
  MarkdownSource source;
  std::vector<RunNode> run;
  std::size_t run_length = 0;
  std::vector<std::string> pending_images;
  bool previous_included = true;
  auto end_run = [&] {
    run.clear();
    run_length = 0;
  };
  for (const InlineNode& node : inlines) {
    if (!node.is_object()) {
      run.push_back({run_length, &node});
      run_length += node.text.size();
      continue;
    }
    const bool run_was_empty = run.empty();
    const RunFlags flags = emit_run(*node.state, run, pending_images, source);
    const bool joins_run_end = flags.emitted && flags.reaches_end;
    if (node.image) {
      // An image joins the copy when the selection runs into it; whether it
      // is written depends on what follows, so it waits as pending.
      if ((run_was_empty && previous_included) || joins_run_end) {
        pending_images.push_back(image_markdown(*node.image));
        previous_included = true;
      } else {
        pending_images.clear();
        previous_included = false;
      }
    } else if (*node.selected->lock()) {
      if ((run_was_empty || joins_run_end) && !pending_images.empty())
        source.push_marked(node_text_join(pending_images), TextMark{});
      source.push_object(node);
      previous_included = true;
      pending_images.clear();
    } else {
      previous_included = false;
      pending_images.clear();
    }
    end_run();
  }
  const RunFlags flags = emit_run(*state, run, pending_images, source);
  if (!flags.emitted && previous_included && !source.empty() && !pending_images.empty())
    source.push_marked(node_text_join(pending_images), TextMark{});
  return source.finish();
}

// ---------------------------------------------------------------------------
// The markdown source

void MarkdownSource::push_marked(std::string_view text, const TextMark& mark) {
  if (text.empty())
    return;
  Segment segment{std::string(text), {}};
  if (mark.link)
    segment.marks.push_back(TextMark{.link = mark.link});
  if (mark.background)
    segment.marks.push_back(TextMark{.background = mark.background});
  if (mark.underline)
    segment.marks.push_back(TextMark{.underline = true});
  if (mark.strikethrough)
    segment.marks.push_back(TextMark{.strikethrough = true});
  if (mark.bold)
    segment.marks.push_back(TextMark{.bold = true});
  if (mark.italic)
    segment.marks.push_back(TextMark{.italic = true});
  if (mark.code)
    segment.marks.push_back(TextMark{.code = true});
  m_segments.push_back(std::move(segment));
}

void MarkdownSource::push_text(std::string_view text, const std::vector<MarkedRange>& marks, std::size_t start,
                               std::size_t end) {
  const std::size_t stop = std::min(end, text.size());
  if (start >= stop)
    return;
  std::size_t cursor = start;
  for (const MarkedRange& marked : marks) {
    // Never behind the cursor, so marks that overlap write no text twice.
    const std::size_t piece_start = std::max({start, marked.range.start, cursor});
    const std::size_t piece_end = std::min(marked.range.end, stop);
    if (piece_start >= piece_end)
      continue;
    if (cursor < piece_start)
      push_marked(text.substr(cursor, piece_start - cursor), TextMark{});
    push_marked(text.substr(piece_start, piece_end - piece_start), marked.mark);
    cursor = piece_end;
  }
  if (cursor < stop)
    push_marked(text.substr(cursor, stop - cursor), TextMark{});
}

void MarkdownSource::push_object(const InlineNode& node) {
  TextMark folded;
  for (const MarkedRange& marked : node.marks) {
    folded.bold |= marked.mark.bold;
    folded.italic |= marked.mark.italic;
    folded.strikethrough |= marked.mark.strikethrough;
    folded.underline |= marked.mark.underline;
    folded.code |= marked.mark.code;
    if (marked.mark.background)
      folded.background = marked.mark.background;
    if (marked.mark.link)
      folded.link = marked.mark.link;
  }
  push_marked(node.custom ? node.custom->to_markdown() : node.text.str(), folded);
}

// Link destinations that would end early or read differently in the bare
// form (spaces, parentheses, angle brackets, backslashes, control
// characters) go between angle brackets, where only the brackets and
// backslashes need escaping; line breaks cannot appear at all and are
// written as percent escapes.
static void node_text_write_destination(std::string_view url, std::string& out) {
  const bool needs_brackets = std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\';
  });
  if (!needs_brackets) {
    out += url;
    return;
  }
  out += '<';
  for (char c : url) {
    if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else {
      if (c == '<' || c == '>' || c == '\\')
        out += '\\';
      out += c;
    }
  }
  out += '>';
}

static void node_text_write_title(const std::optional<fendrel::SharedString>& title, std::string& out) {
  if (!title)
    return;
  out += " \"";
  for (char c : title->view()) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  out += '"';
}

// A code span's fence is one backtick longer than the longest run inside,
// and a space pads both ends where the content would otherwise touch the
// fence with a backtick or lose a space that starts and ends it.
static void node_text_write_code(std::string_view code, std::string& out) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (char c : code) {
    current = c == '`' ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  const std::string fence(longest + 1, '`');
  const bool all_spaces = code.find_first_not_of(' ') == std::string_view::npos;
  const bool pad =
      code.front() == '`' || code.back() == '`' || (code.front() == ' ' && code.back() == ' ' && !all_spaces);
  out += fence;
  if (pad)
    out += ' ';
  out += code;
  if (pad)
    out += ' ';
  out += fence;
}

// Wraps `inner` in the markers of every attribute of `mark`, the code span
// innermost and the link outermost.
static std::string node_text_wrap(const TextMark& mark, std::string inner) {
  if (mark.code) {
    std::string code;
    node_text_write_code(inner, code);
    inner = std::move(code);
  }
  auto around = [&](std::string_view open, std::string_view close) {
    inner.insert(0, open);
    inner += close;
  };
  if (mark.italic)
    around("*", "*");
  if (mark.bold)
    around("**", "**");
  if (mark.strikethrough)
    around("~~", "~~");
  if (mark.underline)
    around("<u>", "</u>");
  if (mark.background)
    around("==", "==");
  if (mark.link) {
    std::string tail = "](";
    node_text_write_destination(mark.link->url.view(), tail);
    node_text_write_title(mark.link->title, tail);
    tail += ')';
    around("[", tail);
  }
  return inner;
}

// Whether segment `segment` continues the run of `mark`. A code span holds
// no markup, so its run covers only pieces marked as code alone.
static bool node_text_continues(const MarkdownSource::Segment& segment, const TextMark& mark) {
  if (mark.code && !mark.link && !mark.background)
    return !segment.marks.empty() && std::ranges::all_of(segment.marks, [&](const TextMark& m) { return m == mark; });
  return std::ranges::find(segment.marks, mark) != segment.marks.end();
}

static void node_text_write_segments(std::span<const MarkdownSource::Segment> segments, std::string& out) {
  std::size_t at = 0;
  while (at < segments.size()) {
    const MarkdownSource::Segment& first = segments[at];
    if (first.marks.empty()) {
      out += first.text;
      ++at;
      continue;
    }
    // The mark reaching furthest is written outermost; on equal reach the
    // earlier one of this piece wins.
    const TextMark* chosen = nullptr;
    std::size_t reach = 0;
    for (const TextMark& mark : first.marks) {
      if (!node_text_continues(first, mark))
        continue;
      std::size_t count = 1;
      while (at + count < segments.size() && node_text_continues(segments[at + count], mark))
        ++count;
      if (count > reach) {
        chosen = &mark;
        reach = count;
      }
    }
    std::vector<MarkdownSource::Segment> inner;
    inner.reserve(reach);
    for (std::size_t i = at; i < at + reach; ++i) {
      MarkdownSource::Segment stripped{segments[i].text, {}};
      for (const TextMark& mark : segments[i].marks) {
        if (!(mark == *chosen))
          stripped.marks.push_back(mark);
      }
      inner.push_back(std::move(stripped));
    }
    std::string inner_text;
    node_text_write_segments(inner, inner_text);
    if (!inner_text.empty())
      out += node_text_wrap(*chosen, std::move(inner_text));
    at += reach;
  }
}

std::string MarkdownSource::finish() const {
  std::string out;
  node_text_write_segments(m_segments, out);
  return out;
}

std::string image_markdown(const ImageNode& image) {
  std::string out = "![";
  if (image.alt)
    out += image.alt->view();
  out += "](";
  node_text_write_destination(image.url.view(), out);
  node_text_write_title(image.title, out);
  out += ')';
  if (image.link)
    return node_text_wrap(TextMark{.link = image.link}, std::move(out));
  return out;
}

// A node that one mark covers whole, as the paragraph's own markdown writes
// it: the mark's delimiters around the text, the link outermost. Copied
// markdown keeps to what any reader takes: a link without its title and no
// underline, which markdown has no syntax for. The code span stays
// innermost: delimiters inside it would be read back as its text.
static std::string node_text_whole_node(std::string_view text, const TextMark& mark) {
  std::string out;
  if (mark.code)
    node_text_write_code(text, out);
  else
    out = text;
  auto around = [&](std::string_view open, std::string_view close) {
    out.insert(0, open);
    out += close;
  };
  if (mark.bold)
    around("**", "**");
  if (mark.italic)
    around("*", "*");
  if (mark.strikethrough)
    around("~~", "~~");
  if (mark.background)
    around("==", "==");
  if (mark.link) {
    std::string tail = "](";
    node_text_write_destination(mark.link->url.view(), tail);
    tail += ')';
    around("[", tail);
  }
  return out;
}

std::string Paragraph::to_markdown() const {
  MarkdownSource source;
  const bool custom = std::ranges::any_of(inlines, [](const InlineNode& node) { return node.custom.has_value(); });
  for (const InlineNode& node : inlines) {
    if (node.custom) {
      source.push_object(node);
      continue;
    }
    if (!custom && node.marks.size() == 1 && node.marks.front().range.start == 0 &&
        node.marks.front().range.end >= node.text.size() && !node.text.empty())
      source.push_marked(node_text_whole_node(node.text.view(), node.marks.front().mark), TextMark{});
    else
      source.push_text(node.text.view(), node.marks, 0, node.text.size());
    if (node.image)
      source.push_marked(image_markdown(*node.image), TextMark{});
  }
  std::string out = source.finish();
  out += "\n\n";
  return out;
}

// ---------------------------------------------------------------------------
// Tables

TableData Table::table_data() const {
  TableData data;
  data.source = span;
  auto row_text = [](const TableRow& row) {
    std::vector<std::string> cells;
    cells.reserve(row.cells.size());
    for (const TableCell& cell : row.cells)
      cells.emplace_back(base::unicode::trim(cell.content.text()));
    return cells;
  };
  if (rows.empty())
    return data;
  data.header = row_text(rows.front());
  data.rows.reserve(rows.size() - 1);
  for (std::size_t i = 1; i < rows.size(); ++i)
    data.rows.push_back(row_text(rows[i]));
  return data;
}

// One table line holds a cell: line breaks become spaces and bars are
// escaped so that they do not end the cell.
static void node_text_write_cell(const TableCell& cell, std::string& out) {
  const std::string markdown = cell.content.to_markdown();
  const std::string_view trimmed = base::unicode::trim(markdown);
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
      continue;
    if (c == '\n' || c == '\r')
      out += ' ';
    else if (c == '|')
      out += "\\|";
    else
      out += c;
  }
}

static void node_text_write_row(const TableRow& row, std::string& out) {
  out += "| ";
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (i > 0)
      out += " | ";
    node_text_write_cell(row.cells[i], out);
  }
  out += " |";
}

std::string_view table_alignment_marker(const std::vector<TableAlignment>& alignments, std::size_t column) {
  if (column >= alignments.size())
    return ":--";
  switch (alignments[column]) {
    case TableAlignment::Left:
      return ":--";
    case TableAlignment::Center:
      return ":-:";
    case TableAlignment::Right:
      return "--:";
  }
  std::unreachable();
}

std::string Table::to_markdown() const {
  std::string out;
  if (rows.empty())
    return out;
  node_text_write_row(rows.front(), out);
  out += "\n| ";
  for (std::size_t i = 0; i < rows.front().cells.size(); ++i) {
    if (i > 0)
      out += " | ";
    out += table_alignment_marker(alignments, i);
  }
  out += " |";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    out += '\n';
    node_text_write_row(rows[i], out);
  }
  return out;
}

std::shared_ptr<const TableData> Table::cached_table_data() const {
  if (std::shared_ptr<const TableData> cached = cache.get())
    return cached;
  // Built without the lock, so the lock is only held for a pointer copy;
  // two callers that race both build, and the later store wins.
  auto data = std::make_shared<TableData>(table_data());
  data->markdown = to_markdown();
  std::shared_ptr<const TableData> shared = std::move(data);
  cache.set(shared);
  return shared;
}

}  // namespace fendrel_base::text
