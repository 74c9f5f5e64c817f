/*
 * Flattens a tree of document blocks into rows and draws each row as a kind label beside its
 * styled text. A whole HTML or markdown text is parsed once, before the view entity exists, and
 * its rows or error are stored for `render`. A streamed text goes another way: a timer loop calls
 * `feed_next`, which appends a piece to a `TextViewState`, and an observer on that state calls
 * `show` to rebuild the rows. Both ways meet in `outline_rows`, so they give the same rows for the
 * same blocks. Row marks must stay sorted and apart, because `ol_runs` walks them once from left
 * to right.
 */
#include "document_outline_view.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/format/html.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using text::BlockNode;
using text::MarkedRange;
using text::Paragraph;
using text::TextMark;

// Left padding for each level of depth, so a row at depth 2 starts 36 pixels in.
constexpr float k_ol_indent = 18;
constexpr float k_ol_font_size = 13;
// Used by the text runs and by the row's own text style, which keeps rows without text as tall as
// one-line rows are meant to be.
constexpr float k_ol_line_height = 18;
constexpr Hsla k_ol_link = hsla(0.6f, 0.75f, 0.45f, 1);
constexpr Hsla k_ol_code_background = hsla(0.61f, 0.2f, 0.9f, 1);

// Shown when the gallery input names no stream, markdown or HTML.
constexpr std::string_view k_ol_sample = R"(<!doctype html>
<html><body>
<h1>Release notes</h1>
<p>This build <b>speeds up</b> parsing, <i>keeps</i> every <s>old</s> <u>flag</u> and adds
<code>--outline</code>; read <a href="https://example.com/notes" title="Notes">the notes</a>.</p>
<h2>Changes</h2>
<ol start="3">
  <li>Readers<ul><li>HTML, with <mark>highlights</mark></li><li><b><i>Nested</i> marks</b></li></ul></li>
  <li>Writers</li>
</ol>
<blockquote><p>Quoted advice.</p></blockquote>
<pre><code class="language-rust">fn main() {}</code></pre>
<table>
  <tr><th>Name</th><th>Kind</th><th>Size</th></tr>
  <tr><td>core</td><td><code>lib</code></td><td>12</td></tr>
  <tr><td>view</td><td>app</td><td>7</td></tr>
</table>
<p><img src="logo.png" alt="Logo" width="32"> After the picture.</p>
<hr>
</body></html>
)";

// Appends `piece` with `mark` over it, joining a neighbour of the same mark.
void ol_append(OutlineRow& row, std::string_view piece, const TextMark& mark) {
  // An empty piece would otherwise leave a zero-length mark, and so a zero-length run when drawn.
  if (piece.empty())
    return;
  // Taken before the append, since it is both the new mark's start and the end a neighbour must
  // have to be joined.
  const std::size_t start = row.text.size();
  row.text += piece;
  // Plain text is stored without a mark; `ol_runs` fills such gaps with the base style.
  if (mark.is_plain())
    return;
  // With "ab" bold at 0..2, appending a bold "cd" stretches that mark to 0..4. A plain piece in
  // between moves `start` past the old end, so the marks stay separate.
  if (!row.marks.empty() && row.marks.back().range.end == start && row.marks.back().mark == mark) {
    row.marks.back().range.end = row.text.size();
    return;
  }
  row.marks.push_back({{start, row.text.size()}, mark});
}

void ol_append_paragraph(OutlineRow& row, const Paragraph& paragraph) {
  for (const text::InlineNode& node : paragraph.inlines) {
    // An image takes the place of its node's text, which is skipped. Without alt text the row
    // reads "[image: ]".
    if (node.image) {
      TextMark italic;
      italic.italic = true;
      const std::string alt = node.image->alt ? std::string(node.image->alt->view()) : std::string();
      ol_append(row, fmt::format("[image: {}]", alt), italic);
      continue;
    }
    const std::string_view text = node.text.view();
    std::size_t at = 0;
    for (const MarkedRange& marked : node.marks) {
      // Each mark is cut to begin no earlier than the last one ended and to stop at the text's
      // end. With six bytes and marks 0..4 and 2..6, the second covers only 4..6, so no byte is
      // appended twice. Because `at` never passes the size, the bounds given to `clamp` stay in
      // order.
      const std::size_t start = std::clamp(marked.range.start, at, text.size());
      const std::size_t end = std::clamp(marked.range.end, start, text.size());
      ol_append(row, text.substr(at, start - at), TextMark{});
      ol_append(row, text.substr(start, end - start), marked.mark);
      at = end;
    }
    // The tail after the last mark, or the whole text if there are no marks. When `at` equals the
    // size, `substr` gives an empty view and `ol_append` drops it.
    ol_append(row, text.substr(at), TextMark{});
  }
}

// Builds the label from the block's kind name plus whatever detail the block carries; optional
// details are left out when absent.
std::string ol_kind(const BlockNode& block) {
  std::string kind(text::block_kind_name(block.kind()));
  if (const auto* heading = block.get_if<text::blocks::Heading>())
    return fmt::format("{} {}", kind, heading->level);
  if (const auto* list = block.get_if<text::blocks::List>()) {
    if (!list->ordered)
      return kind;
    // A list starting at 3 ends in "ordered from 3"; one without a start number just in "ordered".
    return list->start ? fmt::format("{} ordered from {}", kind, *list->start) : kind + " ordered";
  }
  // Three cases: a checked item gets "[x]", an unchecked one "[ ]", and an item that is no task
  // gets no brackets.
  if (const auto* item = block.get_if<text::blocks::ListItem>())
    return item->checked ? fmt::format("{} [{}]", kind, *item->checked ? "x" : " ") : kind;
  if (const auto* code = block.get_if<text::CodeBlock>())
    return code->language ? fmt::format("{} {}", kind, code->language->view()) : kind;
  if (const auto* table = block.get_if<text::Table>()) {
    // Rows may differ in length, so the widest one sets the column count: rows of 3, 2 and 3 cells
    // give 3×3. A table without rows gives 0×0.
    std::size_t columns = 0;
    for (const text::TableRow& row : table->rows)
      columns = std::max(columns, row.cells.size());
    return fmt::format("{} {}\u00d7{}", kind, columns, table->rows.size());
  }
  if (const auto* line_break = block.get_if<text::blocks::Break>())
    return line_break->html ? kind + " html" : kind;
  return kind;
}

// Walks depth first and appends a block before its children, which is what keeps `rows` in reading
// order.
void ol_walk(const std::vector<BlockNode>& blocks, std::size_t depth, std::vector<OutlineRow>& rows) {
  for (const BlockNode& block : blocks) {
    OutlineRow row;
    row.depth = depth;
    row.kind = ol_kind(block);
    if (const auto* paragraph = block.get_if<Paragraph>())
      ol_append_paragraph(row, *paragraph);
    else if (const auto* heading = block.get_if<text::blocks::Heading>())
      ol_append_paragraph(row, heading->content);
    else if (const auto* code = block.get_if<text::CodeBlock>()) {
      // Code carries no inline nodes here, so one mark is laid over the whole text to get the
      // monospace style.
      TextMark mono;
      mono.code = true;
      ol_append(row, code->code().view(), mono);
    } else if (const auto* definition = block.get_if<text::blocks::Definition>()) {
      row.text = fmt::format("{} \u2192 {}", definition->identifier.view(), definition->url.view());
    }
    // Kinds not handled above, such as lists, go in with empty text and show only their label.
    rows.push_back(std::move(row));
    if (const auto* table = block.get_if<text::Table>()) {
      for (const text::TableRow& table_row : table->rows) {
        OutlineRow cells;
        cells.depth = depth + 1;
        // Compares addresses to find the first table row, which works only while the loop variable
        // is a reference into `rows` and not a copy.
        cells.kind = &table_row == &table->rows.front() ? "header" : "row";
        // The separator is plain and goes before every cell but the first, so equal marks in
        // neighbouring cells are not joined across it.
        for (const text::TableCell& cell : table_row.cells) {
          if (&cell != &table_row.cells.front())
            ol_append(cells, " | ", TextMark{});
          ol_append_paragraph(cells, cell.content);
        }
        rows.push_back(std::move(cells));
      }
    }
    // Blocks without a child list give null and end the descent.
    if (const std::vector<BlockNode>* children = block.children())
      ol_walk(*children, depth + 1, rows);
  }
}

TextStyle ol_style() {
  TextStyle style;
  style.font_family = SharedString::from_static("DejaVu Sans");
  style.font_size = AbsoluteLength(px(k_ol_font_size));
  style.line_height = DefiniteLength(px(k_ol_line_height));
  style.color = k_ink;
  return style;
}

// Cuts the row's text into runs whose lengths add up to its size. For 20 bytes with one mark at
// 5..9 the runs are 5, 4 and 11 bytes long.
std::vector<TextRun> ol_runs(const OutlineRow& row) {
  const TextStyle base = ol_style();
  std::vector<TextRun> runs;
  std::size_t at = 0;
  for (const MarkedRange& marked : row.marks) {
    // Lengths are unsigned, so the subtraction relies on marks being sorted and not overlapping.
    if (at < marked.range.start)
      runs.push_back(text_run_for(base, marked.range.start - at));
    TextStyle style = base;
    const TextMark& mark = marked.mark;
    // The checks are independent, so one run can be bold, italic and linked together. The order
    // matters for the background: a highlight is set after the code colour and replaces it.
    if (mark.code) {
      style.font_family = SharedString::from_static("DejaVu Sans Mono");
      style.background_color = k_ol_code_background;
    }
    if (mark.bold)
      style.font_weight = FontWeight::bold();
    if (mark.italic)
      style.font_style = FontStyle::Italic;
    if (mark.link)
      style.color = k_ol_link;
    if (mark.background)
      style.background_color = *mark.background;
    if (mark.underline)
      style.underline = UnderlineStyle{px(1), std::nullopt, false};
    if (mark.strikethrough)
      style.strikethrough = StrikethroughStyle{px(1), std::nullopt};
    runs.push_back(text_run_for(style, marked.range.end - marked.range.start));
    at = marked.range.end;
  }
  if (at < row.text.size())
    runs.push_back(text_run_for(base, row.text.size() - at));
  return runs;
}

// A markdown file fed to a rich-text view state piece by piece.
struct OutlineStream {
  // Shared with the observer and read again by the snapshot.
  Entity<text::state::TextViewState> state;
  std::string text;
  // Bytes for each step. At least 1, because an empty piece would never move `fed` forward.
  std::size_t piece = 1;
  Duration every{};
  std::size_t fed = 0;
  bool finished = false;
  // Copied from the state by `show`, so it belongs to the rows on screen and not to the newest
  // text fed.
  std::uint64_t generation = 0;
  Subscription watching;
  std::optional<Task<void>> feeder;
};

struct DocumentOutlineView {
  std::string heading;
  std::vector<OutlineRow> rows;
  std::optional<std::string> error;
  std::optional<OutlineStream> stream;

  // Feeds the next piece; after the last one streaming goes off, which
  // reads the whole text once more. Whether pieces are left.
  bool feed_next(Context<DocumentOutlineView>& cx) {
    // Only a view made for streaming may call this; `stream` is dereferenced without a check.
    OutlineStream& s = *stream;
    if (s.finished)
      return false;
    // `substr` shortens the last piece: 10 bytes in pieces of 4 go in as 4, 4 and 2. An empty file
    // gives one empty piece, which finishes the stream at once.
    const std::string_view piece = std::string_view(s.text).substr(s.fed, s.piece);
    // Must advance before the update below, whose lambda compares `fed` with the full size to see
    // whether this was the last piece.
    s.fed += piece.size();
    s.state.update(cx.app(), [&](text::state::TextViewState& state, Context<text::state::TextViewState>& scx) {
      state.append_text(piece, scx);
      if (s.fed == s.text.size())
        state.set_streaming(false, scx);
    });
    s.finished = s.fed == s.text.size();
    cx.notify();
    return !s.finished;
  }

  // What the state shows now.
  void show(const text::state::TextViewState& state) {
    // Set before the error check, so the caption moves on even when this generation failed.
    stream->generation = state.shown_generation();
    if (state.error()) {
      error = fmt::format("The markdown cannot be read: {}", state.error()->view());
      return;
    }
    // A later good generation clears an earlier error; until then the old rows are kept but
    // `render` returns before drawing them.
    error.reset();
    rows = outline_rows(*state.content().document.blocks);
  }

  Div render(Window&, Context<DocumentOutlineView>&) {
    Div page = view_page().gap(DefiniteLength(px(2)));
    // `auto(...)` moves `page` into a temporary, so the chained call works on that and not on the
    // variable being assigned.
    page = auto(std::move(page)).child(caption(heading));
    if (stream)
      page = auto(std::move(page)).child(caption(fmt::format("generation {}", stream->generation), k_ink));
    if (error)
      return std::move(page).child(caption(*error, k_warm));
    TextStyleRefinement compact;
    compact.line_height = DefiniteLength(px(k_ol_line_height));
    for (const OutlineRow& row : rows) {
      // The label has a fixed width and does not shrink, so texts at the same depth line up.
      Div line = div()
                     .text(compact)
                     .display(Display::Flex)
                     .gap(DefiniteLength(px(10)))
                     .padding(Edges<DefiniteLength>{DefiniteLength(px(0)), DefiniteLength(px(0)), DefiniteLength(px(0)),
                                                    DefiniteLength(px(k_ol_indent * static_cast<float>(row.depth)))})
                     .child(div()
                                .flex_shrink(0.0f)
                                .size(Size<Length>{px_length(130), Length::automatic()})
                                .child(caption(row.kind, k_muted, 12)));
      if (!row.text.empty()) {
        Div text = div().flex_grow(1.0f).flex_shrink(1.0f).child(StyledText(row.text).with_runs(ol_runs(row)));
        // A flex item is by default no narrower than its content; a zero minimum lets long text
        // shrink to the row and wrap.
        text.style().min_size.width = Length(DefiniteLength(px(0)));
        line = auto(std::move(line)).child(std::move(text));
      }
      page = auto(std::move(page)).child(std::move(line));
    }
    return page;
  }
};

// One piece every `every` until the last.
Task<void> ol_feed_pieces(WeakEntity<DocumentOutlineView> weak, AsyncApp async, Duration every) {
  for (;;) {
    // Waits before the first piece too, so the view starts out with nothing fed.
    co_await async.background_executor().timer(every);
    base::Result<bool> more = async.update_entity(
        weak, [](DocumentOutlineView& view, Context<DocumentOutlineView>& cx) { return view.feed_next(cx); });
    // Ends after the last piece, and also when the update fails, as there is then no view to feed.
    if (!more || !*more)
      co_return;
  }
}

// Sets up the state, the observer and the feeding loop in that order, so streaming is on and
// changes are watched before the first piece arrives.
DocumentOutlineView ol_streaming_view(GalleryInput::Stream given, Context<DocumentOutlineView>& cx) {
  DocumentOutlineView view;
  view.heading = fmt::format("Markdown streamed into a text view, {} bytes every {} ms: each block's kind, then its "
                             "text and marks.",
                             given.piece, given.every_ms);
  Entity<text::state::TextViewState> state = text::state::TextViewState::create(cx.app(), false, std::string_view());
  state.update(cx.app(), [](text::state::TextViewState& s, Context<text::state::TextViewState>& scx) {
    s.set_streaming(true, scx);
  });
  OutlineStream stream{.state = state,
                       .text = std::move(given.text),
                       .piece = std::max<std::size_t>(given.piece, 1),
                       .every = std::chrono::milliseconds(given.every_ms),
                       .fed = 0,
                       .finished = false,
                       .generation = 0,
                       .watching = {},
                       .feeder = std::nullopt};
  stream.watching = cx.observe(state, [](DocumentOutlineView& v, Entity<text::state::TextViewState> observed,
                                         Context<DocumentOutlineView>& vcx) {
    v.show(observed.read(vcx.app()));
    vcx.notify();
  });
  const Duration every = stream.every;
  stream.feeder.emplace(cx.spawn([every](WeakEntity<DocumentOutlineView> weak, AsyncApp& async) {
    // The coroutine takes its arguments by value, so they live in its own frame after this lambda
    // has returned.
    return ol_feed_pieces(std::move(weak), async, every);
  }));
  // Moved last, once the subscription and the task are stored in it; both then live as long as the
  // view's stream.
  view.stream = std::move(stream);
  return view;
}

}  // namespace

std::string_view outline_sample_html() { return k_ol_sample; }

std::vector<OutlineRow> outline_rows(const std::vector<BlockNode>& blocks) {
  std::vector<OutlineRow> rows;
  ol_walk(blocks, 0, rows);
  return rows;
}

AnyView make_document_outline_view(App& app) {
  // The global is optional; without it the view falls back to the sample.
  const GalleryInput* given = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
  if (given && given->stream) {
    // Built inside the entity's constructor call because observing and spawning need the view's
    // own context. The input is copied, which leaves the global intact for other views.
    return AnyView(app.new_entity<DocumentOutlineView>(
        [stream = *given->stream](Context<DocumentOutlineView>& cx) mutable {
          return ol_streaming_view(std::move(stream), cx);
        }));
  }
  DocumentOutlineView view;
  // A stream wins over markdown, and markdown over HTML.
  if (given && given->markdown) {
    view.heading = "Markdown read into blocks: each block's kind, then its text and marks.";
    text::NodeContext context;
    if (base::Result<text::ParsedDocument> parsed = text::format::markdown::parse(*given->markdown, context))
      view.rows = outline_rows(*parsed->blocks);
    else
      view.error = fmt::format("The markdown cannot be read: {}", parsed.error().message);
  } else {
    view.heading = "HTML read into blocks: each block's kind, then its text and marks.";
    const std::string_view html = given && given->html ? std::string_view(*given->html) : k_ol_sample;
    if (base::Result<text::ParsedDocument> parsed = text::format::html::parse(html))
      view.rows = outline_rows(*parsed->blocks);
    else
      view.error = fmt::format("The HTML cannot be read: {}", parsed.error().message);
  }
  // Needs nothing from the context, so the finished view is simply moved in.
  return AnyView(app.new_entity<DocumentOutlineView>(
      [view = std::move(view)](Context<DocumentOutlineView>&) mutable { return std::move(view); }));
}

std::optional<DocumentOutlineSnapshot> document_outline_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<DocumentOutlineView>> view = root.entity().downcast<DocumentOutlineView>();
  if (!view)
    return std::nullopt;
  const DocumentOutlineView& v = view->read(app);
  if (!v.stream)
    return std::nullopt;
  // The first value is what `show` last stored, the second is read from the state now; comparing
  // them tells whether the view has caught up.
  return DocumentOutlineSnapshot{v.stream->generation, v.stream->state.read(app).generation(), v.stream->fed,
                                 v.stream->text.size(), v.stream->finished, v.rows.size()};
}

}  // namespace fendrel_base::gallery
