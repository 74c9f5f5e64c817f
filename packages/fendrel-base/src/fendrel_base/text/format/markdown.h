// The markdown reader: markdown text into a rich-text document. It serves
// views whose source is markdown, on the whole source or, while a reply
// streams in, on the tail that is read again.
#pragma once

#include <string_view>

#include "base/result.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text::format::markdown {

// Reads `text` into top-level blocks. Every block's span is its position in
// `text` plus the context's `source_offset`; the document's source is a copy
// of `text` alone. Link reference definitions found go into the context's
// `link_definitions`.
//
// Threading: uses only its inputs; runs on any thread.
base::Result<ParsedDocument> parse(std::string_view text, NodeContext& context);

}  // namespace fendrel_base::text::format::markdown
