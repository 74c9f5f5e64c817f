// The HTML5 parser's tree: the parse with every block tracked, and the node
// views.
#include "fendrel_base/text/format/gumbo_dom.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "fendrel_base/text/format/html_nesting.h"

namespace fendrel_base::text::format {

static char gumbo_dom_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool gumbo_dom_has_upper(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Tracked blocks
//
// Gumbo frees its tree by recursion over the nesting. Every block it takes
// goes on one list instead, and the document frees the list in a loop.

struct HtmlDocument::Blocks {
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };

  Header head{&head, &head};

  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  ~Blocks() {
    for (Header* block = head.next; block != &head;) {
      Header* next = block->next;
      std::free(block);
      block = next;
    }
  }

  static void* allocate(void* userdata, std::size_t size) {
    auto* blocks = static_cast<Blocks*>(userdata);
    auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!block) {
      // Gumbo cannot take a failed allocation back; running out of memory
      // here ends the program as it would anywhere else.
      std::fputs("fendrel_base: out of memory while parsing HTML\n", stderr);
      std::abort();
    }
    block->previous = &blocks->head;
    block->next = blocks->head.next;
    blocks->head.next->previous = block;
    blocks->head.next = block;
    return block + 1;
  }

  static void deallocate(void*, void* pointer) {
    if (!pointer)
      return;
    Header* block = static_cast<Header*>(pointer) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
  }
};

// ---------------------------------------------------------------------------
// The document

HtmlDocument::HtmlDocument() : m_blocks(std::make_unique<Blocks>()) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

static bool gumbo_dom_hides_children(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEMPLATE ||
         (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_NOSCRIPT);
}

base::Result<HtmlDocument> HtmlDocument::parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  if (text.size() >= UINT_MAX)
    return base::failure("HTML text too long");
  HtmlNestingScan scan = scan_html_nesting(text, k_max_html_depth);
  if (scan.too_deep)
    return base::failure(std::string(k_nested_too_deeply));

  std::string kept;
  if (!scan.cuts.empty()) {
    kept.reserve(text.size());
    std::size_t from = 0;
    for (auto [start, end] : scan.cuts) {
      kept.append(text.substr(from, start - from));
      from = end;
    }
    kept.append(text.substr(from));
    text = kept;
  }

  HtmlDocument document;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Blocks::allocate;
  options.deallocator = &Blocks::deallocate;
  options.userdata = document.m_blocks.get();
  // Parse errors are not read; keeping none saves their memory.
  options.max_errors = 0;
  document.m_output = gumbo_parse_with_options(&options, text.data(), text.size());

  // Measure the tree and give every name its lower-case form, while the text
  // that unknown tag names point into is still there.
  std::vector<std::pair<GumboNode*, std::size_t>> pending;
  pending.emplace_back(document.m_output->document, 0);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    GumboVector* children = &node->v.document.children;
    if (node->type != GUMBO_NODE_DOCUMENT) {
      ++depth;
      if (depth > document.m_depth)
        document.m_depth = depth;
      GumboElement& element = node->v.element;
      if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece name = element.original_tag;
        gumbo_tag_from_original_text(&name);
        std::string& lowered = document.m_names.emplace_back(name.data ? name.data : "", name.length);
        for (char& c : lowered)
          c = gumbo_dom_lower(c);
        element.original_tag = {lowered.data(), lowered.size()};
      }
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(element.attributes.data[i]);
        if (!gumbo_dom_has_upper(attribute->name))
          continue;
        std::string& lowered = document.m_names.emplace_back(attribute->name);
        for (char& c : lowered)
          c = gumbo_dom_lower(c);
        attribute->name = lowered.c_str();
      }
      children = &element.children;
      if (gumbo_dom_hides_children(node))
        continue;
    }
    for (unsigned i = 0; i < children->length; ++i)
      pending.emplace_back(static_cast<GumboNode*>(children->data[i]), depth);
  }
  if (document.m_depth > k_max_html_depth)
    return base::failure(std::string(k_nested_too_deeply));
  return document;
}

HtmlNode HtmlDocument::root() const { return HtmlNode(m_output->document); }

// ---------------------------------------------------------------------------
// Node views

HtmlNodeKind HtmlNode::kind() const {
  switch (m_node->type) {
    case GUMBO_NODE_DOCUMENT:
      return HtmlNodeKind::Document;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return HtmlNodeKind::Element;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      return HtmlNodeKind::Text;
    case GUMBO_NODE_COMMENT:
      return HtmlNodeKind::Comment;
  }
  return HtmlNodeKind::Comment;
}

std::string_view HtmlNode::text() const {
  switch (m_node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_COMMENT:
      return m_node->v.text.text ? std::string_view(m_node->v.text.text) : std::string_view();
    default:
      return {};
  }
}

std::string_view HtmlNode::local_name() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return {};
  const GumboElement& element = m_node->v.element;
  if (element.tag == GUMBO_TAG_UNKNOWN)
    return {element.original_tag.data, element.original_tag.length};
  return gumbo_normalized_tagname(element.tag);
}

HtmlNamespace HtmlNode::name_space() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return HtmlNamespace::Html;
  switch (m_node->v.element.tag_namespace) {
    case GUMBO_NAMESPACE_HTML:
      return HtmlNamespace::Html;
    case GUMBO_NAMESPACE_SVG:
      return HtmlNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
      return HtmlNamespace::MathMl;
  }
  return HtmlNamespace::Html;
}

std::size_t HtmlNode::child_count() const {
  if (m_node->type == GUMBO_NODE_DOCUMENT)
    return m_node->v.document.children.length;
  if (m_node->type != GUMBO_NODE_ELEMENT || gumbo_dom_hides_children(m_node))
    return 0;
  return m_node->v.element.children.length;
}

HtmlNode HtmlNode::child(std::size_t index) const {
  const GumboVector& children =
      m_node->type == GUMBO_NODE_DOCUMENT ? m_node->v.document.children : m_node->v.element.children;
  return HtmlNode(static_cast<const GumboNode*>(children.data[index]));
}

std::size_t HtmlNode::attribute_count() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return 0;
  return m_node->v.element.attributes.length;
}

HtmlAttribute HtmlNode::attribute(std::size_t index) const {
  const auto* attribute = static_cast<const GumboAttribute*>(m_node->v.element.attributes.data[index]);
  HtmlAttribute result{{}, attribute->name, attribute->value};
  switch (attribute->attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
    case GUMBO_ATTR_NAMESPACE_XLINK:
      result.prefix = "xlink";
      break;
    case GUMBO_ATTR_NAMESPACE_XML:
      result.prefix = "xml";
      break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      if (result.local_name != "xmlns")
        result.prefix = "xmlns";
      break;
  }
  return result;
}

}  // namespace fendrel_base::text::format
