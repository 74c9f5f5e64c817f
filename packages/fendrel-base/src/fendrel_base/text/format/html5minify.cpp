// The HTML minifier: one pass over the parsed tree into one buffer.
#include "fendrel_base/text/format/html5minify.h"

#include <algorithm>
#include <initializer_list>

namespace fendrel_base::text::format::html5minify {

// Walks a parsed HTML tree once, depth first, and writes it back as shorter HTML: comments vanish,
// whitespace shrinks, and some tags that an HTML5 parser supplies itself are left out. The walk
// starts at the root, and minify_children gives each child a Context linked to its parent's, which
// the text and element writers consult to decide what may go. Output is appended in document
// order, and m_preceding_whitespace carries the end of one text over to the next, so nodes must be
// visited in that order.
static bool minify_is_space(char c) { return is_ascii_whitespace(static_cast<unsigned char>(c)); }

static bool minify_in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Decides where whitespace may be dropped, so it also holds names that draw no box, such as head,
// meta and script. The comparison is exact: names must arrive in lower case.
bool is_block_element_name(std::string_view name) {
  return minify_in(name, {"address", "article", "aside", "blockquote", "body", "br", "dd", "details", "dialog",
                          "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
                          "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "li", "link", "main", "meta",
                          "nav", "ol", "option", "p", "pre", "script", "section", "source", "table", "td", "th",
                          "title", "tr", "ul"});
}

// Elements with these names get a start tag only: their children are not visited and no end tag is
// written.
bool is_self_closing(std::string_view name) {
  return minify_in(name, {"area", "base", "br", "col", "command", "embed", "hr", "img", "input", "keygen", "link",
                          "menuitem", "meta", "param", "source", "track", "wbr"});
}

// The entry for p has no effect in minify_element, which settles p in an earlier branch because
// its end tag depends on the element that follows.
bool optional_end_tag(std::string_view name) {
  return minify_in(name, {"basefont", "colgroup", "dd", "dt", "frame", "isindex", "li", "option", "p", "tbody", "td",
                          "tfoot", "th", "thead", "tr"});
}

// A name absent from this list costs at most a redundant end tag, while a name wrongly added would
// let the next element be read into the open paragraph.
static bool minify_ends_paragraph(std::string_view name) {
  return minify_in(name, {"address", "article", "aside", "blockquote", "div", "dl", "fieldset", "footer", "form",
                          "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "menu", "nav", "ol", "p", "pre",
                          "section", "table", "ul"});
}

// The ampersand must be escaped too: text holding the four literal characters of a reference such
// as "&lt;" would otherwise turn into a bare "<" at the next parse.
std::optional<std::string_view> reserved_entity(char byte) {
  switch (byte) {
    case '&':
      return "&#38;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> reserved_entity_with_apos(char byte) {
  if (byte == '\'')
    return "&#39;";
  return reserved_entity(byte);
}

static bool minify_is_block(HtmlNode node) {
  // The document counts as a block, so text at its very edge is trimmed like text at the edge of a
  // paragraph.
  if (node.kind() == HtmlNodeKind::Document)
    return true;
  return node.kind() == HtmlNodeKind::Element && is_block_element_name(node.local_name());
}

static std::string_view minify_trim(std::string_view text) {
  while (!text.empty() && minify_is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && minify_is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// Tells whether leading whitespace at this position can go. A nearest element to the left decides
// by being a block or not; with nothing to the left, a block parent means the start of a block,
// and an inline parent passes the question outward. For text opening a b that opens a p, the climb
// goes from b to p and yields true.
bool Context::trim_left() const {
  for (const Context* at = this; at; at = at->parent_context) {
    if (at->has_left_siblings()) {
      if (at->previous_element != npos)
        return minify_is_block(at->parent.child(at->previous_element));
    } else if (minify_is_block(at->parent)) {
      return true;
    }
  }
  return true;
}

// The result has three states: nothing for empty or all-whitespace text, false when the text
// begins with whitespace, true when it begins with another byte. So " a" gives false and "a "
// gives true.
std::optional<bool> Minifier::is_whitespace(HtmlNode text) {
  std::string_view bytes = text.text();
  if (std::all_of(bytes.begin(), bytes.end(), minify_is_space))
    return std::nullopt;
  return !minify_is_space(bytes.front());
}

// The first sibling after `index` that is not a comment nor an empty or
// whitespace-only text; an invalid node when there is none.
static HtmlNode minify_significant_from(HtmlNode parent, std::size_t from) {
  std::size_t count = parent.child_count();
  for (std::size_t i = from; i < count; ++i) {
    HtmlNode node = parent.child(i);
    if (node.kind() == HtmlNodeKind::Comment)
      continue;
    // Tests whether the optional is empty, not the bool in it; text such as " a" yields false yet
    // is significant.
    if (node.kind() == HtmlNodeKind::Text && !Minifier::is_whitespace(node))
      continue;
    return node;
  }
  return {};
}

// Comparing with false keeps the empty optional out: whitespace-only text does not count as
// beginning with a space here.
static bool minify_text_begins_with_space(HtmlNode node) {
  return node.valid() && node.kind() == HtmlNodeKind::Text && Minifier::is_whitespace(node) == false;
}

void Minifier::minify_node(const Context* context, HtmlNode node) {
  switch (node.kind()) {
    case HtmlNodeKind::Document:
      minify_children(context, node);
      return;
    case HtmlNodeKind::Text:
      minify_text(context, node);
      return;
    case HtmlNodeKind::Element:
      minify_element(context, node);
      return;
    case HtmlNodeKind::Comment:
      return;
  }
}

void Minifier::minify_children(const Context* context, HtmlNode node) {
  std::size_t count = node.child_count();
  // The nearest elements on either side, kept as the walk moves right so
  // that siblings are looked at once however many texts lie between.
  std::size_t previous_element = Context::npos;
  std::size_t next_element = Context::npos;
  std::size_t searched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    HtmlNode child = node.child(i);
    if (next_element == Context::npos || next_element <= i) {
      next_element = Context::npos;
      // The search position never moves back, so the whole walk stays linear in the number of
      // children. With text, b, text, the first child finds index 1, the second searches from 2 to
      // the end, and the third has nothing left to search.
      for (searched = std::max(searched, i + 1); searched < count; ++searched) {
        if (node.child(searched).kind() == HtmlNodeKind::Element) {
          next_element = searched;
          break;
        }
      }
    }
    // Whitespace written before a block must not influence the text inside or after it, so the
    // flag is dropped before the block is entered.
    if (m_preceding_whitespace && minify_is_block(child))
      m_preceding_whitespace = false;
    // Lives on the stack and is linked by pointer to the outer contexts, so it is valid only
    // during the call below.
    Context child_context{node, context, i, previous_element, next_element};
    minify_node(&child_context, child);
    if (child.kind() == HtmlNodeKind::Element)
      previous_element = i;
  }
}

void Minifier::minify_text(const Context* context, HtmlNode node) {
  std::string_view text = node.text();
  // Preformatted text keeps its whitespace also inside inline elements:
  // the code of `<pre><code>` keeps its line breaks and indentation.
  for (const Context* outer = context; outer != nullptr; outer = outer->parent_context) {
    if (outer->parent.kind() != HtmlNodeKind::Element)
      continue;
    const std::string_view name = outer->parent.local_name();
    if (name == "pre" || name == "textarea") {
      write(text, Entities::Plain);
      return;
    }
  }
  if (context && context->parent.kind() == HtmlNodeKind::Element) {
    std::string_view parent = context->parent.local_name();
    // Parsers do not decode references inside script and style, so escaping here would change the
    // code; only the outer whitespace goes.
    if (parent == "script" || parent == "style") {
      m_out.append(minify_trim(text));
      return;
    }
  }
  if (text.empty())
    return;

  bool trim_left = true;
  bool trim_right = true;
  if (context) {
    // The flag covers whitespace already written inside another element: for "a " followed by a b
    // holding " b", the first text keeps its space and the second loses its own.
    trim_left = m_preceding_whitespace || context->trim_left();
    if (context->next_element != Context::npos)
      trim_right = minify_is_block(context->parent.child(context->next_element));
  }
  while (trim_left && !text.empty() && minify_is_space(text.front()))
    text.remove_prefix(1);
  while (trim_right && !text.empty() && minify_is_space(text.back()))
    text.remove_suffix(1);
  // Leaves m_preceding_whitespace as it was, since nothing was written.
  if (text.empty())
    return;

  // Line breaks read as spaces; of each run of whitespace only its first
  // byte is written, and a run that continues the last text's is dropped.
  bool after_space = m_preceding_whitespace;
  std::size_t run = 0;
  auto flush = [&](std::size_t end) {
    m_out.append(text.substr(run, end - run));
  };
  // Bytes from run up to i are pending and are copied in one piece. For "a", space, line break,
  // space, "b", the break flushes "a ", the next space only moves run on, and the final flush adds
  // "b", giving "a b".
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool space = minify_is_space(c);
    if (space && after_space) {
      flush(i);
      run = i + 1;
      continue;
    }
    after_space = space;
    std::optional<std::string_view> entity = reserved_entity(c);
    if (c == '\n' || c == '\r' || entity) {
      flush(i);
      if (entity)
        m_out.append(*entity);
      else
        m_out.push_back(' ');
      run = i + 1;
    }
  }
  flush(text.size());
  m_preceding_whitespace = !trim_right && minify_is_space(text.back());
}

void Minifier::minify_element(const Context* context, HtmlNode node) {
  std::string_view name = node.local_name();
  if (is_self_closing(name)) {
    write_start_tag(node);
    return;
  }
  bool start = true;
  bool end = true;
  bool attributes = node.attribute_count() > 0;
  // A parser creates the html element by itself, so its start tag is needed only to carry
  // attributes.
  if (name == "html") {
    end = false;
    start = attributes;
  } else if (name == "head") {
    HtmlNode next = context ? minify_significant_from(context->parent, context->index + 1) : HtmlNode();
    // Whitespace at the start of the text after head would be taken into the head without an
    // explicit end tag.
    end = minify_text_begins_with_space(next);
    HtmlNode first = minify_significant_from(node, 0);
    bool first_lets_go = !first.valid() || first.kind() == HtmlNodeKind::Element ||
                         (first.kind() == HtmlNodeKind::Text && !minify_text_begins_with_space(first));
    start = end || attributes || !first_lets_go;
  } else if (name == "body") {
    end = false;
    HtmlNode first = minify_significant_from(node, 0);
    // Without a body start tag, a parser drops leading whitespace and moves a leading style or
    // script into the head.
    bool first_keeps = minify_text_begins_with_space(first) ||
                       (first.valid() && (first.is_element("style") || first.is_element("script")));
    start = attributes || first_keeps;
  } else if (name == "p") {
    // A following div or p closes an open paragraph when read again, but a span would become part
    // of it, so p before span keeps its end tag.
    end = false;
    // Names are lower-case already.
    if (context && context->next_element != Context::npos)
      end = !minify_ends_paragraph(context->parent.child(context->next_element).local_name());
  } else if (optional_end_tag(name)) {
    end = false;
  }
  if (start)
    write_start_tag(node);
  minify_children(context, node);
  if (end)
    write_end_tag(node);
}

void Minifier::write_start_tag(HtmlNode element) {
  m_out.push_back('<');
  write_qualified_name({}, element.local_name());
  std::size_t count = element.attribute_count();
  for (std::size_t i = 0; i < count; ++i) {
    HtmlAttribute attribute = element.attribute(i);
    m_out.push_back(' ');
    write_qualified_name(attribute.prefix, attribute.local_name);
    std::string_view value = minify_trim(attribute.value);
    // A bare attribute name reads back as an attribute with an empty value.
    if (value.empty())
      continue;
    m_out.push_back('=');
    // Beyond quotes, equals signs and whitespace, a value with a reserved
    // byte is quoted too: unquoted, ">" would end the tag and "&" would
    // start a reference when the text is read again.
    bool plain = std::none_of(value.begin(), value.end(), [](char c) {
      return c == '"' || c == '\'' || c == '=' || c == '`' || minify_is_space(c) || reserved_entity(c);
    });
    // Double quotes are preferred; a value containing one is put in single quotes instead, and
    // then its apostrophes must be escaped as well.
    if (plain)
      m_out.append(value);
    else if (value.find('"') != std::string_view::npos)
      write_attribute_value(value, '\'', Entities::WithApos);
    else
      write_attribute_value(value, '"', Entities::Plain);
  }
  m_out.push_back('>');
}

void Minifier::write_end_tag(HtmlNode element) {
  m_out.append("</");
  write_qualified_name({}, element.local_name());
  m_out.push_back('>');
}

// Lowers only A to Z, so the bytes of non-ASCII characters pass unchanged.
void Minifier::write_qualified_name(std::string_view prefix, std::string_view local_name) {
  auto lower = [this](std::string_view text) {
    for (char c : text)
      m_out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  };
  if (!prefix.empty()) {
    lower(prefix);
    m_out.push_back(':');
  }
  lower(local_name);
}

void Minifier::write(std::string_view bytes, Entities entities) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::optional<std::string_view> entity =
        entities == Entities::WithApos ? reserved_entity_with_apos(bytes[i]) : reserved_entity(bytes[i]);
    if (!entity)
      continue;
    m_out.append(bytes.substr(run, i - run));
    m_out.append(*entity);
    run = i + 1;
  }
  m_out.append(bytes.substr(run));
}

// Of each whitespace run only the first byte stays. Unlike in text, a line break that starts a run
// is kept as it is.
void Minifier::write_attribute_value(std::string_view value, char quote, Entities entities) {
  m_out.push_back(quote);
  bool after_space = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    bool space = minify_is_space(value[i]);
    if (space && after_space) {
      write(value.substr(run, i - run), entities);
      run = i + 1;
      continue;
    }
    after_space = space;
  }
  write(value.substr(run), entities);
  m_out.push_back(quote);
}

std::string minify(const HtmlDocument& document) {
  Minifier minifier;
  // The null context marks the root; a new Minifier per call keeps whitespace state from passing
  // between documents.
  minifier.minify_node(nullptr, document.root());
  return minifier.take();
}

}  // namespace fendrel_base::text::format::html5minify
