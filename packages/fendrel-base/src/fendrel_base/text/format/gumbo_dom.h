// The HTML5 parser's tree as the HTML readers see it: a parsed document that
// owns gumbo's nodes, and light views of its nodes and attributes. No gumbo
// type shows here; only the sources beside it include the parser's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace fendrel_base::text::format {

// What the message of a refused input says: HTML whose elements could nest
// deeper than `k_max_html_depth`.
inline constexpr std::string_view k_nested_too_deeply = "HTML nested too deeply";

// What the message of input the parser fails on says.
inline constexpr std::string_view k_html_unreadable = "HTML could not be parsed";

// The deepest element nesting a document may have, counting the html
// element as 1. Gumbo frees its tree recursively and every walk over it
// follows the nesting, so deeper input never reaches the parser.
inline constexpr std::size_t k_max_html_depth = 512;

enum class HtmlNodeKind : std::uint8_t { Document, Text, Comment, Element };

enum class HtmlNamespace : std::uint8_t { Html, Svg, MathMl };

// One attribute in source order. Names are lower-case in ASCII; `prefix` is
// "xlink", "xml" or "xmlns" for the foreign attributes that carry one, else
// empty. The views live as long as the document.
struct HtmlAttribute {
  std::string_view prefix;
  std::string_view local_name;
  std::string_view value;
};

// A view of one node of a parsed document: two pointers, copied freely, valid
// while the document lives.
//
// Whitespace-only text and CDATA sections read as text. Element names are
// lower-case in ASCII, SVG's and unknown ones too. The content of template
// and noscript elements does not show: they read as elements without
// children, as a browser that runs scripts shows none of it.
class HtmlNode {
 public:
  HtmlNode() = default;

  bool valid() const { return m_node != nullptr; }
  HtmlNodeKind kind() const;

  // The text of a text or comment node (character references decoded);
  // empty for other nodes.
  std::string_view text() const;

  // Element name and namespace; empty and Html for other nodes.
  std::string_view local_name() const;
  HtmlNamespace name_space() const;
  bool is_element(std::string_view name) const { return kind() == HtmlNodeKind::Element && local_name() == name; }

  std::size_t child_count() const;
  HtmlNode child(std::size_t index) const;

  std::size_t attribute_count() const;
  HtmlAttribute attribute(std::size_t index) const;

 private:
  friend class HtmlDocument;
  explicit HtmlNode(const GumboInternalNode* node) : m_node(node) {}

  const GumboInternalNode* m_node = nullptr;
};

// A whole parsed HTML document. Move-only; owns every node gumbo made and
// frees them without recursion.
//
// Threading: thread-compatible; parsing uses only its input.
class HtmlDocument {
 public:
  // Parses `text` as a whole document, the way the HTML5 tree-construction
  // rules repair it; malformed UTF-8 arrives as U+FFFD and parse errors are
  // not kept. A leading byte-order mark is dropped, and the content of
  // noscript elements is left out as a scripting browser reads it (raw
  // text it does not show).
  //
  // Fails with `k_nested_too_deeply` when a linear scan finds that the
  // elements could nest deeper than `k_max_html_depth` (then gumbo never
  // sees the text), or when the parsed tree does; with `k_html_unreadable`
  // for input that the same scan finds the parser would fail one of its own
  // checks on (gumbo never sees it either); and with
  // "HTML text too long" past gumbo's 4 GB.
  static base::Result<HtmlDocument> parse(std::string_view text);

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;
  ~HtmlDocument();

  // The document node.
  HtmlNode root() const;

  // The deepest element nesting of the tree (the html element is 1).
  std::size_t depth() const { return m_depth; }

 private:
  struct Blocks;
  HtmlDocument();

  // Every block gumbo allocated, freed together without walking the tree.
  std::unique_ptr<Blocks> m_blocks;
  // Lower-cased names that gumbo kept in their source case.
  std::deque<std::string> m_names;
  GumboInternalOutput* m_output = nullptr;
  std::size_t m_depth = 0;
};

}  // namespace fendrel_base::text::format
