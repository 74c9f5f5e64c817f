// The HTML5 parser's tree: the parse with every block tracked, and the node
// views.
#include "fendrel_base/text/format/gumbo_dom.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "fendrel_base/text/format/html_nesting.h"

namespace fendrel_base::text::format {

// Turns HTML text into a gumbo tree whose memory the document owns, and reads that tree through
// small node views. Parsing first scans the text and refuses or trims it, then runs gumbo with an
// allocator backed by the document's blocks, and last walks the tree to measure its depth and put
// names in lower case. The views read gumbo's nodes in place and rely on that walk for their
// names. Destroying the blocks releases the whole tree at once, so a view must not outlive its
// document.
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
// Gumbo frees its tree by recursion over the nesting, so the document owns
// every block gumbo takes and frees them all at once instead. Small blocks
// are cut from large chunks and reused through one free list per size, as
// gumbo frees many short-lived buffers while it parses; large ones are
// allocated on their own and kept on a list.

[[noreturn]] static void gumbo_dom_out_of_memory() {
  // Gumbo cannot take a failed allocation back; running out of memory here
  // ends the program as it would anywhere else.
  std::fputs("fendrel_base: out of memory while parsing HTML\n", stderr);
  std::abort();
}

struct HtmlDocument::Blocks {
  static constexpr std::size_t k_unit = alignof(std::max_align_t);
  // deallocate compares a block's stored size with this same limit to know which header lies
  // before it, so both sides must use one value.
  static constexpr std::size_t k_largest_small = 512;
  static constexpr std::size_t k_chunk = 256 * 1024;

  // Before a small block: its size (a multiple of the unit), at the word
  // just before the block, as for large ones.
  struct alignas(k_unit) SmallHeader {
    // Fills the header so that size is its last word: with 8-byte words and a 16-byte unit, size
    // takes bytes 8 to 15, right before the block.
    std::size_t padding;
    std::size_t size;
  };
  // Before a large block: its neighbours on the list and its size.
  struct alignas(k_unit) LargeHeader {
    LargeHeader* previous;
    LargeHeader* next;
    std::size_t padding;
    std::size_t size;
  };
  static_assert(sizeof(SmallHeader) % k_unit == 0 && sizeof(LargeHeader) % k_unit == 0);

  std::vector<void*> chunks;
  std::byte* bump = nullptr;
  std::size_t bump_left = 0;
  // By size in units; a free block holds the next free one.
  std::array<void*, k_largest_small / k_unit + 1> free_small{};
  // The list is circular and starts at this sentinel, which points at itself while the list is
  // empty, so linking and unlinking need no case for the ends.
  LargeHeader large{&large, &large, 0, 0};

  Blocks() = default;
  // Gumbo holds this object's address as userdata and the large list links to a member, so a
  // Blocks must stay where it was made.
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  ~Blocks() {
    for (void* chunk : chunks)
      std::free(chunk);
    // The next pointer is read before the block holding it is freed. Small blocks need no visit,
    // as they lie inside the chunks.
    for (LargeHeader* block = large.next; block != &large;) {
      LargeHeader* next = block->next;
      std::free(block);
      block = next;
    }
  }

  static std::size_t& size_of(void* pointer) { return *(static_cast<std::size_t*>(pointer) - 1); }

  void* allocate_small(std::size_t units) {
    if (void* reused = free_small[units]) {
      // A free block's first word holds the next free one, so the list moves on to that. The
      // header still fits, as a block only returns to the list of its own size.
      free_small[units] = *static_cast<void**>(reused);
      return reused;
    }
    std::size_t bytes = sizeof(SmallHeader) + units * k_unit;
    // The rest of the old chunk is given up. With 16-byte units a small block takes at most 16 +
    // 512 = 528 bytes, so a new chunk has room.
    if (bump_left < bytes) {
      void* chunk = std::malloc(k_chunk);
      if (!chunk)
        gumbo_dom_out_of_memory();
      chunks.push_back(chunk);
      bump = static_cast<std::byte*>(chunk);
      bump_left = k_chunk;
    }
    void* block = bump + sizeof(SmallHeader);
    bump += bytes;
    bump_left -= bytes;
    // The rounded size is stored: a request for 20 bytes takes two 16-byte units and stores 32, so
    // deallocate finds list 2 again.
    size_of(block) = units * k_unit;
    return block;
  }

  // Gumbo's allocation callback, with the Blocks as userdata. It returns a usable block even for
  // size 0, which takes one unit, or ends the program.
  static void* allocate(void* userdata, std::size_t size) {
    auto* blocks = static_cast<Blocks*>(userdata);
    if (size <= k_largest_small)
      return blocks->allocate_small(size == 0 ? 1 : (size + k_unit - 1) / k_unit);
    auto* block = static_cast<LargeHeader*>(std::malloc(sizeof(LargeHeader) + size));
    if (!block)
      gumbo_dom_out_of_memory();
    block->previous = &blocks->large;
    block->next = blocks->large.next;
    block->size = size;
    blocks->large.next->previous = block;
    blocks->large.next = block;
    return block + 1;
  }

  static void deallocate(void* userdata, void* pointer) {
    if (!pointer)
      return;
    auto* blocks = static_cast<Blocks*>(userdata);
    std::size_t size = size_of(pointer);
    if (size <= k_largest_small) {
      std::size_t units = size / k_unit;
      *static_cast<void**>(pointer) = blocks->free_small[units];
      blocks->free_small[units] = pointer;
      return;
    }
    LargeHeader* block = static_cast<LargeHeader*>(pointer) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
  }
};

}  // namespace fendrel_base::text::format

namespace fendrel_base::text::format {

// ---------------------------------------------------------------------------
// The document

HtmlDocument::HtmlDocument() : m_blocks(std::make_unique<Blocks>()) {}
// Moving hands over the blocks and the deque without moving what they hold, so node pointers and
// names stay valid. A moved-from document no longer owns the tree its root would view.
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

// Shared by the name walk and child_count, so names below such an element keep gumbo's form and no
// view reaches them.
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
  // Gumbo's failed checks end the program, so what it would fail on never
  // reaches it.
  if (scan.misread)
    return base::failure(std::string(k_html_unreadable));

  std::string kept;
  // Cuts are half-open byte ranges and must rise without overlap, since each copy runs from the
  // end of one cut to the start of the next. For "abcdefg" with the cut 3 to 5, "abc" and then
  // "fg" are kept.
  if (!scan.cuts.empty()) {
    kept.reserve(text.size());
    std::size_t from = 0;
    for (auto [start, end] : scan.cuts) {
      kept.append(text.substr(from, start - from));
      from = end;
    }
    kept.append(text.substr(from));
    // gumbo's original_tag pieces point into this buffer, so kept has to live until the walk below
    // is done.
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
  // The stack is explicit so that deep trees do not use up the call stack. The number beside a
  // node counts the elements above it: 0 for html, which then becomes 1.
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
        // Narrows the piece from the whole source tag to its name: "<My-Tag a=1>" gives "My-Tag",
        // which is stored as "my-tag".
        gumbo_tag_from_original_text(&name);
        std::string& lowered = document.m_names.emplace_back(name.data ? name.data : "", name.length);
        for (char& c : lowered)
          c = gumbo_dom_lower(c);
        // A deque does not move its strings when it grows at the end, so pointers into earlier
        // names hold while more are added.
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
  // The scan judged the text; this judges the tree gumbo built from it, which can hold elements
  // the source never wrote.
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
  // parse pointed original_tag at a lower-case copy for unknown tags only. For known tags it still
  // points into the parsed text, which may be gone, so it must not be read.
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

// index must be below child_count(), which is not checked here. Keeping to that also keeps out
// text and comment nodes, which hold no child vector.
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
      // A plain xmlns attribute has the local name "xmlns" itself and takes no prefix; xmlns:xlink
      // arrives as "xlink" and gets it here.
      if (result.local_name != "xmlns")
        result.prefix = "xmlns";
      break;
  }
  return result;
}

}  // namespace fendrel_base::text::format
