// The gallery's `document-outline` view: a rich-text document as the HTML
// reader made it, one block to a row, indented by nesting, each row naming
// the block's kind and drawing its text with its marks (bold, italic, struck
// through, underlined, code in the monospace family, links in the link
// colour, highlights behind). `--html FILE` reads that file in place of the
// view's own sample, `--markdown FILE` reads one as markdown; a text the
// reader refuses shows its error. `--stream FILE` feeds a markdown file to
// a rich-text view state in pieces on a timer, streaming on until the last
// piece, and shows the outline of what the state shows under the generation
// it applied last ("generation G").
#pragma once

#include <cstdint>
#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "fendrel/view/any_view.h"
#include "fendrel_base/text/document.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The view's own HTML: headings, nested lists, a table, marks and an image.
std::string_view outline_sample_html();

// One row of the outline. Plain value.
struct OutlineRow {
  // How many blocks enclose this one.
  std::size_t depth = 0;
  // The block's kind and what else it says of itself ("heading 2",
  // "list ordered from 3", "list-item [x]", "code-block rust",
  // "table 3×5").
  std::string kind;
  // The row's text: a paragraph's inline texts, an image as
  // "[image: ALT]", a code block's code, a table row's cells joined by
  // " | ".
  std::string text;
  // The marks over `text`, sorted, not overlapping.
  std::vector<text::MarkedRange> marks;
};

// The rows of `blocks` in reading order; a table gives its own row, then one
// per table row one level deeper.
std::vector<OutlineRow> outline_rows(const std::vector<text::BlockNode>& blocks);

fendrel::AnyView make_document_outline_view(fendrel::App& app);

// What a streamed outline shows. Plain value.
struct DocumentOutlineSnapshot {
  // The applied generation of the view state, as the view shows it.
  std::uint64_t generation = 0;
  // The newest generation the state has issued.
  std::uint64_t issued = 0;
  // The bytes fed so far, and of the whole file.
  std::size_t fed = 0;
  std::size_t total = 0;
  // Every piece is in and streaming is off.
  bool finished = false;
  // The outline's rows.
  std::size_t rows = 0;
};

// The stream behind a root made by `make_document_outline_view` with
// `--stream`; none for another view or a view that reads a whole file.
std::optional<DocumentOutlineSnapshot> document_outline_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
