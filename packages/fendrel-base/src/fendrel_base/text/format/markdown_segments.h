// Source segments of the markdown reader: which bytes of the document's
// markdown source each piece of a shown text came from. Shown text differs
// from its source (markup gone, escapes and references decoded, soft breaks
// read as spaces, fences and indentation stripped); the segments let a range
// of shown text be mapped back to source bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"

namespace fendrel_base::text::format::markdown {

// Aligns the shown `text` against the source slice `source`, whose first
// byte is at document offset `base`. With `decode`, character references in
// the source map to the characters they stand for. Segments come in text
// order; runs that map one to one are coalesced.
std::vector<SourceSegment> aligned_source_segments(std::string_view source, std::string_view text, std::size_t base,
                                                   bool decode);

// The segments of a code block's or code span's `code`: `span` is the node's
// span in the document (base included), `text` the whole text being read and
// `base` its offset in the document. Fences are left out of the source; an
// unclosed fence's code runs to the end. No segments without a span or when
// the span does not lie within `text` on character boundaries.
std::vector<SourceSegment> code_source_segments(std::string_view text, std::string_view code,
                                                std::optional<Span> span, std::size_t base);

// An inline node with the shown text `shown`, no marks, and the segments of
// `node`'s source slice of `text` against it (none when the node has no
// position valid in `text`).
InlineNode mapped_inline(std::string_view text, std::string shown, cmark::Node const& node, std::size_t base);

// Moves every position in `node`'s subtree to its place in a document where
// the slice that was parsed on its own starts at `at`.
void shift_positions(cmark::Node& node, cmark::Point at);

// The length of the character reference at `at` in `source` ("&amp;",
// "&#35;", "&#x1F600;"), or 0 when none starts there; `decoded` receives
// what it stands for, and is left empty when none does. A reference ends
// with ";"; a number must be a Unicode scalar value, a name one of the HTML
// standard's.
std::size_t character_reference(std::string_view source, std::size_t at, std::string& decoded);

}  // namespace fendrel_base::text::format::markdown
