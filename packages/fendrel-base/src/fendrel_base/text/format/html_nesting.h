// How deep HTML could nest, found before the parser sees it: gumbo frees its
// tree by recursion, and a tree builder that reopens formatting elements can
// nest far deeper than the tags a text holds, so deep input is refused
// first.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace fendrel_base::text::format {

struct HtmlNestingScan {
  // The elements could nest deeper than the limit.
  bool too_deep = false;
  // The text holds what the parser misreads into one of its own failed
  // checks (which end the program): an element named like a table part, a
  // select or a template inside SVG or MathML, which gumbo takes for the
  // HTML element of that name when it works out its insertion mode again,
  // or a CDATA section where foreign content has given way to HTML.
  bool misread = false;
  // Byte ranges of noscript content, in order: raw text to a browser that
  // runs scripts, which shows none of it.
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
};

// One linear pass over `text` with a model of the tree builder's stack of
// open elements: start tags push, end tags pop to their element within the
// scope the tree builder searches, and the closes that HTML implies
// (paragraphs, list items, definitions, options, table parts) are followed,
// so flat documents that leave end tags out are not taken for deep ones.
// Formatting elements closed by anything but their own end tag count as
// open, since the tree builder may reopen them. Where the model differs
// from the tree builder it errs towards deeper. The depth counts the
// implied html element and body as two levels. Scanning stops at the first
// level past `limit`, and at the first construct the parser misreads.
HtmlNestingScan scan_html_nesting(std::string_view text, std::size_t limit);

// Whether `text` could nest elements deeper than `limit`.
bool html_could_nest_deeper(std::string_view text, std::size_t limit);

}  // namespace fendrel_base::text::format
