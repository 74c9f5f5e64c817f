// A readable dump of a document's blocks and marks, for tests that compare
// what a reader made against an expected text.
//
// One line per block, indented two spaces per level of nesting:
//
//   heading 2: "Title"
//   list ordered start=3
//     item checked
//       paragraph: "plain " "bold"{b} "code"{code} "site"{link=https://a.example title="T"}
//   table align=left,right
//     row
//       cell width=50%: "a"
//   code lang=rust: "fn main() {}\n"
//
// A paragraph, heading or cell lists its inline nodes after the colon, one
// space apart: a text node as each of its runs in double quotes, followed by
// the run's marks in braces unless the run is plain ({b i s u code bg=h,s,l,a
// link=URL ref=ID title="T"} in that order; runs of one node are joined by
// "+"); an image as [img src=URL alt="A" title="T" w=10px h=50% link=URL];
// a custom node as [custom KIND "TEXT"], with "selected" after KIND while it
// is selected. Strings are written with their quotes, backslashes and
// control characters escaped. A block's span follows its kind as @start..end
// when it has one.
#pragma once

#include <span>
#include <string>

#include "fendrel_base/text/document.h"

namespace fendrel_base::text::testing {

std::string dump_blocks(std::span<const BlockNode> blocks);
std::string dump_document(const ParsedDocument& document);
// The inline nodes of one paragraph, as after a paragraph's colon.
std::string dump_inlines(const Paragraph& paragraph);

}  // namespace fendrel_base::text::testing
