// The HTML reader: two parses with the minifier between them, then one walk
// over the second tree into blocks and inline content.
#include "fendrel_base/text/format/html.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "fendrel_base/text/format/html5minify.h"
#include "base/text.h"

namespace fendrel_base::text::format::html {

using fendrel::SharedString;

// ---------------------------------------------------------------------------
// Attributes

std::optional<std::string> attr_value(HtmlNode element, std::string_view local_name) {
  std::size_t count = element.attribute_count();
  // The first attribute with the name wins, and prefixes are not compared, so xlink:href also
  // answers to "href". The value is copied out of the document.
  for (std::size_t i = 0; i < count; ++i) {
    HtmlAttribute attribute = element.attribute(i);
    if (attribute.local_name == local_name)
      return std::string(attribute.value);
  }
  return std::nullopt;
}

// Lower case by each character's own mapping; malformed bytes are kept.
static std::string html_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto size = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // U8_NEXT moves past one character, or past malformed bytes, for which it sets c below zero;
  // start keeps where those began so they can be copied as they are.
  for (std::int32_t at = 0; at < size;) {
    std::int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, size, c);
    if (c < 0) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      continue;
    }
    // The lower-case form can take a different number of bytes, so each character is encoded anew
    // and not written over the old one.
    UChar32 lower = u_tolower(c);
    char encoded[U8_MAX_LENGTH];
    std::int32_t length = 0;
    [[maybe_unused]] UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(encoded), length, U8_MAX_LENGTH, lower, error);
    out.append(encoded, static_cast<std::size_t>(length));
  }
  return out;
}

// Reads the style attribute as a flat list of declarations: "WIDTH: 50% ; color" gives one entry,
// width with the value 50%, since a piece without a colon is passed over. Values keep their case.
// Of two declarations with the same name the later one stands.
std::map<std::string, std::string> style_attrs(HtmlNode element) {
  std::map<std::string, std::string> styles;
  std::optional<std::string> style = attr_value(element, "style");
  if (!style)
    return styles;
  std::string_view rest = *style;
  while (true) {
    // Without another semicolon find gives npos; substr then takes the whole rest, and the loop
    // ends after that last piece.
    std::size_t semicolon = rest.find(';');
    std::string_view piece = rest.substr(0, semicolon);
    // Only the first colon splits, so a value may hold further ones.
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos)
      styles.insert_or_assign(html_lower(base::unicode::trim(piece.substr(0, colon))),
                              std::string(base::unicode::trim(piece.substr(colon + 1))));
    if (semicolon == std::string_view::npos)
      break;
    rest.remove_prefix(semicolon + 1);
  }
  return styles;
}

// Folds only the ASCII letters of a, so b must already be in lower case.
static bool html_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i])
      return false;
  }
  return true;
}

// A decimal number as a 32-bit float: an optional sign, then digits with an
// optional fraction and exponent, or inf, infinity or nan in any case;
// nothing else, not even white space.
static std::optional<float> html_parse_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  // The sign comes off first because from_chars takes no leading plus. It is put back at the end,
  // for zero as well, so "-0" reads as negative zero.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (html_equal_ignoring_case(body, "inf") || html_equal_ignoring_case(body, "infinity"))
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (html_equal_ignoring_case(body, "nan"))
    return std::numeric_limits<float>::quiet_NaN();
  std::size_t i = 0;
  // Digits are counted on both sides of the point, so "5." and ".5" pass while "." and an empty
  // text fail.
  std::size_t digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9')
    ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9')
      ++i, ++digits;
  }
  if (digits == 0)
    return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
      ++i;
    std::size_t exponent_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9')
      ++i, ++exponent_digits;
    // Refuses "1e" and "1e+" as a whole, where from_chars alone would read the 1 and stop before
    // the e.
    if (exponent_digits == 0)
      return std::nullopt;
  }
  if (i != body.size())
    return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Past the largest double is infinite, below the smallest is zero: a
    // number too small has a negative exponent, or without one no digit but
    // zeros before its point.
    std::size_t exponent = body.find_first_of("eE");
    bool small = exponent != std::string_view::npos
                     ? body[exponent + 1] == '-'
                     : body.substr(0, body.find('.')).find_first_not_of('0') == std::string_view::npos;
    value = small ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // Converting a double beyond the float range is undefined, so it becomes infinity first: 1e39
  // fits a double, but the largest float is about 3.4e38.
  if (std::abs(value) > std::numeric_limits<float>::max())
    value = std::numeric_limits<double>::infinity();
  float result = static_cast<float>(value);
  return negative ? -result : result;
}

// A bare number or one in px gives pixels, one with a percent sign a fraction: "120" and "120px"
// are 120 pixels, "50%" is 0.5. Other units, an upper-case "PX" and spaces anywhere give nothing,
// so callers that expect spaces must trim first.
std::optional<fendrel::DefiniteLength> parse_length(std::string_view text) {
  bool fraction = text.ends_with('%');
  if (fraction) {
    // All trailing signs go, so "50%%" reads like "50%"; the px branch repeats in the same way.
    while (text.ends_with('%'))
      text.remove_suffix(1);
  } else {
    while (text.ends_with("px"))
      text.remove_suffix(2);
  }
  std::optional<float> number = html_parse_float(text);
  // An infinite, undefined or negative size would break the layout that
  // reads it; such a length is no length.
  if (!number || !std::isfinite(*number) || *number < 0)
    return std::nullopt;
  // Negative zero passes the test above, as it is not less than zero, and becomes plain zero here.
  float value = *number == 0 ? 0.0f : *number;
  if (fraction)
    return fendrel::DefiniteLength::from_fraction(value / 100.0f);
  return fendrel::DefiniteLength(fendrel::px(value));
}

std::pair<std::optional<fendrel::DefiniteLength>, std::optional<fendrel::DefiniteLength>> attr_width_height(
    HtmlNode element) {
  auto read = [&](std::string_view name) -> std::optional<fendrel::DefiniteLength> {
    std::optional<std::string> value = attr_value(element, name);
    return value ? parse_length(*value) : std::nullopt;
  };
  std::optional<fendrel::DefiniteLength> width = read("width");
  std::optional<fendrel::DefiniteLength> height = read("height");
  // Each side falls back on its own: with width="auto", which does not parse, a width in the style
  // attribute fills in while a good height attribute is kept. The style is parsed only when a side
  // is missing.
  if (width && height)
    return {width, height};
  std::map<std::string, std::string> styles = style_attrs(element);
  auto from_style = [&](const char* name) -> std::optional<fendrel::DefiniteLength> {
    auto found = styles.find(name);
    return found == styles.end() ? std::nullopt : parse_length(found->second);
  };
  if (!width)
    width = from_style("width");
  if (!height)
    height = from_style("height");
  return {width, height};
}

fendrel::Hsla default_mark_color() {
  return fendrel::Rgba{254.0f / 255.0f, 240.0f / 255.0f, 138.0f / 255.0f, 1.0f}.to_hsla();
}

// Takes the # forms that Rgba::try_from accepts and four names in any ASCII case. Callers trim
// first, as a leading space would hide the #. Other text, such as "red", gives nothing, and
// html_mark_highlight goes on to its next source.
std::optional<fendrel::Hsla> parse_mark_color(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  if (text.front() == '#') {
    base::Result<fendrel::Rgba> color = fendrel::Rgba::try_from(text);
    if (!color)
      return std::nullopt;
    return color->to_hsla();
  }
  // #FACC15, #3B82F6, black and white.
  if (html_equal_ignoring_case(text, "yellow"))
    return fendrel::hsla(0.13318777f, 0.95815897f, 0.53137255f, 1.0f);
  if (html_equal_ignoring_case(text, "blue"))
    return fendrel::hsla(0.60338682f, 0.91219515f, 0.59803921f, 1.0f);
  if (html_equal_ignoring_case(text, "black"))
    return fendrel::hsla(0.0f, 0.0f, 0.0f, 1.0f);
  if (html_equal_ignoring_case(text, "white"))
    return fendrel::hsla(0.0f, 0.0f, 1.0f, 1.0f);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Inline content

static fendrel::Hsla html_mark_highlight(HtmlNode element) {
  if (std::optional<std::string> color = attr_value(element, "color")) {
    if (std::optional<fendrel::Hsla> parsed = parse_mark_color(base::unicode::trim(*color)))
      return *parsed;
  }
  std::map<std::string, std::string> styles = style_attrs(element);
  if (auto found = styles.find("background-color"); found != styles.end()) {
    if (std::optional<fendrel::Hsla> parsed = parse_mark_color(base::unicode::trim(found->second)))
      return *parsed;
  }
  return default_mark_color();
}

// The mark an inline element puts over its content, or nothing.
static std::optional<TextMark> html_element_mark(HtmlNode element) {
  std::string_view name = element.local_name();
  TextMark mark;
  if (name == "a") {
    LinkMark link;
    // An a element without href still makes a link mark, with an empty url.
    link.url = SharedString(attr_value(element, "href").value_or(std::string()));
    if (std::optional<std::string> title = attr_value(element, "title"))
      link.title = SharedString(*title);
    mark.link = std::move(link);
  } else if (name == "b" || name == "strong") {
    mark.bold = true;
  } else if (name == "i" || name == "em") {
    mark.italic = true;
  } else if (name == "s" || name == "del") {
    mark.strikethrough = true;
  } else if (name == "u") {
    mark.underline = true;
  } else if (name == "code") {
    mark.code = true;
  } else if (name == "mark") {
    mark.background = html_mark_highlight(element);
  } else {
    return std::nullopt;
  }
  return mark;
}

// The image of an img element, or nothing without a src.
static std::optional<ImageNode> html_image(HtmlNode element) {
  std::optional<std::string> src = attr_value(element, "src");
  // Only a missing src refuses the image; an empty one still makes an ImageNode.
  if (!src)
    return std::nullopt;
  ImageNode image;
  image.url = SharedString(*src);
  if (std::optional<std::string> alt = attr_value(element, "alt"))
    image.alt = SharedString(*alt);
  if (std::optional<std::string> title = attr_value(element, "title"))
    image.title = SharedString(*title);
  auto [width, height] = attr_width_height(element);
  image.width = width;
  image.height = height;
  return image;
}

// Text made of spaces counts as content. This decides whether gathered inline nodes become a
// paragraph, so nodes with neither text nor image leave no empty one behind.
static bool html_has_content(const Paragraph& paragraph) {
  for (const InlineNode& node : paragraph.inlines) {
    if (!node.text.empty() || node.image)
      return true;
  }
  return false;
}

// Everything below `node` at the deepest level the walk follows: its text
// and images in order, without the marks of deeper elements. Scripts and
// styles show nothing.
static void html_flatten_into(Paragraph& paragraph, HtmlNode node) {
  // An explicit stack replaces recursion here, since this runs where the walk has reached its
  // depth limit. Each entry holds a node and the index of its next child; index 0 marks the first
  // visit, which settles text, images and skipped elements.
  std::vector<std::pair<HtmlNode, std::size_t>> stack;
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    if (next == 0) {
      if (at.kind() == HtmlNodeKind::Text) {
        paragraph.push_str(at.text());
        stack.pop_back();
        continue;
      }
      if (at.is_element("img")) {
        if (std::optional<ImageNode> image = html_image(at))
          paragraph.push_image(std::move(*image));
        stack.pop_back();
        continue;
      }
      if (at.is_element("script") || at.is_element("style")) {
        stack.pop_back();
        continue;
      }
    }
    // Comments and childless elements such as br come here on their first visit and add nothing.
    if (next >= at.child_count()) {
      stack.pop_back();
      continue;
    }
    // The child is copied out and the index moved on before the push, since growing the stack can
    // leave at and next dangling.
    HtmlNode child = at.child(next++);
    stack.emplace_back(child, 0);
  }
}

// Closes gathered content into one inline node carrying `mark` over all of
// it; empty content leaves no trace, its mark included.
static void html_push_merged(Paragraph& paragraph, std::string& text, std::vector<MarkedRange>& marks,
                             const std::optional<TextMark>& mark) {
  if (text.empty()) {
    marks.clear();
    return;
  }
  std::size_t length = text.size();
  InlineNode node = InlineNode(SharedString(text)).with_marks(std::move(marks));
  if (mark) {
    // The element's mark lies over its content's: flattening gives each run
    // the union of both (the element's link and highlight win), so a
    // renderer or writer meets no overlap.
    node.marks.push_back({fendrel::ByteRange{0, length}, *mark});
    node.marks = flatten_marks(std::move(node.marks), length);
  }
  paragraph.push(std::move(node));
  // Both buffers go back empty because html_merge_parts keeps filling them with what follows an
  // image.
  text.clear();
  marks = {};
}

// Gathers the inline nodes of `parts` into as few nodes as possible under
// `mark`; images stand alone, taking the mark's link.
static void html_merge_parts(Paragraph& paragraph, Paragraph& parts, std::string& text,
                             std::vector<MarkedRange>& marks, const std::optional<TextMark>& mark) {
  // text and marks belong to the caller and carry over between calls, so neighbouring children can
  // end up in one node.
  for (InlineNode& node : parts.inlines) {
    std::size_t offset = text.size();
    text.append(node.text.view());
    // Ranges count from the start of their own node, so they shift by the text gathered before it:
    // with "x" in the buffer, a mark over 0 to 1 of "y" becomes 1 to 2.
    for (const MarkedRange& marked : node.marks)
      marks.push_back({{marked.range.start + offset, marked.range.end + offset}, marked.mark});
    if (!node.image)
      continue;
    ImageNode image = std::move(*node.image);
    // Merging runs from the inside out, so the link of an outer element replaces one the image got
    // further in.
    if (mark && mark->link)
      image.link = mark->link;
    // Earlier text goes out before the image to keep the source order: "go ", an image and " now"
    // in one a element give three nodes, each with the link.
    html_push_merged(paragraph, text, marks, mark);
    paragraph.push_image(std::move(image));
  }
}

static void html_parse_paragraph(Paragraph& paragraph, HtmlNode node, std::size_t depth);

// Each child element is read into a paragraph of its own, its nodes are gathered into one buffer,
// and the buffer is closed under this element's mark. For a b element holding "x" and an i element
// with "y", the italic mark arrives over 1 to 2 and bold is laid over 0 to 2, so x ends up bold
// and y bold and italic.
static void html_merge_children_with_mark(HtmlNode node, Paragraph& paragraph, const std::optional<TextMark>& mark,
                                          std::size_t depth) {
  std::string text;
  std::vector<MarkedRange> marks;
  // At the limit the children are flattened, so nothing deeper brings a mark, but this element's
  // own still applies. Inline recursion passes through here with depth one higher each time, which
  // bounds the call stack.
  if (depth >= k_max_walk_depth) {
    Paragraph parts;
    std::size_t count = node.child_count();
    for (std::size_t i = 0; i < count; ++i)
      html_flatten_into(parts, node.child(i));
    html_merge_parts(paragraph, parts, text, marks, mark);
  } else {
    std::size_t count = node.child_count();
    for (std::size_t i = 0; i < count; ++i) {
      HtmlNode child = node.child(i);
      if (child.kind() == HtmlNodeKind::Text) {
        // What a plain inline node of the text would add, without making one.
        std::string_view child_text = child.text();
        // The range goes in before the text is appended, because its start is the length so far.
        marks.push_back({{text.size(), text.size() + child_text.size()}, TextMark{}});
        text.append(child_text);
        continue;
      }
      Paragraph parts;
      html_parse_paragraph(parts, child, depth + 1);
      html_merge_parts(paragraph, parts, text, marks, mark);
    }
  }
  // Closes what follows the last image, or everything when there was none.
  html_push_merged(paragraph, text, marks, mark);
}

static void html_parse_paragraph(Paragraph& paragraph, HtmlNode node, std::size_t depth) {
  switch (node.kind()) {
    case HtmlNodeKind::Text:
      paragraph.push_str(node.text());
      return;
    case HtmlNodeKind::Element:
      if (node.local_name() == "img") {
        if (std::optional<ImageNode> image = html_image(node))
          paragraph.push_image(std::move(*image));
        return;
      }
      html_merge_children_with_mark(node, paragraph, html_element_mark(node), depth);
      return;
    case HtmlNodeKind::Document:
    case HtmlNodeKind::Comment:
      // A comment has no children and so adds nothing; a document passes its content on without a
      // mark.
      html_merge_children_with_mark(node, paragraph, std::nullopt, depth);
      return;
  }
}

// Appends to what paragraph already holds. The depth limit counts from node, whatever its level in
// the document.
void parse_paragraph(Paragraph& paragraph, HtmlNode node) { html_parse_paragraph(paragraph, node, 0); }

// ---------------------------------------------------------------------------
// Blocks

namespace {

// Chosen by html_block_rule from the name alone. Apart from Dropped and Inline, every rule first
// closes the pending inline content, so text from before a block stays ahead of the block's own
// content.
enum class HtmlBlockRule : std::uint8_t {
  Heading,
  List,
  ListItem,
  Blockquote,
  Table,
  Image,
  LineBreak,
  Dropped,
  Container,
  Inline,
};

}  // namespace

static HtmlBlockRule html_block_rule(std::string_view name) {
  // The length test keeps name[1] in range and the digit test lets hr fall through to the
  // containers.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
    return HtmlBlockRule::Heading;
  if (name == "ol" || name == "ul")
    return HtmlBlockRule::List;
  if (name == "li")
    return HtmlBlockRule::ListItem;
  if (name == "blockquote")
    return HtmlBlockRule::Blockquote;
  if (name == "table")
    return HtmlBlockRule::Table;
  if (name == "img")
    return HtmlBlockRule::Image;
  if (name == "br")
    return HtmlBlockRule::LineBreak;
  if (name == "style" || name == "script")
    return HtmlBlockRule::Dropped;
  for (std::string_view container :
       {"html",   "body",   "head",       "address", "article", "aside",  "details", "summary",
        "dialog", "div",    "dl",         "fieldset", "figcaption", "figure", "footer",  "form",
        "header", "hr",     "main",       "nav",     "p",       "pre",    "section"}) {
    if (name == container)
      return HtmlBlockRule::Container;
  }
  // A name not listed above, unknown ones included, reads as inline, so its content joins the text
  // around it.
  return HtmlBlockRule::Inline;
}

// A block list with room for what one element can add, so that it never
// grows: blocks hold paragraphs, which a growing list would copy.
static std::vector<BlockNode> html_block_list(std::size_t children) {
  std::vector<BlockNode> blocks;
  // The two extra places hold a paragraph closed before the children and one closed after them,
  // or, with children at 0, that first paragraph and the block itself. Callers that may add both a
  // block and a paragraph for each child pass twice the count.
  blocks.reserve(children + 2);
  return blocks;
}

// Ends the current run of inline content, so that later text starts a new paragraph.
static void html_consume_paragraph(std::vector<BlockNode>& blocks, Paragraph& pending) {
  if (html_has_content(pending))
    blocks.emplace_back(pending.take());
}

// `block` alone when nothing came before it, else a group of what came
// before followed by it.
static BlockNode html_after(std::vector<BlockNode> before, BlockNode block) {
  if (before.empty())
    return block;
  before.push_back(std::move(block));
  return BlockNode::Group{std::move(before), std::nullopt};
}

// Returns the node's block, or nothing when it makes none. Inline content goes into pending
// instead, and the caller has to close pending at some point or that text is lost.
static std::optional<BlockNode> html_parse_node(HtmlNode node, Paragraph& pending, std::size_t depth);

// Serves the document, lists and quotes. pending is closed after each child, so inline neighbours
// get a paragraph each: text followed by a b element makes two. The container case lets them join
// instead.
static std::vector<BlockNode> html_consume_children(HtmlNode node, Paragraph& pending, std::size_t depth) {
  std::size_t count = node.child_count();
  std::vector<BlockNode> blocks = html_block_list(2 * count);
  html_consume_paragraph(blocks, pending);
  for (std::size_t i = 0; i < count; ++i) {
    if (std::optional<BlockNode> block = html_parse_node(node.child(i), pending, depth + 1))
      blocks.push_back(std::move(*block));
    html_consume_paragraph(blocks, pending);
  }
  return blocks;
}

// Cells gather their content in paragraphs of their own, apart from the pending one. Everything in
// a cell takes the inline walk, so a div or ul there adds its text and images but no blocks.
static void html_parse_table_row(Table& table, HtmlNode row, std::size_t depth) {
  TableRow parsed;
  std::size_t count = row.child_count();
  parsed.cells.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    HtmlNode cell = row.child(i);
    if ((!cell.is_element("td") && !cell.is_element("th")) || cell.child_count() == 0)
      continue;
    Paragraph content;
    std::size_t cell_children = cell.child_count();
    for (std::size_t j = 0; j < cell_children; ++j)
      html_parse_paragraph(content, cell.child(j), depth + 1);
    parsed.cells.push_back({std::move(content), attr_width_height(cell).first});
  }
  // A table child without td or th children, such as a caption, therefore adds no empty row.
  if (!parsed.cells.empty())
    table.rows.push_back(std::move(parsed));
}

// depth is the level of element itself, which html_parse_node has already held against the limit;
// children are read at depth + 1.
static std::optional<BlockNode> html_parse_element(HtmlNode element, Paragraph& pending, std::size_t depth) {
  std::string_view name = element.local_name();
  switch (html_block_rule(name)) {
    case HtmlBlockRule::Heading: {
      // Pending text stood before the heading, so it is closed first and html_after groups it
      // ahead of the heading. The table, image and line break cases work the same way.
      std::vector<BlockNode> before = html_block_list(0);
      html_consume_paragraph(before, pending);
      Paragraph content;
      std::size_t count = element.child_count();
      for (std::size_t i = 0; i < count; ++i)
        html_parse_paragraph(content, element.child(i), depth + 1);
      // The rule ensures a digit from 1 to 6 here: for h3, '3' - '0' gives 3.
      auto level = static_cast<std::uint8_t>(name[1] - '0');
      return html_after(std::move(before), BlockNode::Heading{level, std::move(content), std::nullopt});
    }
    case HtmlBlockRule::List: {
      BlockNode::List list;
      list.children = html_consume_children(element, pending, depth);
      list.ordered = name == "ol";
      return BlockNode(std::move(list));
    }
    case HtmlBlockRule::ListItem: {
      std::size_t count = element.child_count();
      std::vector<BlockNode> children = html_block_list(2 * count);
      html_consume_paragraph(children, pending);
      for (std::size_t i = 0; i < count; ++i) {
        // Each child gets its own paragraph, so its inline content can be told from earlier
        // content. That content joins the last block if it is a paragraph and otherwise starts a
        // new one: "one ", a b element and a ul give one paragraph and a list, and text after the
        // ul starts another paragraph.
        Paragraph fresh;
        if (std::optional<BlockNode> block = html_parse_node(element.child(i), fresh, depth + 1))
          children.push_back(std::move(*block));
        if (!html_has_content(fresh))
          continue;
        if (!children.empty()) {
          if (Paragraph* last = children.back().get_if<Paragraph>()) {
            last->merge(std::move(fresh));
            continue;
          }
        }
        children.emplace_back(std::move(fresh));
      }
      html_consume_paragraph(children, pending);
      BlockNode::ListItem item;
      item.children = std::move(children);
      return BlockNode(std::move(item));
    }
    case HtmlBlockRule::Blockquote:
      return BlockNode(BlockNode::Blockquote{html_consume_children(element, pending, depth), std::nullopt});
    case HtmlBlockRule::Table: {
      std::vector<BlockNode> before = html_block_list(0);
      html_consume_paragraph(before, pending);
      Table table;
      std::size_t count = element.child_count();
      for (std::size_t i = 0; i < count; ++i) {
        HtmlNode child = element.child(i);
        // Rows in these sections lie one level deeper, hence depth + 2. Rows of both go into one
        // list in source order.
        if (child.is_element("thead") || child.is_element("tbody")) {
          std::size_t rows = child.child_count();
          for (std::size_t j = 0; j < rows; ++j)
            html_parse_table_row(table, child.child(j), depth + 2);
        } else {
          html_parse_table_row(table, child, depth + 1);
        }
      }
      html_consume_paragraph(before, pending);
      return html_after(std::move(before), BlockNode(std::move(table)));
    }
    case HtmlBlockRule::Image: {
      std::vector<BlockNode> before = html_block_list(0);
      html_consume_paragraph(before, pending);
      std::optional<ImageNode> image = html_image(element);
      // Without a src there is nothing to show, but the img has still ended the paragraph before
      // it, which must be returned or its text is lost.
      if (!image) {
        if (before.empty())
          return std::nullopt;
        return BlockNode::Group{std::move(before), std::nullopt};
      }
      Paragraph paragraph;
      paragraph.push_image(std::move(*image));
      return html_after(std::move(before), BlockNode(std::move(paragraph)));
    }
    case HtmlBlockRule::LineBreak: {
      // Text on the two sides of a br does not share a paragraph: "one", br and "two" in a div
      // give a group of a paragraph and a break, then a second paragraph.
      std::vector<BlockNode> before = html_block_list(0);
      html_consume_paragraph(before, pending);
      return html_after(std::move(before), BlockNode::Break{true, std::nullopt});
    }
    case HtmlBlockRule::Dropped:
      // pending stays open, so text on both sides of a script can join in one paragraph.
      return std::nullopt;
    case HtmlBlockRule::Container: {
      std::size_t count = element.child_count();
      std::vector<BlockNode> children = html_block_list(count);
      // Text from before the container becomes the group's first block, so it does not run into
      // the container's own content.
      html_consume_paragraph(children, pending);
      // pending stays open between children: in a div, "one " and a b element with "two" make a
      // single paragraph. A block child closes pending itself before it reads its own content.
      for (std::size_t i = 0; i < count; ++i) {
        if (std::optional<BlockNode> block = html_parse_node(element.child(i), pending, depth + 1))
          children.push_back(std::move(*block));
      }
      html_consume_paragraph(children, pending);
      // A container that produced nothing leaves no empty group behind.
      if (children.empty())
        return std::nullopt;
      return BlockNode::Group{std::move(children), std::nullopt};
    }
    case HtmlBlockRule::Inline:
      // Only pending grows here; an enclosing case closes it later.
      html_parse_paragraph(pending, element, depth);
      return std::nullopt;
  }
  return std::nullopt;
}

static std::optional<BlockNode> html_parse_node(HtmlNode node, Paragraph& pending, std::size_t depth) {
  switch (node.kind()) {
    case HtmlNodeKind::Document:
      return BlockNode::Group{html_consume_children(node, pending, depth), std::nullopt};
    case HtmlNodeKind::Text:
      if (!node.text().empty())
        pending.push_str(node.text());
      return std::nullopt;
    case HtmlNodeKind::Comment:
      return std::nullopt;
    case HtmlNodeKind::Element:
      break;
  }
  // Only elements need this check, since text and comments lead no deeper. Block recursion comes
  // back through here for each child, so its call depth stays bounded.
  if (depth >= k_max_walk_depth) {
    // Past the deepest level the walk follows, the element's content joins
    // the pending paragraph as its text.
    if (!node.is_element("script") && !node.is_element("style"))
      html_flatten_into(pending, node);
    return std::nullopt;
  }
  return html_parse_element(node, pending, depth);
}

// Parses, minifies, parses the result again and walks that tree into blocks. Only a failure of the
// first parse fails the call.
base::Result<ParsedDocument> parse(std::string_view text) {
  HtmlDocument first = TRY(HtmlDocument::parse(text));
  std::string minified = html5minify::minify(first);
  // Should the parser fail on what the minifier wrote, the first tree still
  // holds everything, only with its layout whitespace.
  base::Result<HtmlDocument> second = HtmlDocument::parse(minified);
  // tree refers to one of the two locals and the node views point into it, so both must live until
  // the walk is done.
  const HtmlDocument& tree = second ? *second : first;

  Paragraph pending;
  // The root is the document node, whose case closes pending after each child, so no inline
  // content is left over here.
  std::optional<BlockNode> block = html_parse_node(tree.root(), pending, 0);
  std::vector<BlockNode> blocks;
  // The list always holds exactly one block at the top, an empty group at the least.
  blocks.push_back(compact(block ? std::move(*block) : BlockNode(BlockNode::Group{})));
  ParsedDocument document;
  // Keeps the caller's text, not the minified form that the blocks were read from.
  document.source = SharedString(text);
  document.blocks = std::make_shared<const std::vector<BlockNode>>(std::move(blocks));
  return document;
}

}  // namespace fendrel_base::text::format::html
