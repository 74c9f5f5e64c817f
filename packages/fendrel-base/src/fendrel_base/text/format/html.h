// The HTML reader: HTML text into a rich-text document. It serves views
// whose source is HTML and the HTML that markdown text holds. The subset it
// reads: headings, lists and items, block quotes, tables, images and line
// breaks as blocks; bold, italic, struck-through, underlined, code,
// highlighted and linked text inline; everything else as plain content.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/length.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/gumbo_dom.h"

namespace fendrel_base::text::format::html {

// How deep the reader follows nesting: content nested deeper joins the
// element at this level as its text, so nothing is lost.
inline constexpr std::size_t k_max_walk_depth = 64;

// Reads `text` as a whole HTML document. Malformed HTML is never an error:
// the HTML5 rules repair it. The document's source is `text` and its block
// list holds exactly one block, compacted (a group of one child is that
// child). Fails only with "HTML nested too deeply", or "HTML could not be
// parsed" for the rare text the parser itself fails on (see gumbo_dom.h);
// a caller may then show the text as it is.
//
// The text is parsed, written back through the minifier and parsed again,
// so that no layout whitespace reaches the blocks.
//
// Threading: uses only its input; runs on any thread.
base::Result<ParsedDocument> parse(std::string_view text);

// Appends `node` as inline content to `paragraph`: text, the marks of
// inline elements (a, b, strong, i, em, s, del, u, code, mark) and images.
// Elements without content add nothing, br included.
void parse_paragraph(Paragraph& paragraph, HtmlNode node);

// The value of the first attribute whose local name is `local_name`.
std::optional<std::string> attr_value(HtmlNode element, std::string_view local_name);

// The style attribute's declarations by lower-cased property name, values
// trimmed with their case kept; a later declaration replaces an earlier one.
// Split at every ";": quotes and escapes mean nothing here.
std::map<std::string, std::string> style_attrs(HtmlNode element);

// A width or height as written in an attribute or a style: pixels ("120",
// "120px") or a percentage as a fraction ("50%" is 0.5). Nothing for text
// that does not parse, and for lengths that are infinite, not a number or
// negative, which no layout can use.
std::optional<fendrel::DefiniteLength> parse_length(std::string_view text);

// The element's width and height attributes, each missing one filled from
// the style's width or height.
std::pair<std::optional<fendrel::DefiniteLength>, std::optional<fendrel::DefiniteLength>> attr_width_height(
    HtmlNode element);

// A highlight colour: "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", or one of
// the names yellow, blue, black and white in any case.
std::optional<fendrel::Hsla> parse_mark_color(std::string_view text);

// The highlight of a mark element without a colour of its own: #FEF08A.
fendrel::Hsla default_mark_color();

}  // namespace fendrel_base::text::format::html
